// The clipboard channel on the Wayland rig, from a process without windows
// (as when a command bound to a desktop shortcut makes the copy), read back
// by another Wayland client (wl-paste).
#include "channel/plugin_registry.h"
#include "core/services/clipboard_service.h"
#include "host/plugins/clipboard_plugin.h"
#include "platform/clipboard_writer.h"
#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/focused_window_clipboard.h"
#include "support/qt_wait.h"
#include "support/wayland/wayland_rig.h"
#include "support/log_capture.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum;
using test::runTask;
using test::wayland::runTool;
using test::wayland::wlPaste;
using test::wayland::wlPasteTypes;

namespace {

// The registry is made once for the suite, so the tests share one registered plugin and one system
// clipboard. What a test copied can still be there when the next begins, which is why each of them
// makes a copy of its own before it reads anything back.
class WaylandClipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registry = std::make_unique<channel::PluginRegistry>(channel::Messenger::instance());
        host::ClipboardPlugin::registerWith(registry->registrarFor(QStringLiteral("clipboard")));
    }
    // Left to static destruction, the registry would go only after main returns; the reset ends it
    // while the test program is still up.
    static void TearDownTestSuite() { registry.reset(); }

    static inline std::unique_ptr<channel::PluginRegistry> registry;
};

// Draws a picture 37 pixels high whose left half is filled and whose right half stays transparent
// but for a diagonal line, so a lost alpha channel or a mirrored image changes pixels. With width
// 97 the fill covers columns 0 to 47 and the line runs from (0, 36) to (96, 0).
QByteArray png(const QColor& colour, int width)
{
    QImage image(width, 37, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, 37, colour);
    painter.drawLine(0, 36, width - 1, 0);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// wl-paste while our event loop keeps running: a selection the toolkit owns
// is served from this thread.
QByteArray pasteWhileServing(const QString& type)
{
    QProcess process;
    process.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("-t"), type});
    // The ASSERT macros need a function that returns void, so a failure here is only recorded and
    // the function still returns what it has.
    EXPECT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    // waitForFinished would block the very thread that has to write the data, and wl-paste would
    // wait for it in turn; the poll keeps events going.
    EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    return process.readAllStandardOutput();
}

}  // namespace

TEST_F(WaylandClipboard, ACopyWithoutAnyWindowLandsThroughDataControlAndALaterOneReplacesIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    // Pins the route under test: with another writer behind the channel the copies might still
    // land and say nothing about data control.
    ASSERT_NE(dynamic_cast<platform::wayland::DataControlClipboard*>(platform::sharedClipboardWriter().get()),
              nullptr);

    // Colour and width both differ, so what is left of the first copy can't pass for the second.
    const QByteArray first = png(QColor(200, 30, 40), 97);
    const QByteArray second = png(QColor(10, 120, 250), 53);
    for (const QByteArray& bytes : {first, second}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(runTask(app::ClipboardService::copyImageToClipboard(bytes)));
        const QStringList types = wlPasteTypes();
        // value(0) gives an empty string for an empty list, so a missing offer fails as a mismatch
        // instead of reading out of range.
        EXPECT_EQ(types.value(0), "image/png") << types.join(' ').toStdString();
        EXPECT_TRUE(types.contains("image/tiff")) << types.join(' ').toStdString();
        EXPECT_TRUE(types.contains("application/x-kestrum-owner")) << types.join(' ').toStdString();
        // PNG has to come back byte for byte, which decoding and encoding it again would not
        // guarantee.
        EXPECT_EQ(wlPaste("image/png"), bytes);
        // An encoded type holds the same picture.
        EXPECT_EQ(QImage::fromData(wlPaste("image/tiff"), "TIFF").convertToFormat(QImage::Format_ARGB32),
                  QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(WaylandClipboard, ALargeImageReachesSeveralReadersAtOnceWhole)
{
    // Noise does not compress: megabytes, many times a pipe's buffer, so each
    // reader is served in pieces as it drains its pipe.
    QImage noise(1200, 900, QImage::Format_RGB32);
    // A fixed seed gives the same picture in each run.
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // Unsigned overflow wraps, so the sequence is well defined modulo 2 to the power 32.
            // The first step gives 87628868, whose upper 24 bits under a full alpha byte make the
            // first pixel 0xff05391c.
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    // The raw colour data is 1200 * 900 * 3, or 3240000 bytes; this bound of 2097152 makes sure
    // that the PNG really stayed large.
    ASSERT_GT(bytes.size(), 2 * 1024 * 1024);
    ASSERT_TRUE(runTask(app::ClipboardService::copyImageToClipboard(bytes)));

    // A reader that goes away after a few bytes costs us nothing: the write
    // fails quietly instead of killing the process with SIGPIPE.
    EXPECT_EQ(runTool(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("wl-paste -t image/png | head -c 8; exit 0")}),
              bytes.left(8));

    // All three are started before the first is drained, so that their transfers can overlap. A
    // QProcess can't be moved, hence the pointers.
    std::vector<std::unique_ptr<QProcess>> readers;
    for (int i = 0; i < 3; ++i) {
        auto& reader = readers.emplace_back(std::make_unique<QProcess>());
        reader->start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("-t"),
                                                   QStringLiteral("image/png")});
        ASSERT_TRUE(reader->waitForStarted(5000));
    }
    for (auto& reader : readers) {
        QByteArray pasted;
        ASSERT_TRUE(test::waitUntil([&] {
            pasted += reader->readAllStandardOutput();
            return reader->state() == QProcess::NotRunning;
        }, 60000));
        // Takes whatever was still buffered when the process was seen to have ended.
        pasted += reader->readAllStandardOutput();
        EXPECT_EQ(reader->exitCode(), 0);
        EXPECT_EQ(pasted.size(), bytes.size());
        // Compared as a bool, so a mismatch doesn't print megabytes; the size check above tells a
        // cut-off transfer from altered bytes.
        EXPECT_TRUE(pasted == bytes);
    }
}

