#pragma once

#include <QString>

#include <array>

namespace kestrum::app {

// The eight handles of a selected shape. "top" and "left" are the start
// point's y and x, "bottom" and "right" the end point's, so topLeft moves the
// start point and bottomRight the end point whichever way the shape was drawn.
enum class ResizeHandle {
    topLeft,
    topCenter,
    topRight,
    centerLeft,
    centerRight,
    bottomLeft,
    bottomCenter,
    bottomRight,
};

inline constexpr std::array<ResizeHandle, 8> allResizeHandles = {
    ResizeHandle::topLeft,    ResizeHandle::topCenter,    ResizeHandle::topRight,
    ResizeHandle::centerLeft, ResizeHandle::centerRight,  ResizeHandle::bottomLeft,
    ResizeHandle::bottomCenter, ResizeHandle::bottomRight,
};

// "topLeft", …
QString resizeHandleName(ResizeHandle handle);
// "ResizeHandle.topLeft", …
QString toString(ResizeHandle handle);

}  // namespace kestrum::app
