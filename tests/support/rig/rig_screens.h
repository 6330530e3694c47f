#pragma once

#include "platform/screens.h"

#include <QString>

namespace kestrum::test::rig {

// The rig's monitor of that name in the list; a failure of the test (and an
// empty screen) when there is none.
const platform::Screen& screenNamed(const platform::ScreenList& screens, const QString& name);
// The same among the monitors as the X server has them now.
platform::Screen screen(const QString& name);

}  // namespace kestrum::test::rig
