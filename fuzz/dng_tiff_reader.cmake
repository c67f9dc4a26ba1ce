# The bounded TIFF reading behind the DNG tile check and crop patch (header, IFD chain, SubIFDs,
# tile tables), on any file.
# -max_len: the header and a first IFD of the most entries a TIFF IFD holds
# (8 + 2 + 65535 x 12 + 4 bytes), which the crop patch must refuse to grow.
quorvex_fuzz_target(dng_tiff_reader MAX_LEN 786434 LINKS quorvex_app_dng)
