// The GlobalShortcuts registrar against a stand-in for the desktop portal's
// frontend (global_shortcuts_stand_in.py) on a private session bus: the test
// rig's portal has no GlobalShortcuts to try it on.
#include "support/log_capture.h"
#include "core/services/hotkey_service.h"
#include "platform/hotkeys/portal_hotkey_registrar.h"
#include "platform/hotkeys/unavailable_hotkey_registrar.h"
#include "platform/hotkeys/xdg_shortcut_trigger.h"
#include "platform/wayland/portal/global_shortcuts_portal.h"
#include "platform/wayland/portal/portal_client.h"
#include "support/qt_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>
#include <memory>
#include <vector>

namespace kestrum::test {
namespace {

using namespace std::chrono_literals;
using platform::HotkeyRegistrar;
using platform::KeyCombination;
using platform::PortalHotkeyRegistrar;
using platform::wayland::portal::GlobalShortcutsPortal;
using platform::wayland::portal::GlobalShortcutsTimeouts;
using platform::wayland::portal::PortalClient;

// Qt's Meta is the Super key: toString writes it as Super, while the portal's triggers write it as
// LOGO.
constexpr Qt::KeyboardModifiers kSuperShift = Qt::MetaModifier | Qt::ShiftModifier;
const QString kControlPath = QStringLiteral("/org/kestrum/test/control");
const QString kControlInterface = QStringLiteral("org.kestrum.test.PortalControl");

// A private bus, and the stand-in serving the portal on it.
class StandIn {
public:
    // Starts only the bus. The portal waits for start(), so a test can also have a bus with no
    // portal on it. A failure is not reported here but by start(), which looks at started_ and
    // address_.
    StandIn()
    {
        // A test that dies leaves neither the bus nor the stand-in behind.
        for (QProcess* process : {&portal_, &daemon_})
            process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // --nofork keeps the daemon a direct child, so that the kill below and the signal set
        // above reach it. --print-address writes the address to standard output, where readLine
        // picks it up.
        daemon_.setArguments({QStringLiteral("--config-file=") + sourceDir()
                                  + QStringLiteral("/tests/hotkeys/private_session_bus.conf"),
                              QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        daemon_.start();
        started_ = daemon_.waitForStarted(10000);
        // Empty if the daemon ended or printed no line in time.
        address_ = readLine(daemon_);
    }
    ~StandIn()
    {
        // Qt keeps a named connection until disconnectFromBus is called. Without that call, the
        // next StandIn in this process would get the old connection under the same name, to a bus
        // that is gone.
        control_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-control"));
        // The portal goes before the bus it is connected to. Waiting after the kill makes sure
        // that neither process is still running when its QProcess is destroyed.
        for (QProcess* process : {&portal_, &daemon_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // Empty when it serves; else what went wrong.
    QString start(bool withGlobalShortcuts = true)
    {
        // Catches both failures of the constructor: a daemon that did not start, and one that
        // started but gave no address.
        if (!started_ || address_.isEmpty())
            return QStringLiteral("dbus-daemon printed no address: ") + daemon_.errorString();
        QStringList arguments{sourceDir() + QStringLiteral("/tests/hotkeys/global_shortcuts_stand_in.py"),
                              QStringLiteral("--address"), address_};
        if (!withGlobalShortcuts)
            arguments << QStringLiteral("--without-global-shortcuts");
        // Debian's interpreter, which has python3-dbus (another python3 may
        // come first on the path).
        portal_.setProgram(QStringLiteral("/usr/bin/python3"));
        portal_.setArguments(arguments);
        // Sends the interpreter's error output on to the test's own, so a Python traceback can be
        // read there, while standard output stays free for the ready line.
        portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        portal_.start();
        if (readLine(portal_) != QLatin1String("ready"))
            return QStringLiteral("the stand-in did not start: ") + portal_.errorString();
        control_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("stand-in-control")));
        return control_->isConnected() ? QString() : control_->lastError().message();
    }

    QString address() const { return address_; }
    // Each call makes a new client on the private bus, never on the user's session bus. Two
    // registrars therefore speak over two connections, which the test of a second run relies on.
    std::shared_ptr<PortalClient> client() const
    {
        return std::make_shared<PortalClient>(QString::fromLatin1(PortalClient::kDesktopService), address_);
    }

    QJsonArray calls(const QString& method = {}) const
    {
        QJsonArray all = QJsonDocument::fromJson(call(QStringLiteral("Calls")).toString().toUtf8()).array();
        if (method.isEmpty())
            return all;
        QJsonArray some;
        for (const QJsonValue& value : all) {
            if (value[QStringLiteral("method")].toString() == method)
                some.append(value);
        }
        return some;
    }
    QJsonObject sessions() const
    {
        return QJsonDocument::fromJson(call(QStringLiteral("Sessions")).toString().toUtf8()).object();
    }
    void answer(const QString& method, const QString& kind, uint code = 0) const
    {
        call(QStringLiteral("Answer"), {method, kind, code});
    }
    // The braces make the ids one argument, a string list, and not one argument per id. An empty
    // list lifts the refusals.
    void refuse(const QStringList& ids) const { call(QStringLiteral("Refuse"), {ids}); }
    // Returns how many held answers were let go, so a test can check that there was one to wait
    // for.
    uint release() const { return call(QStringLiteral("Release")).toUInt(); }
    // False when no open session has the shortcut, which is how tests check that a combination is
    // no longer bound.
    bool activate(const QString& shortcutId) const { return call(QStringLiteral("Activate"), {shortcutId}).toBool(); }
    bool endSession(const QString& shortcutId) const
    {
        return call(QStringLiteral("EndSession"), {shortcutId}).toBool();
    }

private:
    static QString sourceDir() { return QString::fromLocal8Bit(qgetenv("KESTRUM_SOURCE_DIR")); }

    static QString readLine(QProcess& process)
    {
        // Output can arrive in pieces, so this waits until a whole line is there. The 15 seconds
        // apply to each piece and not to the whole line.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(15000))
                return {};
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QVariant call(const QString& method, const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(PortalClient::kDesktopService),
                                                              kControlPath, kControlInterface, method);
        message.setArguments(arguments);
        // A blocking call does not run the event loop, so a signal sent to the registrar meanwhile
        // is not handled here. That is why tests follow activate() with waitUntil.
        const QDBusMessage reply = control_->call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": "
                                                            << reply.errorMessage().toStdString();
        // An error or an empty reply gives an invalid variant, which callers turn into an empty
        // text, 0 or false. The EXPECT above has by then marked the test as failed.
        return reply.arguments().value(0);
    }

    QProcess daemon_;
    QProcess portal_;
    bool started_ = false;
    QString address_;
    // Null until start() has reached the ready line, so the control methods may be used only after
    // that.
    std::unique_ptr<QDBusConnection> control_;
};

class PortalHotkeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString failure = standIn_.start();
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on a
        // control connection.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    std::shared_ptr<PortalHotkeyRegistrar> registrar(GlobalShortcutsTimeouts timeouts = {})
    {
        return std::make_shared<PortalHotkeyRegistrar>(
            std::make_shared<GlobalShortcutsPortal>(standIn_.client(), timeouts));
    }

    // Activations of a registrar, in order.
    static std::shared_ptr<QStringList> record(HotkeyRegistrar& registrar)
    {
        // The list is shared between the test and the connection below, so neither has to outlive
        // the other.
        auto fired = std::make_shared<QStringList>();
        QObject::connect(&registrar, &HotkeyRegistrar::activated, [fired](const QString& id) { *fired << id; });
        return fired;
    }

    // The desktop fires the shortcut and the registrar hears it.
    ::testing::AssertionResult fires(const std::shared_ptr<QStringList>& fired, const QString& shortcutId,
                                     const QString& id)
    {
        // Activations from earlier steps must not count for this one.
        fired->clear();
        if (!standIn_.activate(shortcutId))
            return ::testing::AssertionFailure() << "no open session has " << shortcutId.toStdString();
        if (!waitUntil([&] { return !fired->isEmpty(); }))
            return ::testing::AssertionFailure() << shortcutId.toStdString() << " fired nothing";
        // shortcutId is the name the desktop knows, such as "logo-shift-s"; id is the one the
        // caller registered, such as "area". Comparing the whole list checks that the registrar
        // translated the one into the other and reported it once.
        if (*fired != QStringList{id})
            return ::testing::AssertionFailure() << shortcutId.toStdString() << " fired "
                                                 << fired->join(',').toStdString();
        return ::testing::AssertionSuccess();
    }

    StandIn standIn_;
};

TEST(XdgShortcutTrigger, CombinationsAreWrittenInTheDesktopsTriggerSyntax)
{
    // Modifiers come first and in a fixed order, then the key's name: a letter stays lower case
    // even with SHIFT, and other keys use names such as Page_Up and minus. The last row has no
    // such name and gives an empty text, which the registrar turns into an error instead of
    // binding it.
    const struct {
        KeyCombination combination;
        const char* trigger;
    } cases[] = {
        {{Qt::Key_S, kSuperShift}, "LOGO+SHIFT+s"},
        {{Qt::Key_1, kSuperShift}, "LOGO+SHIFT+1"},
        {{Qt::Key_Print, Qt::ControlModifier | Qt::AltModifier}, "CTRL+ALT+Print"},
        {{Qt::Key_F12, Qt::MetaModifier}, "LOGO+F12"},
        {{Qt::Key_PageUp, Qt::ShiftModifier}, "SHIFT+Page_Up"},
        {{Qt::Key_Minus, Qt::ControlModifier}, "CTRL+minus"},
        {{Qt::Key_Z, {}}, "z"},
        {{Qt::Key_VolumeUp, kSuperShift}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::xdgShortcutTrigger(c.combination).toStdString(), c.trigger);
}

// Through the service: the seven system-wide combinations in one session,
// each with the action's text and its trigger, and a press on the desktop
// runs the handler of its own combination.
TEST_F(PortalHotkeys, TheServiceBindsItsCombinationsInOneSessionAndTheDesktopsActivationRunsTheirHandlers)
{
    app::HotkeyService service(registrar());
    EXPECT_TRUE(service.globalHotkeysAvailable());
    QStringList fired;
    const auto count = [&fired](const char* name) { return [&fired, name] { fired << name; }; };
    service.onAreaScreenshot = count("area");
    service.onFullscreenScreenshot = count("fullscreen");
    service.onWindowScreenshot = count("window");
    service.onWindowRecording = count("windowRecording");
    service.onAreaRecording = count("areaRecording");
    service.onFullscreenRecording = count("fullscreenRecording");
    service.onStopRecording = count("stop");
    LogCapture log;
    runTask(service.initialize());
    EXPECT_TRUE(log.contains("HotkeyService: All hotkeys registered successfully")) << log.lines().join('\n').toStdString();

    const QJsonArray created = standIn_.calls(QStringLiteral("CreateSession"));
    const QJsonArray binds = standIn_.calls(QStringLiteral("BindShortcuts"));
    // One session and one bind for all seven combinations, so that the desktop can ask the user
    // once and not seven times.
    ASSERT_EQ(created.size(), 1);
    ASSERT_EQ(binds.size(), 1);
    const QString token = created[0][QStringLiteral("options")][QStringLiteral("session_handle_token")].toString();
    EXPECT_TRUE(token.startsWith(QLatin1String("kestrum_"))) << token.toStdString();
    // The session's path ends in the token from CreateSession, which shows that the bind went to
    // the session just created.
    EXPECT_TRUE(binds[0][QStringLiteral("session")].toString().endsWith(QLatin1Char('/') + token));
    // An empty parent tells the portal that no window of the application goes with the request.
    EXPECT_EQ(binds[0][QStringLiteral("parent_window")].toString(), QString());

    // The id comes from the combination: Super+Shift+S gives "logo-shift-s". It cannot be the
    // service's own id, because that is a random UUID, and the desktop would then see a new
    // shortcut in each run.
    const struct {
        const char* id;
        const char* description;
        const char* trigger;
        const char* callback;
        const char* logLine;
    } expected[] = {
        {"logo-shift-s", "Area screenshot", "LOGO+SHIFT+s", "area", "HotkeyService: Area screenshot triggered"},
        {"logo-shift-1", "Fullscreen screenshot", "LOGO+SHIFT+1", "fullscreen", "HotkeyService: Fullscreen screenshot triggered"},
        {"logo-shift-2", "Window screenshot", "LOGO+SHIFT+2", "window", "HotkeyService: Window screenshot triggered"},
        {"logo-shift-r", "Window recording", "LOGO+SHIFT+r", "windowRecording", "HotkeyService: Window recording triggered"},
        {"logo-shift-a", "Area recording", "LOGO+SHIFT+a", "areaRecording", "HotkeyService: Area recording triggered"},
        {"logo-shift-f", "Fullscreen recording", "LOGO+SHIFT+f", "fullscreenRecording", "HotkeyService: Fullscreen recording triggered"},
        {"logo-shift-e", "Stop recording", "LOGO+SHIFT+e", "stop", "HotkeyService: Stop recording triggered"},
    };
    const QJsonArray shortcuts = binds[0][QStringLiteral("shortcuts")].toArray();
    ASSERT_EQ(shortcuts.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        const QJsonValue shortcut = shortcuts[int(i)];
        EXPECT_EQ(shortcut[QStringLiteral("id")].toString().toStdString(), expected[i].id);
        EXPECT_EQ(shortcut[QStringLiteral("description")].toString().toStdString(), expected[i].description);
        EXPECT_EQ(shortcut[QStringLiteral("preferred_trigger")].toString().toStdString(), expected[i].trigger);
    }
    // In the reverse order, so that each press is told apart from the one
    // before.
    for (auto it = std::rbegin(expected); it != std::rend(expected); ++it) {
        SCOPED_TRACE(it->id);
        fired.clear();
        ASSERT_TRUE(standIn_.activate(QString::fromLatin1(it->id)));
        ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }));
        EXPECT_EQ(fired, QStringList({it->callback}));
        // The callbacks here log nothing, so the last line has to be the service's own for this
        // press.
        EXPECT_EQ(log.lines().last().toStdString(), it->logLine);
    }

