/*
 * Paints a tinted rectangle with a border from the numbers in its style, and lets mouse events
 * pass to the widget beneath.
 */
#include "host/interactive/highlight_frame_view.h"

#include "host/interactive/selection_style.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrum::host {

HighlightFrameView::HighlightFrameView(const Style& style, QWidget* parent) : QWidget(parent), style_(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void HighlightFrameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, style_.cornerRadius > 0);
    const QRectF bounds = rect();
    QPainterPath outer;
    outer.addRoundedRect(bounds, style_.cornerRadius, style_.cornerRadius);
    p.fillPath(outer, style::systemBlue(style_.fillAlpha));
    // The border lies inside the bounds, as a layer border does.
    const double half = style_.borderWidth / 2;
    QPen pen(style::systemBlue(), style_.borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The stroke's centre line sits half a border inside the bounds, so its radius shrinks alike:
    // border 3 and radius 4 give 1.5 and 2.5. Radius 0 with border 4 would give -2 and is held at
    // 0.
    const double radius = std::max(0.0, style_.cornerRadius - half);
    p.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
}

}  // namespace kestrum::host
