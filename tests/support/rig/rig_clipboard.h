#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace kestrum::test::rig {

// The clipboard as another program sees it (xclip).
QStringList clipboardTargets();
// What the clipboard offers as that target; empty when it offers nothing.
QByteArray clipboardData(const char* target);
QString clipboardText(const char* target);
QImage clipboardPng();
// Puts an empty text on the clipboard, owned by xclip.
void clearClipboard();
// Waits until the clipboard offers a PNG image and answers it (null on timeout).
QImage waitForClipboardImage();

}  // namespace kestrum::test::rig
