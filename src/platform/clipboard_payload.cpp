/*
 * Takes a snapshot of a QMimeData, so that later requests need only the payload. fromMimeData
 * copies the bytes of each format it keeps and holds any image decoded; bytes() then answers from
 * the copies first and encodes the image only for types that have none. The order of formats_
 * matters, since it is the order of the offer.
 */
#include "platform/clipboard_payload.h"

#include <QBuffer>
#include <QImageWriter>

namespace kestrum::platform {

namespace {

// Qt's own name for "the image" inside a QMimeData; no paste target asks for it.
const QString kQtImageType = QStringLiteral("application/x-qt-image");
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

QStringList imageFormats()
{
    QStringList formats{QStringLiteral("image/png")};
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        // The type is made from Qt's format name, so "jpeg" becomes "image/jpeg"; bytes() relies
        // on this form to get the name back.
        const QString type = QStringLiteral("image/") + QString::fromLatin1(format.toLower());
        if (!formats.contains(type))
            formats << type;
    }
    return formats;
}

}  // namespace

ClipboardPayload ClipboardPayload::fromMimeData(const QMimeData& data)
{
    ClipboardPayload payload;
    for (const QString& format : data.formats()) {
        if (format == kQtImageType)
            continue;
        payload.formats_ << format;
        payload.given_.insert(format, data.data(format));
    }
    // Qt's text is UTF-8; programs that insist on a charset ask for it by name.
    if (payload.given_.contains(kPlainText) && !payload.given_.contains(kUtf8Text)) {
        payload.formats_ << kUtf8Text;
        payload.given_.insert(kUtf8Text, payload.given_.value(kPlainText));
    }
    if (data.hasImage()) {
        payload.image_ = qvariant_cast<QImage>(data.imageData());
        if (!payload.image_.isNull()) {
            QStringList images = imageFormats();
            // Types already offered are dropped from the encodable list, so that none appears
            // twice and the given bytes keep precedence.
            for (const QString& format : std::as_const(payload.formats_))
                images.removeAll(format);
            // PNG leads: paste targets that take the first image type get the lossless one.
            const bool pngGiven = payload.given_.contains(QStringLiteral("image/png"));
            if (pngGiven)
                payload.formats_.removeAll(QStringLiteral("image/png"));
            // PNG is taken out and put back in front: "text/html", "image/png" becomes
            // "image/png", "text/html", followed by the remaining encodable types.
            payload.formats_ = QStringList{QStringLiteral("image/png")} + payload.formats_;
            images.removeAll(QStringLiteral("image/png"));
            payload.formats_ += images;
        }
    }
    return payload;
}

QByteArray ClipboardPayload::bytes(const QString& format) const
{
    if (const auto given = given_.constFind(format); given != given_.cend())
        return *given;
    // Only advertised image types go on to the encoder; a text type without given bytes yields an
    // empty array.
    if (image_.isNull() || !formats_.contains(format) || !format.startsWith(QLatin1String("image/")))
        return {};
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // mid(6) cuts off "image/", so "image/jpeg" is written with the format name "JPEG".
    if (!image_.save(&buffer, format.mid(6).toLatin1().toUpper().constData()))
        return {};
    return encoded;
}

}  // namespace kestrum::platform
