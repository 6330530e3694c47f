/*
 * Sends the initialize call over the channel and then looks for an ffmpeg executable, in a
 * coroutine that the constructor starts and leaves running. The search tries the candidate paths
 * first and falls back to a lookup program. Standard exceptions are logged and do not stop
 * startupFinished from being emitted. The object may be destroyed while a coroutine is suspended,
 * so members are used after a wait only once the QPointer has been checked.
 */
#include "features/recording/services/ffmpeg_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <exception>

namespace kestrum::app {

using channel::MethodResponse;

namespace {

// The lookup program is killed after the first time span; its state is checked at intervals of the
// second.
constexpr std::chrono::seconds kWhichTimeout{10};
constexpr std::chrono::milliseconds kWhichPoll{20};

}  // namespace

QStringList FFmpegService::defaultCandidates()
{
    return {QStringLiteral("/usr/local/bin/ffmpeg"), QStringLiteral("/usr/bin/ffmpeg"),
            QStringLiteral("/opt/homebrew/bin/ffmpeg"), QStringLiteral("/opt/local/bin/ffmpeg")};
}

FFmpegService& FFmpegService::instance()
{
    static FFmpegService* shared = new FFmpegService(Options{}, channel::Messenger::instance(),
                                                     QCoreApplication::instance());
    return *shared;
}

FFmpegService::FFmpegService(Options options, channel::Messenger& messenger, QObject* parent)
    : QObject(parent), options_(std::move(options)), channel_(QString::fromLatin1(kChannel), messenger)
{
    // Not awaited: the task runs on by itself and ends with startupFinished().
    initialize();
}

QCoro::Task<> FFmpegService::initialize()
{
    QPointer<FFmpegService> self(this);
    if (initialized_)
        co_return;
    try {
        auto call = channel_.invoke(contracts::ffmpeg::method::initialize);
        const MethodResponse response = co_await call;
        if (!self)
            co_return;
        // A missing plugin or an error reply still sets initialized_, as does an exception below.
        // Only a reply that converts to false leaves it false.
        if (response.isNotImplemented() || response.isMissingHandler()) {
            qInfo().noquote() << QStringLiteral("FFmpeg plugin not available: ") + response.describe();
            initialized_ = true;
        } else if (response.isError()) {
            qWarning().noquote() << QStringLiteral("Failed to initialize FFmpegService: ") + response.error().message;
            initialized_ = true;
        } else {
            initialized_ = response.value().toBool();
        }
        // Runs after any kind of reply, but an exception from the call skips it.
        auto search = findFFmpegPath();
        co_await search;
    } catch (const std::exception& e) {
        if (self) {
            qWarning().noquote() << QStringLiteral("Error initializing FFmpegService: ") + QString::fromUtf8(e.what());
            initialized_ = true;
        }
    }
    if (!self)
        co_return;
    // Set before the signal, so that a slot asking isStartupFinished() gets true.
    startupFinished_ = true;
    emit startupFinished();
}

QCoro::Task<> FFmpegService::findFFmpegPath()
{
    QPointer<FFmpegService> self(this);
    try {
        for (const QString& candidate : options_.candidates) {
            if (QFileInfo::exists(candidate)) {
                ffmpegPath_ = candidate;
                qInfo().noquote() << QStringLiteral("Found FFmpeg at: ") + candidate;
                co_return;
            }
        }
        // Started directly, never through a shell, with the application's environment.
        QProcess which;
        which.setProgram(options_.whichProgram);
        which.setArguments({QStringLiteral("ffmpeg")});
        which.start();
        // Both an exit and a failure to start end in NotRunning. The state is
        // looked at on a short timer: QProcess's own signals carry a private
        // tag argument that a coroutine signal awaiter receives as a null
        // reference.
        const QDeadlineTimer deadline(kWhichTimeout);
        while (which.state() != QProcess::NotRunning) {
            if (deadline.hasExpired()) {
                // Waiting after the kill lets the process end before which is destroyed.
                which.kill();
                which.waitForFinished();
                qWarning().noquote() << QStringLiteral("Error finding FFmpeg path: which did not finish");
                co_return;
            }
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(kWhichPoll);
            // Suspending returns control to the event loop, so the interface stays responsive
            // during the lookup. At 20 ms a pass, the 10 s limit allows at most about 500 passes.
            co_await qCoro(tick).waitForTimeout();
            if (!self)
                co_return;
        }
        // The loop ends the same way for a program that never started and one that exited; error()
        // tells them apart.
        if (which.error() == QProcess::FailedToStart) {
            qWarning().noquote() << QStringLiteral("Error finding FFmpeg path: ") + which.errorString();
            co_return;
        }
        const QString found = QString::fromLocal8Bit(which.readAllStandardOutput()).trimmed();
        // A crash, a non-zero exit code or empty output leaves ffmpegPath_ unset. The trim above
        // removed the line break that ends the printed path.
        if (which.exitStatus() == QProcess::NormalExit && which.exitCode() == 0 && !found.isEmpty()) {
            ffmpegPath_ = found;
            qInfo().noquote() << QStringLiteral("Found FFmpeg using which: ") + found;
        }
    } catch (const std::exception& e) {
        if (self)
            qWarning().noquote() << QStringLiteral("Error during FFmpeg path search: ") + QString::fromUtf8(e.what());
    }
}

}  // namespace kestrum::app
