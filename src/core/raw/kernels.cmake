# RAW correction kernels: fixed-pattern noise with dither, the half-field servo and the CPU
# bad-pixel reference. Built without fast-math or FP contraction so results are reproducible and
# comparable with the GPU passes.
set(quorvex_raw_kernel_sources
    ${CMAKE_CURRENT_LIST_DIR}/correct_float_workspace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dither_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fpn_kernels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fpn_row_kernels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/field_servo_config.cpp
    ${CMAKE_CURRENT_LIST_DIR}/field_servo_estimation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/field_servo_float.cpp
    ${CMAKE_CURRENT_LIST_DIR}/field_servo_integer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/servo_precheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fused_servo_correction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bad_pixel_reference.cpp)
quorvex_library(quorvex_core_raw_kernels
    SOURCES ${quorvex_raw_kernel_sources}
    LINKS quorvex_strict_fp quorvex_core_interfaces quorvex_core_utils)
target_link_libraries(quorvex_core INTERFACE quorvex_core_raw_kernels)
# The hot loops are written to vectorise: -O3, and -fno-trapping-math so compares and selects may
# run branch-free. Neither changes a computed value (no reassociation, no contraction). Set per
# source so they come after the strict-FP options (-fno-fast-math would turn trapping math back on).
set_source_files_properties(${quorvex_raw_kernel_sources} PROPERTIES COMPILE_OPTIONS "-O3;-fno-trapping-math")
# The AVX2 forms of the row kernels, chosen at run time on processors that have it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources(quorvex_core_raw_kernels PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fpn_row_kernels_avx2.cpp)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/fpn_row_kernels_avx2.cpp
        PROPERTIES COMPILE_OPTIONS "-O3;-fno-trapping-math;-mavx2")
    target_compile_definitions(quorvex_core_raw_kernels PRIVATE QUORVEX_RAW_AVX2=1)
endif()
