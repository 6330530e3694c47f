// The ScreenCast session client and the PipeWire stream against the Wayland
// rig's real portal frontend and PipeWire, with the rig's test backend
// behind the frontend, steered to answer, refuse or stay silent.

#include "platform/wayland/pipewire/pipewire_stream.h"
#include "platform/wayland/portal/screencast_session.h"
#include "support/qt_wait.h"
#include "support/wayland/portal_backend_control.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestrum::platform::wayland {
namespace {

using namespace std::chrono_literals;
using test::wayland::PortalBackendControl;
using portal::ScreenCastOptions;
using portal::ScreenCastSession;
using portal::ScreenCastSource;

// Resets the test backend before and after each test, so an answer steered in one does not reach
// the next. The abilities are asked anew from the frontend each time; if that fails, the fatal
// assertion in SetUp keeps the test body from running. googletest builds a new fixture object per
// test, so a test may change its abilities freely.
class ScreenCastOnRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend.reset();
        auto found = ScreenCastSession::abilities(*client);
        ASSERT_TRUE(found) << found.error().message.toStdString();
        abilities = *found;
    }
    void TearDown() override { backend.reset(); }

    // Sets the four timeouts to 2 s each so that silent steps fail soon. The error texts expected
    // below quote this figure, so both change together.
    static ScreenCastOptions quickOptions()
    {
        ScreenCastOptions options;
        options.timeouts = {2s, 2s, 2s, 2s};
        return options;
    }

    PortalBackendControl backend;
    std::shared_ptr<portal::PortalClient> client = std::make_shared<portal::PortalClient>();
    portal::ScreenCastAbilities abilities;
};

TEST_F(ScreenCastOnRig, TheFrontendShowsTheBackendsOffer)
{
    EXPECT_TRUE(abilities.present);
    EXPECT_EQ(abilities.version, 4u);
    EXPECT_TRUE(abilities.offers(ScreenCastSource::monitor));
    EXPECT_TRUE(abilities.offers(ScreenCastSource::window));
    EXPECT_TRUE(abilities.offers(portal::ScreenCastCursor::hidden));
}

TEST_F(ScreenCastOnRig, AStartedSessionStreamsTheWindowsPictureUntilClosed)
{
    auto session = ScreenCastSession::open(client, abilities, quickOptions());
    ASSERT_TRUE(session) << session.error().message.toStdString();
    // Checked before front(), which needs at least one stream.
    ASSERT_EQ(session.value()->streams().size(), 1u);
    const portal::ScreenCastStream stream = session.value()->streams().front();
    EXPECT_GT(stream.nodeId, 0u);
    EXPECT_EQ(stream.size, PortalBackendControl::streamSize());
    EXPECT_EQ(session.value()->cursorMode(), portal::ScreenCastCursor::hidden);

    auto video = pipewire::PipeWireStream::connect(session.value()->takePipeWireRemote(), stream.nodeId, stream.size);
    ASSERT_TRUE(video) << video.error().message.toStdString();
    auto frame = video.value()->firstFrame(5s);
    ASSERT_TRUE(frame) << frame.error().message.toStdString();
    EXPECT_EQ(video.value()->negotiatedSize(), PortalBackendControl::streamSize());
    // QImage's comparison also looks at the format, so the frame is brought to RGB32 first; that
    // format also leaves the alpha byte out of the comparison.
    EXPECT_TRUE(frame->image.convertToFormat(QImage::Format_RGB32) == PortalBackendControl::streamPicture());

    // A later owner (a recording) gets the frames that follow.
    std::mutex lock;
    int frames = 0;
    video.value()->setSinks(
        [&](const pipewire::VideoFrame&) {
            // The sink and the polling lambda below both touch frames, so both take the lock.
            std::lock_guard guard(lock);
            ++frames;
        },
        [](const QString&) {});
    EXPECT_TRUE(test::waitUntil(
        [&] {
            std::lock_guard guard(lock);
            return frames >= 2;
        },
        30000));

    // The sinks refer to lock and frames, which are declared after video and so destroyed before
    // it. The stream is stopped here while they still exist, and before its session closes.
    video.value()->stop();
    session.value()->close();
    EXPECT_TRUE(test::waitUntil([&] { return backend.runningStreams() == 0; }, 30000));
}

