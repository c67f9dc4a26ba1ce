# The bounded TIFF reading behind the DNG tile check and crop patch (header, IFD chain, SubIFDs,
# tile tables), on any file.
# Run: fuzz_dng_tiff_reader -rss_limit_mb=2048 <work dir> fuzz/corpus/dng_tiff_reader
quorvex_add_fuzzer(fuzz_dng_tiff_reader
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_dng_tiff_reader.cpp
    LINKS quorvex_app_dng)
