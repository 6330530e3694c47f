#include "host/runner/single_instance.h"

#include "platform/session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>


#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace kestrum::host {

using namespace std::chrono_literals;

namespace {

// A request is a few arguments; anything longer is not one of ours.
constexpr qsizetype kMaxMessage = 64 * 1024;
// An answer may carry a screenshot for standard output (base64).
constexpr qsizetype kMaxAnswer = qsizetype(1) << 30;
// A peer that connects and says nothing is dropped after this long.
constexpr auto kRequestTimeout = 10s;

const QString kArguments = QStringLiteral("arguments");
const QString kWorkingDirectory = QStringLiteral("workingDirectory");
const QString kExitCode = QStringLiteral("exitCode");
const QString kMessage = QStringLiteral("message");
const QString kOutput = QStringLiteral("output");
const QString kData = QStringLiteral("data");
// The first line the instance writes for a well-formed command, before it runs it.
const QString kAccepted = QStringLiteral("accepted");

// Compact JSON has no raw line breaks, and one inside a string is escaped, so the first newline
// byte reliably ends the message.
QByteArray encodeLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Only the same user may talk to an instance. The runtime folder is private
// already; this also holds when it is not.
bool peerIsThisUser(const QLocalSocket& socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = int(socket.socketDescriptor());
    // The kernel supplies these credentials, not the peer. If they cannot be read, the peer counts
    // as another user.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// All or nothing: one argument that is not a string rejects the whole request. An empty argument
// list is accepted.
std::optional<InstanceRequest> decodeRequest(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    if (!object.value(kArguments).isArray() || !object.value(kWorkingDirectory).isString())
        return std::nullopt;
    InstanceRequest request;
    for (const QJsonValue& argument : object.value(kArguments).toArray()) {
        if (!argument.isString())
            return std::nullopt;
        request.arguments.append(argument.toString());
    }
    request.workingDirectory = object.value(kWorkingDirectory).toString();
    // A relative folder would be resolved against this process's own directory, not the sender's.
    if (!QDir::isAbsolutePath(request.workingDirectory))
        return std::nullopt;
    return request;
}

CommandOutcome noAnswer()
{
    return CommandOutcome::failed(QStringLiteral("the running Kestrum did not answer"));
}

}  // namespace

// ---- paths ----

InstancePaths InstancePaths::forDisplay(const QString& runtimeFolder, const QString& display)
{
    QString name = display.isEmpty() ? QStringLiteral("none") : display;
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    for (QChar& c : name) {
        // Keeps ASCII letters, digits, dots and hyphens, so the name cannot contain a path
        // separator. ":0" becomes "0", and "host:10.0" becomes "host_10.0".
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    const QDir folder(runtimeFolder);
    const QString base = QStringLiteral("kestrum-display-") + name;
    return {folder.filePath(base + QStringLiteral(".lock")), folder.filePath(base + QStringLiteral(".socket"))};
}

InstancePaths InstancePaths::forThisSession()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // The display of the backend this start runs on, so that a command from a
    // desktop shortcut (which may see both variables) reaches the instance.
    const platform::BackendChoice choice = platform::chooseBackend(QProcessEnvironment::systemEnvironment());
    // WAYLAND_DISPLAY may be a full path; its last part is used, so "/run/user/1000/wayland-1" and
    // "wayland-1" meet at the same files.
    if (choice.backend == platform::Backend::Wayland)
        return forDisplay(runtime, QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName());
    return forDisplay(runtime, qEnvironmentVariable("DISPLAY"));
}

// ---- server ----

InstanceServer::InstanceServer(InstancePaths paths, std::unique_ptr<QLockFile> lock)
    : paths_(std::move(paths)), lock_(std::move(lock)), server_(new QLocalServer(this))
{
    // Has to be set before listen(), which creates the socket with these permissions.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer()
{
    // Runs before lock_ is released with the other members. Left to the child server's own
    // destructor, the removal would come after that and could hit the socket of the next instance.
    server_->close();  // removes the socket file
}

std::unique_ptr<QLockFile> InstanceServer::acquireLock(const InstancePaths& paths, QString* error)
{
    error->clear();
    auto lock = std::make_unique<QLockFile>(paths.lockFile);
    // An instance may run for days: only a lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // LockFailedError means that someone else holds the lock, which is no error to report; the
        // empty text tells the caller so.
        if (lock->error() != QLockFile::LockFailedError)
            *error = QStringLiteral("cannot create %1").arg(paths.lockFile);
        return nullptr;
    }
    return lock;
}

std::unique_ptr<InstanceServer> InstanceServer::listen(const InstancePaths& paths, std::unique_ptr<QLockFile> lock,
                                                       QString* error)
{
    error->clear();
    // The server owns the lock from here on, so a failed listen below also gives it up when the
    // server is destroyed.
    std::unique_ptr<InstanceServer> server(new InstanceServer(paths, std::move(lock)));
    // Whoever holds the lock owns the socket: one still there is left over
    // from an instance that crashed.
    QLocalServer::removeServer(paths.socket);
    if (!server->server_->listen(paths.socket)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(paths.socket, server->server_->errorString());
        return nullptr;
    }
    return server;
}

void InstanceServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            qWarning("Kestrum: refused a command from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        read(socket);
    }
}

