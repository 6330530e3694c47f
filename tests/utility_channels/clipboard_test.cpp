// The clipboard channel against the real X server, read back by another
// process (xclip), and its client.
#include "channel/plugin_registry.h"
#include "core/services/clipboard_service.h"
#include "host/plugins/clipboard_plugin.h"
#include "support/qt_wait.h"
#include "support/log_capture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueList;
using channel::ValueMap;
using test::runTask;
using test::waitUntil;

namespace {

// Drives the clipboard channel from inside one process, through the app's client service and
// through raw method calls, and reads the result back with xclip as a second X client. The plugin
// is registered once for the suite, on the messenger shared by the whole process. An X11 selection
// is served on demand by its owner, so while xclip runs this process must keep handling events.
// The tests share one clipboard, so those that read it first put their own content there.
class ClipboardChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registry = std::make_unique<channel::PluginRegistry>(channel::Messenger::instance());
        host::ClipboardPlugin::registerWith(registry->registrarFor(QStringLiteral("clipboard")));
    }
    // Without this the registry would live until static destruction, after main has returned.
    static void TearDownTestSuite() { registry.reset(); }

    static inline std::unique_ptr<channel::PluginRegistry> registry;

    // Goes past the client service, so a test can send arguments of the wrong type and see the
    // whole error, not just a bool.
    static MethodResponse call(const QString& method, const Value& arguments)
    {
        const MethodChannel channel(QString::fromLatin1(host::ClipboardPlugin::kChannel));
        return runTask(channel.invoke(method, arguments));
    }
};

// Runs xclip on the clipboard while our event loop keeps serving the selection.
QByteArray xclip(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral("xclip"), QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard")} + arguments);
    EXPECT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    if (!input.isEmpty()) {
        process.write(input);
        // Closing the channel is xclip's end of file; until then it would go on waiting for more
        // input.
        process.closeWriteChannel();
    }
    // QProcess::waitForFinished() would block the event loop, and xclip would wait in vain for
    // data that this very process has to deliver.
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
    return process.readAllStandardOutput();
}

QByteArray read(const char* target)
{
    // The target is the format's X name: read("image/png") runs xclip -selection clipboard -t
    // image/png -o.
    return xclip({QStringLiteral("-t"), QString::fromLatin1(target), QStringLiteral("-o")});
}

