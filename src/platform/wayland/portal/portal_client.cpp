/*
 * Talks to the desktop's portal over one private D-Bus connection. request() hands its work to a
 * PortalWorker on the portal thread and blocks on a future; there a PendingRequest subscribes to
 * the Response signal, makes the call, and settles the promise on whichever comes first: the
 * answer, an error, the timeout or the client's shutdown. call(), property() and describe() need
 * no such detour: they block the calling thread on a plain D-Bus reply. Failures come back as
 * Result errors whose wording is built from the PortalSubject, and other code compares some of
 * those texts, so the text builders are part of the contract.
 */
#include "platform/wayland/portal/portal_client.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <future>

namespace kestrum::platform::wayland::portal {

// Declared in the header too, so the screen-cast code logs under the same category.
Q_LOGGING_CATEGORY(lcPortal, "kestrum.platform.portal")

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponseSignal = QStringLiteral("Response");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");

// The D-Bus call itself may take all of the request's time; its own timeout
// comes a little later so that the request's timeout text is the one shown.
constexpr std::chrono::milliseconds kCallGrace{1000};
// How much longer than the request's timeout a caller waits for the portal
// thread itself, should it be stuck.
constexpr std::chrono::milliseconds kCallerGrace{5000};

// Both strings go into a single arg() call, so a "%1" inside the service or step text is not taken
// for a placeholder. The same holds for the other multi-argument arg() calls here.
QString timeoutText(const PortalSubject& subject, std::chrono::milliseconds timeout)
{
    if (!subject.step.isEmpty())
        return QStringLiteral("The desktop's %1 did not answer %2 within %3")
            .arg(subject.service, subject.step, secondsText(timeout));
    return QStringLiteral("The desktop's %1 did not answer within %2").arg(subject.service, secondsText(timeout));
}

// Random, so that requests of several clients and of earlier runs never
// share a Request path.
QString freshToken()
{
    // The 64-bit number is padded with zeros to 16 hex digits, so 0xab becomes
    // "kestrum_00000000000000ab" and the token always has the same length.
    return QStringLiteral("kestrum_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

// A connection named ":1.42" with token "kestrum_ab" gives ".../request/1_42/kestrum_ab": the
// leading colon goes and dots become underscores, because neither may stand in a D-Bus object
// path. The result must match the portal's own rule exactly, or the Response is missed until
// called() learns the real path.
QString predictedRequestPath(const QString& uniqueName, const QString& handleToken)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
}

// ScreenCastSession::isRefusal() rebuilds this text and compares it with the error, so a change of
// wording must stay in this function.
QString failureText(const PortalSubject& subject)
{
    if (!subject.step.isEmpty())
        return QStringLiteral("%1 failed: the desktop's %2 reported an error in %3")
            .arg(subject.what, subject.service, subject.step);
    return QStringLiteral("%1 failed").arg(subject.what);
}

// Leaves the step out, unlike failureText(): a cancel in SelectSources and one in Start read the
// same, which lets ScreenCastSession::isCancel() recognise both with one comparison.
QString cancelledText(const PortalSubject& subject)
{
    return QStringLiteral("%1 was cancelled").arg(subject.what);
}

QString secondsText(std::chrono::milliseconds duration)
{
    // Whole seconds print as integers, others with three significant digits: 10000 ms gives "10
    // s", 500 ms "0.5 s", 12345 ms "12.3 s".
    const auto ms = duration.count();
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 s").arg(QString::number(double(ms) / 1000.0, 'g', 3));
}

namespace detail {

using ResponsePromise = std::shared_ptr<std::promise<Result<PortalResponse>>>;

// One request in flight, on the portal thread: it listens on the Request
// path(s), makes the call, and settles the promise exactly once.
class PendingRequest : public QObject {
    Q_OBJECT
public:
    // Must be constructed on the portal thread: the object, its timer and its reply watcher get
    // their events from the thread they are created on.
    PendingRequest(QDBusConnection connection, QString service, PortalRequest request, ResponsePromise promise,
                   QObject* parent)
        : QObject(parent),
          connection_(std::move(connection)),
          service_(std::move(service)),
          request_(std::move(request)),
          promise_(std::move(promise))
    {
    }

    // Subscribes first, calls second. A portal may emit Response right after it takes the call,
    // and a signal sent before the match exists would be lost, leaving the request to run into its
    // timeout. A failed subscription therefore ends the request before anything is sent.
    void start()
    {
        const QString token = freshToken();
        handlePath_ = predictedRequestPath(connection_.baseService(), token);
        if (!listen(handlePath_)) {
            settle(Error{QStringLiteral("The desktop's %1 cannot be listened to: %2")
                             .arg(request_.subject.service, connection_.lastError().message())});
            return;
        }
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &PendingRequest::timedOut);
        // Starts before the call goes out, so the timeout covers the call and the wait for the
        // user together.
        timer_.start(request_.timeout);

        // The token overwrites a handle_token the caller may have put in, since handlePath_ was
        // predicted from this one. The options map goes last, after the method's own arguments.
        QVariantMap options = request_.options;
        options.insert(QStringLiteral("handle_token"), token);
        QDBusMessage call = QDBusMessage::createMethodCall(service_, QString::fromLatin1(PortalClient::kDesktopPath),
                                                           request_.interface, request_.method);
        QVariantList arguments = request_.arguments;
        arguments.append(options);
        call.setArguments(arguments);
        // With a 10 s timeout the call itself gives up after 11 s, so timer_ fires first and
        // timedOut() words the error; with equal times the D-Bus error could win and read as a
        // refusal.
        auto* watcher = new QDBusPendingCallWatcher(
            connection_.asyncCall(call, int((request_.timeout + kCallGrace).count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, &PendingRequest::called);
        qCDebug(lcPortal) << "portal call" << request_.interface << request_.method << "handle" << handlePath_;
    }

    // When the client goes away with the request still open.
    void abandon()
    {
        // Close has to go out before settle(), because closeOnPortal() does nothing once settled_
        // is true. Settling wakes the caller still blocked in request().
        closeOnPortal();
        settle(Error{QStringLiteral("Kestrum stopped waiting for the desktop's %1").arg(request_.subject.service)});
    }

public slots:
    // Has to remain a slot with just these parameter types: listen() connects it by its signature
    // string, which is matched at run time and not by the compiler.
    void onResponse(uint code, const QVariantMap& results)
    {
        // settle() only schedules the deletion, so a Response that was already queued can still
        // arrive here.
        if (settled_)
            return;
        qCDebug(lcPortal) << "portal response" << code << "on" << handlePath_;
        switch (code) {
        case 0:
            settle(PortalResponse{code, results});
            return;
        case 1:
            settle(Error{cancelledText(request_.subject)});
            return;
        case 2:
            settle(Error{failureText(request_.subject)});
            return;
        default:
            settle(Error{QStringLiteral("%1 failed (the desktop answered %2)").arg(request_.subject.what).arg(code)});
            return;
        }
    }

private:
    bool listen(const QString& path)
    {
        // A second subscription to the same path would deliver each Response twice. Only paths
        // that were really connected are recorded, since settle() undoes what is in listened_.
        if (listened_.contains(path))
            return true;
        const bool ok = connection_.connect(service_, path, kRequestInterface, kResponseSignal, this,
                                            SLOT(onResponse(uint, QVariantMap)));
        if (ok)
            listened_.append(path);
        return ok;
    }

    // Handles the reply to the method call, which only names the Request object. A good reply does
    // not settle anything; that is left to the Response, the timer or abandon(). The Response may
    // even be handled before this reply, in which case only the watcher is cleaned up.
    void called(QDBusPendingCallWatcher* watcher)
    {
        // The watcher is emitting the signal that led here, so it cannot be deleted directly.
        watcher->deleteLater();
        if (settled_)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            settle(Error{QStringLiteral("The desktop's %1 refused the request: %2")
                             .arg(request_.subject.service, reply.error().message())});
            return;
        }
        // Portals older than the handle_token option put the request at a
        // path of their own choosing, only known now.
        const QString handle = reply.value().path();
        // From now on Close goes to the path the portal chose. The predicted path stays subscribed
        // as well, and settle() drops both.
        if (handle != handlePath_) {
            qCDebug(lcPortal) << "portal chose request path" << handle << "instead of" << handlePath_;
            handlePath_ = handle;
            listen(handle);
        }
    }

    void timedOut()
    {
        if (settled_)
            return;
        // Sent while settled_ is still false, for the same reason as in abandon().
        closeOnPortal();
        settle(Error{timeoutText(request_.subject, request_.timeout)});
    }

    // Tells the portal that nobody waits any more, so that it shows no late
    // dialog; its answer does not matter.
    void closeOnPortal()
    {
        if (settled_ || handlePath_.isEmpty())
            return;
        connection_.send(QDBusMessage::createMethodCall(service_, handlePath_, kRequestInterface,
                                                        QStringLiteral("Close")));
    }

    // The single way out for every outcome. The guard matters because setting a std::promise a
    // second time throws. Deletion is deferred since the callers, such as onResponse() and
    // called(), are still running inside this object.
    void settle(Result<PortalResponse> result)
    {
        if (settled_)
            return;
        settled_ = true;
        timer_.stop();
        for (const QString& path : std::as_const(listened_))
            connection_.disconnect(service_, path, kRequestInterface, kResponseSignal, this,
                                   SLOT(onResponse(uint, QVariantMap)));
        listened_.clear();
        promise_->set_value(std::move(result));
        deleteLater();
    }

    QDBusConnection connection_;
    QString service_;
    PortalRequest request_;
    // Shared with the caller of request(), so it can still be set after that caller has given up
    // waiting.
    ResponsePromise promise_;
    // Where Close is sent: the predicted path at first, the portal's own one if called() finds a
    // different path.
    QString handlePath_;
    QStringList listened_;
    QTimer timer_;
    // Goes from false to true once and is read and written on the portal thread only, so it needs
    // no lock.
    bool settled_ = false;
};

// Lives on the portal thread; parent of the requests in flight.
class PortalWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs on the portal thread, where request() queues it. The new object belongs to this worker
    // until settle() schedules its deletion or shutDown() deletes it; start() may already have
    // settled it on return.
    void start(QDBusConnection connection, QString service, PortalRequest request, ResponsePromise promise)
    {
        auto* pending = new PendingRequest(std::move(connection), std::move(service), std::move(request),
                                           std::move(promise), this);
        pending->start();
    }

    void shutDown()
    {
        // Works on a copied list, as each delete changes the worker's children. Requests already
        // settled but not yet deleted may be among them; abandon() has no effect on those.
        // Deleting them here keeps their destruction on their own thread.
        const auto pending = findChildren<PendingRequest*>(Qt::FindDirectChildrenOnly);
        for (PendingRequest* request : pending) {
            request->abandon();
            delete request;
        }
    }
};

}  // namespace detail

// connectionName_ is declared before connection_ and so is ready when the connection is opened
// with it. The object's address makes the name unique among living clients; a reused name would
// hand back the existing connection. A missing bus is only logged here, and the thread starts
// regardless, because the destructor needs a running event loop.
PortalClient::PortalClient(QString service, QString busAddress)
    : service_(std::move(service)),
      connectionName_(QStringLiteral("kestrum.portal.%1").arg(quintptr(this), 0, 16)),
      connection_(busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
                                       : QDBusConnection::connectToBus(busAddress, connectionName_)),
      thread_(std::make_unique<QThread>()),
      worker_(std::make_unique<detail::PortalWorker>())
{
    if (!connection_.isConnected())
        qCWarning(lcPortal) << "no session bus for the portal:" << connection_.lastError().message();
    thread_->setObjectName(QStringLiteral("portal.queue"));
    worker_->moveToThread(thread_.get());
    thread_->start();
}

// Blocks until shutDown() has run on the portal thread, so it must not run on that thread itself
// or it would deadlock. Requests queued earlier are started first and then abandoned, which gives
// their callers an answer. The bus name is released last, since abandoned requests still send
// Close over the connection.
PortalClient::~PortalClient()
{
    QMetaObject::invokeMethod(worker_.get(), &detail::PortalWorker::shutDown, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    // The thread has ended and its requests are gone: nothing can touch the
    // worker any more.
    worker_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

Result<PortalResponse> PortalClient::request(const PortalRequest& request)
{
    // Waiting here would block the very thread that has to produce the answer.
    if (QThread::currentThread() == thread_.get())
        return Error{QStringLiteral("A portal request was made from the portal's own thread")};
    if (!connection_.isConnected())
        return Error{QStringLiteral("The desktop's %1 cannot be reached: %2")
                         .arg(request.subject.service, connection_.lastError().message())};

    // The lambda copies everything it uses, as this function may return after its own wait has run
    // out while the work is still queued. For a 10 s timeout the request's timer answers at 10 s;
    // the wait here ends at 15 s and only matters if the portal thread is stuck.
    auto promise = std::make_shared<std::promise<Result<PortalResponse>>>();
    std::future<Result<PortalResponse>> answer = promise->get_future();
    QMetaObject::invokeMethod(
        worker_.get(),
        [worker = worker_.get(), connection = connection_, service = service_, request, promise]() {
            worker->start(connection, service, request, promise);
        },
        Qt::QueuedConnection);
    if (answer.wait_for(request.timeout + kCallerGrace) != std::future_status::ready)
        return Error{timeoutText(request.subject, request.timeout)};
    return answer.get();
}

Result<QVariantList> PortalClient::call(const QString& path, const QString& interface, const QString& method,
                                        const QVariantList& arguments, std::chrono::milliseconds timeout,
                                        const PortalSubject& subject)
{
    // A blocking call on that thread would hold up the timers and Responses of the requests in
    // flight.
    if (QThread::currentThread() == thread_.get())
        return Error{QStringLiteral("A portal call was made from the portal's own thread")};
    if (!connection_.isConnected())
        return Error{QStringLiteral("The desktop's %1 cannot be reached: %2")
                         .arg(subject.service, connection_.lastError().message())};
    QDBusMessage message = QDBusMessage::createMethodCall(service_, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = connection_.call(message, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments();
    // A missing answer gets the same timeout text as request() gives; other errors keep the
    // desktop's own message and name the step, or the method when there is no step.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return Error{timeoutText(subject, timeout)};
    return Error{QStringLiteral("The desktop's %1 refused %2: %3")
                     .arg(subject.service, subject.step.isEmpty() ? method : subject.step, reply.errorMessage())};
}

Result<QVariant> PortalClient::property(const QString& interface, const QString& name,
                                        std::chrono::milliseconds timeout)
{
    if (!connection_.isConnected())
        return Error{QStringLiteral("The desktop's portal (%1) cannot be asked for %2: %3")
                         .arg(service_, name, connection_.lastError().message())};
    QDBusMessage get = QDBusMessage::createMethodCall(service_, QString::fromLatin1(kDesktopPath),
                                                      kPropertiesInterface, QStringLiteral("Get"));
    get.setArguments({interface, name});
    const QDBusMessage reply = connection_.call(get, QDBus::Block, int(timeout.count()));
    // An empty reply counts as an error too, so constFirst() below has an element to read. Get
    // wraps the value in a D-Bus variant, which is unwrapped before it is returned.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return Error{QStringLiteral("The desktop's portal (%1) cannot be asked for %2.%3: %4")
                         .arg(service_, interface, name, reply.errorMessage())};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

void PortalClient::send(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path, interface, method);
    call.setArguments(arguments);
    // Without this the bus could launch a portal that is not running, merely to deliver a message
    // nobody waits on.
    call.setAutoStartService(false);
    if (!connection_.send(call))
        qCWarning(lcPortal) << "cannot send" << interface << method << "to the portal:"
                            << connection_.lastError().message();
}

bool PortalClient::subscribe(const QString& path, const QString& interface, const QString& name, QObject* receiver,
                             const char* slot)
{
    return connection_.connect(service_, path, interface, name, receiver, slot);
}

// The arguments must equal those given to subscribe(), or the connection is not found and stays.
void PortalClient::unsubscribe(const QString& path, const QString& interface, const QString& name,
                               QObject* receiver, const char* slot)
{
    connection_.disconnect(service_, path, interface, name, receiver, slot);
}

// Makes up to two blocking calls, each with the full timeout, so the 5 s default can add up to 10
// s. An interface that is not exported is a normal result with present false, not an error.
Result<PortalInterface> PortalClient::describe(const QString& interface, std::chrono::milliseconds timeout)
{
    const QString unreachable = QStringLiteral("The desktop's portal (%1) cannot be asked for %2: %3");
    if (!connection_.isConnected())
        return Error{unreachable.arg(service_, interface, connection_.lastError().message())};
    const QString path = QString::fromLatin1(kDesktopPath);
    const int timeoutMs = int(timeout.count());

    const QDBusMessage introspection = connection_.call(
        QDBusMessage::createMethodCall(service_, path, kIntrospectableInterface, QStringLiteral("Introspect")),
        QDBus::Block, timeoutMs);
    if (introspection.type() != QDBusMessage::ReplyMessage || introspection.arguments().isEmpty())
        return Error{unreachable.arg(service_, interface, introspection.errorMessage())};

    PortalInterface found;
    QXmlStreamReader xml(introspection.arguments().constFirst().toString());
    // Stops at the first match. Malformed XML also ends the loop, since atEnd() turns true on a
    // parse error, and the interface then counts as absent.
    while (!xml.atEnd() && !found.present) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("interface")
            && xml.attributes().value(QLatin1String("name")) == interface)
            found.present = true;
    }
    if (!found.present)
        return found;

    QDBusMessage get = QDBusMessage::createMethodCall(service_, path, kPropertiesInterface, QStringLiteral("Get"));
    get.setArguments({interface, QStringLiteral("version")});
    const QDBusMessage version = connection_.call(get, QDBus::Block, timeoutMs);
    if (version.type() != QDBusMessage::ReplyMessage || version.arguments().isEmpty())
        return Error{unreachable.arg(service_, interface, version.errorMessage())};
    found.version = version.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
    return found;
}

}  // namespace kestrum::platform::wayland::portal

#include "portal_client.moc"
