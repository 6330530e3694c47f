/*
 * Escapes text one UTF-16 unit at a time, so the surrogate pairs of characters beyond U+FFFF pass
 * through whole.
 */
#include "platform/log_text.h"

namespace kestrum::platform {

QString logSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': safe += QLatin1String("\\\\"); continue;
        case u'\n': safe += QLatin1String("\\n"); continue;
        case u'\r': safe += QLatin1String("\\r"); continue;
        case u'\t': safe += QLatin1String("\\t"); continue;
        default: break;
        }
        // C0 controls, DEL and the C1 range, which holds the line break NEL (0x85), become two hex
        // digits: 0x07 gives \x07.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            safe += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            safe += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

QString logSafeUrl(const QUrl& url)
{
    return logSafe(url.toDisplayString(QUrl::RemoveUserInfo));
}

}  // namespace kestrum::platform
