# The real program on a 4608x3072 clip as a child process: peak memory of a headless render and
# of ProRes HQ and DNG exports, and the DNG export's first frame and frame rate, against decoding
# one frame alone and the DNG export without previews.
quorvex_add_bench(bench_headless
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_headless.cpp
    LINKS qvxc_encoder)
add_dependencies(bench_headless quorvex qvxc-tool)
target_compile_definitions(bench_headless PRIVATE
    QUORVEX_PROGRAM_PATH="$<TARGET_FILE:quorvex>"
    QUORVEX_QVXC_TOOL_PATH="$<TARGET_FILE:qvxc-tool>")
