# Clip opening and frame decoding (the clip header, geometry checks, both decode paths).
# Run: fuzz_qvxc_clip -rss_limit_mb=2048 <work dir> fuzz/corpus/qvxc_clip
quorvex_add_fuzzer(fuzz_qvxc_clip
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_qvxc_clip.cpp
    LINKS quorvex_core_decoder)
