/*
 * Opens, binds and closes global shortcut sessions over D-Bus, and turns the portal's signals
 * about them into Qt signals. open() feeds the handle from CreateSession's answer into
 * BindShortcuts; the same string later names the session in close() and arrives with activated()
 * and closed(), so a receiver matches signals to sessions by comparing it. No list of open
 * sessions is kept here: whoever called open() has to hold the handle and close it. open() does
 * not check the portal's version itself; usable() is a separate call to make first.
 */
#include "platform/wayland/portal/global_shortcuts_portal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace kestrum::platform::wayland::portal {

namespace {

const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kService = QStringLiteral("global shortcuts service");

// The static's initializer runs once per process, even with several threads constructing portals.
// Both types need registering: the list is what bind() sends, and its elements are marshalled
// through the struct's operators below.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The session handle is an object path that the interface documents as a
// string; a desktop may send either.
QString pathOf(const QVariant& value)
{
    // A QDBusObjectPath has to be unwrapped by type, as toString() does not convert it. A missing
    // value falls through to toString() and gives an empty string, which createSession() reports
    // as an error.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

}  // namespace

// QtDBus also derives the D-Bus signature, (sa{sv}), by streaming a default-constructed value
// through this operator, so the fields written must not depend on their contents.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reading moves the argument's cursor forward, so the fields must come in the order operator<<
// writes them.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

GlobalShortcutsPortal::GlobalShortcutsPortal(std::shared_ptr<PortalClient> client, GlobalShortcutsTimeouts timeouts)
    : client_(std::move(client)), timeouts_(timeouts)
{
    registerTypes();
}

// Passes on a failed lookup, then tells an absent interface from one that is too old. With
// kNeededVersion at 1, a portal reporting version 0 is refused and version 1 passes.
Result<PortalInterface> GlobalShortcutsPortal::usable()
{
    const QString interface = QString::fromLatin1(kInterface);
    Result<PortalInterface> found = client_->describe(interface);
    if (!found)
        return found;
    if (!found->present)
        return Error{QStringLiteral("The desktop's portal (%1) does not offer %2").arg(client_->service(), interface)};
    if (found->version < kNeededVersion)
        return Error{QStringLiteral("The desktop's portal (%1) offers %2 at version %3 only")
                         .arg(client_->service(), interface)
                         .arg(found->version)};
    return found;
}

Result<GlobalShortcutsPortal::Session> GlobalShortcutsPortal::open(const QString& token,
                                                                   const std::vector<PortalShortcut>& shortcuts)
{
    Result<QString> session = createSession(token);
    if (!session)
        return session.error();
    // Binding fewer shortcuts than asked for, even none, counts as success here; only a failed
    // request or an unreadable answer takes the error path.
    Result<std::vector<BoundShortcut>> bound = bind(*session, shortcuts);
    if (!bound) {
        // A session left open would keep whatever the desktop bound after
        // Kestrum stopped waiting.
        close(*session);
        return bound.error();
    }
    return Session{*session, std::move(bound).value()};
}

void GlobalShortcutsPortal::close(const QString& session)
{
    qCDebug(lcPortal) << "closing global shortcuts session" << session;
    // Close belongs to the session object itself, so the handle serves as the object path and the
    // interface is Session, not GlobalShortcuts.
    client_->send(session, kSessionInterface, QStringLiteral("Close"));
}

Result<QString> GlobalShortcutsPortal::createSession(const QString& token)
{
    PortalRequest request;
    request.interface = QString::fromLatin1(kInterface);
    request.method = QStringLiteral("CreateSession");
    request.options = {{QStringLiteral("session_handle_token"), token}};
    request.timeout = timeouts_.session;
    request.subject = {QStringLiteral("Opening a global shortcuts session"), kService};
    Result<PortalResponse> response = client_->request(request);
    if (!response)
        return response.error();
    const QString handle = pathOf(response->results.value(QStringLiteral("session_handle")));
    // Stops here so that bind() never builds an object path from an empty string.
    if (handle.isEmpty())
        return Error{QStringLiteral("The desktop's %1 opened a session without a handle").arg(kService)};
    return handle;
}

Result<std::vector<BoundShortcut>> GlobalShortcutsPortal::bind(const QString& session,
                                                              const std::vector<PortalShortcut>& shortcuts)
{
    PortalRequest request;
    request.interface = QString::fromLatin1(kInterface);
    request.method = QStringLiteral("BindShortcuts");
    const QList<PortalShortcut> list(shortcuts.begin(), shortcuts.end());
    // The handle is kept as a string but the method takes an object path; sent as a plain string,
    // it would not match the method's signature.
    request.arguments = {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(list),
                         QString()};  // no parent window
    request.timeout = timeouts_.bind;
    request.subject = {QStringLiteral("Binding Kestrum's global shortcuts"), kService};
    Result<PortalResponse> response = client_->request(request);
    if (!response)
        return response.error();

    // Absent, the list is empty: the desktop bound none.
    QList<PortalShortcut> answered;
    const QVariant value = response->results.value(QStringLiteral("shortcuts"));
    // A structured value nested in a variant arrives undecoded as a QDBusArgument, and extracting
    // it runs operator>> for each element.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        value.value<QDBusArgument>() >> answered;
    else if (value.isValid())
        return Error{QStringLiteral("The desktop's %1 answered with a shortcut list of type %2")
                         .arg(kService, QString::fromLatin1(value.typeName()))};
    std::vector<BoundShortcut> bound;
    bound.reserve(answered.size());
    // Entries keep the order of the desktop's answer, so they are matched to the request by id,
    // not by position. A shortcut without a trigger_description gets an empty one.
    for (const PortalShortcut& shortcut : answered)
        bound.push_back({shortcut.id, shortcut.properties.value(QStringLiteral("trigger_description")).toString()});
    return bound;
}

GlobalShortcutsSignals::GlobalShortcutsSignals(std::shared_ptr<PortalClient> client, QObject* parent)
    : QObject(parent), client_(std::move(client))
{
    const QString desktop = QString::fromLatin1(PortalClient::kDesktopPath);
    // The two subscriptions are independent, and a failed one is only logged: the object still
    // exists but never emits that signal. SLOT() names are looked up at run time, so renaming a
    // slot means changing them here and in the destructor.
    if (!client_->subscribe(desktop, QString::fromLatin1(GlobalShortcutsPortal::kInterface),
                            QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage))))
        qCWarning(lcPortal) << "cannot listen for the global shortcuts portal's activations";
    // Sessions live at paths only known once opened: every path is heard.
    if (!client_->subscribe(QString(), kSessionInterface, QStringLiteral("Closed"), this,
                            SLOT(onClosed(QDBusMessage))))
        qCWarning(lcPortal) << "cannot listen for the portal's closing of sessions";
}

GlobalShortcutsSignals::~GlobalShortcutsSignals()
{
    // Repeats the constructor's arguments exactly, since a subscription is found again by them.
    // The client is shared and may outlive this object.
    client_->unsubscribe(QString::fromLatin1(PortalClient::kDesktopPath),
                         QString::fromLatin1(GlobalShortcutsPortal::kInterface), QStringLiteral("Activated"), this,
                         SLOT(onActivated(QDBusMessage)));
    client_->unsubscribe(QString(), kSessionInterface, QStringLiteral("Closed"), this, SLOT(onClosed(QDBusMessage)));
}

void GlobalShortcutsSignals::onActivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // Guards the two at() calls below; further arguments are ignored.
    if (arguments.size() < 2) {
        qCWarning(lcPortal) << "an Activated signal without session and shortcut:" << message.signature();
        return;
    }
    emit activated(pathOf(arguments.at(0)), arguments.at(1).toString());
}

void GlobalShortcutsSignals::onClosed(const QDBusMessage& message)
{
    // The handle is the path the signal came from, not an argument. As every path is heard, it may
    // name a session that was not opened for global shortcuts, so receivers must compare it with
    // their own.
    emit closed(message.path());
}

}  // namespace kestrum::platform::wayland::portal
