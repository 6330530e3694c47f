/*
 * Reads and sets the clipboard through xclip, a separate client. The text, PNG and target readers
 * are decodings of clipboardData(), which makes a failed request look like empty data.
 */
#include "support/rig/rig_clipboard.h"

#include "support/qt_wait.h"
#include "support/rig/x11_rig.h"

namespace kestrum::test::rig {

QByteArray clipboardData(const char* target)
{
    QByteArray out;
    if (run("xclip", {"-selection", "clipboard", "-t", QString::fromLatin1(target), "-o"}, &out) != 0)
        return {};
    return out;
}

QStringList clipboardTargets()
{
    // xclip lists one target per line; the empty part after the last newline is dropped.
    return QString::fromUtf8(clipboardData("TARGETS")).split('\n', Qt::SkipEmptyParts);
}

QString clipboardText(const char* target)
{
    return QString::fromUtf8(clipboardData(target));
}

QImage clipboardPng()
{
    return QImage::fromData(clipboardData("image/png"), "PNG");
}

void clearClipboard()
{
    run("xclip", {"-selection", "clipboard", "-i", "/dev/null"});
}

QImage waitForClipboardImage()
{
    QImage image;
    waitUntil(
        [&] {
            // The format is asked for once it is on offer; an image that does not decode yet is
            // tried again.
            if (!clipboardTargets().contains("image/png"))
                return false;
            image = clipboardPng();
            return !image.isNull();
        },
        kTimeoutMs);
    return image;
}

}  // namespace kestrum::test::rig
