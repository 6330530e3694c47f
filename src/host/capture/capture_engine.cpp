#include "host/capture/capture_engine.h"

#include "channel/contracts/screen_capture_contract.h"
#include "host/capture/recording/audio_encoder.h"
#include "host/capture/recording/audio_mixer.h"
#include "host/capture/recording/bounded_queue.h"
#include "host/capture/recording/encoder_calibration.h"
#include "host/capture/recording/encoder_speed.h"
#include "host/capture/recording/fragmented_mp4_writer.h"
#include "host/capture/recording/mp4_file.h"
#include "host/capture/recording/recording_room.h"
#include "host/capture/recording/sound_source.h"
#include "host/capture/recording_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

#include <pthread.h>

namespace kestrum::host {

namespace {

// Frames waiting for the encoder: about a quarter of a second (a busy machine
// may leave the encoder thread unscheduled that long) and at most 128 MB. Beyond
// that the newest frames are dropped, so memory stays flat whatever the
// encoder's speed.
size_t queueCapacity(QSize size, int frameRate)
{
    const size_t frameBytes = size_t(std::max(1, size.width())) * size_t(std::max(1, size.height())) * 3 / 2;
    const size_t byMemory = (size_t(128) << 20) / frameBytes;
    return std::clamp<size_t>(std::min<size_t>(size_t(frameRate / 4), byMemory), 2, 16);
}
// A display that cannot be grabbed for this long has gone.
constexpr auto kDisplayGrace = std::chrono::seconds(1);
// The longest a frame lasts unsent while the picture is still. A crash loses
// what is not yet in a whole fragment (a second long at most) plus this.
constexpr auto kKeepAlive = std::chrono::milliseconds(500);
const QString kMonitorOfDefaultOutput = QStringLiteral("@DEFAULT_MONITOR@");

void nameThread(const char* name)
{
    // Linux takes at most 15 characters and refuses longer names; the result is not checked.
    pthread_setname_np(pthread_self(), name);
}

platform::Result<bool> prepareOutput(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return platform::Error{QStringLiteral("Cannot create the folder %1").arg(info.absolutePath())};
    // An existing file (or a link in its place) is replaced, never written through.
    if (info.exists() || info.isSymLink()) {
        // A link to a folder passes this test, and only the link is removed.
        if (info.isDir() && !info.isSymLink())
            return platform::Error{QStringLiteral("%1 is a folder").arg(path)};
        if (!QFile::remove(path))
            return platform::Error{QStringLiteral("Cannot replace %1").arg(path)};
    }
    return true;
}

}  // namespace

CaptureEngine::CaptureEngine(std::shared_ptr<platform::Platform> platform, VideoEncoderSettings encoder)
    : platform_(std::move(platform)), encoderSettings_(std::move(encoder))
{
}

CaptureEngine::~CaptureEngine()
{
    stopCapture();
}

bool CaptureEngine::hasOpenFile() const
{
    // A set writer_ is also the mark of an open recording, so stopCapture() relies on this test.
    std::lock_guard lock(stateMutex_);
    return writer_ != nullptr;
}

std::optional<QString> CaptureEngine::writeFailure() const
{
    std::lock_guard lock(stateMutex_);
    return writeFailure_;
}

double CaptureEngine::writtenUntil() const
{
    std::lock_guard lock(stateMutex_);
    return writtenUntil_;
}

CaptureEngine::MissingSound CaptureEngine::missingSound() const
{
    std::lock_guard lock(stateMutex_);
    return missingSound_;
}

CaptureEngine::Statistics CaptureEngine::statistics() const
{
    return {captured_.load(), dropped_.load(), encoded_.load(), repeated_.load(), inPart_.load()};
}

QString CaptureEngine::encoderPreset() const
{
    std::lock_guard lock(stateMutex_);
    return videoEncoder_ ? videoEncoder_->preset() : finalPreset_;
}

int64_t CaptureEngine::videoTime(Clock::time_point t) const
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - origin_).count();
    // Multiplying first keeps the fraction of a second. With a den of 90,000, half a second gives
    // 500,000 * 90,000 / 1,000,000 = 45,000; dividing first would give 0.
    return micros * VideoEncoder::kTimeBase.den / 1'000'000;
}

