# Presented frames per second of a 4608x3072 and a 1920x1080 clip through decode, RAW correction
# and the OpenGL ISP on EGL, against the clips' 24 fps, the decode-only rate and a frame copy;
# a paused seek against a bare seek and decode.
quorvex_add_bench(bench_playback
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_playback.cpp
    LINKS quorvex_core_player quorvex_core_gpu quorvex_test_support)
target_compile_definitions(bench_playback PRIVATE
    QUORVEX_SHADER_DIR="${PROJECT_SOURCE_DIR}/resources/shaders")
