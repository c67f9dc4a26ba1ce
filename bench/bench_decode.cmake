quorvex_add_bench(bench_decode
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_decode.cpp
    LINKS quorvex_core_decoder qvxc_encoder)
