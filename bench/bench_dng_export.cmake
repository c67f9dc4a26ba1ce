# CinemaDNG sequence export of 4608x3072 frames (decode, lossless-JPEG tiles, write and fsync,
# four frames in flight) against writing the same bytes with one write per file.
quorvex_add_bench(bench_dng_export
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_dng_export.cpp
    LINKS quorvex_app_dng qvxc_encoder)
