# Capture benchmark: grabbing a 1920x1080 and a 3840x2160 display to BGRA and
# to PNG, against a bare MIT-SHM GetImage and QImage::save. Needs an X server
# with a root window of at least 3840x2160 (the test rig):
#   source scripts/x-rig && rig_start && build/bench/capture_bench; rig_stop
add_executable(capture_bench ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
target_link_libraries(capture_bench PRIVATE kestrum_platform kestrum_host Qt6::Widgets PkgConfig::XCB)
set_target_properties(capture_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
