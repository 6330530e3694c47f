/*
 * Grabs key combinations on the root window over a separate XCB connection and turns the key
 * presses into activated(id). A registration is translated to keycodes and modifier bits, grabbed,
 * and kept in the grab list only on success. A socket notifier, or a queued call after synchronous
 * requests, drains the events; presses are matched against the list, and keyboard changes cause
 * everything to be grabbed anew. The lock and modifier masks read from the keyboard map are shared
 * by grabbing, ungrabbing and matching, so they may change only while nothing is grabbed.
 */
#include "platform/hotkeys/x11_hotkey_registrar.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kestrum::platform {

namespace {

Q_LOGGING_CATEGORY(lcHotkeys, "kestrum.platform.hotkeys")

constexpr uint8_t kBadAccess = 10;
constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kSuperL = 0xffeb;
constexpr xcb_keysym_t kSuperR = 0xffec;
constexpr xcb_keysym_t kAltL = 0xffe9;
constexpr xcb_keysym_t kAltR = 0xffea;

// XCB hands out replies, errors and events as malloc'ed memory that the caller must release with
// free().
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// The keysym X uses for a Qt key: Latin-1 keys share their code (letters in
// lower case), function and editing keys have their own table.
xcb_keysym_t keysymFor(Qt::Key key)
{
    // Tested before the printable range, which contains the letters too and would return the
    // upper-case code. Key_S, 0x53, becomes 0x73.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x61 + (key - Qt::Key_A);
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<xcb_keysym_t>(key);
    // Both ranges are consecutive: F12 is 0xffbe + 11 = 0xffc9.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0xffbe + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    // 0 is no keysym; grab() turns it into an error.
    default: return 0;
    }
}

}  // namespace

Result<std::shared_ptr<X11HotkeyRegistrar>> X11HotkeyRegistrar::open()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() returns a connection object even on failure, and that object must be released
    // as well.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return Error{QStringLiteral("Cannot connect to the X server")};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the default screen that the display name selected; rem drops to 0 when the server
    // has fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return Error{QStringLiteral("The X server has no screen %1").arg(screenNumber)};
    }
    // From here on the object owns the connection and closes it in its destructor.
    return std::shared_ptr<X11HotkeyRegistrar>(new X11HotkeyRegistrar(connection, it.data->root));
}

X11HotkeyRegistrar::X11HotkeyRegistrar(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free)
{
    // Looks keysyms up through symbols_, so the symbol table must already be allocated.
    readModifierMap();
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11HotkeyRegistrar::readEvents);
}

X11HotkeyRegistrar::~X11HotkeyRegistrar()
{
    // The order matters: ungrabbing needs the live connection, the notifier must go before its
    // descriptor is closed, and the symbol table belongs to the connection.
    unregisterAll();
    delete notifier_;
    symbols_.reset();
    xcb_disconnect(connection_);
}

// Which modifier bits NumLock, Super and Alt sit on in this keyboard map.
void X11HotkeyRegistrar::readModifierMap()
{
    Owned<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    // Without a reply the masks keep their former values.
    if (!reply)
        return;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    uint16_t numLock = 0, super = 0, alt = 0;
    // The reply is a table of eight rows, one for each modifier bit, with perModifier keycodes
    // each; unused slots are 0. With 4 per row, row 6 starts at index 24 and stands for bit 0x40,
    // which is Mod4.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_.get(), keycode, 0);
            const auto bit = static_cast<uint16_t>(1u << modifier);
            if (sym == kNumLock)
                numLock |= bit;
            else if (sym == kSuperL || sym == kSuperR)
                super |= bit;
            else if (sym == kAltL || sym == kAltR)
                alt |= bit;
        }
    }
    // Keep the usual bits when the map does not say.
    numLockMask_ = numLock ? numLock : XCB_MOD_MASK_2;
    superMask_ = super ? super : XCB_MOD_MASK_4;
    altMask_ = alt ? alt : XCB_MOD_MASK_1;
}

HotkeyRegistrar::Status X11HotkeyRegistrar::registerHotkey(const QString& id, const KeyCombination& combination)
{
    // Both must be new: the id because unregisterHotkey() removes just the first match, the
    // combination because a press should fire one id.
    const bool taken = std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) {
        return g.id == id || g.combination == combination;
    });
    if (taken)
        return Error{QStringLiteral("%1 is already registered").arg(combination.toString())};
    Grab entry{id, combination, 0, {}};
    // Fills in the entry's keycodes and modifiers, which ungrab() and onKeyPress() rely on later.
    Status status = grab(entry);
    if (status)
        grabs_.push_back(std::move(entry));
    // Needed after a failure too, since the grab may have waited for the server either way.
    scheduleRead();
    return status;
}

