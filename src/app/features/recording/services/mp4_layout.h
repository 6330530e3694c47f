#pragma once

#include <QString>

namespace kestrum::app {

// Whether the file at path is a fragmented MP4 (what a recording is while it
// is written, and stays when its process dies): its movie header announces
// fragments ("mvex" in "moov") or fragments follow it ("moof"). Reads only
// the box headers; false for anything else, also for a file it cannot read.
bool isFragmentedMp4(const QString& path);

}  // namespace kestrum::app
