/*
 * Lists what an X server has to share: its screens as displays, and its top-level client windows
 * with title, owner, type, frame and visibility. The window ids are gathered first, topmost first,
 * from the window manager's list or else from the root's children. shareableContent then sends the
 * queries for all of them before it reads the first reply. Small helpers turn raw property replies
 * into numbers, bytes and text, and give an empty result for a property that is missing or has
 * another format. A window that disappears midway is left out, while a lost connection becomes an
 * error.
 */
#include "platform/x11/x11_content.h"

#include "platform/screens.h"

#include <QFile>

#include <algorithm>

namespace kestrum::platform::x11 {

namespace {

// Waits for the answer to an earlier ask(). With no error pointer, xcb discards the error of a
// failed request and returns null, so a vanished window shows up as an empty Reply.
Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

// The value length is counted in bytes, so 12 bytes of 32-bit data give three entries. An unset
// property has format 0 and yields an empty list, as a null reply does.
std::vector<uint32_t> cardinals(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return {data, data + xcb_get_property_value_length(reply) / 4};
}

QByteArray bytes(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
}

// Only sends the request; property() collects the reply. longs counts units of four bytes, so the
// default of 1024 cuts a value off after 4096 bytes.
xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                              uint32_t longs = 1024)
{
    return xcb_get_property(c, 0, w, property, type, 0, longs);
}

// The manager's own check window names itself; a stale property from a
// manager that has gone does not.
bool windowManagerRunning(const Connection& x)
{
    xcb_connection_t* c = x.get();
    const xcb_atom_t check = x.atom(Atom::NetSupportingWmCheck);
    const auto onRoot = cardinals(property(c, ask(c, x.root(), check, XCB_ATOM_WINDOW, 1)).get());
    if (onRoot.empty())
        return false;
    // Asking a destroyed window gives a null reply and so an empty list, which means a dead id
    // left on the root counts as no manager.
    const auto onChild = cardinals(property(c, ask(c, onRoot.front(), check, XCB_ATOM_WINDOW, 1)).get());
    return !onChild.empty() && onChild.front() == onRoot.front();
}

// The descendant of a root child that carries WM_STATE (a reparenting manager
// without EWMH), depth first; window itself when none does.
xcb_window_t clientOf(const Connection& x, xcb_window_t window, int depth = 0)
{
    xcb_connection_t* c = x.get();
    // The type is None exactly when the property is not set, so this tests for its presence,
    // whatever its value.
    const auto state = property(c, ask(c, window, x.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 1));
    if (state && state->type != XCB_NONE)
        return window;
    // Windows down to depth 4 are tested for WM_STATE, but children are read only down to depth 3.
    // This bounds the number of round trips spent on one root child.
    if (depth > 3)
        return XCB_WINDOW_NONE;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children bottom to top, so counting down tries the topmost child first.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (xcb_window_t found = clientOf(x, children[i], depth + 1))
            return found;
    }
    // Only the outermost call may fall back to its own window. A nested call has to report none,
    // or the caller's loop would stop at the first child without WM_STATE.
    return depth == 0 ? window : xcb_window_t(XCB_WINDOW_NONE);
}

// The property's type picks the encoding: UTF8_STRING, then STRING as Latin-1, and the locale's
// encoding for other types. Trailing NULs go first, since they would otherwise become characters
// of the title.
QString decodeText(const Connection& x, const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8 || reply->type == XCB_NONE)
        return {};
    QByteArray raw = bytes(reply);
    while (raw.endsWith('\0'))
        raw.chop(1);
    if (reply->type == x.atom(Atom::Utf8String))
        return QString::fromUtf8(raw);
    if (reply->type == XCB_ATOM_STRING)
        return QString::fromLatin1(raw);
    return QString::fromLocal8Bit(raw);
}