QStringList targets()
{
    // TARGETS is the standard X request for the formats the owner offers; xclip prints them one a
    // line.
    return QString::fromUtf8(read("TARGETS")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QImage sampleImage()
{
    QImage image(97, 61, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 40, 61, QColor(200, 30, 40));
    // Starts at x 40 and is 57 wide, so it ends at the image's width of 97. It covers only rows 10
    // to 39, which leaves the sample with opaque, half transparent and empty pixels.
    painter.fillRect(40, 10, 57, 30, QColor(10, 120, 250, 128));
    painter.drawLine(0, 60, 96, 0);
    return image;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes. The format must be named when saving, as there is no
    // file name to derive it from.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

TEST_F(ClipboardChannel, AnImageIsOfferedAsPngAndTiffWithItsPixels)
{
    const QImage source = sampleImage();
    // Lossless formats, so that the pixels must come back unchanged.
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        // Decoded from the encoded bytes rather than taken from source, so anything the format
        // itself changes is not blamed on the clipboard. QImage's comparison also looks at the
        // pixel format, hence ARGB32 on both sides.
        const QImage expected = QImage::fromData(encode(source, format)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(runTask(app::ClipboardService::copyImageToClipboard(encode(source, format))));

        const QStringList offered = targets();
        EXPECT_TRUE(offered.contains("image/png")) << offered.join(' ').toStdString();
        EXPECT_TRUE(offered.contains("image/tiff")) << offered.join(' ').toStdString();

        const QImage pasted = QImage::fromData(read("image/png"), "PNG");
        ASSERT_FALSE(pasted.isNull());
        EXPECT_EQ(pasted.convertToFormat(QImage::Format_ARGB32), expected);
        const QImage tiff = QImage::fromData(read("image/tiff"), "TIFF");
        EXPECT_EQ(tiff.convertToFormat(QImage::Format_ARGB32), expected);
    }
}

TEST_F(ClipboardChannel, AVideoIsOfferedAsAFileReference)
{
    QTemporaryDir dir;
    // The blanks and the '#' must be escaped in the URI, giving kestrum%20recording%20%231.mp4; a
    // bare '#' would start a fragment and cut the name short.
    const QString path = dir.filePath("kestrum recording #1.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a video");
    file.close();

    ASSERT_TRUE(runTask(app::ClipboardService::copyVideoToClipboard(path)));
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    // Lines of a URI list carry a line ending, which trimmed() drops.
    EXPECT_EQ(read("text/uri-list").trimmed(), uri);
    // Compared exactly: the verb on its own line, then the URI with no newline after it.
    EXPECT_EQ(read("x-special/gnome-copied-files"), "copy\n" + uri);
    // Only a reference: the file stays where it is, untouched.
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ClipboardChannel, BadBytesLeaveTheClipboardAlone)
{
    // Another client takes the clipboard from us, serving one read before it exits.
    ASSERT_TRUE(runTask(app::ClipboardService::copyImageToClipboard(encode(sampleImage(), "png"))));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->ownsClipboard());
    QProcess owner;
    // With -quiet xclip stays in the foreground, so QProcess follows the real owner; -loops 1
    // makes it exit after one request.
    owner.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet", "-loops", "1", "-i"});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write("before");
    owner.closeWriteChannel();
    // Qt learns of the loss from an X event, so the loop has to run before the answer changes.
    ASSERT_TRUE(waitUntil([&] { return !clipboard->ownsClipboard(); }, 10000));

    test::LogCapture log;
    EXPECT_FALSE(runTask(app::ClipboardService::copyImageToClipboard(QByteArray("definitely not an image"))));
    EXPECT_TRUE(log.contains("ClipboardService: macOS clipboard error: INVALID_IMAGE: Could not create image from data"))
        << log.lines().join('\n').toStdString();

    // The argument has the right type but holds only the first six bytes of a PNG signature, so it
    // gets as far as decoding and the code is INVALID_IMAGE, not INVALID_ARGUMENTS.
    const MethodResponse direct = call("copyImageToClipboard", ValueMap{{"imageBytes", QByteArray("\x89PNG\r\n")}});
    ASSERT_TRUE(direct.isError());
    EXPECT_EQ(direct.error().code, "INVALID_IMAGE");
    EXPECT_TRUE(direct.error().details.isNull());

    // Had either failed copy claimed the clipboard, this would not be "before". It uses up the
    // owner's single serving, so no read may come earlier.
    EXPECT_EQ(read("UTF8_STRING"), "before");
    EXPECT_TRUE(waitUntil([&] { return owner.state() == QProcess::NotRunning; }, 10000));
}

TEST_F(ClipboardChannel, MalformedArgumentsAndMissingFiles)
{
    // The numbers 137, 80, 78, 71 are how a PNG begins, so in the first two cases only the
    // container is wrong: neither a list nor an int32 array passes for bytes.
    const struct {
        const char* method;
        Value arguments;
        const char* code;
        const char* message;
    } cases[] = {
        {"copyImageToClipboard", ValueMap{{"imageBytes", ValueList{137, 80, 78, 71}}}, "INVALID_ARGUMENTS", "Invalid arguments"},
        {"copyImageToClipboard", ValueMap{{"imageBytes", std::vector<int32_t>{137, 80, 78, 71}}}, "INVALID_ARGUMENTS", "Invalid arguments"},
        {"copyImageToClipboard", ValueMap{}, "INVALID_ARGUMENTS", "Invalid arguments"},
        {"copyImageToClipboard", QByteArray("bytes without a map"), "INVALID_ARGUMENTS", "Invalid arguments"},
        {"copyVideoToClipboard", ValueMap{{"filePath", 12}}, "INVALID_ARGUMENTS", "Invalid arguments"},
        {"copyVideoToClipboard", Value(), "INVALID_ARGUMENTS", "Invalid arguments"},
        {"copyVideoToClipboard", ValueMap{{"filePath", "/nonexistent/kestrum/video.mp4"}}, "FILE_NOT_FOUND", "Video file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.debugString().toStdString());
        const MethodResponse response = call(c.method, c.arguments);
        ASSERT_TRUE(response.isError());
        EXPECT_EQ(response.error().code, c.code);
        EXPECT_EQ(response.error().message, c.message);
        EXPECT_TRUE(response.error().details.isNull());
    }
    EXPECT_TRUE(call("pasteSomething", Value()).isNotImplemented());

    test::LogCapture log;
    // The client turns the host's error into false and a log line made of the code and the
    // message.
    EXPECT_FALSE(runTask(app::ClipboardService::copyVideoToClipboard("/nonexistent/kestrum/video.mp4")));
    EXPECT_TRUE(log.contains("ClipboardService: macOS video clipboard error: FILE_NOT_FOUND: Video file not found"));
}
