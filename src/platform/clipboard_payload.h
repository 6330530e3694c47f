#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QStringList>

namespace kestrum::platform {

// What a clipboard owner offers, taken out of a QMimeData so that another
// thread can serve it: the MIME types a paste target may ask for, and the
// bytes of each. An image is offered in every format Qt can write, PNG first;
// a format given as bytes is served as those bytes, the others are encoded
// when asked for.
class ClipboardPayload {
public:
    // Reads data on the calling thread (the one that owns it).
    static ClipboardPayload fromMimeData(const QMimeData& data);

    const QStringList& formats() const { return formats_; }
    // The bytes of one of formats(); empty for any other type, or when the
    // image cannot be written in that format. Reentrant.
    QByteArray bytes(const QString& format) const;

private:
    QStringList formats_;
    QHash<QString, QByteArray> given_;
    QImage image_;
};

}  // namespace kestrum::platform
