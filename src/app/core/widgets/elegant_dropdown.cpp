/*
 * Shows the current choice with an arrow and unfolds a DropdownMenuLayer to pick another. Mouse
 * and keys lead to toggle(), which creates the layer or has close() dismiss it; the layer reports
 * a pick through choose(). The choice isn't kept apart from the options: it is looked up by value
 * in them, so the display changes when the owner passes new options to setOptions(). One animation
 * from 0 to 1 drives both the arrow and the unfolding menu.
 */
#include "core/widgets/elegant_dropdown.h"

#include "core/theme/theme_data.h"
#include "core/widgets/dropdown_menu_layer.h"
#include "core/widgets/elegant_dropdown_theme.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kestrum::app {

namespace {

constexpr int kIconGap = 4;  // between the shown choice and the arrow

}  // namespace

ElegantDropdown::ElegantDropdown(QWidget* parent) : DropdownMenuAnchor(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _animationController.setDuration(kAnimationMs);
    _animationController.setStartValue(0.0);
    _animationController.setEndValue(1.0);
    // The menu takes its unfolding progress from this animation, so each step must repaint it
    // along with the arrow.
    connect(&_animationController, &QVariantAnimation::valueChanged, this, [this] {
        update();
        if (_overlayEntry)
            _overlayEntry->update();
    });
}

ElegantDropdown::~ElegantDropdown() { delete _overlayEntry.data(); }

DropdownMenuLayer* ElegantDropdown::menu() const { return _overlayEntry.data(); }

void ElegantDropdown::setOptions(ElegantDropdownOptions options)
{
    options_ = std::move(options);
    // Named by what it shows, unless its owner named it; a row of icons alone
    // is named by its owner.
    if (!options_.leadingIcon && (accessibleName().isEmpty() || accessibleName() == shownName_)) {
        // Remembering the automatic name lets the next call tell it from one the owner set: only a
        // name that still equals shownName_ is replaced.
        shownName_ = displayedText();
        setAccessibleName(shownName_);
    }
    if (QAccessible::isActive()) {
        const DropdownItem* item = selectedItem();
        QAccessibleValueChangeEvent changed(this, item ? item->label : displayedText());
        QAccessible::updateAccessibility(&changed);
    }
    // The size hint depends on the labels, icons and padding just replaced, so the surrounding
    // layout has to ask again.
    updateGeometry();
    update();
    if (_overlayEntry)
        _overlayEntry->relayout();
}

const DropdownItem* ElegantDropdown::selectedItem() const
{
    const auto it = std::find_if(options_.items.begin(), options_.items.end(),
                                 [&](const DropdownItem& item) { return item.value == options_.value; });
    return it == options_.items.end() ? nullptr : &*it;
}

QString ElegantDropdown::displayedText() const
{
    if (const DropdownItem* item = selectedItem())
        return item->label;
    return options_.hint.value_or(QString());
}

// Eases the linear progress: a quarter of the way in time gives about 0.06, the half gives 0.5.
qreal ElegantDropdown::_expandAnimation() const
{
    return QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(_animationController.currentValue().toReal());
}

qreal ElegantDropdown::_rotateAnimation() const
{
    // Half a turn at the end.
    return 0.5 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(_animationController.currentValue().toReal());
}

QMargins ElegantDropdown::padding() const
{
    if (options_.padding)
        return *options_.padding;
    const int vertical = options_.isDense ? 8 : 12;
    return {16, vertical, 16, vertical};
}

// Measures all labels and the hint, not just the shown choice, so the preferred width stays the
// same when the selection changes. With the default padding, a widest label of 60 and an arrow of
// 24, the width is 16 + 60 + 4 + 24 + 16 = 120.
QSize ElegantDropdown::sizeHint() const
{
    const QFontMetrics metrics(font());
    int content = 0;
    int height = metrics.height();
    if (options_.leadingIcon) {
        content = options_.leadingIcon->size;
        height = std::max(height, options_.leadingIcon->size);
    } else {
        for (const DropdownItem& item : options_.items)
            content = std::max(content, metrics.horizontalAdvance(item.label));
        if (options_.hint)
            content = std::max(content, metrics.horizontalAdvance(*options_.hint));
    }
    height = std::max(height, options_.icon.size);
    const QMargins m = padding();
    return {m.left() + content + kIconGap + options_.icon.size + m.right(), m.top() + height + m.bottom()};
}

// Leaves room for the arrow and the padding only; the text may shrink to nothing, as painting
// elides it.
QSize ElegantDropdown::minimumSizeHint() const
{
    const QMargins m = padding();
    const QSize hint = sizeHint();
    return {m.left() + options_.icon.size + m.right(), hint.height()};
}

