/*
 * Holds the pure calculations behind the area selector: laying out the toolbar, drawing a
 * rectangle, finding the handle under a point, and moving or resizing the result. The functions
 * keep no state, so callers pass in the current rectangle and view size and store what comes back.
 * Because y points up, a rectangle's y is its bottom edge, on which the toolbar and resize
 * arithmetic depends.
 */
#include "host/interactive/area_geometry.h"

#include "host/interactive/overlay_texts.h"

#include <algorithm>
#include <cmath>

namespace kestrum::host::area {

namespace {
// Material icons: arrow_circle_down, cancel, check_circle.
constexpr char16_t kSymbolSave = 0xf181;
constexpr char16_t kSymbolCancel = 0xe5c9;
constexpr char16_t kSymbolConfirm = 0xe86c;
}  // namespace

// Must agree with the number of buttons toolbarButtons() appends, because toolbarWidth() is
// computed from it.
int toolbarButtonCount(CaptureMode mode)
{
    return mode == CaptureMode::recording ? 2 : 3;
}

double toolbarWidth(CaptureMode mode)
{
    const int n = toolbarButtonCount(mode);
    // Two buttons give 2*36 + 8 + 2*12 = 104, three give 3*36 + 2*8 + 2*12 = 148.
    return n * kButtonSize + (n - 1) * kButtonSpacing + 2 * kToolbarPadding;
}

QList<ToolbarButtonLayout> toolbarButtons(CaptureMode mode)
{
    QList<ToolbarButtonLayout> buttons;
    // Screenshot buttons start at 12, 56 and 100. Without save, cancel moves to 12 and confirm to
    // 56.
    double x = kToolbarPadding;
    if (mode == CaptureMode::screenshot) {
        buttons.append({ToolbarAction::save, x, kSymbolSave, overlayText("save")});
        x += kButtonSize + kButtonSpacing;
    }
    buttons.append({ToolbarAction::cancel, x, kSymbolCancel, overlayText("cancel")});
    buttons.append({ToolbarAction::confirm, x + kButtonSize + kButtonSpacing, kSymbolConfirm,
                    mode == CaptureMode::recording ? QStringLiteral("Start Recording") : overlayText("confirm")});
    return buttons;
}

QRectF toolbarFrame(const QRectF& r, const QSizeF& view, CaptureMode mode)
{
    const double width = toolbarWidth(mode);
    const double viewHeight = view.height();
    // The outer max wins, so a view narrower than the bar puts it at x 0.
    const double x = std::max(0.0, std::min(view.width() - width, r.x() + (r.width() - width) / 2));
    const double maxY = r.y() + r.height();
    double y;
    // The bar needs 70 points of room. A rectangle with y 100 puts it at 30; with y 40 and height
    // 200 in a view 900 high it goes above, at 250; a rectangle filling the view gets it inside,
    // at its y plus 10.
    if (r.y() - (kToolbarHeight + kToolbarGap) >= 0)
        y = r.y() - (kToolbarHeight + kToolbarGap);
    else if (viewHeight - (maxY + kToolbarGap + kToolbarHeight) >= 0)
        y = maxY + kToolbarGap;
    else
        y = r.y() + kToolbarGap;
    return {x, y, width, kToolbarHeight};
}

// Works for a drag in any direction: (80, 20) and (30, 60) give origin (30, 20) and size 50x40.
QRectF spannedRect(const QPointF& a, const QPointF& b)
{
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y())};
}

QPointF clampedToView(const QPointF& p, const QSizeF& view)
{
    // The inner max keeps the upper bound from going below 0, since std::clamp requires ordered
    // bounds.
    return {std::clamp(p.x(), 0.0, std::max(0.0, view.width())), std::clamp(p.y(), 0.0, std::max(0.0, view.height()))};
}

bool isLargeEnough(const QRectF& r)
{
    // The limit is inclusive: 50x50 passes, 200x49 does not.
    return r.width() >= kMinSize && r.height() >= kMinSize;
}

