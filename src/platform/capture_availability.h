#pragma once

namespace kestrum::platform {

// Whether this session can capture the screen at all: Qt runs on the chosen
// backend's display. Decides whether the screen capture channel gets a handler.
bool isScreenCaptureAvailable();

}  // namespace kestrum::platform
