#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>

#include <optional>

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

// The monitors as the X server lists them now (RandR), each as its name
// atom and its geometry in root-window pixels; empty without RandR.
QList<QPair<unsigned int, QRect>> monitors();

// Whether an X event (an xcb_generic_event_t) reports changed screens,
// outputs or monitors.
bool isScreenChangeEvent(const void* event);

// The root window of the default screen (0 without an X connection).
unsigned int rootWindow();

// Adds (or takes back) substructure notification on the root window to what
// Qt's connection selects, so that other windows being mapped, restacked or
// reparented there are reported. Calls pair up; returns whether events will
// come (false without an X connection).
bool watchRootSubstructure(bool on);

}  // namespace kestrum::host::x11
