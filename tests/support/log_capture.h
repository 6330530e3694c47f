#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kestrum::test {

// Collects the messages logged, from any thread, while it exists (and still
// passes them on to the handler before it). One exists at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    // Whether some line starts with prefix.
    bool containsPrefix(const QString& prefix) const;
    int countContaining(const QString& part) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_ = nullptr;
};

}  // namespace kestrum::test