QPointF handleCenter(ResizeHandle handle, const QSizeF& b)
{
    const double w = b.width(), h = b.height();
    switch (handle) {
    case ResizeHandle::topLeft:
        return {0, h};
    case ResizeHandle::top:
        return {w / 2, h};
    case ResizeHandle::topRight:
        return {w, h};
    case ResizeHandle::left:
        return {0, h / 2};
    case ResizeHandle::right:
        return {w, h / 2};
    case ResizeHandle::bottomLeft:
        return {0, 0};
    case ResizeHandle::bottom:
        return {w / 2, 0};
    case ResizeHandle::bottomRight:
        return {w, 0};
    // Falls through to (0, 0), the same point as bottomLeft, so callers must not take none for a
    // real handle.
    case ResizeHandle::none:
        break;
    }
    return {};
}

QRectF handleFrame(ResizeHandle handle, const QSizeF& bounds)
{
    const QPointF c = handleCenter(handle, bounds);
    // Half of each square lies outside the bounds, 10 points, which equals kTrackingMargin.
    const double half = kHandleClickableSize / 2;
    return {c.x() - half, c.y() - half, kHandleClickableSize, kHandleClickableSize};
}

ResizeHandle resizeHandleAt(const QPointF& p, const QSizeF& bounds)
{
    // At the minimum width of 50 the squares along an edge cover -10 to 10, 15 to 35 and 40 to 60,
    // so they do not overlap.
    for (ResizeHandle h : kHandles) {
        const QRectF f = handleFrame(h, bounds);
        // A frame contains its bottom and left edges but not its top and right ones.
        if (p.x() >= f.x() && p.x() < f.x() + f.width() && p.y() >= f.y() && p.y() < f.y() + f.height())
            return h;
    }
    return ResizeHandle::none;
}

Qt::CursorShape cursorFor(ResizeHandle handle)
{
    switch (handle) {
    case ResizeHandle::topLeft:
    case ResizeHandle::topRight:
    case ResizeHandle::bottomLeft:
    case ResizeHandle::bottomRight:
        return Qt::CrossCursor;
    case ResizeHandle::top:
    case ResizeHandle::bottom:
        return Qt::SizeVerCursor;
    case ResizeHandle::left:
    case ResizeHandle::right:
        return Qt::SizeHorCursor;
    case ResizeHandle::none:
        break;
    }
    return Qt::ArrowCursor;
}

QRectF movedFrame(const QRectF& frame, double dx, double dy, const QSizeF& parent)
{
    double x = frame.x() + dx;
    double y = frame.y() + dy;
    // The size is kept and only the position is limited: width 300 in a parent of 1000 stops at x
    // 700. A frame larger than its parent is held at 0.
    x = std::max(0.0, std::min(parent.width() - frame.width(), x));
    y = std::max(0.0, std::min(parent.height() - frame.height(), y));
    return {x, y, frame.width(), frame.height()};
}

std::optional<QRectF> resizedFrame(const QRectF& f, ResizeHandle handle, double dx, double dy, const QSizeF& parent)
{
    // Dragging a left or bottom edge shifts the origin and takes the same amount off the size, so
    // the opposite edge stays put. Right and top edges change the size alone.
    double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    switch (handle) {
    case ResizeHandle::topLeft:
        x += dx, w -= dx, h += dy;
        break;
    case ResizeHandle::top:
        h += dy;
        break;
    case ResizeHandle::topRight:
        w += dx, h += dy;
        break;
    case ResizeHandle::left:
        x += dx, w -= dx;
        break;
    case ResizeHandle::right:
        w += dx;
        break;
    case ResizeHandle::bottomLeft:
        x += dx, y += dy, w -= dx, h -= dy;
        break;
    case ResizeHandle::bottom:
        y += dy, h -= dy;
        break;
    case ResizeHandle::bottomRight:
        y += dy, w += dx, h -= dy;
        break;
    case ResizeHandle::none:
        break;
    }
    // The edges that moved stop at the parent's edges, so the frame never shows
    // more than the display can deliver.
    const double left = std::max(0.0, x), bottom = std::max(0.0, y);
    const double right = std::min(parent.width(), x + w), top = std::min(parent.height(), y + h);
    // With x 100 and w 200, dragging left by -150 is cut to 0..300, while +160 leaves 40 and is
    // refused. Dragging past the opposite edge gives a negative size, which is refused here too.
    if (right - left < kMinSize || top - bottom < kMinSize)
        return std::nullopt;
    return QRectF(left, bottom, right - left, top - bottom);
}

}  // namespace kestrum::host::area
