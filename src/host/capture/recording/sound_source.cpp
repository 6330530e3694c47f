#include "host/capture/recording/sound_source.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <pthread.h>

#include <vector>

namespace kestrum::host {

SoundSource::~SoundSource()
{
    stop();
    if (stream_)
        pa_simple_free(stream_);
}

platform::Result<std::unique_ptr<SoundSource>> SoundSource::open(const QString& device, int sampleRate, int channels,
                                                                 const QString& streamName)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    // Small fragments keep the time stamps close to the sound.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(sampleRate / 100 * channels * int(sizeof(float)));
    int error = 0;
    const QByteArray deviceName = device.toUtf8();
    const QByteArray name = streamName.toUtf8();
    pa_simple* stream = pa_simple_new(nullptr, "Kestrum", PA_STREAM_RECORD, deviceName.constData(), name.constData(),
                                      &spec, nullptr, &attributes, &error);
    if (!stream)
        return platform::Error{QString::fromUtf8(pa_strerror(error))};
    std::unique_ptr<SoundSource> source(new SoundSource);
    source->stream_ = stream;
    source->sampleRate_ = sampleRate;
    source->channels_ = channels;
    source->device_ = device;
    return source;
}

void SoundSource::start(Sink sink)
{
    stopping_ = false;
    thread_ = std::thread([this, sink = std::move(sink)] { run(sink); });
}

void SoundSource::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void SoundSource::run(Sink sink)
{
    pthread_setname_np(pthread_self(), "audio.source");
    const int frames = sampleRate_ / 100;
    std::vector<float> chunk(size_t(frames * channels_));
    while (!stopping_) {
        int error = 0;
        if (pa_simple_read(stream_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
            qWarning("Sound source %s failed: %s", qPrintable(device_), pa_strerror(error));
            return;
        }
        const auto now = Clock::now();
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        const auto lastSampleEnd = now - std::chrono::microseconds(latency);
        const auto first = lastSampleEnd - std::chrono::microseconds(int64_t(frames) * 1'000'000 / sampleRate_);
        sink(chunk.data(), frames, first);
    }
}

}  // namespace kestrum::host
