# Tests of the RAW correction kernels and the post-processor sidecar types.
quorvex_add_test(test_core_raw_kernels
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/raw_sidecar_types_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dither_table_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fpn_kernels_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fpn_row_kernels_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_estimation_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_float_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fused_servo_correction_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/field_servo_integer_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/bad_pixel_reference_test.cpp
    LINKS quorvex_core_raw_kernels)
