/*
 * Carries termination signals from a signal handler to the event loop through a pipe. The
 * constructor publishes the write end in signalPipe before it installs the handlers, then watches
 * the read end; readPending emits received once for each byte it reads. The destructor restores
 * the default actions before it clears signalPipe and closes the pipe.
 */
#include "host/runner/quit_signals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum::host {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The one thing a signal handler can reach: the pipe's write end, set before
// the handlers are installed and cleared after they are gone.
std::atomic<int> signalPipe{-1};

extern "C" void onQuitSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = signalPipe.load(std::memory_order_relaxed);
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request; this one may be dropped.
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &byte, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    std::array<int, 2> fds{-1, -1};
    // Non-blocking at both ends: the handler must not hang on a full pipe, and the loop in
    // readPending ends when the pipe is empty.
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Cannot watch for termination signals: %s", std::strerror(errno));
        return;
    }
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
    int expected = -1;
    // Succeeds only while signalPipe is -1. A second instance returns here without a notifier_, so
    // its destructor closes its own pipe and leaves the first one's handlers alone.
    if (!signalPipe.compare_exchange_strong(expected, writeEnd_)) {
        qWarning("Termination signals are already watched");
        return;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        if (::sigaction(signal, &action, nullptr) != 0)
            qWarning("Cannot handle signal %d: %s", signal, std::strerror(errno));
    }
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readPending);
}

QuitSignals::~QuitSignals()
{
    if (notifier_) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals)
            ::sigaction(signal, &action, nullptr);
        signalPipe.store(-1);
        notifier_.reset();
    }
    if (readEnd_ >= 0)
        ::close(readEnd_);
    if (writeEnd_ >= 0)
        ::close(writeEnd_);
}

void QuitSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(readEnd_, &byte, 1) == 1)
        emit received(byte);
}

}  // namespace kestrum::host