WindowType windowType(const Connection& x, const std::vector<uint32_t>& types)
{
    static constexpr std::pair<Atom, WindowType> known[] = {
        {Atom::TypeDesktop, WindowType::Desktop}, {Atom::TypeDock, WindowType::Dock},
        {Atom::TypeToolbar, WindowType::Toolbar}, {Atom::TypeMenu, WindowType::Menu},
        {Atom::TypeUtility, WindowType::Utility}, {Atom::TypeSplash, WindowType::Splash},
        {Atom::TypeDialog, WindowType::Dialog}, {Atom::TypeDropdownMenu, WindowType::DropdownMenu},
        {Atom::TypePopupMenu, WindowType::PopupMenu}, {Atom::TypeTooltip, WindowType::Tooltip},
        {Atom::TypeNotification, WindowType::Notification}, {Atom::TypeCombo, WindowType::Combo},
        {Atom::TypeDnd, WindowType::Dnd}, {Atom::TypeNormal, WindowType::Normal},
    };
    // The list is in order of preference; the first type we know wins.
    for (uint32_t t : types) {
        for (const auto& [atom, type] : known) {
            if (x.atom(atom) == t)
                return type;
        }
    }
    // A window with no type, or with only unknown ones, counts as a normal window.
    return WindowType::Normal;
}

// Linux keeps a process's short name in this file, followed by a newline that trimmed() removes.
// The result is empty for a pid of 0 or less and for a process that has ended.
QString processName(int64_t pid)
{
    if (pid <= 0)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

}  // namespace

// A list published by a running manager is final even when it is empty; the walk over the root's
// children is used only if neither list property is set or no manager runs.
Result<std::vector<xcb_window_t>> clientWindowsTopmostFirst(const Connection& x)
{
    xcb_connection_t* c = x.get();
    std::vector<xcb_window_t> clients;
    if (windowManagerRunning(x)) {
        auto stacking = property(c, ask(c, x.root(), x.atom(Atom::NetClientListStacking), XCB_ATOM_WINDOW, 65536));
        if (!stacking || stacking->type == XCB_NONE)
            stacking = property(c, ask(c, x.root(), x.atom(Atom::NetClientList), XCB_ATOM_WINDOW, 65536));
        if (stacking && stacking->type != XCB_NONE) {
            // The list runs bottom to top.
            const auto list = cardinals(stacking.get());
            clients.assign(list.rbegin(), list.rend());
            return clients;
        }
    }
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
    if (!tree)
        return x.broken() ? x.brokenError() : Error{QStringLiteral("Cannot read the X window tree")};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All attribute requests go out before the first reply is awaited, so the loop costs about one
    // round trip and not one per child.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    std::vector<xcb_window_t> mapped;
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i], nullptr));
        // Override-redirect windows (menus, tooltips, overlays) are what no
        // window manager would list either.
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT
            && !a->override_redirect)
            mapped.push_back(children[i]);
    }
    // mapped keeps the server's bottom-to-top order, so it is reversed here: A, B, C become C, B,
    // A. Each entry may be a frame, which clientOf replaces by the client inside it.
    for (auto it = mapped.rbegin(); it != mapped.rend(); ++it)
        clients.push_back(clientOf(x, *it));
    return clients;
}

