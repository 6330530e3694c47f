/*
 * Gathers the text of Qt messages from any thread into one list, which the queries copy out under
 * the mutex and then search without it. Construction starts from an empty list.
 */
#include "support/log_capture.h"

#include <QMutex>

#include <algorithm>

namespace kestrum::test {

namespace {
// The handler Qt calls is a plain function: what it collects lives here.
QMutex mutex;
QStringList collected;
LogCapture* active = nullptr;
}  // namespace

LogCapture::LogCapture()
{
    // Held across the install, so a message from another thread waits until previous_ is set and
    // can be forwarded.
    QMutexLocker lock(&mutex);
    collected.clear();
    active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&mutex);
    active = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    return collected;
}

bool LogCapture::containsPrefix(const QString& prefix) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

int LogCapture::countContaining(const QString& part) const
{
    const QStringList all = lines();
    return int(std::count_if(all.begin(), all.end(), [&](const QString& line) { return line.contains(part); }));
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    collected.clear();
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler forward = nullptr;
    {
        // Only the append and the pointer copy need the lock; forwarding after its release keeps a
        // slow handler from blocking other threads.
        QMutexLocker lock(&mutex);
        collected << message;
        forward = active ? active->previous_ : nullptr;
    }
    if (forward)
        forward(type, context, message);
}

}  // namespace kestrum::test
