#pragma once

#include "host/interactive/selection_models.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QRectF>
#include <QSizeF>

#include <Qt>

#include <array>
#include <optional>

namespace kestrum::host {

// The geometry of the area selector. Everything here is bottom-up (origin at
// the bottom-left corner of the display's overlay, y up); the widgets flip at
// their edges with CoordinateConverter::flip.
namespace area {

inline constexpr double kMinSize = 50;          // smallest drawn or resized rectangle
inline constexpr double kHandleSize = 8;        // visible dot of a handle
inline constexpr double kHandleClickableSize = 20;
inline constexpr double kTrackingMargin = 10;   // the movable rectangle reacts this far outside
inline constexpr double kToolbarHeight = 60;
inline constexpr double kButtonSize = 36;
inline constexpr double kButtonSpacing = 8;
inline constexpr double kToolbarPadding = 12;
inline constexpr double kToolbarGap = 10;

enum class ResizeHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight, none };
inline constexpr std::array<ResizeHandle, 8> kHandles{
    ResizeHandle::topLeft, ResizeHandle::top,        ResizeHandle::topRight, ResizeHandle::left,
    ResizeHandle::right,   ResizeHandle::bottomLeft, ResizeHandle::bottom,   ResizeHandle::bottomRight,
};

enum class ToolbarAction { save, cancel, confirm };

struct ToolbarButtonLayout {
    ToolbarAction action;
    double x;  // inside the bar; y is always kToolbarPadding
    char16_t symbol;  // code point in the Material icon font
    QString tooltip;
};

int toolbarButtonCount(CaptureMode mode);
double toolbarWidth(CaptureMode mode);
// The buttons in order from the left.
QList<ToolbarButtonLayout> toolbarButtons(CaptureMode mode);

// Where the bar goes for rectangle r in a view of the given size: centred
// under r, else over it, else inside near its bottom edge; always moved
// sideways so that it lies wholly on the view (its display).
QRectF toolbarFrame(const QRectF& r, const QSizeF& view, CaptureMode mode);

// The rectangle spanned by two points.
QRectF spannedRect(const QPointF& a, const QPointF& b);
// The point moved onto the view: a drawing never leaves the display it started on.
QPointF clampedToView(const QPointF& p, const QSizeF& view);
bool isLargeEnough(const QRectF& r);

// Handle centres in the movable rectangle's own bounds (bottom-up).
QPointF handleCenter(ResizeHandle handle, const QSizeF& bounds);
QRectF handleFrame(ResizeHandle handle, const QSizeF& bounds);
// The first handle whose square contains the local point, else none.
ResizeHandle resizeHandleAt(const QPointF& local, const QSizeF& bounds);
Qt::CursorShape cursorFor(ResizeHandle handle);

// A move by (dx, dy), clamped into the parent.
QRectF movedFrame(const QRectF& frame, double dx, double dy, const QSizeF& parent);
// A resize through a handle, its moving edges stopped at the parent's edges;
// nullopt when the result would be smaller than kMinSize.
std::optional<QRectF> resizedFrame(const QRectF& frame, ResizeHandle handle, double dx, double dy,
                                   const QSizeF& parent);

}  // namespace area
}  // namespace kestrum::host
