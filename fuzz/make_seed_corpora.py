#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_clip_library_file, fuzz_presets_file, fuzz_dng_tiff_reader and
fuzz_single_instance_message: small files, valid and damaged. The DNG corpus also holds
exported_64x32.dng, a frame the program's own DNG export wrote (kept as it is, not rewritten)."""
import json
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
CLIP = "/tmp/quorvex-fuzz-library-clip.qvxc"  # the fuzz target puts its own empty clip there


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def library_entry(clip_id, index, **extra):
    entry = {
        "sourceType": "qvxc", "filePath": CLIP, "fileName": "clip.qvxc", "clipId": clip_id,
        "importedAt": 1700000000, "sourceImportIndex": index, "frameCount": 24, "recordedFps": 24.0,
        "currentFrame": 3, "range": {"start": 0, "end": 23}, "rangeInitialized": True,
        "uiParams": {"fExposureCompensation": 0.5, "nLightness": 0, "nWB": 5600, "fTint": 0.0,
                     "fContrast": 0.0, "fSaturation": 0.0, "previewAdjustVersion": 2,
                     "emsubFPS": 0, "fFPS": 24.0, "playbackSpeedFactor": 1.0, "playbackMode": 0,
                     "playbackOrder": 0, "fitRule": 0, "outputWidth": 0, "outputHeight": 0,
                     "anamorphicDirection": 0, "anamorphicSqueezeFactor": 1.0, "viewScale": 1.0,
                     "viewOffsetX": 0.0, "viewOffsetY": 0.0},
        "uiParamsInitialized": True, "isPlaying": False, "lastOpened": 1700000100,
        "wbTintInitializedFromHeader": True,
    }
    entry.update(extra)
    return entry


def library(entries, **extra):
    root = {"currentClipId": "b", "currentFileIndex": 1, "fileInstances": entries,
            "format": "quorvex.file-instances", "recentFiles": [CLIP, "/nonexistent/old.qvxc"],
            "schemaRevision": 0, "schemaVersion": 2}
    root.update(extra)
    return json.dumps(root, indent=4)


