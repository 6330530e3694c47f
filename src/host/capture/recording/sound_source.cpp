/*
 * Records from a sound server on a PulseAudio loop thread and passes each chunk to a sink with the
 * time of its first sample. open starts the thread and waits, woken by the state callbacks, until
 * first the context and then the stream is ready. From then on the read callback drains the
 * stream, derives the stamps from a running frame count and calls the sink if one is set. The
 * loop's lock guards what both sides share: callbacks run with it held, and start, stop and the
 * destructor take it.
 */
#include "host/capture/recording/sound_source.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

namespace kestrum::host {

namespace {
// How long arrivals are watched before the anchor may move later.
constexpr auto kDriftWindow = std::chrono::seconds(5);
}  // namespace

SoundSource::~SoundSource()
{
    // open also drops half-built objects through here, so each handle may still be null.
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        // The callbacks hold a raw pointer to this object, so they are cleared under the lock
        // before the stream and the context are let go.
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    // Stopping waits for the loop's thread to end, and that thread needs the lock, so the lock has
    // to be released first.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void SoundSource::onContextState(pa_context*, void* self)
{
    // Wakes the wait in open, which then looks at the state itself.
    pa_threaded_mainloop_signal(static_cast<SoundSource*>(self)->loop_, 0);
}

void SoundSource::onStreamState(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<SoundSource*>(self)->loop_, 0);
}

void SoundSource::onRead(pa_stream*, size_t, void* self)
{
    static_cast<SoundSource*>(self)->read();
}

QString SoundSource::serverError() const
{
    return QString::fromUtf8(pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN));
}