void InstanceServer::read(QLocalSocket* socket)
{
    // Shared by the copies of collect held by the three connections, which outlive this call.
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    // Ends the collection once: on a full line, too much text, the client's
    // end or the deadline, whichever comes first.
    const auto collect = [this, socket, buffer, done, deadline](bool finished) {
        if (*done)
            return;
        // Reads at most one byte past the limit: a buffer of 65537 bytes shows that the text is
        // too long without taking in the rest.
        if (buffer->size() <= kMaxMessage)
            *buffer += socket->read(kMaxMessage + 1 - buffer->size());
        if (!finished && !buffer->contains('\n') && buffer->size() <= kMaxMessage)
            return;
        *done = true;
        deadline->stop();
        // Stops further calls to collect from this socket. From here on a client that leaves no
        // longer triggers anything, and serve looks after the socket's deletion.
        socket->disconnect(this);
        // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
        // without its handle.
        serve(socket, *buffer);
    };
    connect(socket, &QLocalSocket::readyRead, this, [collect] { collect(false); });
    connect(socket, &QLocalSocket::disconnected, this, [collect] { collect(true); });
    connect(deadline, &QTimer::timeout, this, [collect] { collect(true); });
    // Started once and not renewed by new data, so a client sending byte by byte gets no extra
    // time.
    deadline->start(kRequestTimeout);
    // Data or a disconnect may have come before the signals were connected, and would otherwise go
    // unnoticed until the deadline.
    collect(socket->state() != QLocalSocket::ConnectedState);
}

QCoro::Task<> InstanceServer::serve(QLocalSocket* socket, QByteArray buffer)
{
    QPointer<QLocalSocket> guard(socket);
    QPointer<InstanceServer> self(this);

    const qsizetype end = buffer.indexOf('\n');
    const std::optional<InstanceRequest> request = end < 0 ? std::nullopt : decodeRequest(buffer.left(end));
    CommandOutcome outcome;
    if (!request) {
        outcome = CommandOutcome::badArguments(QStringLiteral("the running Kestrum could not read the command"));
    } else if (!self || !handler_) {
        outcome = CommandOutcome::failed(QStringLiteral("Kestrum is shutting down"));
    } else {
        // A client that has gone (it gave up on an instance that was stopped
        // or busy) must not have its command run now, long after it asked.
        socket->write(encodeLine(QJsonObject{{kAccepted, true}}));
        socket->flush();
        if (socket->state() != QLocalSocket::ConnectedState) {
            qInfo("Single instance: a command whose client has gone is dropped");
            socket->deleteLater();
            co_return;
        }
        try {
            Handler handler = handler_;
            outcome = co_await handler(*request);
        } catch (const std::exception& e) {
            outcome = CommandOutcome::failed(QString::fromUtf8(e.what()));
        }
    }
    if (!guard)
        co_return;
    socket->write(encodeOutcome(outcome));
    socket->flush();
    // Deleted only here, so that the waits above always end (by data or by time).
    if (socket->state() == QLocalSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
    }
}