def clip_library_corpus():
    t = "clip_library_file"
    valid = library([library_entry("a", 0), library_entry("b", 1)])
    write(t, "valid_two_entries.json", valid)
    write(t, "legacy_schema_1.json", json.dumps({
        "schemaVersion": 1, "currentFileIndex": 0, "recentFiles": [CLIP],
        "fileInstances": [{"filePath": CLIP, "currentFrame": 2}, {"filePath": CLIP}]}))
    write(t, "newer_schema.json", library([library_entry("a", 0)], schemaVersion=3))
    write(t, "other_format.json", library([library_entry("a", 0)], format="another.program"))
    write(t, "null_floats.json", library([library_entry("a", 0, recordedFps=None),
                                          library_entry("b", 1, uiParams={"fTint": None})]))
    write(t, "wrong_member_kinds.json", library([library_entry("a", 0, filePath=7),
                                                 library_entry("b", 1, range="all")]))
    write(t, "unknown_source_type.json", library([library_entry("a", 0, sourceType="mov")]))
    write(t, "recent_file_not_text.json", library([library_entry("a", 0)], recentFiles=[1]))
    write(t, "root_not_object.json", "[1, 2]")
    write(t, "truncated.json", valid[: len(valid) // 2])
    write(t, "empty.json", "")


def preset(pid, name, **settings):
    return {"createdAtMs": 1000, "id": pid, "modifiedAtMs": 2000, "name": name,
            "settings": dict({"exposureCompensation": 0.5, "lightness": 0, "wb": 5600, "tint": 0.0,
                              "contrast": 0.0, "saturation": 0.0, "fitRule": 0, "outputWidth": 0,
                              "outputHeight": 0, "anamorphicDirection": 0,
                              "anamorphicSqueezeFactor": 1.0}, **settings)}


def presets_corpus():
    t = "presets_file"
    valid = json.dumps({"presets": [preset("p1", "Day"), preset("p2", "Night", wb=3200)],
                        "schemaVersion": 1}, indent=4)
    write(t, "valid_two_presets.json", valid)
    write(t, "null_floats.json", json.dumps({"presets": [preset("p1", "Day", tint=None)],
                                             "schemaVersion": 1}))
    write(t, "newer_schema.json", json.dumps({"presets": [], "schemaVersion": 2}))
    write(t, "missing_id.json", json.dumps({"presets": [{"name": "x", "settings": {}}]}))
    write(t, "settings_not_object.json", json.dumps({"presets": [{"id": "p", "settings": 3}]}))
    write(t, "list_not_array.json", json.dumps({"presets": {"id": "p"}}))
    write(t, "wrong_member_kind.json", json.dumps({"presets": [preset("p1", "Day", wb="warm")]}))
    write(t, "unicode_name.json", json.dumps({"presets": [preset("p1", "Nuit \u00e9t\u00e9 \u2600")]},
                                             ensure_ascii=False))
    write(t, "root_not_object.json", '"presets"')
    write(t, "truncated.json", valid[: len(valid) // 2])
    write(t, "empty.json", "")


def tiff(le, ifds, extra=b""):
    """A classic TIFF: ifds is a list of entry lists [(tag, type, count, value)], chained in order;
    extra bytes follow the header and are addressed from offset 8."""
    e = "<" if le else ">"
    out = bytearray((b"II" if le else b"MM") + struct.pack(e + "H", 42) + b"\0\0\0\0")
    out += extra
    offsets = []
    for entries in ifds:
        offsets.append(len(out))
        out += struct.pack(e + "H", len(entries))
        for tag, kind, count, value in sorted(entries):
            out += struct.pack(e + "HHII", tag, kind, count, value)
        out += b"\0\0\0\0"
    for i, at in enumerate(offsets):
        nxt = offsets[i + 1] if i + 1 < len(offsets) else 0
        struct.pack_into(e + "I", out, at + 2 + 12 * len(sorted(ifds[i])), nxt)
    struct.pack_into(e + "I", out, 4, offsets[0] if offsets else 0)
    return bytes(out)


def dng_tiff_corpus():
    t = "dng_tiff_reader"
    jpeg = b"\xff\xd8" + b"\x00" * 12 + b"\xff\xd9"
    for le in (True, False):
        e = "<" if le else ">"
        order = "le" if le else "be"
        # One tile: the tables hold the value itself.
        one = [(256, 4, 1, 16), (257, 4, 1, 16), (322, 4, 1, 16), (323, 4, 1, 16),
               (324, 4, 1, 8), (325, 4, 1, len(jpeg))]
        write(t, "one_tile_%s.tif" % order, tiff(le, [one], jpeg))
        # Two tiles: the tables point at arrays.
        payload = jpeg + jpeg
        tables = struct.pack(e + "II", 8, 8 + len(jpeg)) + struct.pack(e + "II", len(jpeg), len(jpeg))
        base = 8 + len(payload)
        two = [(324, 4, 2, base), (325, 4, 2, base + 8), (50829, 4, 4, 0)]
        write(t, "two_tiles_%s.tif" % order, tiff(le, [two], payload + tables))
        # The raw image in a SubIFD behind a thumbnail IFD.
        sub_at = 8 + len(jpeg)
        sub = struct.pack(e + "H", 2) + struct.pack(e + "HHII", 324, 4, 1, 8) + \
            struct.pack(e + "HHII", 325, 4, 1, len(jpeg)) + b"\0\0\0\0"
        write(t, "sub_ifd_%s.tif" % order, tiff(le, [[(254, 4, 1, 1), (330, 4, 1, sub_at)]], jpeg + sub))
        # One entry of every TIFF field type (1 BYTE .. 13 IFD), inline and out of line, beside
        # one tile; and the tile tables as SHORTs, which the reading does not take.
        values = jpeg + b"Quorvex\0" + bytes(range(32))
        at = 8 + len(jpeg)
        every = [(256, 3, 1, 16 << 16 if not le else 16), (270, 2, 8, at), (271, 2, 4, 0x41424300),
                 (280, 1, 3, 0x01020300), (281, 6, 2, 0xfeff0000), (282, 5, 1, at + 8),
                 (283, 10, 1, at + 16), (284, 8, 1, 0xfffe0000 if not le else 0xfffe),
                 (285, 9, 1, 0xfffffff0), (286, 11, 1, 0x3f800000), (287, 12, 1, at + 24),
                 (288, 7, 4, 0x00010203), (289, 13, 1, 0), (322, 4, 1, 16), (323, 4, 1, 16),
                 (324, 4, 1, 8), (325, 4, 1, len(jpeg)), (330, 13, 1, 8)]
        write(t, "every_type_%s.tif" % order, tiff(le, [every], values))
        short = [(324, 3, 1, 8 << 16 if not le else 8), (325, 3, 1, len(jpeg) << 16 if not le else len(jpeg))]
        write(t, "tile_tables_short_%s.tif" % order, tiff(le, [short], jpeg))
    write(t, "tile_past_end.tif", tiff(True, [[(324, 4, 1, 8), (325, 4, 1, 4096)]], jpeg))
    write(t, "counts_mismatch.tif", tiff(True, [[(324, 4, 2, 8), (325, 4, 1, 16)]], jpeg))
    write(t, "ifd_loop.tif", tiff(True, [[(254, 4, 1, 0)]]) [:-4] + struct.pack("<I", 8))
    write(t, "crop_tags_present.tif", tiff(True, [[(50719, 5, 2, 0), (50720, 5, 2, 0), (50829, 4, 4, 0)]]))
    write(t, "no_ifd.tif", b"II*\0\0\0\0\0")
    write(t, "ifd_past_end.tif", b"II*\0\xff\xff\0\0")
    write(t, "bad_magic.tif", b"II+\0\x08\0\0\0\0\0")
    write(t, "short.tif", b"II*")


def qt_string_list(strings):
    """QDataStream (Qt 5.6 format) of a QStringList; None is a null string."""
    out = struct.pack(">I", len(strings))
    for s in strings:
        if s is None:
            out += b"\xff\xff\xff\xff"
        else:
            raw = s.encode("utf-16-be", "surrogatepass")  # a lone surrogate stays as it is
            out += struct.pack(">I", len(raw)) + raw
    return out


def single_instance_corpus():
    t = "single_instance_message"
    # The first byte picks where the rest arrives split (0: all at once, 255: nothing first).
    write(t, "two_paths.bin", b"\x80" + qt_string_list(["/clips/A001.qvxc", "/clips/caf\u00e9 B.qvxc"]))
    write(t, "empty_list.bin", b"\x00" + qt_string_list([]))
    write(t, "null_string.bin", b"\x40" + qt_string_list([None, ""]))
    write(t, "truncated.bin", b"\x10" + qt_string_list(["/clips/A001.qvxc"])[:-3])
    write(t, "odd_byte_length.bin", b"\x20" + struct.pack(">II", 1, 3) + b"abc")
    write(t, "count_over_cap.bin", b"\x00" + struct.pack(">I", 0x40001))
    write(t, "many_paths.bin", b"\x90" + qt_string_list(["/clips/day %03d/A%03d_C%03d.qvxc" % (i // 40, i, i % 7)
                                                        for i in range(200)]))
    write(t, "surrogate_pairs.bin", b"\x50" + qt_string_list(["/clips/\U0001F3AC take 1.qvxc", "\ud83c"]))
    write(t, "string_longer_than_message.bin", b"\x30" + struct.pack(">II", 1, 0x7ffffffe) + b"ab")


if __name__ == "__main__":
    clip_library_corpus()
    presets_corpus()
    dng_tiff_corpus()
    single_instance_corpus()
