// What a clipboard owner that serves from its own thread offers for each kind
// of copy, and the bytes it gives for each type.
#include "host/utils/clipboard_mime.h"
#include "platform/clipboard_payload.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

using kestrum::platform::ClipboardPayload;
namespace clipboard = kestrum::host::clipboard;

namespace {

// Opaque red covers x 0 to 14, half transparent blue covers x 15 to 30 in rows 4 to 11, and the
// rest stays fully transparent, so a lost or altered alpha channel shows up in a pixel comparison.
QImage sample()
{
    QImage image(31, 17, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 15, 17, QColor(200, 30, 40));
    painter.fillRect(15, 4, 16, 8, QColor(10, 120, 250, 128));
    return image;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// QImage compares formats as well as pixels, and each decoder picks its own format. Converting
// both sides to ARGB32 leaves only the pixels to differ.
QImage pixels(const QByteArray& bytes, const char* format)
{
    return QImage::fromData(bytes, format).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(ClipboardPayload, AnImageIsOfferedAsPngFirstAndInEveryWritableFormat)
{
    for (const char* given : {"png", "bmp"}) {
        SCOPED_TRACE(given);
        // The expected pixels are decoded from these bytes, not taken from sample(), so anything
        // the format itself cannot hold does not count as a difference.
        const QByteArray bytes = encode(sample(), given);
        const auto data = clipboard::imageMimeData(bytes);
        ASSERT_TRUE(data);
        const ClipboardPayload payload = ClipboardPayload::fromMimeData(*data);
        const QStringList& formats = payload.formats();
        EXPECT_EQ(formats.value(0), "image/png") << formats.join(' ').toStdString();
        EXPECT_EQ(formats.count("image/png"), 1);
        EXPECT_TRUE(formats.contains("image/tiff")) << formats.join(' ').toStdString();
        // This is the name Qt uses inside the process for image data in a QMimeData. Other
        // programs cannot read it, so it must not be offered.
        EXPECT_FALSE(formats.contains("application/x-qt-image"));
        EXPECT_EQ(pixels(payload.bytes("image/png"), "PNG"), pixels(bytes, given));
        EXPECT_EQ(pixels(payload.bytes("image/tiff"), "TIFF"), pixels(bytes, given));
        // QLatin1String compares the text; a plain == on the two char pointers would compare
        // addresses.
        if (QLatin1String(given) == QLatin1String("png"))
            EXPECT_EQ(payload.bytes("image/png"), bytes) << "PNG input is served as it came";
        EXPECT_TRUE(payload.bytes("text/html").isEmpty());
    }
}

TEST(ClipboardPayload, FileReferencesAndTextAreServedAsGiven)
{
    const QString path = QStringLiteral("/tmp/kestrum recording #1.mp4");
    // Encoding turns each blank into %20 and the # into %23, giving
    // kestrum%20recording%20%231.mp4. A bare # would start a URL fragment and cut the file name
    // short.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const ClipboardPayload file = ClipboardPayload::fromMimeData(*clipboard::fileMimeData(path));
    EXPECT_EQ(file.formats(), QStringList({"text/uri-list", "x-special/gnome-copied-files"}));
    // Lines of a URI list end in CR LF, so the end is trimmed before the comparison. The GNOME
    // type below is compared exactly: the action, one newline, the URI and nothing after it.
    EXPECT_EQ(file.bytes("text/uri-list").trimmed(), uri);
    EXPECT_EQ(file.bytes("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_TRUE(file.bytes("image/png").isEmpty());

    QMimeData text;
    text.setText(QStringLiteral("Grüße"));
    const ClipboardPayload plain = ClipboardPayload::fromMimeData(text);
    // List equality includes the order, so this also fixes which text type comes first.
    EXPECT_EQ(plain.formats(), QStringList({"text/plain", "text/plain;charset=utf-8"}));
    EXPECT_EQ(plain.bytes("text/plain;charset=utf-8"), QStringLiteral("Grüße").toUtf8());
}
