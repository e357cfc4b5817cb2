#!/usr/bin/env python3
"""Reads a compiled image cache file on its own and measures its block records.

Usage: check_bimage.py <file.bimage> <source.rgba> <work folder>

Prints the header as "header <time> <magic> <type> <format> <colour> <w> <h> <levels>",
one "record <level> <face> <w> <h> <bytes>" line per record, and for a DXT1 or DXT5
level 0 "rmse <value>": the record wrapped in a DDS header, decoded by ffmpeg,
the colour conversion or normal swizzle undone, against the source pixels
(RGBA bytes, width x height of the header).
"""

import math
import os
import struct
import subprocess
import sys

FMT_DXT1, FMT_DXT5 = 7, 8
CFM_DEFAULT, CFM_NORMAL_DXT5, CFM_YCOCG_DXT5, CFM_GREEN_ALPHA = 0, 1, 2, 3


def dds(width, height, fourcc, data):
    pixel_format = struct.pack("<II4s5I", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    header = struct.pack("<7I", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, height, width, len(data), 0, 0)
    header += b"\0" * 44 + pixel_format + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    return b"DDS " + header + data


def decode(path, width, height, fourcc, data):
    with open(path, "wb") as f:
        f.write(dds(width, height, fourcc, data))
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                         check=True, capture_output=True).stdout
    return out


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def main():
    bimage, source, work = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(bimage, "rb") as f:
        blob = f.read()
    stamp, magic, ttype, fmt, colour, width, height, levels = struct.unpack_from(">qI6i", blob, 0)
    print("header", stamp, magic, ttype, fmt, colour, width, height, levels)
    offset = 36
    records = []
    count = levels * (6 if ttype == 2 else 1)
    for _ in range(count):
        level, face, w, h, size = struct.unpack_from(">5i", blob, offset)
        offset += 20
        records.append((level, face, w, h, blob[offset:offset + size]))
        offset += size
        print("record", level, face, w, h, size)
    print("trailing", len(blob) - offset)
    if fmt not in (FMT_DXT1, FMT_DXT5) or not records:
        return
    _, _, w, h, data = records[0]
    pw, ph = (w + 3) & ~3, (h + 3) & ~3
    pixels = decode(os.path.join(work, "level0.dds"), pw, ph, b"DXT1" if fmt == FMT_DXT1 else b"DXT5", data)
    with open(source, "rb") as f:
        src = f.read()
    total, n = 0.0, 0
    for y in range(h):
        for x in range(w):
            d = pixels[(y * pw + x) * 4:(y * pw + x) * 4 + 4]
            s = src[(y * w + x) * 4:(y * w + x) * 4 + 4]
            if colour == CFM_YCOCG_DXT5:
                k = 1.0 / (d[2] * 0.125 + 1.0)
                co, cg, luma = int((d[0] - 128) * k), int((d[1] - 128) * k), d[3]
                got, want = (clamp(luma + co - cg), clamp(luma + cg), clamp(luma - co - cg)), s[:3]
            elif colour == CFM_NORMAL_DXT5:
                got, want = (d[3], d[1]), (s[0], s[1])
            elif colour == CFM_GREEN_ALPHA:
                got, want = (d[1],), (s[3],)
            elif fmt == FMT_DXT1:
                got, want = d[:3], s[:3]
            else:
                got, want = d, s
            for a, b in zip(got, want):
                total += (a - b) ** 2
                n += 1
    print("rmse %.3f" % math.sqrt(total / n))


if __name__ == "__main__":
    main()
