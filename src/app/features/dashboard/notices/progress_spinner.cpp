/*
 * Draws a three-quarter arc that turns only while the widget is shown, since the show and hide
 * events start and stop the timer that moves its angle.
 */
#include "features/dashboard/notices/progress_spinner.h"

#include <QPainter>

namespace kestrum::app {

ProgressSpinner::ProgressSpinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter)
{
    setFixedSize(diameter, diameter);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 ms makes 30 ticks, about 1.2 seconds, a turn.
        angle_ = (angle_ + 12) % 360;
        update();
    });
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = qMax(2.0, diameter_ / 8.0);
    QPen pen(palette().color(foregroundRole()), width, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
    // drawArc counts sixteenths of a degree counter-clockwise, so the negated angle turns the arc
    // clockwise.
    p.drawArc(box, -angle_ * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent*) { timer_.start(); }
void ProgressSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace kestrum::app
