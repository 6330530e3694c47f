/*
 * Paints a switch whose knob follows the checked state with a short slide. A click only emits a
 * request; once setChecked changes the state, toggled starts slide_, and each animation step
 * stores position_ and repaints. The paint derives both the knob's place and the track colour from
 * that one position.
 */
#include "core/widgets/toggle_switch.h"

#include "core/theme/theme_data.h"

#include <QPainter>

namespace kestrum::app {

namespace {

constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 22;
constexpr int kKnobInset = 3;
// The focus ring lies 2 pixels outside the track and its 1.5-pixel pen adds 0.75, so 2.75 pixels
// must fit in this margin.
constexpr int kFocusMargin = 3;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    slide_.setDuration(kAnimationMs);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        slide_.stop();
        const qreal target = on ? 1.0 : 0.0;
        // A hidden switch has nothing to show moving.
        if (!isVisible()) {
            position_ = target;
            update();
            return;
        }
        // Starting from the current position means a change in mid-slide, say at 0.4, turns round
        // there without a jump.
        slide_.setStartValue(position_);
        slide_.setEndValue(target);
        slide_.start();
    });
}

QSize ToggleSwitch::sizeHint() const { return {kTrackWidth + 2 * kFocusMargin, kTrackHeight + 2 * kFocusMargin}; }

// The base class would flip the checked state here on a click; this override leaves isChecked() as
// it was.
void ToggleSwitch::nextCheckState() { emit toggleRequested(!isChecked()); }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal t = knobPosition();

    const QColor offTrack = theme.brightness == Brightness::dark ? QColor(0x4B, 0x55, 0x63) : QColor(0xD1, 0xD5, 0xDB);
    // Each channel is mixed linearly: 0 gives the off colour, 1 the primary colour.
    QColor fill(qRound(offTrack.red() + (theme.primary.red() - offTrack.red()) * t),
                qRound(offTrack.green() + (theme.primary.green() - offTrack.green()) * t),
                qRound(offTrack.blue() + (theme.primary.blue() - offTrack.blue()) * t));
    if (!isEnabled())
        fill.setAlphaF(0.5);
    else if (hovered_)
        fill = fill.lighter(108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);

    const qreal knob = kTrackHeight - 2 * kKnobInset;
    // The knob is 22 - 6 = 16 wide, which leaves 40 - 6 - 16 = 18 pixels of travel, so it starts 3
    // to 21 pixels into the track.
    const qreal left = track.left() + kKnobInset + t * (kTrackWidth - 2 * kKnobInset - knob);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(left, track.top() + kKnobInset, knob, knob));

    if (hasFocus()) {
        p.setPen(QPen(theme.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = track.adjusted(-2, -2, 2, 2);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

void ToggleSwitch::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kestrum::app
