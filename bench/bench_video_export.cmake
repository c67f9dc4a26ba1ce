# A 3840x2160 ProRes HQ video export of a synthesised clip (decode, GL ISP on llvmpipe through
# EGL, read-back, encoder worker, file) against the bare encoder on frames of the same size.
quorvex_add_bench(bench_video_export
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_video_export.cpp
    LINKS quorvex_app_video quorvex_test_support)
