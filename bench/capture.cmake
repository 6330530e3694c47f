# Capture benchmark: grabbing a 1920x1080 and a 3840x2160 display to BGRA and
# to PNG, against a bare MIT-SHM GetImage and QImage::save. Needs an X server
# with a root window of at least 3840x2160 (the test rig):
#   source scripts/x-rig && rig_start && build/bench/capture_bench; rig_stop
# In a Wayland session (KESTRUM_PLATFORM=x11 keeps the X11 mode) it times the
# 1920x1080 output HEADLESS-1 through screencopy against grim, and through the
# Screenshot portal, and the whole `kestrum capture display --save` command
# (a pick, clicked by the rig's pointer), RUNS times each (41), PORTAL_RUNS
# times the portal (11) and COMMAND_RUNS times the command (11):
#   scripts/wayland-rig exec build/bench/capture_bench [RUNS [PORTAL_RUNS [COMMAND_RUNS]]]
add_executable(capture_bench ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_scene.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/capture_bench_wayland.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/capture_command_wayland.cpp ${CMAKE_CURRENT_LIST_DIR}/sway_views.cpp)
target_link_libraries(capture_bench PRIVATE kestrum_platform kestrum_host Qt6::Widgets PkgConfig::XCB)
set_target_properties(capture_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
# The bench's one-shot capture process, timed as a whole next to grim.
add_executable(wayland_grab_once ${CMAKE_CURRENT_LIST_DIR}/wayland_grab_once.cpp)
target_link_libraries(wayland_grab_once PRIVATE kestrum_platform Qt6::Gui)
set_target_properties(wayland_grab_once PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
add_dependencies(capture_bench wayland_grab_once)