// Climbs one parent per round trip. The cap of 64 steps ends the loop even if windows are
// reparented during the climb.
xcb_window_t topLevelAncestor(const Connection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.get();
    for (int guard = 0; guard < 64; ++guard) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == x.root() || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

X11ContentSource::X11ContentSource(ConnectionHolder& connection, const ScreenSource& screens)
    : connection_(connection), screens_(screens)
{
}

Result<ShareableContent> X11ContentSource::shareableContent(const ContentOptions& options)
{
    auto opened = connection_.get();
    if (!opened)
        return opened.error();
    const Connection& x = *opened.value();
    xcb_connection_t* c = x.get();
    const ScreenList screens = screens_.screens();

    auto clients = clientWindowsTopmostFirst(x);
    if (!clients)
        return clients.error();

    // The cookies of the nine requests made for one window. Keeping them lets every window's
    // requests be under way at once: 40 windows mean 360 requests, but nowhere near 360 waits.
    struct Pending {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t netName, name, wmClass, pid, type, state;
    };
    std::vector<Pending> pending;
    for (xcb_window_t w : clients.value()) {
        pending.push_back({w, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                           xcb_translate_coordinates(c, w, x.root(), 0, 0),
                           ask(c, w, x.atom(Atom::NetWmName), x.atom(Atom::Utf8String)),
                           ask(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY),
                           ask(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                           ask(c, w, x.atom(Atom::NetWmPid), XCB_ATOM_CARDINAL, 1),
                           ask(c, w, x.atom(Atom::NetWmWindowType), XCB_ATOM_ATOM, 64),
                           ask(c, w, x.atom(Atom::NetWmState), XCB_ATOM_ATOM, 64)});
    }

    ShareableContent content;
    for (const Screen& s : screens) {
        // Sizes are in points and lose their fraction here, while the frame keeps it: 2560 pixels
        // at scale 1.75 are 1462.86 points and give a width of 1462.
        content.displays.push_back({s.displayId, static_cast<int>(s.topLeftFrame.width()),
                                    static_cast<int>(s.topLeftFrame.height()), s.topLeftFrame});
    }
    for (const Pending& p : pending) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, p.position, nullptr));
        // Every reply is taken before the window can be skipped below; an uncollected one would
        // stay queued in the connection.
        auto netName = property(c, p.netName);
        auto name = property(c, p.name);
        auto wmClass = property(c, p.wmClass);
        auto pid = property(c, p.pid);
        auto type = property(c, p.type);
        auto state = property(c, p.state);
        // A window destroyed while we asked is simply no longer there.
        if (!attributes || !geometry || !position)
            continue;

        ShareableWindow window;
        window.windowId = p.window;
        window.title = decodeText(x, netName.get());
        if (window.title.isEmpty())
            window.title = decodeText(x, name.get());
        // WM_CLASS holds the instance and then the class, each ended by a NUL. A missing property
        // leaves both strings empty.
        const QList<QByteArray> classParts = bytes(wmClass.get()).split('\0');
        const QString instance = classParts.size() > 0 ? QString::fromLocal8Bit(classParts[0]) : QString();
        const QString className = classParts.size() > 1 ? QString::fromLocal8Bit(classParts[1]) : QString();
        const auto pids = cardinals(pid.get());
        const int64_t processId = pids.empty() ? 0 : pids.front();
        // The class name is preferred, then the process name, then the instance. If all three are
        // empty, the window gets no owner.
        QString ownerName = className;
        if (ownerName.isEmpty())
            ownerName = processName(processId);
        if (ownerName.isEmpty())
            ownerName = instance;
        if (!ownerName.isEmpty())
            window.owner = OwningApplication{ownerName, instance, processId};
        window.type = windowType(x, cardinals(type.get()));
        const auto states = cardinals(state.get());
        const bool hidden = std::find(states.begin(), states.end(), x.atom(Atom::NetWmStateHidden)) != states.end();
        // The geometry's own x and y are relative to the parent, which may be the manager's frame.
        // The position therefore comes from translating the window's corner (0, 0) to the root.
        const QRect native(position->dst_x, position->dst_y, geometry->width, geometry->height);
        window.frame = screens.nativeToTopLeft(QRectF(native));
        const bool onSomeScreen = std::any_of(screens.begin(), screens.end(), [&](const Screen& s) {
            return s.nativeGeometry.intersects(native);
        });
        // Viewable alone is not enough: the window may be marked hidden or lie outside every
        // monitor. With one monitor of 1920x1080 at (0, 0), a window at x = 1920 is off screen. An
        // empty screen list leaves no window on screen.
        window.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && onSomeScreen;

        if (options.onScreenWindowsOnly && !window.onScreen)
            continue;
        if (options.excludeDesktopWindows && window.type == WindowType::Desktop)
            continue;
        content.windows.push_back(std::move(window));
    }
    // On a broken connection the replies are null and windows are skipped as if destroyed, so this
    // check keeps a short or empty list from passing as a real answer.
    if (x.broken())
        return x.brokenError();
    return content;
}

}  // namespace kestrum::platform::x11
