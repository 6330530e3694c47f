#pragma once

class QWidget;
class QWindow;

namespace kestrum::host::x11 {

// Marks a window as ours: WM_CLASS "kestrum". Creates the native window if needed.
void setOwnWindowClass(QWidget* widget);

// Whether a compositing manager owns the screen's _NET_WM_CM_S selection.
bool compositingManagerRunning();

// Takes the keyboard for the window; false while the window is not viewable yet.
bool grabKeyboard(QWindow* window);

// Waits until the X server has handled every request sent so far.
void sync();

// Whether the native window is mapped (viewable), as the server says.
bool isViewable(QWidget* widget);

}  // namespace kestrum::host::x11
