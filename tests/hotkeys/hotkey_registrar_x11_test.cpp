/*
 * Drives X11HotkeyRegistrar against a live X display: xdotool types the keys, xmodmap changes the
 * keyboard map, and a second xcb connection competes for grabs and reads the lock state. The
 * fixture opens a new registrar and a new second client for each test. Presses are judged through
 * firedBy, which returns the ids that were activated and depends on the test having registered
 * "sentinel" on Super+Shift+F12 first. Locks and keyboard map belong to the display and outlive a
 * test, so what a test changes there is put back.
 */
#include "platform/hotkeys/x11_hotkey_registrar.h"
#include "support/qt_wait.h"

#include <QProcess>
#include <QSignalSpy>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kestrum::test {
namespace {

using platform::KeyCombination;
using platform::X11HotkeyRegistrar;

// The same modifiers appear below as "super+shift" for xdotool and as XCB_MOD_MASK_SHIFT with
// XCB_MOD_MASK_4 for xcb.
constexpr Qt::KeyboardModifiers kSuperShift = Qt::MetaModifier | Qt::ShiftModifier;

// Returns the exit code, or -1 when the program could not be started or did not finish within 30
// seconds; in that case out is left untouched.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitCode();
}

// A failed ASSERT leaves only this helper. The failure is recorded, but the calling test carries
// on with its next line.
void xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void press(const char* keys) { xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}); }

// Another X client of its own, to hold key grabs and to read the lock state.
class OtherClient {
public:
    // A null display name makes xcb take the display from the DISPLAY environment variable.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        // Grabs are placed on the root window of the first screen, where they take effect
        // whichever window below it has the focus.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    // Closing the connection also makes the server drop the grabs this client holds, so none of
    // them reaches the next test.
    ~OtherClient() { xcb_disconnect(connection_); }
    bool ok() const { return !xcb_connection_has_error(connection_); }

    // Grabs keysym with modifiers (no lock variants) and waits for the server's answer.
    bool grab(xcb_keysym_t keysym, uint16_t modifiers)
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        // The result is an allocated list that ends in a zero keycode. Both a null pointer and an
        // empty list mean that no key carries the keysym; otherwise only the first keycode is
        // grabbed.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        bool ok = codes && *codes;
        if (ok) {
            // The checked request together with xcb_request_check waits for the server's verdict.
            // A null error means the grab was granted; a combination held by another client comes
            // back as an error.
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, codes[0], XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC));
            ok = error == nullptr;
            std::free(error);
        }
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return ok;
    }

    uint16_t modifierState()
    {
        // The pointer reply carries the modifier and lock bits along with the buttons. A failed
        // query yields 0, which reads as no lock being on.
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        const uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

class RegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = X11HotkeyRegistrar::open();
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        registrar = std::move(opened).value();
        ASSERT_TRUE(other.ok());
    }
    void TearDown() override
    {
        // Leave both locks off for whatever runs next on this display.
        const uint16_t state = other.modifierState();
        // A lock key toggles, so it is pressed only when its bit is set; pressing it regardless
        // would switch on a lock that was off.
        if (state & XCB_MOD_MASK_LOCK)
            press("Caps_Lock");
        if (state & XCB_MOD_MASK_2)
            press("Num_Lock");
        registrar.reset();
    }

    // Presses keys, then a sentinel combination; once the sentinel has arrived,
    // every earlier press has been delivered too.
    QStringList firedBy(const char* keys)
    {
        // The spy has to be connected before the keys are pressed, or an early activation would be
        // missed.
        QSignalSpy spy(registrar.get(), &platform::HotkeyRegistrar::activated);
        press(keys);
        press("super+shift+F12");
        const bool sentinel = waitUntil(
            [&] {
                for (const auto& args : spy)
                    if (args.at(0).toString() == QLatin1String("sentinel"))
                        return true;
                return false;
            },
            30000);
        EXPECT_TRUE(sentinel) << "the sentinel combination never arrived";
        QStringList ids;
        // The sentinel is left out, so callers compare only their own ids. An empty list then
        // means that the combination did not fire, not that it was still on its way.
        for (const auto& args : spy)
            if (args.at(0).toString() != QLatin1String("sentinel"))
                ids << args.at(0).toString();
        return ids;
    }

    std::shared_ptr<X11HotkeyRegistrar> registrar;
    OtherClient other;
};