    // Disposing closes the session: the desktop has nothing left to fire.
    runTask(service.dispose());
    ASSERT_TRUE(waitUntil([&] { return standIn_.sessions().isEmpty(); }));
    // The session is closed by an explicit request, and not merely dropped with the connection.
    // This service and its registrar still exist at this point.
    EXPECT_EQ(standIn_.calls(QStringLiteral("Session.Close")).size(), 1);
    EXPECT_FALSE(standIn_.activate(QStringLiteral("logo-shift-s")));

    // Again, and from another connection, as in the next run: the same
    // session token and ids, by which the desktop remembers what the user
    // confirmed.
    app::HotkeyService next(registrar());
    runTask(next.initialize());
    const QJsonArray again = standIn_.calls(QStringLiteral("CreateSession"));
    // Two, because the first run's call is still in the list; index 0 is that run and index 1 is
    // this one.
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[1][QStringLiteral("options")][QStringLiteral("session_handle_token")].toString(), token);
    // Different senders prove that the equal token and ids are not just state kept by one
    // connection.
    EXPECT_NE(again[1][QStringLiteral("sender")], again[0][QStringLiteral("sender")]);
    // Comparing the whole array covers the ids, descriptions, triggers and their order at once.
    EXPECT_EQ(standIn_.calls(QStringLiteral("BindShortcuts"))[1][QStringLiteral("shortcuts")], shortcuts);
    runTask(next.dispose());
}

// A combination the desktop leaves out, or a registration it never answers,
// cancels or rejects: a clear error for those alone, and what was bound
// before still fires.
TEST_F(PortalHotkeys, ARefusedOrUnansweredBindIsAClearErrorAndTheOthersStillFire)
{
    const struct {
        const char* label;
        const char* method;
        const char* kind;
        uint code;
        QStringList refused;
        // For Super+Shift+S and Super+Shift+R; empty: bound.
        const char* areaError;
        const char* windowError;
    } cases[] = {
        {"one refused", "BindShortcuts", "respond", 0, {"logo-shift-r"}, "", "Super+Shift+R was refused by the desktop"},
        {"bind unanswered", "BindShortcuts", "hang", 0, {},
         "Super+Shift+S was not bound: The desktop's global shortcuts service did not answer within 1.5 s",
         "Super+Shift+R was not bound: The desktop's global shortcuts service did not answer within 1.5 s"},
        {"session unanswered", "CreateSession", "hang", 0, {},
         "Super+Shift+S was not bound: The desktop's global shortcuts service did not answer within 1.5 s",
         "Super+Shift+R was not bound: The desktop's global shortcuts service did not answer within 1.5 s"},
        {"cancelled", "BindShortcuts", "respond", 1, {},
         "Super+Shift+S was not bound: Binding Kestrum's global shortcuts was cancelled",
         "Super+Shift+R was not bound: Binding Kestrum's global shortcuts was cancelled"},
        {"rejected", "BindShortcuts", "error", 0, {},
         "Super+Shift+S was not bound: The desktop's global shortcuts service refused the request: BindShortcuts "
         "refused by the stand-in",
         "Super+Shift+R was not bound: The desktop's global shortcuts service refused the request: BindShortcuts "
         "refused by the stand-in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The limits of 1500 ms are the "1.5 s" in the expected messages, so the two have to
        // change together. The call needs this-> because the new variable already hides the method
        // of the same name.
        const auto registrar = this->registrar({1500ms, 1500ms});
        const auto fired = record(*registrar);
        ASSERT_TRUE(registrar->registerHotkey(QStringLiteral("sentinel"), {Qt::Key_F12, kSuperShift}).ok());
        // The recorded calls add up over the rows, so the checks below look for one more than
        // these counts and not for a total.
        const int closedBefore = standIn_.calls(QStringLiteral("Session.Close")).size();
        const int requestsClosedBefore = standIn_.calls(QStringLiteral("Request.Close")).size();

        standIn_.answer(QString::fromLatin1(c.method), QString::fromLatin1(c.kind), c.code);
        standIn_.refuse(c.refused);
        const auto statuses = runTask(registrar->registerHotkeys(
            {{QStringLiteral("area"), {Qt::Key_S, kSuperShift}, QStringLiteral("Area screenshot")},
             {QStringLiteral("window"), {Qt::Key_R, kSuperShift}, QStringLiteral("Window recording")}}));
        // Put back at once, because the retry at the end of this pass and the sentinel of the next
        // one need a desktop that answers.
        standIn_.answer(QString::fromLatin1(c.method), QStringLiteral("respond"), 0);
        standIn_.refuse({});
        ASSERT_EQ(statuses.size(), 2u);
        // A bound combination has an empty message, so one comparison serves both outcomes: in
        // "one refused" the area gives an empty text and the window gives the refusal.
        EXPECT_EQ(statuses[0].error().message.toStdString(), c.areaError);
        EXPECT_EQ(statuses[1].error().message.toStdString(), c.windowError);

        EXPECT_TRUE(fires(fired, QStringLiteral("logo-shift-f12"), QStringLiteral("sentinel")));
        if (statuses[0]) {
            EXPECT_TRUE(fires(fired, QStringLiteral("logo-shift-s"), QStringLiteral("area")));
        }
        if (QLatin1String(c.kind) == QLatin1String("hang")) {
            // Kestrum stopped waiting and told the desktop so; a session it
            // opened for the bind is closed again.
            EXPECT_TRUE(waitUntil([&] {
                return standIn_.calls(QStringLiteral("Request.Close")).size() == requestsClosedBefore + 1;
            }));
        }
        // A session is closed only where one was opened and nothing in it was bound. When
        // CreateSession hangs there is no session to close, and in "one refused" the session stays
        // open because it holds the area shortcut.
        if (QLatin1String(c.method) == QLatin1String("BindShortcuts") && !statuses[0]) {
            // Exactly one more: the failed session is closed and the sentinel's stays.
            EXPECT_TRUE(waitUntil(
                [&] { return standIn_.calls(QStringLiteral("Session.Close")).size() == closedBefore + 1; }));
        }
        // What failed can be asked for again.
        const auto again = registrar->registerHotkey(QStringLiteral("window"), {Qt::Key_R, kSuperShift});
        EXPECT_TRUE(again) << again.error().message.toStdString();
        EXPECT_TRUE(fires(fired, QStringLiteral("logo-shift-r"), QStringLiteral("window")));
    }
}

// Through the service, a refusal is logged like a combination another
// program holds on X11.
TEST_F(PortalHotkeys, TheServiceLogsARefusedCombinationAndKeepsTheOthers)
{
    // Set before initialize, since the desktop decides on the shortcuts when they are bound.
    standIn_.refuse({QStringLiteral("logo-shift-r")});
    app::HotkeyService service(registrar());
    QStringList fired;
    service.onAreaScreenshot = [&] { fired << "area"; };
    service.onWindowRecording = [&] { fired << "windowRecording"; };
    LogCapture log;
    runTask(service.initialize());
    EXPECT_TRUE(log.contains("HotkeyService: Error initializing hotkeys: Super+Shift+R was refused by the desktop"))
        << log.lines().join('\n').toStdString();
    EXPECT_FALSE(log.contains("HotkeyService: All hotkeys registered successfully"));
    // The refused shortcut is in no session, so there is nothing for the desktop to fire.
    EXPECT_FALSE(standIn_.activate(QStringLiteral("logo-shift-r")));
    ASSERT_TRUE(standIn_.activate(QStringLiteral("logo-shift-s")));
    ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }));
    EXPECT_EQ(fired, QStringList({"area"}));
    runTask(service.dispose());
}

