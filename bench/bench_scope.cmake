# Scope statistics: the display scopes of the largest preview read-back (1024x540 RGBA floats)
# and the RAW scopes of a 4096x2160 frame at the preview's step of 8, against one copy of the
# input measured in the same run.
quorvex_add_bench(bench_scope
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_scope.cpp
    LINKS quorvex_core_scope)