// ---- client ----

bool InstanceClient::instanceRunning() const
{
    QLockFile probe(paths_.lockFile);
    probe.setStaleLockTime(0);
    // The lock is tested by taking it, and given back at once. A failure other than a held lock,
    // such as a folder that cannot be written, counts as no instance.
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

CommandOutcome InstanceClient::send(const InstanceRequest& request, int timeoutMs,
                                    const std::function<bool()>& stopWaiting, int acknowledgeTimeoutMs) const
{
    QLocalSocket socket;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        socket.connectToServer(paths_.socket);
        if (socket.waitForConnected(1000))
            break;
        socket.abort();
        if (deadline.hasExpired() || (stopWaiting && stopWaiting()))
            return CommandOutcome::failed(QStringLiteral("cannot reach the running Kestrum at %1").arg(paths_.socket));
        // Short: a Kestrum just started listens within a few of these, and
        // every one it waits past is time before its overlays show.
        QThread::msleep(5);
    }
    if (!peerIsThisUser(socket))
        return CommandOutcome::failed(QStringLiteral("%1 belongs to another user").arg(paths_.socket));

    QJsonArray arguments;
    for (const QString& argument : request.arguments)
        arguments.append(argument);
    socket.write(encodeLine(QJsonObject{{kArguments, arguments}, {kWorkingDirectory, request.workingDirectory}}));
    if (!socket.waitForBytesWritten(5000))
        return noAnswer();

    // The acknowledgement comes at once from a live instance; then a command
    // lasts as long as the user takes to pick what to capture.
    QByteArray buffer;
    const auto readLine = [&](int waitMs, qsizetype maxSize) -> std::optional<QByteArray> {
        QDeadlineTimer lineDeadline(waitMs);
        // Only what came since the last look is searched: an answer with a
        // picture arrives in many pieces.
        qsizetype end = buffer.indexOf('\n');
        while (end < 0 && buffer.size() <= maxSize) {
            const int left = waitMs < 0 ? -1 : int(std::max<qint64>(0, lineDeadline.remainingTime()));
            if (socket.bytesAvailable() == 0 && ((waitMs >= 0 && left == 0) || !socket.waitForReadyRead(left)))
                break;
            const qsizetype searched = buffer.size();
            buffer += socket.readAll();
            end = buffer.indexOf('\n', searched);
        }
        if (end < 0)
            return std::nullopt;
        QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        return line;
    };
    std::optional<QByteArray> line = readLine(acknowledgeTimeoutMs, kMaxMessage);
    if (!line) {
        if (socket.state() == QLocalSocket::ConnectedState)
            return CommandOutcome::failed(
                QStringLiteral("the running Kestrum did not take the command within %1 s (is it stopped or hung?)")
                    .arg(acknowledgeTimeoutMs / 1000.0));
        return noAnswer();
    }
    if (QJsonDocument::fromJson(*line).object().value(kAccepted).toBool())
        line = readLine(-1, kMaxAnswer);
    if (!line)
        return noAnswer();
    std::optional<CommandOutcome> outcome = decodeOutcome(*line);
    if (!outcome)
        return noAnswer();
    return std::move(*outcome);
}

QByteArray encodeOutcome(const CommandOutcome& outcome)
{
    QJsonObject reply{{kExitCode, outcome.exitCode}, {kMessage, outcome.message}, {kOutput, outcome.output}};
    if (!outcome.data.isEmpty())
        reply.insert(kData, QString::fromLatin1(outcome.data.toBase64()));
    return encodeLine(reply);
}

std::optional<CommandOutcome> decodeOutcome(const QByteArray& line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    const QJsonObject reply = doc.object();
    if (!doc.isObject() || !reply.value(kExitCode).isDouble())
        return std::nullopt;
    return CommandOutcome{reply.value(kExitCode).toInt(), reply.value(kMessage).toString(),
                          reply.value(kOutput).toString(),
                          QByteArray::fromBase64(reply.value(kData).toString().toLatin1())};
}

}  // namespace kestrum::host
