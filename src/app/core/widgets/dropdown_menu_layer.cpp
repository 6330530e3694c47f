/*
 * Draws and drives the open menu as a child of the drop-down's window that covers it completely,
 * so presses outside the panel arrive here too. relayout() computes the full-size panel from the
 * drop-down's options and position, and runs again whenever a watched ancestor moves. Painting and
 * hit testing both work from that stored rectangle, cut down to the height the drop-down's
 * animation has reached. Mouse and arrow keys share one highlighted index, and a choice or a wish
 * to close goes back through the anchor's choose() and close(). The anchor is held by a guarded
 * pointer, so each use checks that it still exists.
 */
#include "core/widgets/dropdown_menu_layer.h"

#include "core/theme/theme_data.h"
#include "core/widgets/elegant_dropdown_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrum::app {

namespace {

constexpr int kSidePadding = 12;
constexpr int kIconSpace = 32;  // an item icon and its 8-pixel gap
constexpr int kCheckSize = 18;
constexpr int kCheckGap = 6;
constexpr int kLabelExtra = 2 * kSidePadding + kCheckGap + kCheckSize;  // 48
constexpr int kShadow = 8;  // room the shadow needs around the panel

}  // namespace

// The parent is the window rather than the drop-down, so the panel is not clipped to the small
// row. Mouse tracking is needed for the hover highlight to follow the pointer with no button held.
DropdownMenuLayer::DropdownMenuLayer(DropdownMenuAnchor* dropdown) : QWidget(dropdown->window()), dropdown_(dropdown)
{
    setObjectName(QStringLiteral("DropdownMenuLayer"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(dropdown->font());
    watchAncestors();
    relayout();
}

// A 60-pixel label takes 60 + 48 = 108 pixels, or 140 with a leading icon. The 48 is counted for
// unselected items too, so the panel keeps its width when the choice changes.
int DropdownMenuLayer::itemWidth(const DropdownItem& item, const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(item.label) + kLabelExtra + (item.icon ? kIconSpace : 0);
}

int DropdownMenuLayer::itemHeight() const
{
    return dropdown_ && dropdown_->options().isDense ? kDenseItemHeight : kItemHeight;
}

int DropdownMenuLayer::itemCount() const { return dropdown_ ? int(dropdown_->options().items.size()) : 0; }

void DropdownMenuLayer::watchAncestors()
{
    // The panel follows the drop-down when any of its ancestors moves or
    // resizes (a scrolled row, a resized window).
    for (QWidget* w = dropdown_; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        if (w == parentWidget())
            break;
    }
}

// The base result is passed on, so the watched widgets still receive their own events.
bool DropdownMenuLayer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        relayout();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DropdownMenuLayer::relayout()
{
    QWidget* host = parentWidget();
    if (!dropdown_ || !host)
        return;
    setGeometry(host->rect());
    const ElegantDropdownOptions& options = dropdown_->options();
    const QFontMetrics metrics(font());

    const int buttonWidth = dropdown_->width();
    int width = buttonWidth;
    // With constraints the labels are not measured: the button's width is fitted between the
    // limits. With limits of 200 and 300, a 120-pixel button gives 200 and a 400-pixel one gives
    // 300. std::clamp requires that minWidth is not above maxWidth.
    if (options.menuConstraints) {
        width = std::clamp(std::max(buttonWidth, options.menuConstraints->minWidth), options.menuConstraints->minWidth,
                           options.menuConstraints->maxWidth);
    } else {
        for (const DropdownItem& item : options.items)
            width = std::max(width, itemWidth(item, metrics));
    }
    // Three normal rows give 2 * 6 + 3 * 40 = 132 pixels.
    const int height = 2 * kPanelPadding + int(options.items.size()) * itemHeight();

    // mapTo() needs the host to be an ancestor of the drop-down, which holds because the host is
    // its window.
    const QPoint below = dropdown_->mapTo(host, QPoint(0, dropdown_->height() + kGap));
    QRect panel(below, QSize(width, height));
    // Kept inside the window where it fits.
    if (panel.right() > rect().right() - kShadow)
        panel.moveRight(std::max(width - 1, rect().right() - kShadow));
    // In a 400-pixel window, a 200-pixel panel starting at 300 was just moved to end at 391, so it
    // starts at 192 and stays there. Where both margins cannot be kept, the left one shrinks: a
    // 196-pixel panel in a 200-pixel window starts at 4, and one wider than the window starts at
    // 0.
    if (panel.left() < kShadow)
        panel.moveLeft(std::min(kShadow, std::max(0, rect().width() - width)));
    panel_ = panel;
    // New options may hold fewer items, and a stale index would reach past the end of the list
    // when Enter is pressed.
    if (hovered_ && *hovered_ >= itemCount())
        hovered_.reset();
    update();
}

QRect DropdownMenuLayer::panelRect() const { return panel_; }

QRect DropdownMenuLayer::visiblePanelRect() const
{
    const qreal t = dropdown_ ? dropdown_->_expandAnimation() : 1.0;
    QRect r = panel_;
    // Adding 0.5 rounds to the nearest pixel: 132 at 0.3 is 39.6 and becomes 40. The minimum of 1
    // keeps the rectangle valid when the animation starts at 0.
    r.setHeight(std::max(1, int(panel_.height() * t + 0.5)));
    return r;
}

// Rows have their final places from the start; unfolding uncovers them rather than moving them.
// With the panel's top at 100, normal row 2 starts at 100 + 6 + 80 = 186.
QRect DropdownMenuLayer::itemRect(int index) const
{
    return {panel_.left(), panel_.top() + kPanelPadding + index * itemHeight(), panel_.width(), itemHeight()};
}

std::optional<int> DropdownMenuLayer::indexAt(const QPoint& pos) const
{
    // Rows that have not unfolded yet cannot be hit.
    if (!visiblePanelRect().contains(pos))
        return std::nullopt;
    for (int i = 0; i < itemCount(); ++i) {
        if (itemRect(i).contains(pos))
            return i;
    }
    return std::nullopt;
}

void DropdownMenuLayer::paintEvent(QPaintEvent*)
{
    if (!dropdown_)
        return;
    const ThemeData theme = ThemeData::of(dropdown_);
    const ElegantDropdownOptions& options = dropdown_->options();
    const qreal radius = options.borderRadius;
    const QRect visible = visiblePanelRect();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // A soft shadow: a few widening, fading outlines.
    p.setPen(Qt::NoPen);
    // The widest outline comes first and the narrower ones overlap it, so the shadow is darkest
    // next to the panel. The first pass reaches 8 pixels below, 4 to each side and 2 above.
    for (int i = kShadow; i > 0; i -= 2) {
        p.setBrush(QColor(0, 0, 0, theme.brightness == Brightness::dark ? 14 : 8));
        p.drawRoundedRect(QRectF(visible).adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), radius + i / 2.0,
                          radius + i / 2.0);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(visible), radius, radius);
    p.fillPath(shape, options.dropdownColor.value_or(ElegantDropdownTheme::getMenuColor(theme)));
    p.setPen(QPen(ElegantDropdownTheme::getMenuBorderColor(theme), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // The clip cuts off the row that is only partly unfolded, and keeps content within the rounded
    // corners.
    p.setClipPath(shape);

    const QColor text = ElegantDropdownTheme::getTextColor(theme);
    const QFontMetrics metrics(font());
    for (int i = 0; i < options.items.size(); ++i) {
        const DropdownItem& item = options.items.at(i);
        const QRect row = itemRect(i);
        // Rows run downwards, so once one lies below the visible part, the later ones do too.
        if (!row.intersects(visible))
            break;
        const bool selected = item.value == options.value;
        if (hovered_ == i) {
            p.setPen(Qt::NoPen);
            p.setBrush(ElegantDropdownTheme::getItemHoverColor(theme));
            p.drawRoundedRect(QRectF(row).adjusted(4, 1, -4, -1), 6, 6);
        }
        int x = row.left() + kSidePadding;
        if (item.icon) {
            const DropdownIcon& icon = *item.icon;
            // QRect::center() rounds down for even heights: a 40-pixel row at 0 gives 19, and the
            // added 1 restores the true middle, 20.
            const QRectF r(x, row.center().y() + 1 - icon.size / 2.0, icon.size, icon.size);
            paintMaterialIcon(p, r, icon.glyph, icon.size,
                              icon.color.value_or(selected ? theme.primary : theme.textBody));
            x += kIconSpace;
        }
        // The check mark's room is kept free in unselected rows as well. In a 200-pixel row
        // starting at 0 the label may run to 164; a 16-pixel trailing icon then sits at 148 and
        // the label ends at 144.
        const int right = row.right() + 1 - kSidePadding - kCheckSize - kCheckGap;
        int labelRight = right;
        if (item.trailingIcon) {
            const DropdownIcon& icon = *item.trailingIcon;
            labelRight -= icon.size + 4;
            const QRectF r(labelRight + 4, row.center().y() + 1 - icon.size / 2.0, icon.size, icon.size);
            paintMaterialIcon(p, r, icon.glyph, icon.size, icon.color.value_or(theme.textSecondary));
        }
        // The label is shortened with the metrics of the font it is drawn in, since the heavier
        // weight can be wider.
        QFont labelFont = font();
        if (selected)
            labelFont.setWeight(QFont::DemiBold);
        p.setFont(labelFont);
        p.setPen(selected ? theme.primary : text);
        const QRect labelRect(x, row.top(), std::max(0, labelRight - x), row.height());
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(item.label, Qt::ElideRight, labelRect.width()));
        if (selected) {
            const QRectF check(row.right() + 1 - kSidePadding - kCheckSize, row.center().y() + 1 - kCheckSize / 2.0,
                               kCheckSize, kCheckSize);
            paintMaterialIcon(p, check, MaterialIcon::check, kCheckSize, ElegantDropdownTheme::getCheckColor(theme));
        }
    }
}

// A press on the panel's padding, or where it has still to unfold, hits no row but does not close
// the menu, because the test uses the full panel.
void DropdownMenuLayer::mousePressEvent(QMouseEvent* event)
{
    pressed_ = indexAt(event->position().toPoint());
    if (pressed_)
        return;
    // A press anywhere outside the menu closes it (the press goes no further).
    if (!panel_.contains(event->position().toPoint()) && dropdown_)
        dropdown_->close();
}

void DropdownMenuLayer::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<int> index = indexAt(event->position().toPoint());
    // Pressing one row and releasing on another chooses nothing.
    const bool tapped = index && index == pressed_;
    pressed_.reset();
    if (!tapped || !dropdown_)
        return;
    // Copied, because choosing may run a callback that replaces the options this item belongs to.
    const QVariant value = dropdown_->options().items.at(*index).value;
    dropdown_->choose(value);
}

void DropdownMenuLayer::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<int> index = indexAt(event->position().toPoint());
    if (index != hovered_) {
        hovered_ = index;
        setCursor(index ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void DropdownMenuLayer::leaveEvent(QEvent*)
{
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

void DropdownMenuLayer::keyPressEvent(QKeyEvent* event)
{
    const int count = itemCount();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (dropdown_)
            dropdown_->close();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (count > 0) {
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            // Adding count keeps the remainder from going negative: with 5 items, Up from 0 gives
            // (0 - 1 + 5) % 5 = 4. With nothing highlighted, Down starts at the first item and Up
            // at the last.
            hovered_ = hovered_ ? (*hovered_ + step + count) % count : (step > 0 ? 0 : count - 1);
            update();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (hovered_ && dropdown_)
            dropdown_->choose(dropdown_->options().items.at(*hovered_).value);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace kestrum::app
