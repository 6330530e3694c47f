# Recording benchmark: Kestrum's capture engine against ffmpeg's x11grab with
# libx264 at the same preset, size and rate, on a moving box, full-screen
# scrolling text, full-screen noise and a still desktop (a page of text with a
# caret that turns on or off twice a second, three characters typed a second
# and the pointer moved every two seconds, only the changed pixels drawn) at
# 1920x1080, and on scrolling text at 3840x2160. Needs the test rig (it adds a
# 3840x2160 monitor named "Bench4K" for the 4K run and removes it again):
#   source scripts/x-rig && rig_start && build/bench/recording_bench [--cores N] [presets] [seconds]; rig_stop
# "auto" lets Kestrum's encoder choose and runs ffmpeg at the preset it chose
# (the table shows both, and the encoder's preset at the end). --cores N pins
# both recorders to the first N processors (taskset). Besides frames, CPU,
# memory and size, each row gives the video stream's duration against the
# time recorded ("lasts": within 1 %, the last frame shows until the stop) and
# the SSIM (ffmpeg's ssim filter: of the luma, and of the RGB picture a player
# shows, the one the chroma filter weighs in) of the file's last frame
# against what the screen showed: the content holds still for the last 1.5 s
# of each recording (where a recorder that skips a still screen keeps no
# frames: "moving fps" counts the frames of the file before its still end)
# and the painter reads that picture back from the server.
# Its Wayland mode records a 1920x1080 window stream at 30 frames a second
# from the Wayland rig's test ScreenCast backend (test_cast_source, its blocks
# sliding every frame) with Kestrum's engine, picked through the portal as
# `kestrum record window` picks, and with `gst-launch-1.0 pipewiresrc !
# videoconvert ! x264enc` from the same program at the same preset (and
# x264enc at four threads, as Kestrum's encoder), side by side:
#   source scripts/wayland-rig && wayland_rig_start
#   scripts/wayland-rig exec build/bench/recording_bench --wayland [presets] [seconds]
# It needs, beyond the test packages, the Debian packages gstreamer1.0-tools,
# gstreamer1.0-pipewire (pipewiresrc), gstreamer1.0-plugins-base
# (videoconvert), gstreamer1.0-plugins-good (mp4mux) and
# gstreamer1.0-plugins-ugly (x264enc).
add_executable(recording_bench ${CMAKE_CURRENT_LIST_DIR}/recording_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/child_run.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/recording_painter.cpp ${CMAKE_CURRENT_LIST_DIR}/recorded_file.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/recording_bench_wayland.cpp)
target_link_libraries(recording_bench PRIVATE kestrum_platform kestrum_host Qt6::Gui Qt6::DBus PkgConfig::XCB PkgConfig::FFMPEG)
add_dependencies(recording_bench test_cast_source)
set_target_properties(recording_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
