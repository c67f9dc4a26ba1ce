# The GPU export path of one 3840x2160 frame on EGL: bad-pixel and servo passes, scaling to
# 1920x1080 with YUV conversion, and the fenced read-back ring.
quorvex_add_bench(bench_isp_export
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_isp_export.cpp
    LINKS quorvex_core_isp quorvex_core_gpu)
target_compile_definitions(bench_isp_export PRIVATE
    QUORVEX_SHADER_DIR="${PROJECT_SOURCE_DIR}/resources/shaders")
