#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <exception>
#include <functional>
#include <optional>

namespace kestrum::test {

namespace detail {
// QCoro's waitFor never leaves its event loop when the task throws, so the
// exception is caught inside a coroutine and rethrown once the loop is done.
template <typename T>
QCoro::Task<std::optional<T>> catchingValue(QCoro::Task<T> task, std::exception_ptr& error)
{
    try {
        T value = co_await task;
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<> catchingVoid(QCoro::Task<> task, std::exception_ptr& error)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}
}  // namespace detail

// Runs the event loop until the task finishes and returns its value; an
// exception thrown by the task is rethrown here.
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::catchingVoid(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value = QCoro::waitFor(detail::catchingValue<T>(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

// Spins the event loop until pred() holds or timeoutMs passes; returns pred().
// A condition that holds returns at once, so the timeout is generous: it only
// bounds how long a failing test takes on a loaded machine.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Delivers the events already posted (layout requests, queued calls) and
// those they post in turn, without waiting for any timer.
inline void deliverPostedEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs the event loop until ms have passed by the clock. Only for a test that
// needs time itself to pass (a notice's minimum duration, a delay that must
// not fire early) or that checks that nothing happens within a while; never
// a stand-in for waiting until something happened: that is waitUntil.
inline void letTimePass(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

}  // namespace kestrum::test