// Disposed while the desktop still asks the user: when its answer comes,
// nothing of it stays bound, and a later initialize binds anew.
TEST_F(PortalHotkeys, AServiceDisposedWhileTheDesktopAnswersKeepsNothingOfTheAnswer)
{
    app::HotkeyService service(registrar());
    QStringList fired;
    service.onAreaScreenshot = [&] { fired << "area"; };
    standIn_.answer(QStringLiteral("BindShortcuts"), QStringLiteral("hold"));
    LogCapture log;
    // The task starts running at once and stops where it waits for the desktop. It is kept in a
    // variable so that the test can act in the meantime and finish it later.
    QCoro::Task<> initializing = service.initialize();
    // Waiting for the bind to arrive makes sure that dispose comes after the request and before
    // the answer, which is the case under test.
    ASSERT_TRUE(waitUntil([&] { return standIn_.calls(QStringLiteral("BindShortcuts")).size() == 1; }));
    EXPECT_FALSE(service.isInitialized());
    // dispose has to finish while the answer is still held, so it cannot depend on the desktop
    // replying.
    runTask(service.dispose());
    // Set before the release, so that the bind of the later initialize is answered straight away
    // and not held as well.
    standIn_.answer(QStringLiteral("BindShortcuts"), QStringLiteral("respond"));
    // Exactly one answer was waiting; with 0 the test would not have covered a late answer at all.
    ASSERT_EQ(standIn_.release(), 1u);
    // Runs the first initialize to its end before another one begins. The answer it now gets is a
    // success, and still it must not mark the disposed service as initialized.
    runTask(std::move(initializing));
    EXPECT_FALSE(service.isInitialized());
    // The session that the late answer belongs to has to be closed, or the desktop would go on
    // holding keys that nobody handles.
    ASSERT_TRUE(waitUntil([&] { return standIn_.sessions().isEmpty(); }));
    EXPECT_FALSE(log.contains("HotkeyService: All hotkeys registered successfully"));
    EXPECT_FALSE(standIn_.activate(QStringLiteral("logo-shift-s")));

    runTask(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    ASSERT_TRUE(standIn_.activate(QStringLiteral("logo-shift-s")));
    ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }));
    EXPECT_EQ(fired, QStringList({"area"}));
    runTask(service.dispose());
}

