#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kestrum::test {

// One user's session for the kestrum binary: a HOME, configuration, data,
// cache and runtime folder of its own, with preferences written beforehand.
// Whatever Kestrum is still running in it at the end is ended.
class KestrumSession {
public:
    explicit KestrumSession(QString binary = {});
    ~KestrumSession();
    KestrumSession(const KestrumSession&) = delete;
    KestrumSession& operator=(const KestrumSession&) = delete;

    const QString& binary() const { return binary_; }
    QString home() const { return home_.path(); }
    QProcessEnvironment environment() const;

    // Starts kestrum with the arguments and leaves it running.
    QProcess& start(const QStringList& arguments);
    // Every process started, the first first.
    const std::vector<std::unique_ptr<QProcess>>& processes() const { return processes_; }
    // Starts, then waits for it to finish; false when it did not in time.
    bool run(QProcess& process, int timeoutMs = 30000);

    // The process that holds the instance lock, or 0.
    qint64 instancePid() const;
    QString lockFile() const;
    QString socketFile() const;

private:
    QString binary_;
    QTemporaryDir home_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// The exit code of a finished process (-1 when it crashed or still runs).
int exitCodeOf(const QProcess& process);

}  // namespace kestrum::test
