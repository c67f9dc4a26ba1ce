# The clip library file "file_instances_v2.json" (JSON, schema checks, per-entry restore rules,
# the save that follows a load).
# Run: fuzz_clip_library_file -rss_limit_mb=2048 <work dir> fuzz/corpus/clip_library_file
quorvex_add_fuzzer(fuzz_clip_library_file
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_clip_library_file.cpp
    LINKS quorvex_core_file)