void ElegantDropdown::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || _isOpen) {
        p.setPen(Qt::NoPen);
        p.setBrush(ElegantDropdownTheme::getItemHoverColor(theme));
        p.drawRoundedRect(QRectF(rect()), options_.borderRadius, options_.borderRadius);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), options_.borderRadius,
                          options_.borderRadius);
    }

    const QRect content = rect().marginsRemoved(padding());
    const QColor textColor = ElegantDropdownTheme::getTextColor(theme);

    // The arrow at the right end, turned by the animation.
    const DropdownIcon& arrow = options_.icon;
    // QRect's right() is the last pixel inside, so 1 is added to reach the edge. The integer
    // centre is rounded down likewise: a content 24 high from y 12 has its centre at 23, and
    // adding 1 gives the true middle, 24.
    const QRectF arrowRect(content.right() + 1 - arrow.size, content.center().y() + 1 - arrow.size / 2.0,
                           arrow.size, arrow.size);
    p.save();
    // Moves the origin to the arrow's centre, turns, and moves back, so the arrow spins in place.
    // The fraction of a turn becomes degrees: 0.5 when open is 180. The restore below keeps the
    // label upright.
    p.translate(arrowRect.center());
    p.rotate(360.0 * _rotateAnimation());
    p.translate(-arrowRect.center());
    paintMaterialIcon(p, arrowRect, arrow.glyph, arrow.size, arrow.color.value_or(textColor));
    p.restore();

    // At the minimum width the content is just as wide as the arrow, and subtracting the gap would
    // give -4; the width is held at 0 instead.
    const QRect main(content.left(), content.top(), std::max(0, content.width() - arrow.size - kIconGap),
                     content.height());
    // A leading icon replaces the text altogether, whatever is selected.
    if (options_.leadingIcon) {
        const DropdownIcon& icon = *options_.leadingIcon;
        const QRectF iconRect(main.left(), main.center().y() + 1 - icon.size / 2.0, icon.size, icon.size);
        paintMaterialIcon(p, iconRect, icon.glyph, icon.size, icon.color.value_or(textColor));
        return;
    }
    const DropdownItem* item = selectedItem();
    const QString text = item ? item->label : options_.hint.value_or(QString());
    if (text.isEmpty())
        return;
    p.setPen(item ? textColor : ElegantDropdownTheme::getHintColor(theme));
    p.setFont(font());
    p.drawText(main, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text, Qt::ElideRight, main.width()));
}

void ElegantDropdown::mousePressEvent(QMouseEvent* event)
{
    // Accepted, so that the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ElegantDropdown::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the drop-down cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void ElegantDropdown::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggle();
        return;
    case Qt::Key_Escape:
        // Escape is used up only while the menu is open; otherwise it goes to the base class, so
        // that a surrounding window can react to it.
        if (_isOpen) {
            close();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ElegantDropdown::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ElegantDropdown::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ElegantDropdown::hideEvent(QHideEvent* event)
{
    // The menu lies over the window rather than inside this widget, so it wouldn't disappear along
    // with it.
    close();
    QWidget::hideEvent(event);
}

void ElegantDropdown::toggle()
{
    if (_isOpen) {
        close();
        return;
    }
    QWidget* host = window();
    // The menu needs a window around the drop-down to lie over; a drop-down that is itself the
    // window opens none.
    if (!host || host == this)
        return;
    _overlayEntry = new DropdownMenuLayer(this);
    _overlayEntry->show();
    _overlayEntry->raise();
    // From here on key presses go to the menu instead of the drop-down.
    _overlayEntry->setFocus(Qt::PopupFocusReason);
    _isOpen = true;
    // If the closing animation is still running, it turns round from where it is instead of
    // jumping to the start.
    _animationController.setDirection(QAbstractAnimation::Forward);
    if (_animationController.state() != QAbstractAnimation::Running)
        _animationController.start();
    update();
}

void ElegantDropdown::close()
{
    if (!_isOpen)
        return;
    // Cleared before the layer is touched, so that a nested close() returns at the check above.
    _isOpen = false;
    if (DropdownMenuLayer* layer = _overlayEntry.data()) {
        // Letting go of the layer first means a later toggle() can set up a new one while the old
        // one still awaits deletion.
        _overlayEntry = nullptr;
        // A keyboard user carries on from the drop-down, not from wherever
        // the hidden menu would pass the focus to.
        if (layer->hasFocus())
            setFocus(Qt::PopupFocusReason);
        layer->hide();
        // The layer may be inside one of its own event handlers.
        layer->deleteLater();
    }
    // The menu is already hidden at this point; what runs backward on screen is the arrow.
    _animationController.setDirection(QAbstractAnimation::Backward);
    if (_animationController.state() != QAbstractAnimation::Running)
        _animationController.start();
    update();
}

// Only reports the value; options_.value stays as it is until the owner sets new options. The
// callback is copied first because replacing the options would destroy it while it runs.
void ElegantDropdown::choose(const QVariant& value)
{
    // The callback may hand this drop-down new options (and with them a new callback).
    const auto onChanged = options_.onChanged;
    // The callback may even delete this drop-down; the guarded pointer then reads null and close()
    // is skipped.
    QPointer<ElegantDropdown> self(this);
    if (onChanged)
        onChanged(value);
    if (self)
        self->close();
}

}  // namespace kestrum::app