// A session's shortcuts are bound once: unregistering one closes its session
// and binds the rest in a new one; unregistering all closes every session.
TEST_F(PortalHotkeys, UnregisteringClosesTheSessionAndBindsTheRestAnew)
{
    const auto registrar = this->registrar();
    const auto fired = record(*registrar);
    // There is one status per entry, in the order given. The fourth entry repeats the combination
    // of the first under another id, and the fifth has a key without a trigger name; neither may
    // keep the first three from being bound.
    const auto statuses = runTask(registrar->registerHotkeys(
        {{QStringLiteral("area"), {Qt::Key_S, kSuperShift}, QStringLiteral("Area screenshot")},
         {QStringLiteral("display"), {Qt::Key_1, kSuperShift}, QStringLiteral("Fullscreen screenshot")},
         {QStringLiteral("window"), {Qt::Key_2, kSuperShift}, QStringLiteral("Window screenshot")},
         {QStringLiteral("again"), {Qt::Key_S, kSuperShift}, QStringLiteral("Area screenshot")},
         {QStringLiteral("volume"), {Qt::Key_VolumeUp, kSuperShift}, QStringLiteral("Louder")}}));
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_TRUE(statuses[0] && statuses[1] && statuses[2]);
    EXPECT_EQ(statuses[3].error().message, QStringLiteral("Super+Shift+S is already registered"));
    EXPECT_EQ(statuses[4].error().message,
              QStringLiteral("The desktop's shortcuts have no name for the key of ")
                  + (KeyCombination{Qt::Key_VolumeUp, kSuperShift}.toString()));
    EXPECT_EQ(standIn_.calls(QStringLiteral("BindShortcuts")).size(), 1);
    // Kept to check later that the session closed by the unregistering is this one.
    const QString first = standIn_.calls(QStringLiteral("BindShortcuts"))[0][QStringLiteral("session")].toString();

    registrar->unregisterHotkey(QStringLiteral("display"));
    // unregisterHotkey gives no result to wait for, so the test watches for the second bind to
    // reach the desktop.
    ASSERT_TRUE(waitUntil([&] { return standIn_.calls(QStringLiteral("BindShortcuts")).size() == 2; }));
    const QJsonValue rebound = standIn_.calls(QStringLiteral("BindShortcuts"))[1];
    QStringList ids;
    for (const QJsonValue& shortcut : rebound[QStringLiteral("shortcuts")].toArray())
        ids << shortcut[QStringLiteral("id")].toString();
    // The remaining shortcuts keep their order, and only the one for Super+Shift+1 is gone.
    EXPECT_EQ(ids, QStringList({"logo-shift-s", "logo-shift-2"}));
    EXPECT_EQ(standIn_.calls(QStringLiteral("Session.Close"))[0][QStringLiteral("path")].toString(), first);
    // A bind that has reached the desktop may not be answered yet, so the condition is tried until
    // the old session is gone and the new one really delivers an activation.
    ASSERT_TRUE(waitUntil([&] { return standIn_.sessions().size() == 1 && fires(fired, "logo-shift-2", "window"); }));
    EXPECT_TRUE(fires(fired, QStringLiteral("logo-shift-s"), QStringLiteral("area")));
    EXPECT_FALSE(standIn_.activate(QStringLiteral("logo-shift-1")));

    // Registered alone, in a session of its own, with its combination as its
    // text.
    ASSERT_TRUE(registrar->registerHotkey(QStringLiteral("display"), {Qt::Key_1, kSuperShift}).ok());
    const QJsonValue alone = standIn_.calls(QStringLiteral("BindShortcuts")).last();
    EXPECT_EQ(alone[QStringLiteral("shortcuts")][0][QStringLiteral("description")].toString(),
              QStringLiteral("Super+Shift+1"));
    EXPECT_TRUE(fires(fired, QStringLiteral("logo-shift-1"), QStringLiteral("display")));
    // One session holds the area and window shortcuts, the other the display shortcut: a later
    // registration does not join a session that is already bound.
    EXPECT_EQ(standIn_.sessions().size(), 2);

    // The desktop ending a session is logged; the other session goes on.
    LogCapture log;
    // Ends only the session with Super+Shift+1 in it, from the desktop's side and without any call
    // by the registrar.
    ASSERT_TRUE(standIn_.endSession(QStringLiteral("logo-shift-1")));
    ASSERT_TRUE(waitUntil([&] {
        return log.contains("Hotkeys: the desktop ended the session of Super+Shift+1; they no longer work");
    }));
    EXPECT_TRUE(fires(fired, QStringLiteral("logo-shift-s"), QStringLiteral("area")));
    // Its combination is free again.
    ASSERT_TRUE(registrar->registerHotkey(QStringLiteral("display"), {Qt::Key_1, kSuperShift}).ok());

    registrar->unregisterAll();
    // Two sessions are open at this point, and both have to go.
    ASSERT_TRUE(waitUntil([&] { return standIn_.sessions().isEmpty(); }));
    fired->clear();
    EXPECT_FALSE(standIn_.activate(QStringLiteral("logo-shift-s")));
}

