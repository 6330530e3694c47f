/*
 * Runs a private PulseAudio daemon and plays test tones into its sinks, so that sound recordings
 * can be checked without the machine's own audio. The server has to be up first: its constructor
 * redirects PULSE_SERVER, and the players and monitors connect through that variable. Each player
 * feeds its stream from a thread of its own, silence at first. startTone raises a flag, and the
 * thread answers through toneAt_ with the moment the first tone sample will be heard.
 */
#include "recording/sound_server.h"

#include "support/qt_wait.h"

#include <pulse/simple.h>

#include <QProcessEnvironment>

#include <cmath>
#include <vector>

namespace kestrum::test {

PrivateSoundServer::PrivateSoundServer()
{
    previousServer_ = qgetenv("PULSE_SERVER");
    const QString socket = dir_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, runtime and configuration paths all lead into the temporary directory, which keeps the
    // daemon away from the user's settings and running server.
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // With -n no default script is loaded, so the daemon has just the modules named here; a
    // negative idle time keeps it from exiting when no client is connected.
    process_.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--system=no"), QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=out"),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=mic"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
    if (!process_.waitForStarted(10000))
        return;
    // Set before the polling below, because pactl inherits it. The daemon has its own environment
    // without it.
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
    // A started process does not accept clients yet, so pactl is asked until it answers with the
    // expected default sink. After 20 s running_ stays false.
    running_ = waitUntil(
        [&] {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            return info.waitForFinished(5000) && info.exitCode() == 0
                   && info.readAllStandardOutput().contains("Default Sink: out");
        },
        20000);
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    if (previousServer_.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previousServer_);
}

// Reading drains the output, so a second call returns just what has arrived since.
QString PrivateSoundServer::log() const
{
    return QString::fromLocal8Bit(const_cast<QProcess&>(process_).readAll());
}

namespace {
constexpr int kRate = 48000;
constexpr int kChunk = kRate / 200;  // 5 ms
}  // namespace

TonePlayer::TonePlayer(const char* sink, double frequency) : sink_(sink), frequency_(frequency)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = kRate;
    spec.channels = 1;
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    // 200 ms queued: a busy machine does not starve the sink, and the latency
    // reported says when each sample sounds.
    attributes.tlength = uint32_t(kRate / 5 * sizeof(float));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "kestrum-test", PA_STREAM_PLAYBACK, sink, "tone", &spec, nullptr, &attributes,
                            &error);
    if (stream_)
        thread_ = std::thread([this] { run(); });
}

TonePlayer::~TonePlayer()
{
    // The thread must have ended before the stream it writes to is freed.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (stream_)
        pa_simple_free(stream_);
}

TonePlayer::Clock::time_point TonePlayer::startTone()
{
    tone_ = true;
    // Zero means the thread has not answered yet. After 5 s without an answer the clock's epoch is
    // returned.
    waitUntil([&] { return toneAt_.load() != 0; }, 5000);
    return Clock::time_point(Clock::duration(toneAt_.load()));
}

bool TonePlayer::waitUntilMonitored()
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = kRate;
    spec.channels = 1;
    int error = 0;
    const std::string monitor = sink_ + ".monitor";
    pa_simple* listener = pa_simple_new(nullptr, "kestrum-test", PA_STREAM_RECORD, monitor.c_str(), "listener", &spec,
                                        nullptr, nullptr, &error);
    if (!listener)
        return false;
    // Blocks until the monitor delivers (the private server answers or fails).
    std::vector<float> chunk(kChunk);
    const bool heard = pa_simple_read(listener, chunk.data(), chunk.size() * sizeof(float), &error) == 0;
    pa_simple_free(listener);
    return heard;
}

void TonePlayer::run()
{
    std::vector<float> chunk(kChunk);
    int64_t n = 0;
    while (!stop_) {
        // Read once per chunk, so that a flag raised midway cannot start the tone before its time
        // is noted.
        const bool tone = tone_;
        if (tone && toneAt_.load() == 0) {
            // The first tone sample sounds after what is still queued.
            int error = 0;
            const auto latency = std::chrono::microseconds(pa_simple_get_latency(stream_, &error));
            toneAt_ = (Clock::now() + latency).time_since_epoch().count();
        }
        // n advances with tone samples alone, so the sine starts at phase zero and runs on
        // smoothly across chunks; at 440 Hz a chunk holds 2.2 periods.
        for (float& s : chunk)
            s = tone ? float(0.5 * std::sin(2 * M_PI * frequency_ * double(n++) / kRate)) : 0.0f;
        int error = 0;
        // Blocks while the buffer is full, which paces the loop. An error ends the thread, and the
        // destructor still joins it.
        if (pa_simple_write(stream_, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
            return;
    }
}

}  // namespace kestrum::test
