/*
 * Builds the light and dark themes, blends between them and turns a theme into the palette and
 * font that Qt widgets use. The two themes are made on first use and then shared by reference,
 * while lerp and of return copies. Widgets find their theme by walking up the parent chain to a
 * ThemeScope, so a change of theme in that scope is seen at the next lookup.
 */
#include "core/theme/theme_data.h"

#include "core/localization/app_locale.h"

#include <QWidget>

namespace kestrum::app {

namespace {

// Blends the four channels separately, alpha included: from 0.2 to 0.6 at t = 0.25 a channel
// becomes 0.3.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto channel = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

// The colours are 0xAARRGGBB values and fromRgba keeps their alpha, so a value without the leading
// FF would come out transparent. window fills both windowBackground and surface.
ThemeData makeTheme(Brightness brightness, QRgb window, QRgb background, QRgb card, QRgb large, QRgb body,
                    QRgb secondary)
{
    ThemeData t;
    t.brightness = brightness;
    t.primary = QColor::fromRgba(0xFF3B82F6);
    t.windowBackground = QColor::fromRgba(window);
    t.surface = QColor::fromRgba(window);
    t.background = QColor::fromRgba(background);
    t.card = QColor::fromRgba(card);
    t.textLarge = QColor::fromRgba(large);
    t.textBody = QColor::fromRgba(body);
    t.textSecondary = QColor::fromRgba(secondary);
    t.fontFamily = QStringLiteral("Inter");
    return t;
}

}  // namespace

const ThemeData& ThemeData::light()
{
    static const ThemeData theme = makeTheme(Brightness::light, 0xFFF6F7F9, 0xFFEEF1F5, 0xFFFFFFFF, 0xFF1F2937,
                                             0xFF4B5563, 0xFF6B7280);
    return theme;
}

const ThemeData& ThemeData::dark()
{
    static const ThemeData theme = makeTheme(Brightness::dark, 0xFF1E1E2E, 0xFF141422, 0xFF272736, 0xFFE5E7EB,
                                             0xFFD1D5DB, 0xFF9CA3AF);
    return theme;
}

ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, qreal t)
{
    // Values of t outside 0..1 give an end theme unchanged, so an animation that overshoots cannot
    // push a channel out of range.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // The chosen end supplies the brightness and the font family, which cannot be blended; the
    // colours are overwritten below. At t = 0.4 the result has a's brightness and colours 40
    // percent of the way to b. A colour added to ThemeData needs its own line here, or it jumps at
    // the half.
    ThemeData out = t < 0.5 ? a : b;
    out.primary = mix(a.primary, b.primary, t);
    out.windowBackground = mix(a.windowBackground, b.windowBackground, t);
    out.surface = mix(a.surface, b.surface, t);
    out.background = mix(a.background, b.background, t);
    out.card = mix(a.card, b.card, t);
    out.textLarge = mix(a.textLarge, b.textLarge, t);
    out.textBody = mix(a.textBody, b.textBody, t);
    out.textSecondary = mix(a.textSecondary, b.textSecondary, t);
    return out;
}

QPalette ThemeData::palette() const
{
    QPalette p;
    const QColor onPrimary(Qt::white);
    // Dividers must stand out from the surface: on dark themes the card is lightened by 30
    // percent, on light ones the background is darkened. The dark card's brightest channel, 54,
    // becomes about 70.
    const QColor divider = brightness == Brightness::dark ? card.lighter(130) : background.darker(110);
    // The groups are set alike so that a window losing focus does not change its colours.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, windowBackground);
        p.setColor(group, QPalette::WindowText, textLarge);
        p.setColor(group, QPalette::Base, card);
        p.setColor(group, QPalette::AlternateBase, background);
        p.setColor(group, QPalette::Text, textBody);
        p.setColor(group, QPalette::PlaceholderText, textSecondary);
        p.setColor(group, QPalette::Button, card);
        p.setColor(group, QPalette::ButtonText, textLarge);
        p.setColor(group, QPalette::BrightText, onPrimary);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::ToolTipBase, card);
        p.setColor(group, QPalette::ToolTipText, textLarge);
        p.setColor(group, QPalette::Light, card.lighter(110));
        p.setColor(group, QPalette::Midlight, card);
        p.setColor(group, QPalette::Mid, divider);
        p.setColor(group, QPalette::Dark, divider.darker(120));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    // Has to follow the loop, which has just given the disabled group the normal text colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, textSecondary);
    return p;
}

QFont ThemeData::font(const AppLocale& locale) const
{
    // Inter has no Han glyphs; the CJK face decides which variant of shared
    // characters is drawn, so it follows the language's script.
    const QString cjk = locale == AppLocale::zhTW() ? QStringLiteral("Noto Sans CJK TC")
                                                    : QStringLiteral("Noto Sans CJK SC");
    QFont f(fontFamily);
    // Qt tries the families in order, so the CJK face serves the characters that the first one
    // lacks.
    f.setFamilies({fontFamily, cjk});
    // Qt keeps the faces it falls back on per first family, style hint and
    // script, whatever families follow: without a hint of its own, the face
    // of the first Chinese language shown would keep drawing the other one's
    // texts after a switch. The hint only matters where Inter is missing.
    f.setStyleHint(locale == AppLocale::zhTW() ? QFont::SansSerif : QFont::AnyStyle);
    return f;
}

ThemeData ThemeData::of(const QWidget* context)
{
    // The search starts at context itself. ThemeScope is no QWidget, so the cast has to be dynamic
    // and finds widgets that inherit both. A null context goes straight to the light theme.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (const auto* scope = dynamic_cast<const ThemeScope*>(w))
            return scope->themeData();
    }
    return light();
}

}  // namespace kestrum::app
