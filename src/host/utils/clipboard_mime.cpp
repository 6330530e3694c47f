/*
 * Builds the QMimeData for a copied image or a copied file; the caller owns the result.
 */
#include "host/utils/clipboard_mime.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace kestrum::host::clipboard {

std::unique_ptr<QMimeData> imageMimeData(const QByteArray& encoded)
{
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before read(), because QImageReader reports the format of what it can read next.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;

    auto data = std::make_unique<QMimeData>();
    data->setImageData(image);
    // Qt would re-encode the image on request; PNG input is already what we offer.
    if (format == "png")
        data->setData(QStringLiteral("image/png"), encoded);
    return data;
}

std::unique_ptr<QMimeData> fileMimeData(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    auto data = std::make_unique<QMimeData>();
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArrayLiteral("copy\n") + url.toEncoded());
    return data;
}

}  // namespace kestrum::host::clipboard