platform::Result<std::unique_ptr<SoundSource>> SoundSource::open(const QString& device, int sampleRate, int channels,
                                                                 const QString& streamName)
{
    std::unique_ptr<SoundSource> source(new SoundSource);
    source->name_ = device;
    source->sampleRate_ = sampleRate;
    source->channels_ = channels;
    source->loop_ = pa_threaded_mainloop_new();
    if (!source->loop_)
        return platform::Error{QStringLiteral("Out of memory")};
    pa_threaded_mainloop_set_name(source->loop_, "audio.source");
    source->context_ = pa_context_new(pa_threaded_mainloop_get_api(source->loop_), "Kestrum");
    if (!source->context_)
        return platform::Error{QStringLiteral("Out of memory")};
    // The raw pointer stays valid when open returns, since moving the unique_ptr does not move the
    // object.
    pa_context_set_state_callback(source->context_, &SoundSource::onContextState, source.get());
    if (pa_context_connect(source->context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return platform::Error{source->serverError()};
    if (pa_threaded_mainloop_start(source->loop_) < 0)
        return platform::Error{QStringLiteral("Cannot start the sound thread")};

    // Holding the lock from the state check to the wait keeps a change from slipping in between;
    // the wait gives the lock up only while it sleeps.
    pa_threaded_mainloop_lock(source->loop_);
    const auto unlock = [&] { pa_threaded_mainloop_unlock(source->loop_); };
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(source->context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            // The text is fetched while the lock still keeps the loop's thread from changing the
            // context's error. Unlocking must come before the return, because the destructor then
            // waits for that thread.
            const QString error = source->serverError();
            unlock();
            return platform::Error{error};
        }
        pa_threaded_mainloop_wait(source->loop_);
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    source->stream_ = pa_stream_new(source->context_, streamName.toUtf8().constData(), &spec, nullptr);
    if (!source->stream_) {
        const QString error = source->serverError();
        unlock();
        return platform::Error{error};
    }
    pa_stream_set_state_callback(source->stream_, &SoundSource::onStreamState, source.get());
    pa_stream_set_read_callback(source->stream_, &SoundSource::onRead, source.get());
    // Small fragments keep the time stamps close to the sound.
    pa_buffer_attr attributes{};
    // The largest value leaves the limit to the server.
    attributes.maxlength = uint32_t(-1);
    // A hundredth of a second in bytes: 48000 Hz with two channels gives 480 * 2 * 4 = 3840.
    attributes.fragsize = uint32_t(sampleRate / 100 * channels * int(sizeof(float)));
    const auto flags = PA_STREAM_ADJUST_LATENCY;
    if (pa_stream_connect_record(source->stream_, device.toUtf8().constData(), &attributes, flags) < 0) {
        const QString error = source->serverError();
        unlock();
        return platform::Error{error};
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(source->stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            const QString error = source->serverError();
            unlock();
            return platform::Error{error};
        }
        pa_threaded_mainloop_wait(source->loop_);
    }
    unlock();
    return source;
}

// Chunks that came before this call were counted and used for the anchor but went nowhere, so the
// first stamp the sink sees is already based on them.
void SoundSource::start(Sink sink)
{
    pa_threaded_mainloop_lock(loop_);
    sink_ = std::move(sink);
    pa_threaded_mainloop_unlock(loop_);
}

void SoundSource::stop()
{
    if (!loop_)
        return;
    // read calls the sink with this lock held, so once stop returns on another thread, no call is
    // running and none will follow. A sink that waits for the thread calling stop would therefore
    // deadlock.
    pa_threaded_mainloop_lock(loop_);
    sink_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
}

// On the loop's thread, with its lock held.
void SoundSource::read()
{
    const size_t frameBytes = size_t(channels_) * sizeof(float);
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means there is nothing to take, and then pa_stream_drop must not be called.
        // Null data with a size above zero is a hole, handled below.
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0)
            return;
        const int frames = int(bytes / frameBytes);
        if (frames > 0) {
            const auto now = Clock::now();
            const auto sampleTime = [&](int64_t frame) {
                return std::chrono::microseconds(frame * 1'000'000 / sampleRate_);
            };
            // This chunk's last sample exists by now: frame 0 sounded no later than this.
            const Clock::time_point implied = now - sampleTime(framesRead_ + frames);
            // An earlier anchor is taken at once, a later one ignored for now. With the anchor at
            // 1000 ms, a late chunk implying 1004 changes nothing, while one implying 998 moves it
            // to 998.
            if (!anchored_ || implied < anchor_) {
                anchor_ = implied;
                anchored_ = true;
            }
            // On the first chunk windowStart_ is still the clock's epoch, so normally this only
            // opens a window; the extra test below keeps the unset minimum out of use. Later, an
            // anchor of 1000 ms and a window minimum of 1002 move the anchor to 1002.
            if (now - windowStart_ >= kDriftWindow) {
                // Every arrival of the last window came later than the anchor
                // says: the clocks drift apart, follow them.
                if (windowMinimum_ > anchor_ && windowStart_ != Clock::time_point())
                    anchor_ = windowMinimum_;
                windowStart_ = now;
                windowMinimum_ = implied;
            } else {
                windowMinimum_ = std::min(windowMinimum_, implied);
            }
            if (sink_) {
                const float* samples = static_cast<const float*>(data);
                if (!samples) {
                    // A hole in the stream: silence. Rare enough to say so
                    // (once per stream), as it moves the stamps of what follows.
                    if (holes_++ == 0)
                        qInfo("Sound stream %s: a hole of %lld ms after %lld ms", qPrintable(name_),
                              static_cast<long long>(int64_t(frames) * 1000 / sampleRate_),
                              static_cast<long long>(framesRead_ * 1000 / sampleRate_));
                    silence_.assign(size_t(frames) * size_t(channels_), 0.0f);
                    samples = silence_.data();
                }
                // framesRead_ does not include this chunk yet, so the stamp is that of its first
                // sample. The samples are valid only during the call, as the drop below releases
                // them.
                sink_(samples, frames, anchor_ + sampleTime(framesRead_));
            }
            // Holes and chunks without a sink count too, or the stamps of what follows would be
            // too early.
            framesRead_ += frames;
        }
        pa_stream_drop(stream_);
    }
}

}  // namespace kestrum::host
