# The presets file "presets.json" (JSON, schema and entry checks, the save that follows a load).
# -max_len: a few dozen presets (a preset with its settings is about 500 bytes).
quorvex_fuzz_target(presets_file MAX_LEN 16384 LINKS quorvex_core_settings)
