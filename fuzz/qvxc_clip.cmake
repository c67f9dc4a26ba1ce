# Clip opening and frame decoding (the clip header, geometry checks, both decode paths).
# -max_len: the 4096-byte header area and two whole frames of the largest the target opens
# (65536 samples; 8 x 8192 packs into the most bytes, 131072 a frame).
quorvex_fuzz_target(qvxc_clip MAX_LEN 266240 LINKS quorvex_core_decoder)