// X matches a key grab against the exact modifier state, lock bits included, so a grab for
// Super+Shift alone would stop working as soon as Num Lock was on.
TEST_F(RegistrarTest, ACombinationFiresOncePerPressInEveryLockStateUntilUnregistered)
{
    ASSERT_TRUE(registrar->registerHotkey("sentinel", {Qt::Key_F12, kSuperShift}).ok());
    ASSERT_TRUE(registrar->registerHotkey("display", {Qt::Key_1, kSuperShift}).ok());

    EXPECT_EQ(firedBy("super+shift+1"), QStringList({"display"}));
    // Other modifiers, or fewer, are another combination.
    EXPECT_EQ(firedBy("super+1"), QStringList());
    EXPECT_EQ(firedBy("ctrl+super+shift+1"), QStringList());

    const struct {
        const char* toggle;
        uint16_t bit;
    } locks[] = {{"Num_Lock", XCB_MOD_MASK_2}, {"Caps_Lock", XCB_MOD_MASK_LOCK}};
    // The locks add up, as none is switched off between passes: the first pass runs with Num Lock
    // on, the second with Num Lock and Caps Lock.
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.toggle);
        press(lock.toggle);
        // Waits until the server reports the lock, so that the combination is really pressed in
        // the new state.
        ASSERT_TRUE(waitUntil([&] { return other.modifierState() & lock.bit; }, 30000));
        EXPECT_EQ(firedBy("super+shift+1"), QStringList({"display"}));
    }
    // Both locks on now.
    EXPECT_EQ(firedBy("super+shift+1"), QStringList({"display"}));

    // The sentinel stays registered, which lets firedBy show that nothing came.
    registrar->unregisterHotkey("display");
    EXPECT_EQ(firedBy("super+shift+1"), QStringList());
}

TEST_F(RegistrarTest, ACombinationHeldByAnotherClientFailsAloneAndTheOthersStillWork)
{
    constexpr xcb_keysym_t keysymR = 'r';
    // The other client must grab first, since the server refuses whoever comes second.
    ASSERT_TRUE(other.grab(keysymR, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
    ASSERT_TRUE(registrar->registerHotkey("sentinel", {Qt::Key_F12, kSuperShift}).ok());
    ASSERT_TRUE(registrar->registerHotkey("area", {Qt::Key_S, kSuperShift}).ok());
    const auto held = registrar->registerHotkey("window", {Qt::Key_R, kSuperShift});
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().message, "Super+Shift+R is already taken by another program");
    ASSERT_TRUE(registrar->registerHotkey("stop", {Qt::Key_E, kSuperShift}).ok());

    EXPECT_EQ(firedBy("super+shift+s"), QStringList({"area"}));
    EXPECT_EQ(firedBy("super+shift+e"), QStringList({"stop"}));

    // The same combination twice in one registrar is refused, the first stays.
    const auto again = registrar->registerHotkey("area-again", {Qt::Key_S, kSuperShift});
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(firedBy("super+shift+s"), QStringList({"area"}));

    // Released at the end: another client can take them.
    registrar->unregisterAll();
    // The server would refuse this if the registrar still held S. The client's own earlier grab is
    // on R and does not interfere.
    EXPECT_TRUE(other.grab('s', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
}

TEST_F(RegistrarTest, AKeyMovedToAnotherKeycodeIsGrabbedThereAfterTheMapChanges)
{
    QByteArray out;
    ASSERT_EQ(run("xmodmap", {"-pke"}, &out), 0);
    // The keycode that carries F11 now, and one that carries nothing.
    int original = 0, spare = 0;
    // A line such as "keycode 95 = F11 F12" splits into "keycode", "95", "=", "F11", "F12", so
    // parts[3] is the unshifted symbol. A keycode that carries nothing ends at "=" and has exactly
    // three parts. The first match of each kind is kept; 0 can stand for "not found" because X
    // keycodes start at 8.
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 3 || parts[0] != "keycode")
            continue;
        const int code = parts[1].toInt();
        if (parts.size() > 3 && parts[3] == "F11" && !original)
            original = code;
        if (parts.size() == 3 && code > 200 && !spare)
            spare = code;
    }
    ASSERT_TRUE(original && spare) << out.toStdString();
    ASSERT_TRUE(registrar->registerHotkey("sentinel", {Qt::Key_F12, kSuperShift}).ok());
    ASSERT_TRUE(registrar->registerHotkey("moved", {Qt::Key_F11, kSuperShift}).ok());
    EXPECT_EQ(firedBy("super+shift+F11"), QStringList({"moved"}));

    // Clears one keycode and puts F11 on the other within a single xmodmap run; swapping the
    // arguments undoes it.
    const auto remap = [](int from, int to) {
        return run("xmodmap", {"-e", QStringLiteral("keycode %1 = NoSymbol").arg(from), "-e",
                               QStringLiteral("keycode %1 = F11").arg(to)});
    };
    // The registrar has to notice the new map before F11 works again, so the check that follows
    // keeps pressing the keys instead of trying once.
    ASSERT_EQ(remap(original, spare), 0);
    // xdotool now types F11 on the spare keycode; the grab must have followed.
    EXPECT_TRUE(waitUntil([&] { return firedBy("super+shift+F11") == QStringList({"moved"}); }, 30000));
    // Restores the map for later tests. The wait above is an EXPECT, so this line is reached even
    // when it fails.
    EXPECT_EQ(remap(spare, original), 0);
}

}  // namespace
}  // namespace kestrum::test
