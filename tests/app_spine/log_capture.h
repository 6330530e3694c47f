/*
 * Records Qt log messages for as long as one LogCapture object lives, so a test can check what was
 * logged. Qt accepts only a plain function as handler, so the static handle finds the object
 * through the pointer in current(). That pointer holds one object and is cleared on destruction,
 * so captures must not overlap.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kestrum::test {

// Collects every log line written while it lives (and still prints them).
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& line) const { return lines_.contains(line); }
    // Counts matching lines, not occurrences: a line holding the part twice adds one.
    int countContaining(const QString& part) const
    {
        int n = 0;
        for (const QString& line : lines_)
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (LogCapture* capture = current()) {
            capture->lines_ << message;
            if (capture->previous_)
                capture->previous_(type, context, message);
        }
    }

    QtMessageHandler previous_;
    QStringList lines_;
};

}  // namespace kestrum::test
