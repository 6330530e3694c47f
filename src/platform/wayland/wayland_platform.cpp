#include "platform/wayland/wayland_platform.h"

#include "platform/wayland/wayland_access.h"
#include "platform/wayland/wayland_capturer.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_content.h"
#include "platform/wayland/wayland_screens.h"
#include "platform/wayland/wayland_window_picker.h"

namespace kestrum::platform::wayland {

namespace {

class WaylandPlatform : public Platform {
public:
    WaylandPlatform()
        : connection_(std::make_shared<WaylandConnection>()), screens_(connection_), content_(screens_),
          capturer_(screens_,
                    [connection = connection_, this] {
                        return chooseGrabber(QProcessEnvironment::systemEnvironment(), connection,
                                             [this] { return screens_.screens(); });
                    }),
          access_(capturer_)
    {
    }

    ScreenSource& screens() override { return screens_; }
    ContentSource& content() override { return content_; }
    Capturer& capturer() override { return capturer_; }
    ScreenCaptureAccess& access() override { return access_; }
    WindowPicker& windowPicker() override { return windowPicker_; }

private:
    std::shared_ptr<WaylandConnection> connection_;
    WaylandScreenSource screens_;
    WaylandContentSource content_;
    WaylandCapturer capturer_;
    WaylandScreenCaptureAccess access_;
    WaylandWindowPicker windowPicker_;
};

}  // namespace

std::shared_ptr<Platform> createPlatform()
{
    return std::make_shared<WaylandPlatform>();
}

}  // namespace kestrum::platform::wayland
