# Annotation export benchmark: the annotated image rendered at the capture's
# full resolution and encoded as PNG, for 1920x1080 and 3840x2160 captures
# shown at a third of their width with 20 annotations, and the hand-over of
# the capture's own bytes when nothing is drawn. Runs without an X server:
#   QT_QPA_PLATFORM=offscreen build/bench/annotation_export_bench
add_executable(annotation_export_bench ${CMAKE_CURRENT_LIST_DIR}/annotation_export_bench.cpp)
target_link_libraries(annotation_export_bench PRIVATE kestrum_app Qt6::Widgets QCoro6::Core)
set_target_properties(annotation_export_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
