# RAW correction kernels: fixed-pattern noise with dither, the half-field servo and the CPU
# bad-pixel reference. Built without fast-math or FP contraction so results are reproducible and
# comparable with the GPU passes.
quorvex_library(quorvex_core_raw_kernels
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/correct_float_workspace.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dither_table.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fpn_kernels.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_config.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_estimation.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_float.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_integer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servo_precheck.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fused_servo_correction.cpp
        ${CMAKE_CURRENT_LIST_DIR}/bad_pixel_reference.cpp
    LINKS quorvex_strict_fp quorvex_core_interfaces)
target_link_libraries(quorvex_core INTERFACE quorvex_core_raw_kernels)