void CaptureEngine::openSound(const StreamConfiguration& configuration)
{
    struct Wanted {
        QString device;
        const char* what;
        bool MissingSound::*missing;
    };
    std::vector<Wanted> wanted;
    MissingSound missing;
    // Whatever returns below, what is missing is known from then on.
    const auto publish = qScopeGuard([&] {
        std::lock_guard lock(stateMutex_);
        missingSound_ = missing;
    });
    if (configuration.capturesAudio)
        wanted.push_back({kMonitorOfDefaultOutput, "system sound", &MissingSound::systemSound});
    if (!configuration.microphoneDevice.isEmpty())
        wanted.push_back({configuration.microphoneDevice, "microphone", &MissingSound::microphone});
    for (const Wanted& w : wanted) {
        auto source = SoundSource::open(w.device, configuration.sampleRate, configuration.channelCount,
                                        QStringLiteral("Kestrum recording"));
        if (!source) {
            qWarning("Cannot record the %s (%s): %s; recording goes on without it", w.what, qPrintable(w.device),
                     qPrintable(source.error().message));
            missing.*w.missing = true;
            continue;
        }
        soundSources_.push_back(std::move(source).value());
        soundDevices_.push_back(w.device);
    }
    if (soundSources_.empty()) {
        if (!wanted.empty())
            qWarning("Recording without sound");
        return;
    }
    auto encoder = AudioEncoder::open(configuration.sampleRate, configuration.channelCount);
    if (!encoder) {
        qWarning("Cannot add audio input: %s; recording goes on without sound", qPrintable(encoder.error().message));
        for (const Wanted& w : wanted)
            missing.*w.missing = true;
        soundSources_.clear();
        soundDevices_.clear();
        return;
    }
    audioEncoder_ = std::move(encoder).value();
}

platform::Result<bool> CaptureEngine::startCapture(const StreamConfiguration& configuration,
                                                   const platform::ContentFilter& filter, const QString& outputPath)
{
    qInfo("Starting capture with path: %s", qPrintable(outputPath));
    configuration_ = configuration;
    filter_ = filter;
    outputPath_ = outputPath;
    if (outputPath.isEmpty() || QDir::isRelativePath(outputPath))
        return toError(CaptureEngineError::invalidOutputUrl);
    if (auto prepared = prepareOutput(outputPath); !prepared)
        return prepared.error();

    platform::CaptureConfiguration grab;
    grab.sourceRect = configuration.sourceRect;
    grab.showsCursor = configuration.showsCursor;
    auto source = platform_->openRecordingSource(filter, grab);
    if (!source)
        return source.error();
    source_ = std::move(source).value();
    // A stream's frames come in the size the desktop sends, never rescaled.
    if (const QSize streamed = source_->frameSize(); streamed.isValid() && streamed != configuration.size) {
        qInfo("Recording at the stream's size: %dx%d", streamed.width(), streamed.height());
        configuration_.size = streamed;
    }

    converter_ = std::make_unique<FrameConverter>(configuration_.size);
    openSound(configuration);

    // The encoders' ceilings say how fast the file may grow.
    const int64_t bitRate = videoBitRateCeiling(configuration_.size, configuration.frameRate)
                          + (audioEncoder_ ? audioEncoder_->context()->bit_rate : 0);
    if (auto room = checkRoomForRecording(QFileInfo(outputPath).absolutePath(), bitRate); !room) {
        source_.reset();
        platform::Error refusal = room.error();
        refusal.code = contracts::screen_capture::error::noRoom;
        return refusal;
    }

    // The first frame is grabbed here, so that a target that cannot be
    // captured fails the start, and the recording's clock starts with it.
    // Logged right before the clock starts: the line marks the file's time zero.
    qInfo("Writing session started");
    origin_ = Clock::now();
    // Sound counts from the same moment: a first grab that takes long (a
    // loaded machine) must not cut the start of the sound.
    startSound(configuration);
    auto image = source_->capture(grab);
    AvFramePtr first = image ? converter_->convert(image.value()) : nullptr;
    if (!first) {
        stopSound();
        source_.reset();
        if (!image)
            return image.error();
        return platform::Error{QStringLiteral("Failed to convert image")};
    }
    first->pts = 0;
    // The encoder's speed is timed on this frame: the file's header (the
    // stream's SPS and PPS) follows from it.
    auto video = openVideoEncoder(configuration_.size, configuration.frameRate, encoderSettings_, first.get());
    if (!video) {
        stopSound();
        source_.reset();
        return toError(CaptureEngineError::cannotAddVideoInput);
    }
    auto writer = FragmentedMp4Writer::create(outputPath, video.value()->context(),
                                              audioEncoder_ ? audioEncoder_->context() : nullptr);
    if (!writer) {
        stopSound();
        // A desktop session must not outlive a start that failed.
        source_.reset();
        return writer.error();
    }
    {
        std::lock_guard lock(stateMutex_);
        videoEncoder_ = std::move(video).value();
        writer_ = std::move(writer).value();
    }
    queue_ = std::make_unique<BoundedQueue<AvFramePtr>>(queueCapacity(configuration_.size, configuration.frameRate));
    latest_.reset(av_frame_clone(first.get()));
    queue_->tryPush(std::move(first));
    sent_ = 1;
    captured_ = 1;
    if (mixer_)
        audioThread_ = std::thread([this] { runAudio(); });
    encoderThread_ = std::thread([this] { runEncoder(); });
    frameThread_ = std::thread([this] { runFrameSource(); });
    recording_ = true;
    qInfo("Capture started successfully");
    return true;
}

