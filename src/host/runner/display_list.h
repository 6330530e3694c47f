#pragma once

#include "platform/screens.h"

#include <QString>

namespace kestrum::host {

// What --list-displays prints: one line per display, primary first, fields
// separated by tabs so that scripts can cut them: the name (what --display
// takes), the logical geometry "WxH+X+Y" in layout points (as --region takes them), the scale, and the
// size in physical pixels "WxH". For example "HEADLESS-2\t640x360+1920+0\t2\t1280x720".
QString displayListText(const platform::ScreenList& screens);

}  // namespace kestrum::host
