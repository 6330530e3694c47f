/*
 * Holds the monitors in a fixed order and converts positions between the coordinate spaces
 * described in screens.h. The constructor puts the primary screen first, and the flips between
 * y-down and y-up depend on that, since they read the height of the first entry. Conversions to or
 * from root-window pixels first look up the screen that holds the position, then scale about that
 * screen's corner. Lookups return pointers into the list's own vector, so they must not outlive
 * the list.
 */
#include "platform/screens.h"

#include <algorithm>

namespace kestrum::platform {

ScreenList::ScreenList(std::vector<Screen> screens, QPointF qtOrigin) : qtOrigin_(qtOrigin)
{
    auto primary = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.primary; });
    if (primary == screens.end())
        primary = screens.begin();
    // A rotation, not a swap, keeps the others in their given order: A, B, C with C primary
    // becomes C, A, B.
    if (primary != screens.end())
        std::rotate(screens.begin(), primary, primary + 1);
    for (size_t i = 0; i < screens.size(); ++i)
        screens[i].primary = i == 0;
    // The list must be in place before the loop below, because toBottomLeft reads the primary
    // height from screens_.
    screens_ = std::move(screens);
    for (Screen& s : screens_)
        s.frame = toBottomLeft(s.topLeftFrame);
}

const Screen* ScreenList::primary() const
{
    return screens_.empty() ? nullptr : &screens_.front();
}

double ScreenList::primaryHeight() const
{
    return screens_.empty() ? 0.0 : screens_.front().topLeftFrame.height();
}

const Screen* ScreenList::byDisplayId(uint32_t displayId) const
{
    for (const Screen& s : screens_) {
        if (s.displayId == displayId)
            return &s;
    }
    return nullptr;
}

namespace {

// Half-open containment: left and the edge the origin lies on are inside.
bool holds(const QRectF& r, QPointF p)
{
    // With half-open edges, neighbours never share a point: for screens spanning 0 to 1920 and
    // 1920 to 3840, x = 1920 belongs to the second alone.
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}

}  // namespace

const Screen* ScreenList::containingBottomLeft(QPointF point) const
{
    for (const Screen& s : screens_) {
        if (holds(s.frame, point))
            return &s;
    }
    return nullptr;
}

const Screen* ScreenList::containingTopLeft(QPointF point) const
{
    for (const Screen& s : screens_) {
        if (holds(s.topLeftFrame, point))
            return &s;
    }
    return nullptr;
}

QRectF ScreenList::toBottomLeft(const QRectF& r) const
{
    // With a primary height of 1080, y = 100 and height 200 give 1080 - 100 - 200 = 780; flipping
    // 780 again gives 100.
    return {r.x(), primaryHeight() - r.y() - r.height(), r.width(), r.height()};
}

QRectF ScreenList::toTopLeft(const QRectF& r) const
{
    // The flip is its own inverse.
    return toBottomLeft(r);
}

QPointF ScreenList::pointToBottomLeft(QPointF p) const
{
    return {p.x(), primaryHeight() - p.y()};
}

QPointF ScreenList::pointToTopLeft(QPointF p) const
{
    return {p.x(), primaryHeight() - p.y()};
}

const Screen* ScreenList::nativeHolder(QPointF native) const
{
    for (const Screen& s : screens_) {
        if (holds(QRectF(s.nativeGeometry), native))
            return &s;
    }
    // Positions in a gap between monitors still convert, by the primary's scale; the result is
    // null only for an empty list.
    return primary();
}

const Screen* ScreenList::topLeftHolder(QPointF topLeft) const
{
    if (const Screen* s = containingTopLeft(topLeft))
        return s;
    return primary();
}

QPointF ScreenList::nativeToTopLeft(QPointF native) const
{
    const Screen* s = nativeHolder(native);
    if (!s)
        return native;
    const QPointF origin = s->nativeGeometry.topLeft();
    // For a screen at native x 3840, top-left x 1920 and scale 2, native 4040 becomes 1920 + 200 /
    // 2 = 2020.
    return s->topLeftFrame.topLeft() + (native - origin) / s->scaleFactor;
}

QRectF ScreenList::nativeToTopLeft(const QRectF& native) const
{
    // One corner decides for the whole rectangle, so one that spans two monitors is scaled by a
    // single factor.
    const Screen* s = nativeHolder(native.topLeft());
    if (!s)
        return native;
    const QPointF origin = s->nativeGeometry.topLeft();
    return {s->topLeftFrame.topLeft() + (native.topLeft() - origin) / s->scaleFactor,
            native.size() / s->scaleFactor};
}

QPointF ScreenList::topLeftToNative(QPointF topLeft) const
{
    const Screen* s = topLeftHolder(topLeft);
    if (!s)
        return topLeft;
    return QPointF(s->nativeGeometry.topLeft()) + (topLeft - s->topLeftFrame.topLeft()) * s->scaleFactor;
}

QRectF ScreenList::topLeftToNative(const QRectF& topLeft) const
{
    const Screen* s = topLeftHolder(topLeft.topLeft());
    if (!s)
        return topLeft;
    return {QPointF(s->nativeGeometry.topLeft()) + (topLeft.topLeft() - s->topLeftFrame.topLeft()) * s->scaleFactor,
            topLeft.size() * s->scaleFactor};
}

Screen makeScreen(uint32_t displayId, const QString& name, const QRectF& topLeftFrame, double scaleFactor,
                  bool primary, std::optional<QPoint> nativeOrigin)
{
    Screen s;
    s.displayId = displayId;
    s.name = name;
    s.topLeftFrame = topLeftFrame;
    s.scaleFactor = scaleFactor;
    s.primary = primary;
    // Rounds to whole pixels: a frame at x 1280 with scale 1.5 lands at 1920.
    const QPoint origin = nativeOrigin.value_or((topLeftFrame.topLeft() * scaleFactor).toPoint());
    s.nativeGeometry = QRect(origin, (topLeftFrame.size() * scaleFactor).toSize());
    // Callers that build a ScreenList get the bottom-left frame recomputed; a
    // lone screen is its own primary.
    s.frame = QRectF(topLeftFrame.x(), -topLeftFrame.y(), topLeftFrame.width(), topLeftFrame.height());
    return s;
}

}  // namespace kestrum::platform
