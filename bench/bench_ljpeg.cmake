quorvex_add_bench(bench_ljpeg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ljpeg.cpp LINKS qvxc_codec)
