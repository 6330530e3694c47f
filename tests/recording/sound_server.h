#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

struct pa_simple;

namespace kestrum::test {

// A PulseAudio server of the test's own, with two null sinks: "out" (the
// default output) and "mic" (whose monitor serves as a microphone), reached
// over an anonymous unix socket that PULSE_SERVER points at while it lives.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    bool running() const { return running_; }
    QString log() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray previousServer_;
    bool running_ = false;
};

// Plays silence into a sink, and a sine tone from a chosen moment on, through
// a short buffer so that the tone sounds when the player says it does.
class TonePlayer {
public:
    using Clock = std::chrono::steady_clock;
    TonePlayer(const char* sink, double frequency);
    ~TonePlayer();
    bool ok() const { return stream_ != nullptr; }
    // Starts the tone with the next samples written; returns when they will sound.
    Clock::time_point startTone();
    // Waits until the sink's monitor hears this stream. A null sink that a
    // stream has just joined hands its monitor nothing for up to two seconds
    // (it had rendered that far ahead), then a burst; on a desktop whose sound
    // has been running, a monitor hears at once.
    bool waitUntilMonitored();

private:
    void run();
    pa_simple* stream_ = nullptr;
    std::string sink_;
    double frequency_;
    std::atomic<bool> tone_{false};
    std::atomic<bool> stop_{false};
    std::atomic<Clock::rep> toneAt_{0};
    std::thread thread_;
};

}  // namespace kestrum::test
