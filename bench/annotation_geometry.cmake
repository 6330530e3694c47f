# Annotation geometry benchmark: hover hit testing and coordinate conversion
# over a thousand mixed annotations. Runs without a display:
#   QT_QPA_PLATFORM=offscreen build/bench/annotation_geometry_bench
add_executable(annotation_geometry_bench ${CMAKE_CURRENT_LIST_DIR}/annotation_geometry_bench.cpp)
target_link_libraries(annotation_geometry_bench PRIVATE kestrum_app Qt6::Gui)
set_target_properties(annotation_geometry_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
