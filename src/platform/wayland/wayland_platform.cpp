#include "platform/wayland/wayland_platform.h"

#include "platform/wayland/screencast_recording_source.h"
#include "platform/wayland/sway_focus.h"
#include "platform/wayland/wayland_access.h"
#include "platform/wayland/wayland_capturer.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_content.h"
#include "platform/wayland/wayland_screens.h"
#include "platform/wayland/wayland_window_picker.h"

#include <QLoggingCategory>

namespace kestrum::platform::wayland {

namespace {

Q_LOGGING_CATEGORY(lcRecordPath, "kestrum.platform")

class WaylandPlatform : public Platform {
public:
    WaylandPlatform()
        : connection_(std::make_shared<WaylandConnection>()), screens_(connection_), content_(screens_, windowCasts_),
          capturer_(screens_,
                    [connection = connection_, this] {
                        return chooseGrabber(QProcessEnvironment::systemEnvironment(), connection,
                                             [this] { return screens_.screens(); });
                    }),
          access_(capturer_), windowPicker_(windowCasts_)
    {
    }

    ScreenSource& screens() override { return screens_; }
    ContentSource& content() override { return content_; }
    Capturer& capturer() override { return capturer_; }
    ScreenCaptureAccess& access() override { return access_; }
    WindowPicker& windowPicker() override { return windowPicker_; }
    // Only where the windows are listed (sway) is the focused one named.
    Result<uint32_t> activeWindow() override { return focusedSwayView(); }

    // Display and area recordings read screencopy on every frame where the
    // compositor offers it; elsewhere (or with KESTRUM_WAYLAND_RECORD=portal)
    // a monitor screen cast of the ScreenCast portal streams them. A window
    // picked in the desktop's chooser records from the stream its pick kept
    // open; one picked on the overlays (KESTRUM_WINDOW_PICK=sway) is cut from
    // its output as for screenshots.
    Result<std::unique_ptr<RecordingSource>> openRecordingSource(const ContentFilter& filter,
                                                                 const CaptureConfiguration& configuration) override
    {
        if (filter.kind == ContentFilter::Kind::Window) {
            if (!PickedWindowCasts::isPickedId(filter.id))
                return Platform::openRecordingSource(filter, configuration);
            std::optional<WindowCast> cast = windowCasts_.take(filter.id);
            if (!cast)
                return Error{QStringLiteral("The picked window's screen cast is no longer open: pick the window again")};
            return openWindowCastRecording(std::move(*cast));
        }
        const QString forced = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KESTRUM_WAYLAND_RECORD"));
        bool portal = false;
        if (forced == QLatin1String("portal"))
            portal = true;
        else if (forced.isEmpty())
            portal = !connection_->offersScreencopy();
        else if (forced != QLatin1String("screencopy"))
            return Error{QStringLiteral("KESTRUM_WAYLAND_RECORD must be screencopy or portal, not '%1'").arg(forced)};
        qCInfo(lcRecordPath, "Recording through %s (%s)", portal ? "the ScreenCast portal" : "screencopy",
               forced.isEmpty() ? (portal ? "the compositor does not offer screencopy" : "the compositor offers it")
                                : "forced by KESTRUM_WAYLAND_RECORD");
        if (!portal)
            return Platform::openRecordingSource(filter, configuration);
        const ScreenList screens = screens_.screens();
        const Screen* screen = screens.byDisplayId(filter.id);
        if (!screen)
            return Error{QStringLiteral("Display %1 not found").arg(filter.id)};
        return openScreenCastRecording(*screen, configuration);
    }

private:
    // First: the content source and the picker hold on to it.
    PickedWindowCasts windowCasts_;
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
