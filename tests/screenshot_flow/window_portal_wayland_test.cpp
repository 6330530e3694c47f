// Window screenshots where the desktop keeps its window list to itself: the
// kestrum binary in the Wayland rig asks the real portal frontend, whose
// ScreenCast backend is the rig's test one (a known picture as a real
// PipeWire stream). No overlays: the desktop's chooser picks.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/scoped_variable.h"
#include "support/wayland/portal_backend_control.h"
#include "support/wayland/wayland_rig.h"

#include <QFile>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace kestrum::test;
using namespace kestrum::test::wayland;

namespace {

constexpr int kTimeoutMs = 60000;

bool noViewOf(const QString& appId)
{
    const std::vector<SwayView> views = swayViews();
    return std::none_of(views.begin(), views.end(), [&](const SwayView& v) { return v.appId == appId; });
}

class WindowPickThroughThePortal : public ::testing::Test {
protected:
    void SetUp() override { backend.reset(); }
    void TearDown() override
    {
        backend.reset();
        // The next tests need the frontend to see every source type again.
        if (frontendChanged)
            PortalBackendControl::restartFrontend();
    }

    // Runs `kestrum capture window --save FILE` to its end; while it runs no
    // overlay of Kestrum's ever shows.
    KestrumProcess& captureWindow(KestrumSession& session, const QString& file)
    {
        KestrumProcess& capture = session.start({"capture", "window", "--save", file, "--no-window"});
        bool overlaysSeen = false;
        const bool finished = waitUntil(
            [&] {
                overlaysSeen = overlaysSeen || !noViewOf(QStringLiteral("kestrum"));
                return capture.waitFinished(50);
            },
            kTimeoutMs);
        EXPECT_TRUE(finished) << "kestrum capture window did not end";
        EXPECT_FALSE(overlaysSeen) << "a window pick through the desktop's chooser showed Kestrum's overlays";
        return capture;
    }

    PortalBackendControl backend;
    bool frontendChanged = false;
};

}  // namespace

TEST_F(WindowPickThroughThePortal, TheChoosersFirstFrameIsSavedInTheStreamsPixels)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> forced;  // KESTRUM_WINDOW_PICK
        bool withSway;                     // SWAYSOCK left in the environment
    };
    for (const Case& c : {Case{"forced with KESTRUM_WINDOW_PICK=portal", QByteArray("portal"), true},
                          Case{"on a desktop without sway's window list", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        backend.reset();
        ScopedVariable forced("KESTRUM_WINDOW_PICK", c.forced);
        KestrumSession session;
        if (!c.withSway)
            session.withoutVariable(QStringLiteral("SWAYSOCK"));
        const QString file = session.home() + "/window.png";
        KestrumProcess& capture = captureWindow(session, file);
        ASSERT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();

        const QImage saved(file, "PNG");
        ASSERT_EQ(saved.size(), PortalBackendControl::streamSize());
        EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == PortalBackendControl::streamPicture())
            << "the saved picture is not the stream's";

        // A window, with no pointer in it; and once the frame is taken the
        // session ends and the stream with it.
        const QJsonArray selections = backend.callsOf(QStringLiteral("SelectSources"));
        ASSERT_EQ(selections.size(), 1);
        const QJsonObject options = selections.first().toObject().value(QStringLiteral("options")).toObject();
        EXPECT_EQ(options.value(QStringLiteral("types")).toInt(), PortalBackendControl::kWindow);
        EXPECT_EQ(options.value(QStringLiteral("cursor_mode")).toInt(), 1);
        EXPECT_FALSE(options.value(QStringLiteral("multiple")).toBool());
        EXPECT_TRUE(waitUntil([&] { return !backend.callsOf(QStringLiteral("Session.Close")).isEmpty(); }, kTimeoutMs));
        EXPECT_TRUE(waitUntil([&] { return backend.runningStreams() == 0; }, kTimeoutMs));
    }
}

TEST_F(WindowPickThroughThePortal, APickThatCannotHappenEndsWithItsReasonAndNoFile)
{
    ScopedVariable forced("KESTRUM_WINDOW_PICK", QByteArray("portal"));
    struct Case {
        const char* name;
        uint sourceTypes;
        const char* method;  // answered with code, when set
        uint code;
        const char* error;   // kestrum's whole standard error
    };
    const Case cases[] = {
        {"chooser cancelled", 3, "Start", 1, "kestrum: screenshot cancelled\n"},
        {"chooser failed", 3, "Start", 2,
         "kestrum: screenshot failed: CAPTURE_ERROR: The window pick failed: the desktop's screen-cast service "
         "reported an error in Start\n"},
        {"session refused", 3, "CreateSession", 2,
         "kestrum: screenshot failed: CAPTURE_ERROR: The window pick failed: the desktop's screen-cast service "
         "reported an error in CreateSession\n"},
        // Last: the frontend restarts to see the backend's new offer.
        {"no window sources", PortalBackendControl::kMonitor, nullptr, 0,
         "kestrum: screenshot failed: This desktop does not let applications pick a window: its screen casts offer "
         "no windows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reset();
        if (c.sourceTypes != 3) {
            backend.setSourceTypes(c.sourceTypes);
            PortalBackendControl::restartFrontend();
            frontendChanged = true;
        }
        if (c.method)
            backend.setNextResponse(QString::fromLatin1(c.method), c.code);
        KestrumSession session;
        const QString file = session.home() + "/window.png";
        KestrumProcess& capture = captureWindow(session, file);
        EXPECT_EQ(capture.exitCode(), 1);
        EXPECT_EQ(capture.standardError(), QByteArray(c.error));
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(waitUntil([&] { return backend.runningStreams() == 0; }, kTimeoutMs));
        if (c.sourceTypes != 3) {
            // Nothing was asked of a desktop that offers no windows.
            EXPECT_TRUE(backend.callsOf(QStringLiteral("CreateSession")).isEmpty());
        }
    }
}
