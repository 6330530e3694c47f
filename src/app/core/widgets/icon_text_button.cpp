/*
 * Measures and paints a button with an icon followed by optional text. sizeHint and paintEvent
 * work from the same font, gap and icon size, so changes to one must be matched in the other or
 * the text no longer fits. Setters and pointer events store state that paintEvent turns into a
 * fill, a focus ring and a foreground colour shared by icon and text.
 */
#include "core/widgets/icon_text_button.h"

#include "core/theme/theme_data.h"
#include "core/widgets/elegant_dropdown_theme.h"

#include <QPainter>

namespace kestrum::app {

namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 8;
constexpr int kGap = 6;

// Used for measuring as well as drawing: the medium weight can be wider than the widget's own
// font, and measuring with the latter could cut the text off.
QFont labelFont(QFont font)
{
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

IconTextButton::IconTextButton(MaterialIcon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void IconTextButton::setIcon(MaterialIcon icon)
{
    if (icon_ == icon)
        return;
    icon_ = icon;
    update();
}

void IconTextButton::setStyle(Style style)
{
    if (style_ == style)
        return;
    style_ = style;
    update();
}

void IconTextButton::setIconSize(int size)
{
    iconSize_ = size;
    updateGeometry();
}

QSize IconTextButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont(font()));
    // The gap counts only when there is text, so a button with just an icon stays symmetrical: 14
    // + 18 + 14 = 46 pixels wide at the default icon size.
    const int textWidth = text().isEmpty() ? 0 : kGap + metrics.horizontalAdvance(text());
    return {2 * kPaddingH + iconSize_ + textWidth, 2 * kPaddingV + std::max(iconSize_, metrics.height())};
}

void IconTextButton::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor foreground = theme.textLarge;
    // Filled styles paint a background at all times, while the flat one does so only when hovered
    // or pressed.
    if (style_ != Style::flat) {
        QColor fill = style_ == Style::danger ? QColor::fromRgba(kDangerColor) : theme.primary;
        if (isDown())
            fill = fill.darker(115);
        else if (hovered_)
            fill = fill.lighter(110);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        foreground = Qt::white;
    } else if (hovered_ || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ElegantDropdownTheme::getItemHoverColor(theme));
        p.drawRoundedRect(box, 8, 8);
    }
    // Overrides the white of the filled styles too, so it has to follow the choice of fill.
    if (!isEnabled())
        foreground = theme.textSecondary;
    if (hasFocus()) {
        // On a filled button the ring is white, else it would vanish into the fill.
        p.setPen(QPen(style_ == Style::flat ? theme.primary : QColor(Qt::white), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }

    const QFont f = labelFont(font());
    const QFontMetrics metrics(f);
    const int textWidth = text().isEmpty() ? 0 : kGap + metrics.horizontalAdvance(text());
    const int contentWidth = iconSize_ + textWidth;
    // Centres icon and text as one block. In a button 120 wide with 50 pixels of text, the content
    // is 18 + 6 + 50 = 74, so the icon starts at 23 and the text at 47. If the content is wider
    // than the button, left turns negative and both ends are cut.
    const int left = (width() - contentWidth) / 2;
    const QRectF iconRect(left, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    paintMaterialIcon(p, iconRect, icon_, iconSize_, foreground);
    if (!text().isEmpty()) {
        p.setFont(f);
        p.setPen(foreground);
        p.drawText(QRect(left + iconSize_ + kGap, 0, width() - left - iconSize_ - kGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

void IconTextButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconTextButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kestrum::app
