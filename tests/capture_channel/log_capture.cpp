/*
 * Installs a Qt message handler that appends each message to one shared list, then passes it on to
 * the handler it replaced.
 */
#include "capture_channel/log_capture.h"

namespace kestrum::test {

namespace {
QMutex mutex;
QStringList collected;
LogCapture* active = nullptr;
}

LogCapture::LogCapture()
{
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

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler forward = nullptr;
    {
        QMutexLocker lock(&mutex);
        collected << message;
        forward = active ? active->previous_ : nullptr;
    }
    // Runs outside the lock, so a slow earlier handler does not hold up lines() or other logging
    // threads.
    if (forward)
        forward(type, context, message);
}

}  // namespace kestrum::test
