# The real program's main window playing a 4608x3072 and a 1920x1080 clip for 10 s each under the
# X server of the run (xvfb-run): presented frames per second (the program's own count) and the
# longest event-loop stall while playing, with the scopes shown and, as the same run's baseline,
# with them off.
quorvex_add_bench(bench_window_playback
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_window_playback.cpp
    LINKS Qt6::Core Qt6::Network)
add_dependencies(bench_window_playback quorvex qvxc-tool)
target_compile_definitions(bench_window_playback PRIVATE
    QUORVEX_PROGRAM_PATH="$<TARGET_FILE:quorvex>"
    QUORVEX_QVXC_TOOL_PATH="$<TARGET_FILE:qvxc-tool>")
