/*
 * Ties the X11 services together behind the Platform interface: one connection holder is shared by
 * the screen list, content list, capturer and access check, and callers get references to these
 * members. A recording source is instead created anew for each request.
 */
#include "platform/x11/x11_platform.h"

#include "platform/x11/connection.h"
#include "platform/x11/x11_access.h"
#include "platform/x11/x11_capturer.h"
#include "platform/x11/x11_content.h"
#include "platform/x11/x11_recording_source.h"
#include "platform/x11/x11_screens.h"

namespace kestrum::platform::x11 {

namespace {

class X11Platform : public Platform {
public:
    X11Platform() : screens_(connection_), content_(connection_, screens_), capturer_(connection_, screens_),
                    access_(connection_)
    {
    }

    ScreenSource& screens() override { return screens_; }
    ContentSource& content() override { return content_; }
    Capturer& capturer() override { return capturer_; }
    ScreenCaptureAccess& access() override { return access_; }
    Result<std::unique_ptr<RecordingSource>> openRecordingSource(const ContentFilter& filter,
                                                                 const CaptureConfiguration& configuration) override
    {
        (void)configuration;
        // The source keeps references to the connection, capturer and screen list held here, so it
        // must be destroyed before this platform.
        return std::unique_ptr<RecordingSource>(
            std::make_unique<X11RecordingSource>(connection_, capturer_, screens_, filter));
    }

private:
    // Must stay first: members are initialised in declaration order, and those below are
    // constructed from it, two of them from screens_ as well.
    ConnectionHolder connection_;
    X11ScreenSource screens_;
    X11ContentSource content_;
    X11Capturer capturer_;
    X11ScreenCaptureAccess access_;
};

}  // namespace

std::shared_ptr<Platform> createPlatform()
{
    return std::make_shared<X11Platform>();
}

}  // namespace kestrum::platform::x11
