#pragma once

#include <QList>
#include <QPair>
#include <QRect>

struct xcb_connection_t;

namespace kestrum::platform::x11 {

// Qt's own connection to the X server, for what concerns Qt's windows and the
// events Qt receives (the capture paths keep a connection of their own).
// Null without an X connection (another Qt platform plugin).
xcb_connection_t* qtConnection();

// The number of Qt's screen on the display (after the dot in DISPLAY, else 0).
int qtScreenNumber();

// The root window of Qt's screen (0 without an X connection).
unsigned int qtRootWindow();

// The monitors as the X server lists them now (RandR), each as its name atom
// and its geometry in root-window pixels; empty without RandR.
QList<QPair<unsigned int, QRect>> serverMonitors();

// Whether an X event (an xcb_generic_event_t) reports changed screens, outputs
// or monitors.
bool isScreenChangeEvent(const void* event);

// Substructure notification on the root window, added to what Qt's connection
// selects, so that other windows being mapped, restacked or reparented there
// are reported. Watches may overlap (a superseded selection goes away after
// the next one has started): the mask is added for the first and taken back
// after the last, and only when Qt had not selected it itself.
class RootSubstructureSelection {
public:
    // Whether events will come (false without an X connection).
    bool add();
    void remove();

private:
    bool change(bool on);
    int watchers_ = 0;
    bool added_ = false;
};

}  // namespace kestrum::platform::x11
