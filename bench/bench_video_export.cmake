# Video exports of synthesised clips with calibration RAW correction (3840x2160 ProRes HQ and
# H.264, 4608x3072 to 1920x1080 H.264) against their stages each measured alone in the same run
# and against the bare encoder.
quorvex_add_bench(bench_video_export
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_video_export.cpp
    LINKS quorvex_app_video quorvex_core_raw quorvex_test_support qvxc_encoder)
