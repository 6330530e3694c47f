#pragma once

#include "platform/result.h"

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>

class QThread;

namespace kestrum::platform::wayland::portal {

Q_DECLARE_LOGGING_CATEGORY(lcPortal)

namespace detail {
class PortalWorker;
}

// How a request is named in its error texts: "The screenshot was cancelled",
// "The desktop's screenshot service did not answer within 10 s".
// A request that is one step of several (a screen-cast session) names the
// step too: "… did not answer SelectSources within 10 s".
struct PortalSubject {
    QString what;     // "The screenshot"
    QString service;  // "screenshot service"
    QString step{};   // "SelectSources", or empty
};

// One request to a portal interface whose method answers with a Request
// handle and later a Response signal on it.
struct PortalRequest {
    QString interface;  // "org.freedesktop.portal.Screenshot"
    QString method;     // "Screenshot"
    QVariantList arguments;  // every argument before the options
    QVariantMap options;     // handle_token is added
    std::chrono::milliseconds timeout{10000};
    PortalSubject subject;
};

// The portal's answer: 0 success, 1 cancelled by the user, 2 failed. Only
// code 0 reaches the caller; the others become errors.
struct PortalResponse {
    uint code = 0;
    QVariantMap results;
};

struct PortalInterface {
    bool present = false;
    uint version = 0;
};

// The one way Kestrum talks to xdg-desktop-portal. It keeps a private
// session-bus connection whose signals are received on a thread of its own
// ("portal.queue"), so that callers on any thread other than that one may
// block on a request: the answer never depends on the caller's event loop,
// and the GUI thread's loop is never re-entered from inside a capture.
// Thread-safe; requests may run side by side.
class PortalClient {
public:
    static constexpr const char* kDesktopService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kDesktopPath = "/org/freedesktop/portal/desktop";

    // service: the portal's bus name (another one in tests); busAddress: the
    // session bus when empty, else that bus.
    explicit PortalClient(QString service = QString::fromLatin1(kDesktopService), QString busAddress = {});
    ~PortalClient();
    PortalClient(const PortalClient&) = delete;
    PortalClient& operator=(const PortalClient&) = delete;

    // Calls the method with a fresh handle_token, listening on the Request
    // path predicted from it before the call goes out, and blocks until the
    // Response arrives or the timeout passes (the time includes the call).
    Result<PortalResponse> request(const PortalRequest& request);

    // Whether the portal exports the interface, and its version property.
    // Errors only when the portal itself cannot be asked.
    Result<PortalInterface> describe(const QString& interface,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // A method that answers at once, without a Request (OpenPipeWireRemote,
    // a Session's Close): the reply's arguments, or an error naming the
    // subject. Blocks; not from the portal's own thread.
    Result<QVariantList> call(const QString& path, const QString& interface, const QString& method,
                              const QVariantList& arguments, std::chrono::milliseconds timeout,
                              const PortalSubject& subject);
    // A property of an interface of the portal object.
    Result<QVariant> property(const QString& interface, const QString& name,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Sends a method call to the portal whose answer nobody waits for (a
    // session's Close), in order with the requests made after it.
    void send(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments = {});

    // Delivers a signal the portal emits (at any path when path is empty) to
    // receiver's slot, in receiver's thread; slot as QDBusConnection::connect
    // takes it. Signals of sessions and requests reach only the connection
    // that made them, so they are heard on this one.
    bool subscribe(const QString& path, const QString& interface, const QString& name, QObject* receiver,
                   const char* slot);
    void unsubscribe(const QString& path, const QString& interface, const QString& name, QObject* receiver,
                     const char* slot);

    QString service() const { return service_; }

private:
    QString service_;
    QString connectionName_;
    QDBusConnection connection_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<detail::PortalWorker> worker_;
};

// The path of the Request object a portal creates for a call made by the
// connection with that unique name with that handle_token.
QString predictedRequestPath(const QString& uniqueName, const QString& handleToken);

// The error text of a request the user cancelled (answer 1), so that callers
// can tell a cancel from a failure.
QString cancelledText(const PortalSubject& subject);
// The error text of a request the desktop answered with a failure (2).
QString failureText(const PortalSubject& subject);

// "10 s", "0.5 s": durations as error texts give them.
QString secondsText(std::chrono::milliseconds duration);

}  // namespace kestrum::platform::wayland::portal
