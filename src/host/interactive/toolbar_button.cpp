/*
 * Paints an icon button whose colours glide from one look to the next. Pointer events call
 * setLook, which stores the new state, takes the colours on show as the starting point and
 * restarts the animation. Each animation step blends from there toward the look for the current
 * state and asks for a repaint, and paintEvent draws just that blend. State must change through
 * setLook, or the blend would jump to a new target.
 */
#include "host/interactive/toolbar_button.h"

#include "host/interactive/selection_style.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrum::host {

namespace {

// Blends each channel linearly, alpha included: from alpha 0.15 to 0.25, t = 0.5 gives 0.2.
QColor mix(const QColor& a, const QColor& b, double t)
{
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    QColor c;
    c.setRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())), float(lerp(a.blueF(), b.blueF())),
              float(lerp(a.alphaF(), b.alphaF())));
    return c;
}

// Transparent colours keep their hue, so fading in does not pass through black.
QColor clearOf(const QColor& c)
{
    QColor t = c;
    t.setAlphaF(0);
    return t;
}

}  // namespace

QString ToolbarButton::iconFontFamily()
{
    // The search runs once and its result is kept for the life of the process, in the spelling the
    // font database uses. With no match the plain name is returned and Qt chooses a substitute
    // font.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& f : families) {
            if (f.compare(QLatin1String("Material Icons"), Qt::CaseInsensitive) == 0)
                return f;
        }
        return QStringLiteral("Material Icons");
    }();
    return family;
}

ToolbarButton::Appearance ToolbarButton::appearanceFor(ButtonStyle style, bool hovering, bool pressed)
{
    const QColor white = style::white();
    const QColor idleTint = style::white(0.9);
    switch (style) {
    case ButtonStyle::normal:
        // Pressed is tested before hovering because a press sets both.
        if (pressed)
            return {style::white(0.25), clearOf(white), white};
        if (hovering)
            return {style::white(0.15), clearOf(white), white};
        return {clearOf(white), clearOf(white), idleTint};
    case ButtonStyle::primary:
        if (pressed)
            return {clearOf(white), style::systemBlue(0.9), white};
        if (hovering)
            return {clearOf(white), style::systemBlue(0.8), white};
        return {clearOf(white), style::systemBlue(0.7), idleTint};
    case ButtonStyle::danger:
        if (pressed)
            return {clearOf(white), style::systemRed(0.9), white};
        if (hovering)
            return {clearOf(white), style::systemRed(0.8), white};
        // The idle fill is transparent red rather than transparent white, so fading to the hover
        // fill changes only its alpha.
        return {clearOf(white), clearOf(style::systemRed()), idleTint};
    }
    return {};
}

ToolbarButton::ToolbarButton(char16_t symbol, const QString& tooltip, ButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), symbol_(QChar(symbol)), buttonStyle_(style)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    // Both ends start at the idle look, so the button is first shown without a fade.
    current_ = from_ = appearanceFor(style, false, false);
    animation_.setDuration(kAnimationMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        const Appearance to = targetAppearance();
        current_ = {mix(from_.hover, to.hover, t), mix(from_.fill, to.fill, t), mix(from_.tint, to.tint, t)};
        update();
    });
}

void ToolbarButton::setLook(bool hovering, bool pressed)
{
    // Without this check an event that changes nothing would restart a running fade.
    if (hovering == hovering_ && pressed == pressed_)
        return;
    hovering_ = hovering;
    pressed_ = pressed;
    // Starting from the colours on show avoids a jump when a fade is cut short: leaving a normal
    // button halfway to hover alpha 0.15 fades back from 0.075.
    from_ = current_;
    animation_.stop();
    animation_.start();
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // Order matters: the hover layer tints the fill, and the icon is drawn last, over both.
    p.fillPath(shape, current_.fill);
    p.fillPath(shape, current_.hover);
    QFont font(iconFontFamily());
    font.setPixelSize(int(kIconSize));
    p.setFont(font);
    p.setPen(current_.tint);
    // Centres the icon square: in a button 32 wide it starts at x = 7.
    const QRectF icon((width() - kIconSize) / 2, (height() - kIconSize) / 2, kIconSize, kIconSize);
    p.drawText(icon, Qt::AlignCenter, symbol_);
}

void ToolbarButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setLook(true, pressed_);
}

void ToolbarButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setLook(false, pressed_);
}

void ToolbarButton::mousePressEvent(QMouseEvent* event)
{
    QAbstractButton::mousePressEvent(event);
    setLook(true, true);
}

void ToolbarButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The button keeps receiving the mouse while it is held down, so the release can land outside;
    // the look then goes straight to idle.
    const bool inside = rect().contains(event->position().toPoint());
    QAbstractButton::mouseReleaseEvent(event);
    setLook(inside, false);
}

}  // namespace kestrum::host
