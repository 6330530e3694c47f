/*
 * Opens a screen cast through the portal and holds it until it is closed. open() runs
 * CreateSession, SelectSources and Start as portal requests, each needing the one before, then
 * fetches the PipeWire descriptor with a plain call. It relies on the version and bit masks that
 * abilities() read beforehand to decide which options may be sent. The session object exists as
 * soon as the desktop has named a session, so an early return on a later error closes it through
 * the destructor.
 */
#include "platform/wayland/portal/screencast_session.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>

#include <fcntl.h>

namespace kestrum::platform::wayland::portal {

namespace {

const QString kInterfaceName = QString::fromLatin1(ScreenCastSession::kInterface);
const QString kService = QString::fromLatin1(ScreenCastSession::kServiceName);

// Names the session, not a request: PortalClient adds a separate handle_token to each request.
QString freshSessionToken()
{
    return QStringLiteral("kestrum_session_%1")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

PortalSubject subjectFor(const ScreenCastOptions& options, const char* step)
{
    return {options.what, kService, QString::fromLatin1(step)};
}

// The method doubles as the subject's step, so a timeout reads "did not answer SelectSources
// within ..." and isRefusal() can rebuild the failure text of a given step.
PortalRequest requestFor(const ScreenCastOptions& options, const char* method, QVariantList arguments,
                         QVariantMap extra, std::chrono::milliseconds timeout)
{
    PortalRequest request;
    request.interface = kInterfaceName;
    request.method = QString::fromLatin1(method);
    request.arguments = std::move(arguments);
    request.options = std::move(extra);
    request.timeout = timeout;
    request.subject = subjectFor(options, method);
    return request;
}

// The handle may come as a string (the documented type) or, from older
// desktops, as an object path.
QString pathValue(const QVariant& value)
{
    // A missing entry is an invalid QVariant and comes out as an empty string, which open()
    // reports as no session.
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// An (ii) pair inside a stream's properties.
std::optional<QPoint> pairValue(const QVariant& value)
{
    // QtDBus leaves a nested struct undecoded as a QDBusArgument. A missing property fails this
    // test as well, so absence gives nullopt and stays distinct from a real (0, 0).
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    // Has to be const: on a non-const QDBusArgument, beginStructure() picks the overload that
    // writes instead of the one that reads. The same goes for the array reader below.
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    int a = 0, b = 0;
    argument.beginStructure();
    argument >> a >> b;
    argument.endStructure();
    return QPoint(a, b);
}

// The first preference the desktop offers wins: with two modes listed and only the second offered,
// the second is taken. On nullopt open() sends no cursor_mode and the desktop decides.
std::optional<ScreenCastCursor> chooseCursor(const ScreenCastAbilities& abilities, const ScreenCastOptions& options)
{
    // Cursor modes came with version 2.
    if (abilities.version < 2)
        return std::nullopt;
    for (ScreenCastCursor mode : options.cursorPreference)
        if (abilities.offers(mode))
            return mode;
    return std::nullopt;
}

QString sourceName(ScreenCastSource source)
{
    switch (source) {
    case ScreenCastSource::monitor:
        return QStringLiteral("monitor");
    case ScreenCastSource::window:
        return QStringLiteral("window");
    case ScreenCastSource::virtualOutput:
        return QStringLiteral("virtual output");
    }
    return QStringLiteral("unknown");
}

}  // namespace

// Reads an array of (node id, property map) structs. A missing or differently typed "streams"
// value gives an empty vector, which open() turns into an error.
std::vector<ScreenCastStream> streamsFromStartResults(const QVariantMap& results)
{
    std::vector<ScreenCastStream> streams;
    const QVariant value = results.value(QStringLiteral("streams"));
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return streams;
    argument.beginArray();
    while (!argument.atEnd()) {
        if (argument.currentType() != QDBusArgument::StructureType)
            break;
        ScreenCastStream stream;
        QVariantMap properties;
        argument.beginStructure();
        // Demarshalling consumes the fields in wire order, so the node id must be read before the
        // map.
        argument >> stream.nodeId >> properties;
        argument.endStructure();
        const auto size = pairValue(properties.value(QStringLiteral("size")));
        // A missing, zero or negative size leaves stream.size at its default. position stays empty
        // when the desktop gives none, and a missing source_type becomes 0.
        if (size && size->x() > 0 && size->y() > 0)
            stream.size = QSize(size->x(), size->y());
        stream.position = pairValue(properties.value(QStringLiteral("position")));
        stream.sourceType = properties.value(QStringLiteral("source_type")).toUInt();
        streams.push_back(stream);
    }
    argument.endArray();
    return streams;
}

// Blocks for up to four D-Bus calls, two in describe() and one per property, each with a 5 s
// default timeout, so call it where a wait of up to 20 s is acceptable. A desktop without the
// interface is a successful result with present false.
Result<ScreenCastAbilities> ScreenCastSession::abilities(PortalClient& client)
{
    auto described = client.describe(kInterfaceName);
    if (!described)
        return described.error();
    ScreenCastAbilities abilities;
    abilities.present = described->present;
    abilities.version = described->version;
    if (!abilities.present)
        return abilities;
    auto sources = client.property(kInterfaceName, QStringLiteral("AvailableSourceTypes"));
    if (!sources)
        return sources.error();
    abilities.sourceTypes = sources->toUInt();
    // Below version 2 cursorModes is left unread; chooseCursor() checks the version before it
    // looks at the modes.
    if (abilities.version >= 2) {
        auto cursors = client.property(kInterfaceName, QStringLiteral("AvailableCursorModes"));
        if (!cursors)
            return cursors.error();
        abilities.cursorModes = cursors->toUInt();
    }
    qCDebug(lcPortal) << "ScreenCast portal version" << abilities.version << "source types" << abilities.sourceTypes
                      << "cursor modes" << abilities.cursorModes;
    return abilities;
}

// Tells a cancel by its exact text, so options.what must be the same as in the open() call that
// failed. The step is empty because cancelledText() ignores it.
bool ScreenCastSession::isCancel(const Error& error, const ScreenCastOptions& options)
{
    return error.message == cancelledText({options.what, kService, {}});
}

// Only a failure answer in SelectSources or Start counts; the same answer to CreateSession does
// not, nor does a timeout in any step.
bool ScreenCastSession::isRefusal(const Error& error, const ScreenCastOptions& options)
{
    return error.message == failureText(subjectFor(options, "SelectSources")) ||
           error.message == failureText(subjectFor(options, "Start"));
}

ScreenCastSession::ScreenCastSession(std::shared_ptr<PortalClient> client, QString handle)
    : client_(std::move(client)), handle_(std::move(handle))
{
}

ScreenCastSession::~ScreenCastSession() { close(); }

// Runs at most once, whether called directly or by the destructor. Close is sent without waiting
// for an answer, so destroying a session does not block on the desktop.
void ScreenCastSession::close()
{
    if (closed_)
        return;
    closed_ = true;
    remote_ = UniqueFd();
    qCDebug(lcPortal) << "closing screen-cast session" << handle_;
    client_->send(handle_, QString::fromLatin1(kSessionInterface), QStringLiteral("Close"), {});
}

// Blocks through four steps, each with its own timeout, so the longest wait is about their sum. It
// must not run on the portal thread, where request() refuses to work. The first two checks come
// before anything is created, so they leave nothing to close.
Result<std::unique_ptr<ScreenCastSession>> ScreenCastSession::open(std::shared_ptr<PortalClient> client,
                                                                   const ScreenCastAbilities& abilities,
                                                                   const ScreenCastOptions& options)
{
    if (!abilities.present)
        return Error{QStringLiteral("The desktop's portal offers no screen casts")};
    if (!abilities.offers(options.source))
        return Error{QStringLiteral("The desktop's screen casts offer no %1 source").arg(sourceName(options.source))};

    auto created = client->request(requestFor(options, "CreateSession", {},
                                              {{QStringLiteral("session_handle_token"), freshSessionToken()}},
                                              options.timeouts.createSession));
    if (!created)
        return created.error();
    const QString handle = pathValue(created->results.value(QStringLiteral("session_handle")));
    if (handle.isEmpty())
        return Error{QStringLiteral("%1 failed: the desktop's %2 named no session").arg(options.what, kService)};
    // From here on the session exists on the desktop: a failure closes it.
    std::unique_ptr<ScreenCastSession> session(new ScreenCastSession(client, handle));
    // CreateSession's answer is read as text, but the later methods take the session as a D-Bus
    // object path, hence the typed value.
    const QDBusObjectPath sessionPath(handle);

    // The cast to uint fixes the D-Bus type as unsigned; the portal expects that type for these
    // options, and the enum would not be sent as one by itself.
    QVariantMap selection{{QStringLiteral("types"), uint(options.source)},
                          {QStringLiteral("multiple"), false}};
    session->cursorMode_ = chooseCursor(abilities, options);
    if (session->cursorMode_)
        selection.insert(QStringLiteral("cursor_mode"), uint(*session->cursorMode_));
    // Restore tokens and persist_mode came with version 4; older desktops refuse unknown options.
    if (abilities.version >= 4) {
        constexpr uint kPersistUntilRevoked = 2;
        if (options.persist)
            selection.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!options.restoreToken.isEmpty())
            selection.insert(QStringLiteral("restore_token"), options.restoreToken);
    }
    // On a version 3 desktop neither persist_mode nor restore_token is in the selection, even if
    // the caller asked for both.
    auto selected = client->request(requestFor(options, "SelectSources", {QVariant::fromValue(sessionPath)},
                                               selection, options.timeouts.selectSources));
    if (!selected)
        return selected.error();

    // The string between the session and the options is Start's parent window argument; request()
    // appends the options itself.
    auto started = client->request(requestFor(options, "Start", {QVariant::fromValue(sessionPath), QString()}, {},
                                              options.timeouts.start));
    if (!started)
        return started.error();
    session->streams_ = streamsFromStartResults(started->results);
    // Stays empty when the desktop sends no token.
    session->restoreToken_ = started->results.value(QStringLiteral("restore_token")).toString();
    if (session->streams_.empty())
        return Error{QStringLiteral("%1 failed: the desktop's %2 started no stream").arg(options.what, kService)};

    // Answers directly without a Request, hence call(). Unlike request(), call() adds no options,
    // so the empty map is passed by hand.
    auto remote = client->call(QString::fromLatin1(PortalClient::kDesktopPath), kInterfaceName,
                               QStringLiteral("OpenPipeWireRemote"), {QVariant::fromValue(sessionPath), QVariantMap()},
                               options.timeouts.openRemote, subjectFor(options, "OpenPipeWireRemote"));
    if (!remote)
        return remote.error();
    // An empty reply becomes a default descriptor, which the validity check below rejects.
    const QDBusUnixFileDescriptor descriptor =
        remote->isEmpty() ? QDBusUnixFileDescriptor() : remote->constFirst().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return Error{
            QStringLiteral("%1 failed: the desktop's %2 gave no PipeWire connection").arg(options.what, kService)};
    // The descriptor object closes its own copy.
    session->remote_ = UniqueFd(::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3));
    // The copy was asked for at 3 or above, clear of the standard streams, and with close-on-exec,
    // so programs started later do not inherit it. fcntl() returns -1 when it fails, for instance
    // when the process has no descriptors left.
    if (!session->remote_.valid())
        return Error{QStringLiteral("%1 failed: the PipeWire connection could not be kept").arg(options.what)};
    const ScreenCastStream& first = session->streams_.front();
    qCInfo(lcPortal, "Screen-cast session %s: stream node %u, %dx%d", qPrintable(handle), first.nodeId,
           first.size.width(), first.size.height());
    return session;
}

}  // namespace kestrum::platform::wayland::portal
