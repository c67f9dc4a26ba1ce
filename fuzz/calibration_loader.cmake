# The calibration file reader: ZIP local entries, DEFLATE, CRC-32 and NumPy headers.
# -max_len: a whole archive of a few groups of narrow channels, stored or deflated in several
# blocks (the longest seed, two stored groups, is 17 KB).
quorvex_fuzz_target(calibration_loader MAX_LEN 65536 LINKS quorvex_core_raw)