HotkeyRegistrar::Status X11HotkeyRegistrar::grab(Grab& entry)
{
    const xcb_keysym_t keysym = keysymFor(entry.combination.key);
    if (keysym == 0)
        return Error{QStringLiteral("%1 has no X11 key").arg(entry.combination.toString())};
    Owned<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols_.get(), keysym));
    entry.keycodes.clear();
    // Several physical keys can carry the same keysym, and each is grabbed once. The list ends
    // with XCB_NO_SYMBOL and is null when no key matches.
    for (const xcb_keycode_t* k = keycodes.get(); k && *k != XCB_NO_SYMBOL; ++k) {
        if (std::find(entry.keycodes.begin(), entry.keycodes.end(), *k) == entry.keycodes.end())
            entry.keycodes.push_back(*k);
    }
    if (entry.keycodes.empty())
        return Error{QStringLiteral("The keyboard has no key for %1").arg(entry.combination.toString())};

    const Qt::KeyboardModifiers mods = entry.combination.modifiers;
    uint16_t modifiers = 0;
    if (mods & Qt::ShiftModifier)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        modifiers |= altMask_;
    if (mods & Qt::MetaModifier)
        modifiers |= superMask_;
    entry.modifiers = modifiers;

    // X compares the modifier state exactly, so a grab for Ctrl alone would not fire with Caps
    // Lock or NumLock on. With NumLock on Mod2, Ctrl is grabbed as 0x04, 0x06, 0x14 and 0x16.
    const std::array<uint16_t, 4> lockStates{0, XCB_MOD_MASK_LOCK, numLockMask_,
                                             static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_)};
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : entry.keycodes) {
        for (uint16_t lock : lockStates) {
            // All requests are sent before the first check waits for the server. The root window
            // as target makes the grab work whichever window has the focus.
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, entry.modifiers | lock, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool heldElsewhere = false;
    bool failed = false;
    for (xcb_void_cookie_t cookie : cookies) {
        // Every cookie is checked, even after a failure, so that no error is left unclaimed and a
        // BadAccess among them decides the message.
        if (Owned<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)}) {
            failed = true;
            heldElsewhere = heldElsewhere || error->error_code == kBadAccess;
        }
    }
    // On a broken connection the checks can return no error, which would otherwise pass for
    // success.
    if (xcb_connection_has_error(connection_))
        return Error{QStringLiteral("The connection to the X server failed")};
    if (failed) {
        // Nothing half-grabbed stays behind: the variants that did succeed would
        // fire in some lock states only.
        ungrab(entry);
        if (heldElsewhere)
            return Error{QStringLiteral("%1 is already taken by another program").arg(entry.combination.toString())};
        return Error{QStringLiteral("The X server refused to grab %1").arg(entry.combination.toString())};
    }
    return std::monostate{};
}

void X11HotkeyRegistrar::ungrab(const Grab& entry)
{
    // Must yield the same variants as grab() did, so numLockMask_ and the entry must not have
    // changed in between.
    const std::array<uint16_t, 4> lockStates{0, XCB_MOD_MASK_LOCK, numLockMask_,
                                             static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_)};
    for (xcb_keycode_t keycode : entry.keycodes) {
        for (uint16_t lock : lockStates)
            xcb_ungrab_key(connection_, keycode, root_, entry.modifiers | lock);
    }
    // Nothing waits for these requests, so without a flush they could stay in the output buffer
    // and the keys remain grabbed.
    xcb_flush(connection_);
}

void X11HotkeyRegistrar::unregisterHotkey(const QString& id)
{
    auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.id == id; });
    if (it == grabs_.end())
        return;
    ungrab(*it);
    grabs_.erase(it);
}

void X11HotkeyRegistrar::unregisterAll()
{
    for (const Grab& entry : grabs_)
        ungrab(entry);
    grabs_.clear();
}

// Replies read synchronously may have pulled events into XCB's queue, where
// the socket notifier cannot see them.
void X11HotkeyRegistrar::scheduleRead()
{
    // Queued, so that handlers of activated() do not run inside registerHotkey().
    QMetaObject::invokeMethod(this, &X11HotkeyRegistrar::readEvents, Qt::QueuedConnection);
}

void X11HotkeyRegistrar::readEvents()
{
    // Drains the queue completely, since events already read from the socket do not trigger the
    // notifier again.
    while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        // The top bit only marks events sent by another client, so 0x82 is still a key press, type
        // 2.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            onKeyPress(press->detail, press->state);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
            // Refreshed before onMappingChanged(), which looks up keycodes and keysyms in this
            // table.
            xcb_refresh_keyboard_mapping(symbols_.get(), mapping);
            if (mapping->request != XCB_MAPPING_POINTER)
                onMappingChanged();
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(connection_)) {
        qCWarning(lcHotkeys) << "Hotkeys: the connection to the X server failed; hotkeys stop working";
        // A dead socket can stay readable, and the notifier would then fire without end.
        notifier_->setEnabled(false);
    }
}

void X11HotkeyRegistrar::onKeyPress(xcb_keycode_t keycode, uint16_t state)
{
    // Drops the lock and mouse button bits: Ctrl with NumLock on Mod2 arrives as 0x14 and is
    // compared as 0x04. The exact comparison below keeps Ctrl+S apart from Ctrl+Shift+S.
    const uint16_t held = state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_);
    QStringList fired;
    for (const Grab& entry : grabs_) {
        const bool key = std::find(entry.keycodes.begin(), entry.keycodes.end(), keycode) != entry.keycodes.end();
        if (key && entry.modifiers == held)
            fired << entry.id;
    }
    // A handler may register or unregister while this runs; the ids are copied.
    for (const QString& id : fired)
        emit activated(id);
}

void X11HotkeyRegistrar::onMappingChanged()
{
    // Ungrabs with the old keycodes and masks, before readModifierMap() and grab() overwrite them.
    for (const Grab& entry : grabs_)
        ungrab(entry);
    readModifierMap();
    for (Grab& entry : grabs_) {
        // A combination that cannot be grabbed now stays in the list, so its id remains taken and
        // the next keyboard change tries it again.
        if (Status status = grab(entry); !status)
            qCWarning(lcHotkeys).noquote() << "Hotkeys: after a keyboard change:" << status.error().message;
    }
}

}  // namespace kestrum::platform
