/*
 * Spells a key combination as a shortcut trigger, such as "CTRL+ALT+Delete". The key is looked up
 * first and decides whether there is a trigger at all; the modifiers are then put before it in a
 * fixed order. The portal registrar derives its shortcut ids and session tokens from this text, so
 * a change in spelling or order also changes what the desktop remembers shortcuts by.
 */
#include "platform/hotkeys/xdg_shortcut_trigger.h"

#include <QStringList>

namespace kestrum::platform {

namespace {

// The keysym names of xkbcommon-keysyms.h, without their XKB_KEY_ prefix.
// Letters are lower case: the keysym of the key, not of the shifted symbol.
QString keysymName(Qt::Key key)
{
    // Qt numbers the letter keys in a row, so the offset from Key_A carries over: Key_S is 18 past
    // Key_A, and 18 past "a" is "s". Shift is not reflected here; it is a part of its own in the
    // trigger.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    // F5 is 4 past F1, and adding 1 gives "F5". Qt's function keys beyond F24 fall through to the
    // switch and get no name.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // Case matters in keysym names: "space" but "Escape", and "BackSpace" with a capital S. Qt's
    // own names are no guide, as Key_QuoteLeft is "grave" and Key_PageUp is "Page_Up".
    switch (key) {
    case Qt::Key_Space: return QStringLiteral("space");
    case Qt::Key_Exclam: return QStringLiteral("exclam");
    case Qt::Key_QuoteDbl: return QStringLiteral("quotedbl");
    case Qt::Key_NumberSign: return QStringLiteral("numbersign");
    case Qt::Key_Dollar: return QStringLiteral("dollar");
    case Qt::Key_Percent: return QStringLiteral("percent");
    case Qt::Key_Ampersand: return QStringLiteral("ampersand");
    case Qt::Key_Apostrophe: return QStringLiteral("apostrophe");
    case Qt::Key_ParenLeft: return QStringLiteral("parenleft");
    case Qt::Key_ParenRight: return QStringLiteral("parenright");
    case Qt::Key_Asterisk: return QStringLiteral("asterisk");
    case Qt::Key_Plus: return QStringLiteral("plus");
    case Qt::Key_Comma: return QStringLiteral("comma");
    case Qt::Key_Minus: return QStringLiteral("minus");
    case Qt::Key_Period: return QStringLiteral("period");
    case Qt::Key_Slash: return QStringLiteral("slash");
    case Qt::Key_Colon: return QStringLiteral("colon");
    case Qt::Key_Semicolon: return QStringLiteral("semicolon");
    case Qt::Key_Less: return QStringLiteral("less");
    case Qt::Key_Equal: return QStringLiteral("equal");
    case Qt::Key_Greater: return QStringLiteral("greater");
    case Qt::Key_Question: return QStringLiteral("question");
    case Qt::Key_At: return QStringLiteral("at");
    case Qt::Key_BracketLeft: return QStringLiteral("bracketleft");
    case Qt::Key_Backslash: return QStringLiteral("backslash");
    case Qt::Key_BracketRight: return QStringLiteral("bracketright");
    case Qt::Key_AsciiCircum: return QStringLiteral("asciicircum");
    case Qt::Key_Underscore: return QStringLiteral("underscore");
    case Qt::Key_QuoteLeft: return QStringLiteral("grave");
    case Qt::Key_BraceLeft: return QStringLiteral("braceleft");
    case Qt::Key_Bar: return QStringLiteral("bar");
    case Qt::Key_BraceRight: return QStringLiteral("braceright");
    case Qt::Key_AsciiTilde: return QStringLiteral("asciitilde");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Backspace: return QStringLiteral("BackSpace");
    case Qt::Key_Return: return QStringLiteral("Return");
    // Qt's Key_Enter is the one on the keypad, so it must stay distinct from Return.
    case Qt::Key_Enter: return QStringLiteral("KP_Enter");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Pause: return QStringLiteral("Pause");
    case Qt::Key_Print: return QStringLiteral("Print");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Right: return QStringLiteral("Right");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_PageUp: return QStringLiteral("Page_Up");
    case Qt::Key_PageDown: return QStringLiteral("Page_Down");
    // An empty name makes the whole trigger empty, which the portal registrar reports as an error
    // without asking the desktop. A key added above becomes available as a hotkey there.
    default: return {};
    }
}

}  // namespace

QString xdgShortcutTrigger(const KeyCombination& combination)
{
    // Checked before the modifiers are collected, so an unnamed key never yields a trigger of
    // modifiers alone, such as "CTRL+".
    const QString key = keysymName(combination.key);
    if (key.isEmpty())
        return {};
    // The order is set by these tests, not by the caller: Shift and Super held with S give
    // "LOGO+SHIFT+s" however the flags were combined.
    QStringList parts;
    if (combination.modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    if (combination.modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (combination.modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (combination.modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    // The key comes last, and without modifiers it stands alone: "Print".
    parts << key;
    return parts.join(QLatin1Char('+'));
}

}  // namespace kestrum::platform
