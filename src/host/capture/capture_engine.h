#pragma once

#include "host/capture/recording/frame_converter.h"
#include "host/capture/recording/video_encoder.h"
#include "host/capture/stream_configuration.h"
#include "platform/platform.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrum::host {

class AudioEncoder;
class AudioMixer;
class FragmentedMp4Writer;
class SoundSource;
template <typename T>
class BoundedQueue;

// Records one capture into one MP4 file. A frame source on its own thread
// ("video.queue") grabs the target at the asked rate, stamps each frame with
// its capture time and converts it to YUV; the encoder thread turns frames into
// H.264; sound from the sound server is mixed and encoded to AAC on
// "audio.queue". The file is a fragmented MP4 while recording (it survives a
// crash up to its last fragment) and becomes a plain MP4 with the index in
// front when the capture stops. A write that fails (a full disk) stops the
// capture by itself at once and finishes the file with its whole fragments.
// A source with nothing new (a still screen) costs no grab: the last frame
// lasts, and is sent again twice a second so that the file keeps up with
// the clock (fragments stay short; seeking finds frames). A packet waits in
// the writer until the next one says how long it lasts: when the picture
// goes still, it is sent again at once, so that the last new picture
// reaches the file. One engine serves one recording.
class CaptureEngine {
public:
    using Clock = std::chrono::steady_clock;

    struct Statistics {
        int64_t framesCaptured = 0;  // grabbed and queued for the encoder
        int64_t framesDropped = 0;  // grabbed, but the encoder was behind
        int64_t framesEncoded = 0;
        // the last picture sent again while nothing changed (no grab)
        int64_t framesRepeated = 0;
        // of those captured, the ones only partly read (where drawing happened)
        int64_t framesInPart = 0;
    };

    explicit CaptureEngine(std::shared_ptr<platform::Platform> platform, VideoEncoderSettings encoder = {});
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Prepares the file, grabs the first frame and starts the threads. Blocks.
    platform::Result<bool> startCapture(const StreamConfiguration& configuration, const platform::ContentFilter& filter,
                                        const QString& outputPath);
    // Stops the capture and finishes the file. Blocks. An error when the file
    // could not be written whole: what it kept plays (writtenUntil() says how long).
    platform::Result<bool> stopCapture();

    // The sound the configuration asked for that could not be had.
    struct MissingSound {
        bool systemSound = false;
        bool microphone = false;
    };

    // Captured and not stopped (false once the target has gone).
    bool isRecording() const { return recording_; }
    // Why frames stopped before the stop; none while they come.
    platform::SourceLoss loss() const { return loss_; }
    // Known once the start has returned.
    MissingSound missingSound() const;
    // A file is being written (until the capture is finished).
    bool hasOpenFile() const;
    Statistics statistics() const;
    // The x264 preset the video encoder works at (empty before a start).
    QString encoderPreset() const;
    const QString& outputPath() const { return outputPath_; }
    // Why writing the file failed, once it has: the capture then stops by
    // itself and finishes the file with what was written whole.
    std::optional<QString> writeFailure() const;
    // Seconds the file plays once it has been finished after a write failure.
    double writtenUntil() const;

private:
    struct Frame;
    void runFrameSource();
    void runEncoder();
    void runAudio();
    void openSound(const StreamConfiguration& configuration);
    // Sound goes into the mix from the recording's clock start on.
    void startSound(const StreamConfiguration& configuration);
    void stopSound();
    // The target went at `at`: the file ends there, sound included.
    void endStream(const QString& reason, platform::SourceLoss loss, Clock::time_point at);
    void writeFailed(const QString& reason);
    platform::Result<bool> finish();
    void logSound() const;
    int64_t videoTime(Clock::time_point t) const;

    std::shared_ptr<platform::Platform> platform_;
    VideoEncoderSettings encoderSettings_;
    StreamConfiguration configuration_;
    platform::ContentFilter filter_;
    QString outputPath_;

    std::unique_ptr<platform::RecordingSource> source_;  // from the start to the stop
    std::unique_ptr<FrameConverter> converter_;
    std::unique_ptr<VideoEncoder> videoEncoder_;  // from the start to the finish
    QString finalPreset_;  // the encoder's once it has gone
    std::unique_ptr<AudioEncoder> audioEncoder_;
    std::vector<std::unique_ptr<SoundSource>> soundSources_;
    std::vector<QString> soundDevices_;  // one per source
    std::unique_ptr<AudioMixer> mixer_;
    std::unique_ptr<FragmentedMp4Writer> writer_;
    std::unique_ptr<BoundedQueue<AvFramePtr>> queue_;

    std::thread frameThread_;
    std::thread encoderThread_;
    std::thread audioThread_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<platform::SourceLoss> loss_{platform::SourceLoss::none};
    MissingSound missingSound_;  // guarded by stateMutex_
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    Clock::time_point origin_;  // capture time of the first frame
    std::atomic<Clock::rep> streamEnd_{0};  // when the stream stopped by itself (0: it did not)
    std::atomic<int64_t> captured_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<int64_t> encoded_{0};
    std::atomic<int64_t> repeated_{0};
    // Frames handed to the encoder and packets it gave back: the difference
    // is what the encoder and the writer still hold.
    std::atomic<int64_t> sent_{0};
    std::atomic<int64_t> packetsOut_{0};
    std::atomic<int64_t> inPart_{0};
    // The newest picture (queued or not), sent again while nothing changes;
    // the frame thread's own once it runs.
    AvFramePtr latest_;
    mutable std::mutex stateMutex_;  // guards writer_, videoEncoder_, finalPreset_, writeFailure_, writtenUntil_

    // A failed write stops the capture from the encoder or sound thread,
    // which cannot join themselves: the finisher does the stop's work.
    std::atomic<bool> writeFailed_{false};
    std::optional<QString> writeFailure_;
    double writtenUntil_ = 0;
    std::mutex finisherMutex_;  // guards finisher_ and stopAsked_
    std::thread finisher_;
    bool stopAsked_ = false;
    std::mutex finishMutex_;  // one finish, by the finisher or by stopCapture
    bool finished_ = false;
    platform::Result<bool> finishResult_ = true;
};

}  // namespace kestrum::host
