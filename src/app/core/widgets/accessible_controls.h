#pragma once

namespace kestrum::app {

// Tells Qt's accessibility how the application's own controls are to be
// seen by screen readers: a drop-down is a combo box whose value is its
// choice, and a checkable icon button is a toggle button with its state.
// Installed by the application's root before its first control is asked
// about; installing more than once does no harm.
void installAccessibleControls();

}  // namespace kestrum::app