TEST_F(WaylandClipboard, AVideoIsOfferedAsAFileReference)
{
    QTemporaryDir dir;
    // The spaces and the # have to be escaped in a URI: the name becomes
    // kestrum%20recording%20%231.mp4, while a bare # would begin a fragment.
    const QString path = dir.filePath("kestrum recording #1.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a video");
    file.close();

    ASSERT_TRUE(runTask(app::ClipboardService::copyVideoToClipboard(path)));
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    EXPECT_EQ(wlPaste("text/uri-list").trimmed(), uri);
    // Compared untrimmed: the word copy, one newline and the URI, with nothing after it.
    EXPECT_EQ(wlPaste("x-special/gnome-copied-files"), "copy\n" + uri);
}

TEST_F(WaylandClipboard, ACopyLandsAgainAfterAnotherProgramTookTheClipboard)
{
    ASSERT_TRUE(runTask(app::ClipboardService::copyImageToClipboard(png(Qt::green, 40))));
    // wl-copy stays in the background serving its text until someone else copies.
    runTool(QStringLiteral("wl-copy"), {QStringLiteral("from another program")});
    // Our marker type disappearing from the offer shows that the clipboard has changed hands; only
    // then does the next copy have something to win back.
    ASSERT_TRUE(test::waitUntil([] { return !wlPasteTypes().contains("application/x-kestrum-owner"); }));
    EXPECT_EQ(wlPaste("text/plain"), "from another program");

    const QByteArray bytes = png(Qt::magenta, 61);
    ASSERT_TRUE(runTask(app::ClipboardService::copyImageToClipboard(bytes)));
    EXPECT_EQ(wlPaste("image/png"), bytes);
}

TEST(WaylandFocusedWindowClipboard, WithoutAFocusedWindowTheCopyIsRefusedWithTheReason)
{
    // The path of a compositor without data control.
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    platform::wayland::FocusedWindowClipboard clipboard;
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("never lands"));
    const auto status = clipboard.publish(std::move(data));
    // error() is read only once the status is known to be a failure.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "This desktop accepts a clipboard copy only from a focused window");
}

TEST(WaylandFocusedWindowClipboard, WithAFocusedWindowTheToolkitsClipboardServes)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("kestrum clipboard test"));
    window.resize(160, 90);
    window.show();
    // show() merely asks for a window and the compositor gives the focus later. Publishing before
    // that would meet the refusal checked in the test above.
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::focusWindow() != nullptr; }));
    platform::wayland::FocusedWindowClipboard clipboard;
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("from a focused window"));
    ASSERT_TRUE(clipboard.publish(std::move(data)));
    QByteArray pasted;
    // Each poll runs a complete wl-paste, so a paste that comes too early is simply repeated, and
    // the last result is kept for the failure message.
    EXPECT_TRUE(test::waitUntil([&] {
        pasted = pasteWhileServing(QStringLiteral("text/plain"));
        return pasted == "from a focused window";
    })) << "last paste: " << pasted.left(80).toStdString()
        << (QGuiApplication::focusWindow() ? ", the window still has the focus" : ", the window lost the focus");
}
