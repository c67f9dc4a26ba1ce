# The calibration file reader (ZIP walk, DEFLATE, CRC-32, NumPy arrays) and the calibration RAW
# corrector with its servo sidecar.
quorvex_add_test(test_core_raw_calibration_file
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/crc32_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/raw_deflate_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/npy_array_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/zip_local_entries_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/calibration_loader_test.cpp
    LINKS quorvex_core_raw)
target_compile_definitions(test_core_raw_calibration_file PRIVATE
    QUORVEX_CALIBRATION_CORPUS_DIR="${PROJECT_SOURCE_DIR}/fuzz/corpus/calibration_loader")
quorvex_add_test(test_core_raw_calibration_corrector
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/calibration_raw_corrector_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/servo_sidecar_preparation_test.cpp
    LINKS quorvex_core_raw
    THREADED)
