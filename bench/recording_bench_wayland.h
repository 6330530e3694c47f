#pragma once

#include <QString>
#include <QStringList>

namespace kestrum::bench {

// The Wayland mode of the recording benchmark: a 1920x1080 window stream at
// 30 frames a second from the rig's test ScreenCast backend, recorded by
// Kestrum's engine (picked through the portal) and by gst-launch's
// pipewiresrc ! videoconvert ! x264enc at the same preset. See recording.cmake.
int runWaylandRecordingBench(const QString& program, const QStringList& presets, int seconds);

// Child mode: picks the window in the desktop's chooser, records it for
// `seconds` and prints "kept dropped seconds".
int recordWaylandChild(const QString& path, int seconds, const QString& preset);

}  // namespace kestrum::bench
