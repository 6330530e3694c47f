# Command-line screenshot benchmark, in the Wayland rig: with Kestrum
# running, `kestrum capture display --save FILE` to its overlays and from the
# click to the file; with none running, `kestrum capture area` to its
# overlays (the start of a background Kestrum) and the whole of `kestrum
# capture display --display NAME --save FILE` (no overlays, a short-lived
# process). RUNS runs each (10), medians:
#   scripts/wayland-rig exec build/bench/cli_capture_bench [RUNS]
add_executable(cli_capture_bench ${CMAKE_CURRENT_LIST_DIR}/cli_capture_bench.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/capture_command_wayland.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/sway_views.cpp)
target_link_libraries(cli_capture_bench PRIVATE kestrum_host Qt6::Core)
set_target_properties(cli_capture_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
add_dependencies(cli_capture_bench kestrum wl_virtual_pointer)
