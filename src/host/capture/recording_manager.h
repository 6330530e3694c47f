#pragma once

#include "channel/contracts/recording_status_contract.h"
#include "channel/contracts/screen_capture_contract.h"
#include "host/capture/stream_configuration.h"
#include "platform/platform.h"

#include <QString>

#include <memory>
#include <mutex>

namespace kestrum::host {

class CaptureEngine;

using RecordingRequest = contracts::screen_capture::RecordingRequest;

// Turns one recording request (what "startRecording" carries) into a running
// capture engine and holds that engine so that the recording can be stopped
// and queried. Start and stop block (run them off the GUI thread) and are
// carried out one at a time; isRecording() may be read from any thread.
class RecordingManager {
public:
    explicit RecordingManager(std::shared_ptr<platform::Platform> platform);
    ~RecordingManager();

    // Refused with the code NO_ROOM when the output's folder has too little room.
    platform::Result<bool> startRecording(const RecordingRequest& request);
    // The problem when the file could not be written whole (it plays up to
    // where it was), else none.
    platform::Result<std::optional<contracts::screen_capture::WriteProblem>> stopRecording();
    bool isRecording() const;
    // How the running recording stands (also whether its file could no
    // longer be written: it has then stopped by itself, and stopRecording()
    // finishes it); may be read from any thread.
    contracts::screen_capture::RecordingStatus status() const;

    // The per-type preparation, exposed for tests.
    platform::Result<FilterConfiguration> createFilterConfiguration(const RecordingRequest& request,
                                                                    const platform::ShareableContent& content) const;
    static StreamConfiguration createStreamConfiguration(int width, int height, int frameRate, bool includeAudio,
                                                         const std::optional<QRectF>& sourceRect);

private:
    platform::Result<FilterConfiguration> createFullScreenFilter(const RecordingRequest& request,
                                                                 const platform::ShareableContent& content) const;
    platform::Result<FilterConfiguration> createWindowFilter(const RecordingRequest& request,
                                                             const platform::ShareableContent& content) const;
    platform::Result<FilterConfiguration> createRegionFilter(const RecordingRequest& request,
                                                             const platform::ShareableContent& content) const;
    std::shared_ptr<CaptureEngine> engine() const;

    std::shared_ptr<platform::Platform> platform_;
    std::mutex commandMutex_;  // one start or stop at a time
    mutable std::mutex engineMutex_;  // guards captureEngine_ for isRecording()
    std::shared_ptr<CaptureEngine> captureEngine_;
};

}  // namespace kestrum::host
