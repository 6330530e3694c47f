#pragma once

namespace kestrum::bench {

// The capture bench in a Wayland session: Kestrum's screencopy and portal
// paths on one output, next to grim. See capture.cmake.
int runWaylandCaptureBench(int argc, char** argv);

}  // namespace kestrum::bench
