#pragma once

#include "channel/method_channel.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace kestrum::platform {
class Platform;
}

namespace kestrum::host {

class InteractiveSelectionCoordinator;

// The interactive methods of "screen_capture_kit_plugin": the recording
// pickers ("startInteractive…Selection", answered with the selection map or
// null) and the interactive screenshots ("captureInteractive…", answered with
// the PNG, or for the area a map with "imageBytes" and "saveAs"). Owns the
// plug-in's selection coordinator.
class ScreenCaptureInteractive : public QObject {
    Q_OBJECT
public:
    // platform: where screens, windows and window pixels come from.
    explicit ScreenCaptureInteractive(std::shared_ptr<platform::Platform> platform, QObject* parent = nullptr);
    ~ScreenCaptureInteractive() override;

    // Whether the method is one of the six.
    static bool handles(const QString& method);
    // Answers the call exactly once (now or after the pick).
    void handle(const channel::MethodCall& call, channel::MethodResult result);

    InteractiveSelectionCoordinator& interactiveCoordinator() { return *interactiveCoordinator_; }

private:
    void startRecordingPick(const QString& method, channel::MethodResult result);
    void startScreenshotPick(const QString& method, channel::MethodResult result);
    // A window picked in the desktop's own chooser instead of the overlays.
    void pickOnDesktopChooser(channel::MethodResult result, QString noSelection);
    // The same for a recording: the pick keeps the window's stream for it.
    void pickRecordingOnDesktopChooser(channel::MethodResult result);

    std::shared_ptr<platform::Platform> platform_;
    std::unique_ptr<InteractiveSelectionCoordinator> interactiveCoordinator_;
    bool chooserOpen_ = false;
};

}  // namespace kestrum::host
