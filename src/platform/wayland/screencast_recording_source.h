#pragma once

#include "platform/recording_source.h"
#include "platform/screens.h"
#include "platform/wayland/picked_window_casts.h"

#include <memory>

namespace kestrum::platform::wayland {

// A display or area recording from a monitor screen cast of the desktop's
// ScreenCast portal: the session is opened once (the desktop's chooser picks
// the monitor) and its PipeWire stream runs until the source is destroyed,
// which closes the session. Every capture() hands over the newest frame,
// areas cut at their exact physical pixels (physicalRect), never scaled.
// When the desktop ends the stream, hasEnded() says so.
// Blocks while it opens: call it off the GUI thread.
Result<std::unique_ptr<RecordingSource>> openScreenCastRecording(const Screen& screen,
                                                                 const CaptureConfiguration& configuration);

// A window recording from the window cast its pick kept open. The frames
// come at the window's size of the moment; the recording keeps the size it
// started with and scales them into it, as for a resized window on X11.
Result<std::unique_ptr<RecordingSource>> openWindowCastRecording(WindowCast cast);

}  // namespace kestrum::platform::wayland