TEST_F(ScreenCastOnRig, EveryStepThatFailsSaysWhichAndHow)
{
    struct Case {
        const char* name;
        const char* method;
        std::optional<uint> code;  // none: the backend never answers
        const char* error;
        bool cancel;
    };
    // Response code 1 is the portal's sign for a cancel by the user and 2 for another ending; only
    // the first may count as a cancel. A silent step runs into its 2 s limit and is an error, not
    // a cancel.
    const Case cases[] = {
        {"CreateSession silent", "CreateSession", std::nullopt,
         "The desktop's screen-cast service did not answer CreateSession within 2 s", false},
        {"SelectSources silent", "SelectSources", std::nullopt,
         "The desktop's screen-cast service did not answer SelectSources within 2 s", false},
        {"Start silent", "Start", std::nullopt, "The desktop's screen-cast service did not answer Start within 2 s",
         false},
        {"SelectSources cancelled", "SelectSources", 1u, "The window pick was cancelled", true},
        {"Start cancelled", "Start", 1u, "The window pick was cancelled", true},
        {"SelectSources failed", "SelectSources", 2u,
         "The window pick failed: the desktop's screen-cast service reported an error in SelectSources", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hang or an answer set for the last case could otherwise still be in force.
        backend.reset();
        if (c.code)
            backend.setNextResponse(QString::fromLatin1(c.method), *c.code);
        else
            backend.hang(QString::fromLatin1(c.method));
        const ScreenCastOptions options = quickOptions();
        auto session = ScreenCastSession::open(client, abilities, options);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message.toStdString(), c.error);
        EXPECT_EQ(ScreenCastSession::isCancel(session.error(), options), c.cancel);
        EXPECT_EQ(backend.runningStreams(), 0);
    }

    // Nothing of those stays in the way of the next session.
    backend.reset();
    auto session = ScreenCastSession::open(client, abilities, quickOptions());
    ASSERT_TRUE(session) << session.error().message.toStdString();
}

TEST_F(ScreenCastOnRig, AStreamThatSendsNothingEndsWithAClearError)
{
    auto session = ScreenCastSession::open(client, abilities, quickOptions());
    ASSERT_TRUE(session) << session.error().message.toStdString();
    const portal::ScreenCastStream stream = session.value()->streams().front();
    // The source goes before anyone connects: no picture ever comes.
    backend.closeStreams();
    // Waiting for zero makes sure the source is gone before connect() runs; the session itself has
    // not been closed by the test.
    ASSERT_TRUE(test::waitUntil([&] { return backend.runningStreams() == 0; }, 30000));
    auto video = pipewire::PipeWireStream::connect(session.value()->takePipeWireRemote(), stream.nodeId, stream.size);
    // Connecting is still expected to succeed; the missing source shows only when a frame is asked
    // for.
    ASSERT_TRUE(video) << video.error().message.toStdString();
    auto frame = video.value()->firstFrame(1s);
    ASSERT_FALSE(frame);
    const std::string error = frame.error().message.toStdString();
    std::printf("a stream without its source: %s\n", error.c_str());
    // Three endings are accepted: the wait runs out, or the stream or the connection reports an
    // error first. rfind() from position 0 tests for a prefix, since the rest of those two texts
    // is not fixed here.
    EXPECT_TRUE(error == "The desktop's screen-cast stream sent no picture within 1 s"
                || error.rfind("The screen-cast stream ", 0) == 0 || error.rfind("The connection to PipeWire", 0) == 0)
        << error;
}

TEST_F(ScreenCastOnRig, ADesktopWithoutTheSourceIsToldBeforeAnySession)
{
    // Only the fixture's copy is narrowed; the backend itself is not told. The refusal therefore
    // comes from the abilities handed to open(), with the default options asking for a window, and
    // no CreateSession may reach the backend.
    abilities.sourceTypes = PortalBackendControl::kMonitor;
    auto session = ScreenCastSession::open(client, abilities, quickOptions());
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message.toStdString(), "The desktop's screen casts offer no window source");
    EXPECT_TRUE(backend.callsOf(QStringLiteral("CreateSession")).isEmpty());
}

}  // namespace
}  // namespace kestrum::platform::wayland
