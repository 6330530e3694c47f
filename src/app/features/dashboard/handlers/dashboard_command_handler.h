#pragma once

#include "channel/method_channel.h"

#include <QObject>
#include <QPointer>

namespace kestrum::app {

class DashboardScreen;

// Answers the host's command channel: what the command line asks for is
// carried out by the dashboard with the same flows as its own buttons.
//
//   "captureScreenshot" {"mode": "fullscreen"|"window"|"rectangle", "savePath": text or null}
//       → {"savedPath": text or null}; errors "CANCELLED" (nothing picked),
//         "CAPTURE_FAILED", "SAVE_FAILED" (the image is shown, the file is not
//         written), "INVALID_ARGUMENTS", "UNAVAILABLE" (no dashboard)
//   "startRecording" {"mode": "fullscreen"|"window"|"area"}
//       → null once the recording runs; errors "CANCELLED" (nothing picked),
//         "RECORDING_FAILED", "INVALID_ARGUMENTS", "UNAVAILABLE"
//   "stopRecording" → {"path": the finished file}; errors "STOP_FAILED"
//         (nothing records, or no file came of it), "UNAVAILABLE"
//   anything else → not implemented
class DashboardCommandHandler : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "com.kestrum.commands/methods";

    // Takes over the channel on messenger for screen.
    explicit DashboardCommandHandler(DashboardScreen* screen,
                                     channel::Messenger& messenger = channel::Messenger::instance(),
                                     QObject* parent = nullptr);

private:
    channel::MethodChannel channel_;
};

}  // namespace kestrum::app
