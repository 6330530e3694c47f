# Interactive selection benchmark: from a "captureInteractiveDisplay" call to
# every overlay mapped on the three monitors, and from the click to the PNG
# reply against a plain "captureDisplay" of the same monitor. Needs the X rig:
#   source scripts/x-rig && rig_start && build/bench/interactive_selection_bench [RUNS]; rig_stop
# or, in a Wayland session, the Wayland rig (overlays exposed, and full screen
# on every output as sway's tree shows them):
#   scripts/wayland-rig exec build/bench/interactive_selection_bench [RUNS]
add_executable(interactive_selection_bench ${CMAKE_CURRENT_LIST_DIR}/interactive_selection_bench.cpp
                                           ${CMAKE_CURRENT_LIST_DIR}/sway_views.cpp)
target_link_libraries(interactive_selection_bench PRIVATE kestrum_host kestrum_platform Qt6::Widgets Qt6::Test
                                                          QCoro6::Core PkgConfig::XCB)
set_target_properties(interactive_selection_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
