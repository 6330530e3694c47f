# Recording benchmark: Kestrum's capture engine against ffmpeg's x11grab with
# libx264 at the same preset, size and rate, on a moving box, full-screen
# scrolling text and full-screen noise. Needs the test rig (it adds a 3840x2160
# monitor named "Bench4K" for the 4K run and removes it again):
#   source scripts/x-rig && rig_start && build/bench/recording_bench [presets] [seconds]; rig_stop
add_executable(recording_bench ${CMAKE_CURRENT_LIST_DIR}/recording_bench.cpp)
target_link_libraries(recording_bench PRIVATE kestrum_platform kestrum_host Qt6::Gui PkgConfig::XCB PkgConfig::FFMPEG)
set_target_properties(recording_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
