# Upload, development and read-back of a 4608x3072 frame through the OpenGL ISP on EGL.
quorvex_add_bench(bench_isp
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_isp.cpp
    LINKS quorvex_core_isp quorvex_core_gpu)
target_compile_definitions(bench_isp PRIVATE
    QUORVEX_SHADER_DIR="${PROJECT_SOURCE_DIR}/resources/shaders")
