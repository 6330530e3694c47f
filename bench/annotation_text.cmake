# Annotation text benchmark: typing one character into the editor's inline
# field that holds a 10,000-character text (Latin and Arabic, wrapped), and
# committing, painting and hit testing such a text. Runs without an X server:
#   QT_QPA_PLATFORM=offscreen build/bench/annotation_text_bench
add_executable(annotation_text_bench ${CMAKE_CURRENT_LIST_DIR}/annotation_text_bench.cpp)
target_link_libraries(annotation_text_bench PRIVATE kestrum_app Qt6::Widgets)
set_target_properties(annotation_text_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
