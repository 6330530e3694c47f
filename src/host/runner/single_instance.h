#pragma once

#include "host/runner/command_line.h"

#include <QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace kestrum::host {

// Where the instances of one user on one X display meet: a lock file that the
// running instance holds and the local socket it listens on, both in the
// user's runtime folder.
struct InstancePaths {
    QString lockFile;
    QString socket;

    // In runtimeFolder, named after the display (":1" and ":2" each get an instance).
    static InstancePaths forDisplay(const QString& runtimeFolder, const QString& display);
    // The user's runtime folder and $DISPLAY; empty paths when there is no runtime folder.
    static InstancePaths forThisSession();
    bool isEmpty() const { return lockFile.isEmpty(); }
};

// A command line handed to the running instance: the arguments after the
// program name and the folder relative paths in them are taken from.
struct InstanceRequest {
    QStringList arguments;
    QString workingDirectory;
};

// The running instance's side: holds the lock for as long as it lives and
// answers every request with the outcome of its handler. A lock or socket
// left behind by an instance that crashed is cleaned up, never obeyed.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<CommandOutcome>(InstanceRequest)>;

    ~InstanceServer() override;

    // The lock that makes this process the running instance; nullptr when
    // another instance holds it (error stays empty) or when it cannot be
    // created (error says why). Needs no application object.
    static std::unique_ptr<QLockFile> acquireLock(const InstancePaths& paths, QString* error);
    // Listens next to the lock (needs the application object); nullptr when
    // that fails (error says why).
    static std::unique_ptr<InstanceServer> listen(const InstancePaths& paths, std::unique_ptr<QLockFile> lock,
                                                  QString* error);

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const InstancePaths& paths() const { return paths_; }

private:
    InstanceServer(InstancePaths paths, std::unique_ptr<QLockFile> lock);
    void accept();
    // Collects one request line from the socket, by signals: a client that
    // never finishes its line leaves no waiting coroutine behind at exit.
    void read(QLocalSocket* socket);
    QCoro::Task<> serve(QLocalSocket* socket, QByteArray buffer);

    InstancePaths paths_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_;
    Handler handler_;
};

// A later start's side: hands the request to the running instance and waits
// (as long as the command takes) for its outcome. Blocking; needs no event loop.
class InstanceClient {
public:
    explicit InstanceClient(InstancePaths paths) : paths_(std::move(paths)) {}

    // Whether some process holds the lock.
    bool instanceRunning() const;
    // How long the running instance has to say it took a command: one that
    // is stopped or hung is given up on, and drops the command when it wakes.
    static constexpr int kAcknowledgeTimeoutMs = 10000;

    // Connects, retrying for up to timeoutMs while an instance is starting;
    // stopWaiting() true gives up early (for example when the process that
    // was started to become the instance has died). The command then runs
    // for as long as it takes (a pick waits for the user) once the instance
    // has acknowledged it within acknowledgeTimeoutMs.
    CommandOutcome send(const InstanceRequest& request, int timeoutMs,
                        const std::function<bool()>& stopWaiting = {},
                        int acknowledgeTimeoutMs = kAcknowledgeTimeoutMs) const;

private:
    InstancePaths paths_;
};

// An outcome as one line (ending in '\n') for the command's side, and back;
// none when the line is not one.
QByteArray encodeOutcome(const CommandOutcome& outcome);
std::optional<CommandOutcome> decodeOutcome(const QByteArray& line);

}  // namespace kestrum::host