void CaptureEngine::startSound(const StreamConfiguration& configuration)
{
    if (!audioEncoder_)
        return;
    // Created before any source starts, since the callbacks below use it at once.
    mixer_ = std::make_unique<AudioMixer>(int(soundSources_.size()), configuration.channelCount,
                                          configuration.sampleRate, origin_);
    for (size_t i = 0; i < soundSources_.size(); ++i)
        soundSources_[i]->start([this, i](const float* samples, int frames, Clock::time_point at) {
            mixer_->add(int(i), at, samples, frames);
        });
}

void CaptureEngine::stopSound()
{
    // Sources stop before the mixer goes, because their callbacks call mixer_->add().
    for (auto& source : soundSources_)
        source->stop();
    mixer_.reset();
}

void CaptureEngine::runFrameSource()
{
    nameThread("video.queue");
    const auto frameTime = std::chrono::nanoseconds(1'000'000'000 / std::max(1, configuration_.frameRate));
    const int asks = std::max(1, source_->asksPerFrame());
    const auto interval = frameTime / asks;
    // Frames closer than this to the one before are left out: the rate is the recording's.
    const int64_t closest = asks > 1 ? videoTime(origin_ + frameTime * 3 / 4) : 0;
    platform::CaptureConfiguration grab;
    grab.sourceRect = configuration_.sourceRect;
    grab.showsCursor = configuration_.showsCursor;
    auto next = origin_ + interval;
    bool failing = false;
    Clock::time_point failingSince;
    int64_t lastPts = 0;  // the first frame's
    int64_t lastShownPts = 0;  // of the newest picture, not of a repeat
    Clock::time_point lastSent = origin_;
    bool latestQueued = true;
    int64_t lastNew = 0;  // the number of the last frame sent that must reach the file (the first's 0)
    // Sends the newest picture at `at` (again, or late after it was dropped).
    const auto sendLatest = [&](Clock::time_point at) {
        AvFramePtr again(av_frame_clone(latest_.get()));
        if (!again)
            return false;
        lastPts = std::max(videoTime(at), lastPts + 1);
        again->pts = lastPts;
        if (!queue_->tryPush(std::move(again)))
            return false;
        ++sent_;
        lastSent = at;
        return true;
    };
    // Whether the frame that must reach the file (the newest picture, or one
    // sent to keep up with the clock) is still inside the encoder, or its
    // packet waits in the writer for the next one to say how long it lasts;
    // every frame sent before it has been taken: another frame pushes it on.
    const auto heldBack = [&] { return encoded_.load() == sent_.load() && packetsOut_.load() < lastNew + 2; };
    for (;;) {
        {
            std::unique_lock lock(wakeMutex_);
            if (wake_.wait_until(lock, next, [this] { return stopping_.load(); }))
                return;
        }
        const auto at = Clock::now();
        if (source_->hasEnded()) {
            auto last = source_->capture(grab);
            endStream(last ? QStringLiteral("The stream ended") : last.error().message, source_->loss(), at);
            return;
        }
        auto taken = source_->nextFrame(grab);
        if (!taken) {
            if (!failing)
                failingSince = at;
            failing = true;
            // A source that knows it has lost its target says so at once; else
            // a window that cannot be grabbed has closed, and a display gets a
            // moment (the file then ends where the failures began).
            if (source_->hasEnded()) {
                endStream(taken.error().message, source_->loss(), failingSince);
                return;
            }
            if (filter_.kind == platform::ContentFilter::Kind::Window) {
                endStream(taken.error().message, platform::SourceLoss::windowClosed, at);
                return;
            }
            if (at - failingSince >= kDisplayGrace) {
                endStream(taken.error().message, platform::SourceLoss::displayGone, failingSince);
                return;
            }
        } else {
            failing = false;
            // A source with nothing new (a still screen; a stream that sends
            // frames only on change): the last one goes on showing.
            const bool tooClose = taken.value() && videoTime(taken.value()->shownAt) - lastShownPts < closest;
            AvFramePtr frame;
            if (taken.value() && !tooClose)
                frame = taken.value()->changed && latest_
                            ? converter_->convertPart(taken.value()->image, *taken.value()->changed, *latest_)
                            : converter_->convert(taken.value()->image);
            if (frame) {
                // At the moment it showed, after the one before it.
                const int64_t before = lastPts;
                lastPts = std::max(videoTime(taken.value()->shownAt), lastPts + 1);
                frame->pts = lastPts;
                latest_.reset(av_frame_clone(frame.get()));
                latestQueued = queue_->tryPush(std::move(frame));
                if (latestQueued) {
                    lastNew = sent_++;
                    ++captured_;
                    if (taken.value()->changed)
                        ++inPart_;
                    lastSent = at;
                    lastShownPts = lastPts;
                } else {
                    ++dropped_;
                    lastPts = before;
                }
            } else if (!taken.value() && latest_) {
                // Nothing new: a picture the encoder had no room for goes
                // now, and a still one is sent again now and then.
                if (!latestQueued) {
                    latestQueued = sendLatest(at);
                    if (latestQueued)
                        lastNew = sent_ - 1;
                } else if (at - lastSent >= kKeepAlive && sendLatest(at)) {
                    lastNew = sent_ - 1;
                    ++repeated_;
                } else if (heldBack() && sendLatest(at)) {
                    ++repeated_;
                }
            }
        }
        // Late ticks are skipped, not made up in a burst.
        next += interval;
        const auto now = Clock::now();
        if (next < now)
            next = now;
    }
}

void CaptureEngine::endStream(const QString& reason, platform::SourceLoss loss, Clock::time_point at)
{
    qWarning("Stream stopped with error: %s", qPrintable(reason));
    streamEnd_ = at.time_since_epoch().count();
    loss_ = loss;
    recording_ = false;
}

void CaptureEngine::writeFailed(const QString& reason)
{
    if (writeFailed_.exchange(true))
        return;
    qWarning("Recording stopped: the file cannot be written: %s", qPrintable(reason));
    {
        std::lock_guard lock(stateMutex_);
        writeFailure_ = reason;
    }
    // Nothing more is grabbed or heard from this moment; the file ends here.
    Clock::rep unset = 0;
    streamEnd_.compare_exchange_strong(unset, Clock::now().time_since_epoch().count());
    recording_ = false;
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    std::lock_guard lock(finisherMutex_);
    if (!stopAsked_)
        finisher_ = std::thread([this] {
            nameThread("capture.finish");
            finish();
        });
}

void CaptureEngine::runEncoder()
{
    nameThread("video.encoder");
    const auto sink = [this](AVPacket* packet) {
        if (!writer_->write(FragmentedMp4Writer::Video, packet) && writer_->failed())
            writeFailed(writer_->failure());
        ++packetsOut_;
    };
    bool failed = false;
    FallingBehind behind;
    while (auto frame = queue_->pop()) {
        if (!videoEncoder_->encode(frame->get(), sink) && !failed) {
            qWarning("Failed to encode a frame");
            failed = true;
        }
        ++encoded_;
        // Frames dropped for seconds: the machine is slower (or busier) than
        // the calibration found; the same stream goes on with less analysis.
        if (behind.note(Clock::now(), dropped_.load()) && videoEncoder_->stepFaster())
            qInfo("Video encoder: fell behind; now at \"%s\"-like analysis", qPrintable(videoEncoder_->preset()));
    }
    videoEncoder_->encode(nullptr, sink);
}

void CaptureEngine::runAudio()
{
    nameThread("audio.queue");
    const auto sink = [this](AVPacket* packet) {
        if (!writer_->write(FragmentedMp4Writer::Audio, packet) && writer_->failed())
            writeFailed(writer_->failure());
    };
    std::vector<float> block;
    int64_t position = 0;
    while ((position = mixer_->take(block, audioEncoder_->frameSize())) >= 0)
        audioEncoder_->encode(&block, position, sink);
    audioEncoder_->encode(nullptr, 0, sink);
}

// Needs mixer_, and runs once the audio thread has ended. At 48,000 Hz, 96,000 frames starting at
// 2,400 are reported as 2.00 s from +0.050 s.
void CaptureEngine::logSound() const
{
    const double rate = configuration_.sampleRate;
    for (size_t i = 0; i < soundDevices_.size(); ++i) {
        const AudioMixer::SourceReport r = mixer_->report(int(i));
        qInfo("Sound from %s: %.2f s from %+.3f s, peak %.3f", qPrintable(soundDevices_[i]), double(r.frames) / rate,
              double(r.first) / rate, double(r.peak));
        if (r.late > 0)
            qWarning("Sound from %s came late: %.2f s of it left out", qPrintable(soundDevices_[i]),
                     double(r.late) / rate);
    }
}

platform::Result<bool> CaptureEngine::stopCapture()
{
    recording_ = false;
    {
        std::lock_guard lock(finisherMutex_);
        stopAsked_ = true;
    }
    // No finisher starts from now on; one that did has the file's outcome.
    if (finisher_.joinable())
        finisher_.join();
    return finish();
}

platform::Result<bool> CaptureEngine::finish()
{
    std::lock_guard finishing(finishMutex_);
    if (finished_)
        return finishResult_;
    finished_ = true;
    if (!hasOpenFile())
        return finishResult_;
    qInfo("Stopping capture");
    recording_ = false;
    auto end = Clock::now();
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (frameThread_.joinable())
        frameThread_.join();
    // The desktop's session (where there is one) ends with the recording.
    source_.reset();
    if (const auto stoppedAt = streamEnd_.load())
        end = Clock::time_point(Clock::duration(stoppedAt));

    for (auto& source : soundSources_)
        source->stop();
    if (mixer_)
        mixer_->close(mixer_->position(end));
    if (audioThread_.joinable())
        audioThread_.join();
    if (mixer_)
        logSound();
    queue_->close();
    if (encoderThread_.joinable())
        encoderThread_.join();
    // The encoder's threads and frames (hundreds of MB at 4K) go with the
    // recording, not with the engine.
    {
        std::lock_guard lock(stateMutex_);
        if (videoEncoder_)
            finalPreset_ = videoEncoder_->preset();
        videoEncoder_.reset();
    }

    qInfo("Finishing writing");
    std::unique_ptr<FragmentedMp4Writer> writer;
    {
        std::lock_guard lock(stateMutex_);
        writer = std::move(writer_);
    }
    auto finished = writer->finish(videoTime(end));
    writer.reset();
    // Should the rewrite fail (no room for a second copy), the fragmented
    // file stays: it plays as it is.
    if (auto rewritten = rewriteAsFastStart(outputPath_); !rewritten)
        qWarning("Could not move the index to the front: %s", qPrintable(rewritten.error().message));
    const QFileInfo info(outputPath_);
    qInfo("Output file size: %lld bytes", static_cast<long long>(info.exists() ? info.size() : 0));
    if (!finished) {
        // Read from the file itself (once, and only when it was cut short):
        // how much of it plays is what the user is told.
        const auto played = playableSeconds(outputPath_);
        {
            std::lock_guard lock(stateMutex_);
            writtenUntil_ = played ? played.value() : 0;
            if (!writeFailure_)
                writeFailure_ = finished.error().message;
        }
        qWarning("Writing failed with error: %s; %.1f s of the recording are kept", qPrintable(finished.error().message),
                 played ? played.value() : 0.0);
        finishResult_ = finished.error();
    } else {
        qInfo("Writing completed successfully");
    }
    const Statistics s = statistics();
    qInfo("Frames: %lld recorded (%lld of them read only where drawn), %lld sent again while still, %lld dropped "
          "because the encoder was behind",
          static_cast<long long>(s.framesCaptured), static_cast<long long>(s.framesInPart),
          static_cast<long long>(s.framesRepeated), static_cast<long long>(s.framesDropped));
    soundSources_.clear();
    soundDevices_.clear();
    qInfo("Capture stopped");
    return finishResult_;
}

}  // namespace kestrum::host
