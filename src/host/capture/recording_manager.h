#pragma once

#include "channel/value.h"
#include "host/capture/stream_configuration.h"
#include "platform/platform.h"

#include <QString>

#include <memory>
#include <mutex>

namespace kestrum::host {

class CaptureEngine;

// The common keys of a recording request.
struct RecordingRequest {
    QString type;
    QString outputPath;
    int frameRate = 30;  // 30 when absent, not an integer, or not a usable rate (1 to 240)
    bool includeAudio = false;  // false when absent or not a Boolean
    QString microphoneDevice;  // a sound-server source name; empty: no microphone
};
// Fails with "Missing required arguments" without a text "type" and "outputPath".
platform::Result<RecordingRequest> readRecordingRequest(const channel::ValueMap& args);

// Turns one recording request (the "startRecording" map) into a running
// capture engine and holds that engine so that the recording can be stopped
// and queried. Start and stop block (run them off the GUI thread) and are
// carried out one at a time; isRecording() may be read from any thread.
class RecordingManager {
public:
    explicit RecordingManager(std::shared_ptr<platform::Platform> platform);
    ~RecordingManager();

    platform::Result<bool> startRecording(const channel::ValueMap& args);
    platform::Result<bool> stopRecording();
    bool isRecording() const;

    // The per-type preparation, exposed for tests.
    platform::Result<FilterConfiguration> createFilterConfiguration(const QString& type, const channel::ValueMap& args,
                                                                    const platform::ShareableContent& content) const;
    static StreamConfiguration createStreamConfiguration(int width, int height, int frameRate, bool includeAudio,
                                                         const std::optional<QRectF>& sourceRect);

private:
    platform::Result<FilterConfiguration> createFullScreenFilter(const channel::ValueMap& args,
                                                                 const platform::ShareableContent& content) const;
    platform::Result<FilterConfiguration> createWindowFilter(const channel::ValueMap& args,
                                                             const platform::ShareableContent& content) const;
    platform::Result<FilterConfiguration> createRegionFilter(const channel::ValueMap& args,
                                                             const platform::ShareableContent& content) const;
    std::shared_ptr<CaptureEngine> engine() const;

    std::shared_ptr<platform::Platform> platform_;
    std::mutex commandMutex_;  // one start or stop at a time
    mutable std::mutex engineMutex_;  // guards captureEngine_ for isRecording()
    std::shared_ptr<CaptureEngine> captureEngine_;
};

}  // namespace kestrum::host
