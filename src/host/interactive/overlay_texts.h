#pragma once

#include <QString>

namespace kestrum::host {

// A text the overlays show, from the main window's string table for the
// application's language (the default QLocale, which the main window sets to
// its own); English where that table lacks it, the key itself as a last resort.
QString overlayText(const char* key);

}  // namespace kestrum::host
