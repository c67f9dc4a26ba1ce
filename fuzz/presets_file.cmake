# The presets file "presets.json" (JSON, schema and entry checks, the save that follows a load).
# Run: fuzz_presets_file -rss_limit_mb=2048 <work dir> fuzz/corpus/presets_file
quorvex_add_fuzzer(fuzz_presets_file
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_presets_file.cpp
    LINKS quorvex_core_settings)
