# The calibration file (its ZIP container, DEFLATE, CRC-32 and NumPy arrays), the calibration RAW
# corrector and its servo sidecar preparation.
quorvex_library(quorvex_core_raw
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/raw_deflate.cpp
        ${CMAKE_CURRENT_LIST_DIR}/zip_local_entries.cpp
        ${CMAKE_CURRENT_LIST_DIR}/npy_array.cpp
        ${CMAKE_CURRENT_LIST_DIR}/calibration_file_reader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/calibration_noise_plane.cpp
        ${CMAKE_CURRENT_LIST_DIR}/channel_fpn_correction.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fpn_table_builder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/calibration_raw_corrector.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servo_sidecar_preparation.cpp
    LINKS quorvex_core_raw_kernels quorvex_core_interfaces quorvex_core_utils quorvex_strict_fp)
target_link_libraries(quorvex_core INTERFACE quorvex_core_raw)
