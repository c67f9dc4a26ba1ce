# Frames per second of each software encoder at 3840x2160 through the encoder worker, against
# the bare FFmpeg encoder fed the same frames in the same run.
quorvex_add_bench(bench_encode
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_encode.cpp
    LINKS quorvex_core_encoder PkgConfig::FFMPEG)
