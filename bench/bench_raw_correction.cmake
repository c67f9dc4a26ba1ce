quorvex_add_bench(bench_raw_correction
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_raw_correction.cpp
    LINKS quorvex_core_raw_kernels)
