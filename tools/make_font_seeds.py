#!/usr/bin/env python3
"""Seeds of the font-file fuzz target (fuzz/corpus/FontFile/): small fonts
written from parts, and the same cut and damaged in the ways readers trip on.
Usage: make_font_seeds.py <corpus folder>."""

import os
import struct
import sys


def font(glyphs, codes, count=None, magic=b"kuf*"):
    out = bytearray(magic)
    out += struct.pack(">hhhh", 48, 40, -10, len(glyphs) if count is None else count)
    for w, h, top, left, adv, s, t in glyphs:
        out += struct.pack("<BBbbBBHH", w, h, top, left, adv, 0, s, t)
    for c in codes:
        out += struct.pack("<I", c)
    return bytes(out)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    g = (10, 20, 20, 1, 12, 3, 4)
    codes = [32, 42, 65, 97, 0xE9, 0x20AC, 0x1F600]
    good = font([g] * len(codes), codes)
    seeds = {
        "good": good,
        "one_glyph": font([g], [42]),
        "no_glyphs": font([], []),
        "no_ascii": font([g, g], [0x400, 0x500]),
        "wide_sheet_coords": font([(255, 255, -128, -128, 255, 65535, 65535)], [42]),
        "cut_header": good[:11],
        "cut_glyphs": good[:12 + 25],
        "cut_codes": good[:-2],
        "negative_count": font([g], [42], count=-1),
        "count_too_large": font([g], [42], count=32767),
        "out_of_order": font([g, g, g], [65, 42, 97]),
        "duplicate": font([g, g], [65, 65]),
        "wrong_version": font([g], [42], magic=b"kuf)"),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
