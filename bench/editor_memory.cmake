# Memory benchmark. "editor": 600 pen strokes and 150 undos replayed on a
# 2560x1440 capture in the dashboard's editor frame, in this process, with the
# resident memory and its peak above the editor showing the image alone.
# Runs without an X server:
#   QT_QPA_PLATFORM=offscreen build/bench/editor_memory_bench editor
# "captures": the real application on the X rig takes 20 captures of the
# 1920x1080 monitor and idles; its resident memory before, after each and idle:
#   source scripts/x-rig && rig_start && build/bench/editor_memory_bench captures; rig_stop
# With KESTRUM_BENCH_TRIM_PROBE=1 it then has gdb call malloc_trim(0) in the
# application and prints what that gave back.
add_executable(editor_memory_bench ${CMAKE_CURRENT_LIST_DIR}/editor_memory_bench.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/editor_memory.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/capture_memory.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/bench_scene.cpp)
target_link_libraries(editor_memory_bench PRIVATE kestrum_app kestrum_rig_support Qt6::Widgets QCoro6::Core)
target_include_directories(editor_memory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(editor_memory_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
add_dependencies(editor_memory_bench kestrum)
