#pragma once

#include <QString>
#include <QUrl>

namespace kestrum::platform {

// Text from outside (window titles, folder names, a server's answer) as it may
// appear inside one log line: control characters and line separators are
// escaped ("\n", "\x1b", "\u2028"), so such text can never start a line of
// its own. Backslashes are doubled so the escapes stay unambiguous.
QString logSafe(const QString& text);

// A URL for the log: without user name and password, then as logSafe.
QString logSafeUrl(const QUrl& url);

}  // namespace kestrum::platform
