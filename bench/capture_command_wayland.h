#pragma once

#include "run_stats.h"

#include <QProcessEnvironment>
#include <QString>

namespace kestrum::bench {

struct CommandFigures {
    RunStats toOverlays;  // the command started → Kestrum's overlays full screen on every output (sway's tree)
    RunStats afterClick;  // the click on the output → the command ended (PNG encoded and saved)
    RunStats whole;  // the command started → ended
    QString error;  // empty when every run saved its file
};

// Runs `kestrum capture display --save FILE --no-window`, a pick, to its end,
// runs times, in a home of its own: once sway shows Kestrum's overlays full
// screen on every output, the rig's virtual pointer clicks the middle of
// output (repeated every 100 ms until the command ends: an overlay that has
// just appeared may not hear the first click). One run before them starts
// the instance that carries the commands out; it is ended afterwards.
// The environment of a user of our own: settings, data and the instance's
// socket in the home, the compositor the same.
QProcessEnvironment homeEnvironment(const QString& home);

CommandFigures timeCaptureCommand(const QString& kestrum, const QString& virtualPointer, const QString& output,
                                  int runs);

}  // namespace kestrum::bench
