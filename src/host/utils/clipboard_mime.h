#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <memory>

namespace kestrum::host::clipboard {

// Clipboard contents for an encoded image in any format Qt can read: the
// image itself, which Qt offers as image/png and every other image type it
// can write (TIFF among them). PNG input is offered as its original bytes.
// nullptr when the bytes do not decode into an image.
std::unique_ptr<QMimeData> imageMimeData(const QByteArray& encoded);

// Clipboard contents that refer to a file, in the forms file managers paste:
// text/uri-list and x-special/gnome-copied-files. Relative paths are made
// absolute against the working directory.
std::unique_ptr<QMimeData> fileMimeData(const QString& path);

}  // namespace kestrum::host::clipboard
