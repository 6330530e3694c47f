# Conversion benchmark: the recording's BGRA to YUV 4:2:0 conversion
# (FrameConverter, every frame of a recording goes through it) at 1920x1080
# and 3840x2160, on noise, against a bare swscale conversion with
# point-sampled chroma (one row in two), the cheapest there is:
#   build/bench/frame_converter_bench [RUNS]
add_executable(frame_converter_bench ${CMAKE_CURRENT_LIST_DIR}/frame_converter_bench.cpp)
target_link_libraries(frame_converter_bench PRIVATE kestrum_host Qt6::Gui PkgConfig::FFMPEG)
set_target_properties(frame_converter_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
