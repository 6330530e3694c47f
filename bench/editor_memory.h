#pragma once

namespace kestrum::bench {

// Pen strokes and undo on a 2560x1440 capture in the dashboard's editor frame,
// in this process; prints resident memory along the way.
int runEditorMemory();

// Twenty display captures by the real application on the X rig, then idle;
// prints the application's resident memory.
int runCaptureMemory();

}  // namespace kestrum::bench
