#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_calibration_loader: small calibration archives, valid and
damaged, stored and deflated (fixed and dynamic Huffman blocks), npy versions 1 and 2."""
import os
import struct
import zipfile
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "calibration_loader")
CHANNELS = ["G1", "R", "B", "G2"]
TERMS = ["c0t", "c0b", "c1t", "c1b", "c2t", "c2b"]


def npy(dtype, shape, payload, major=1):
    header = "{'descr': '%s', 'fortran_order': False, 'shape': %s, }" % (dtype, shape)
    prefix = 12 if major >= 2 else 10
    header += " " * ((64 - (prefix + len(header) + 1) % 64) % 64) + "\n"
    size = struct.pack("<I" if major >= 2 else "<H", len(header))
    return b"\x93NUMPY" + bytes([major, 0]) + size + header.encode() + payload


def f8(values, shape=None, dtype="<f8", major=1):
    return npy(dtype, shape or "(%d,)" % len(values), struct.pack("<%dd" % len(values), *values), major)


def i8(value, shape="()", dtype="<i8"):
    return npy(dtype, shape, struct.pack("<q", value))


def calibration(groups, width=4, height=4, half=2, vector=None, major=1):
    entries = []
    for g in groups:
        p = "corr_v12__%d__" % g
        entries.append((p + "half.npy", i8(half)))
        entries.append((p + "ch_h.npy", i8(height)))
        for ci, ch in enumerate(CHANNELS):
            for ti, term in enumerate(TERMS):
                values = vector(g, ci, ti, width) if vector else [0.5 * ti + j for j in range(width)]
                entries.append((p + ch + "__" + term + ".npy", f8(values, major=major)))
            entries.append((p + ch + "__mu_d.npy", f8([64.0 + ci])))
    return entries


def write_zip(name, entries, method=zipfile.ZIP_DEFLATED):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w", compression=method) as archive:
        for entry_name, data in entries:
            archive.writestr(zipfile.ZipInfo(entry_name), data, compress_type=method)
    return path


def local_header(name, data, method=8, flags=0, crc=None, size=None, payload=None):
    if payload is None:
        if method == 8:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            payload = c.compress(data) + c.flush()
        else:
            payload = data
    crc = zlib.crc32(data) if crc is None else crc
    size = len(data) if size is None else size
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, crc, len(payload), size,
                       len(name), 0) + name.encode() + payload


def write_raw(name, parts):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(b"".join(parts))


def main():
    os.makedirs(OUT, exist_ok=True)
    write_zip("valid_deflated.zip", calibration([0]))
    write_zip("valid_stored_two_groups.zip", calibration([1, 3]), zipfile.ZIP_STORED)
    write_zip("valid_npy_v2.zip", calibration([4], major=2))
    repetitive = lambda g, c, t, w: [float((j * 7) % 5) for j in range(w)]
    write_zip("valid_dynamic_blocks.zip", calibration([2], width=64, vector=repetitive))

    entries = calibration([0])
    entries[0] = (entries[0][0], i8(2, "(1,)", "<u8"))
    entries[2] = (entries[2][0], f8([1.0, 2.0, 3.0, 4.0], "(1, 4)", "|f8"))
    write_zip("valid_shape_variants.zip", entries)

    base = calibration([0])
    write_raw("bad_crc.zip", [local_header(n, d, crc=0x1234 if i == 0 else None) for i, (n, d) in enumerate(base)])
    write_raw("data_descriptor.zip", [local_header(n, d, flags=8) for n, d in base[:2]])
    write_raw("stored_size_mismatch.zip", [local_header(n, d, method=0, size=7) for n, d in base])
    write_raw("truncated.zip", [b"".join(local_header(n, d) for n, d in base)[:700]])
    write_raw("declared_size_huge.zip", [local_header(base[0][0], base[0][1], size=0xFFFFFFF0)])
    write_raw("bad_npy.zip", [local_header("corr_v12__0__half.npy", b"\x93NUMPY\x01\x00\x10\x00{'descr': '<i8'")])
    missing = [e for e in base if e[0] != "corr_v12__0__G2__mu_d.npy"]
    write_raw("missing_key.zip", [local_header(n, d) for n, d in missing])


if __name__ == "__main__":
    main()
