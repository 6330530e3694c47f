/*
 * Stores each Qt log message in a list that a test can search, then hands it to the handler that
 * was installed before. Qt accepts only a plain function as handler, so the static record() finds
 * the live object through the pointer behind current(). That pointer holds one object, so captures
 * must not overlap: the end of either would clear it.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace kestrum::test {

// Collects every log line while it exists (and still prints them).
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::record)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    bool contains(const QString& line) const { return lines().contains(line); }
    // Whether some line starts with prefix.
    bool containsPrefix(const QString& prefix) const
    {
        for (const QString& line : lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        lines_.clear();
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* active = nullptr;
        return active;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (LogCapture* self = current()) {
            {
                // Messages can come from other threads. The lock ends before the previous handler
                // is called, so that handler does not run while the list is locked.
                QMutexLocker lock(&self->mutex_);
                self->lines_ << message;
            }
            if (self->previous_)
                self->previous_(type, context, message);
        }
    }

    QtMessageHandler previous_;
    mutable QMutex mutex_;
    QStringList lines_;
};

}  // namespace kestrum::test
