# Annotation painter benchmark: one frame of 1,000 mixed annotations over a
# 1920x1080 image at device pixel ratio 1 and 2, and one mosaic stroke step.
# Runs without an X server:
#   QT_QPA_PLATFORM=offscreen build/bench/annotation_painter_bench
add_executable(annotation_painter_bench ${CMAKE_CURRENT_LIST_DIR}/annotation_painter_bench.cpp)
target_link_libraries(annotation_painter_bench PRIVATE kestrum_app Qt6::Widgets)
set_target_properties(annotation_painter_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
