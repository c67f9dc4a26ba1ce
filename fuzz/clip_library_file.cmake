# The clip library file "file_instances_v2.json" (JSON, schema checks, per-entry restore rules,
# the save that follows a load).
# -max_len: a library of a few dozen clips (an entry with its settings is about 1.5 KB).
quorvex_fuzz_target(clip_library_file MAX_LEN 65536 LINKS quorvex_core_file)
