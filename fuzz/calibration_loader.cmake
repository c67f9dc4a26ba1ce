# The calibration file reader: ZIP local entries, DEFLATE, CRC-32 and NumPy headers.
# Run: fuzz_calibration_loader -rss_limit_mb=2048 <work dir> fuzz/corpus/calibration_loader
quorvex_add_fuzzer(fuzz_calibration_loader
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_calibration_loader.cpp
    LINKS quorvex_core_raw)
