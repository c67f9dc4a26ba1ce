# The message a second launch sends the running instance (a QDataStream string list, read as it
# arrives).
# Run: fuzz_single_instance_message -rss_limit_mb=2048 <work dir> fuzz/corpus/single_instance_message
quorvex_add_fuzzer(fuzz_single_instance_message
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_single_instance_message.cpp
    LINKS quorvex_single_instance_message)