// The choice for a Wayland session: the portal's registrar where the portal
// has GlobalShortcuts, else the unavailable one with the reason.
TEST(PortalHotkeyChoice, ThePortalRegistrarOnlyWhereThePortalOffersGlobalShortcuts)
{
    const QString reason = QString::fromLatin1(platform::UnavailableHotkeyRegistrar::kNoGlobalShortcuts);
    // The portal may have GlobalShortcuts, may run without it, or may not be on the bus at all.
    enum class Portal { offered, notOffered, absent };
    const struct {
        const char* label;
        Portal portal;
        const char* logLine;
    } cases[] = {
        {"offered", Portal::offered, "Hotkeys: through the desktop's GlobalShortcuts portal, version 1"},
        {"not offered", Portal::notOffered,
         "Hotkeys: The desktop's portal (org.freedesktop.portal.Desktop) does not offer "
         "org.freedesktop.portal.GlobalShortcuts"},
        {"no portal", Portal::absent,
         "Hotkeys: The desktop's portal (org.freedesktop.portal.Desktop) cannot be asked for "
         "org.freedesktop.portal.GlobalShortcuts: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has a bus of its own, since what the portal offers is fixed when it starts.
        StandIn standIn;
        // Without start() the bus runs but nothing owns the portal's name, as on a desktop that
        // has no portal.
        if (c.portal != Portal::absent) {
            const QString failure = standIn.start(c.portal == Portal::offered);
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        }
        LogCapture log;
        const auto registrar = platform::waylandHotkeyRegistrar(standIn.client());
        // Matched as part of a line, because the text for a missing portal ends in a colon with
        // the cause after it. The count also rules out a repeated message.
        EXPECT_EQ(log.countContaining(QString::fromLatin1(c.logLine)), 1) << log.lines().join('\n').toStdString();
        if (c.portal == Portal::offered) {
            EXPECT_NE(dynamic_cast<PortalHotkeyRegistrar*>(registrar.get()), nullptr);
            EXPECT_TRUE(registrar->availability().global);
        } else {
            EXPECT_NE(dynamic_cast<platform::UnavailableHotkeyRegistrar*>(registrar.get()), nullptr);
            EXPECT_FALSE(registrar->availability().global);
            // The technical cause goes to the log only. The reason stays the fixed sentence in
            // both cases, and that is the one the settings panel shows translated and without a
            // detail line.
            EXPECT_EQ(registrar->availability().reason, reason);
        }
    }
}

}  // namespace
}  // namespace kestrum::test
