#!/usr/bin/env python3
"""Writes the seed corpus of the classic data-file fuzz target
(fuzz/corpus/WadDirectory/): small data files of our own, sound and damaged.

Run from the project folder: tools/classic_wad_seeds.py
"""
import os
import struct

OUT = "fuzz/corpus/WadDirectory"


def wad(ident, lumps, count=None, directory=None, entries=None):
    """lumps: list of (name, bytes); entries overrides (position, size) per index."""
    body = b""
    positions = []
    for _, data in lumps:
        positions.append(12 + len(body))
        body += data
    table = b""
    for i, (name, data) in enumerate(lumps):
        position, size = positions[i], len(data)
        if entries and i in entries:
            position, size = entries[i]
        table += struct.pack("<ii8s", position, size, name.encode()[:8])
    header = ident + struct.pack("<ii", len(lumps) if count is None else count,
                                 12 + len(body) if directory is None else directory)
    return header + body + table


def main():
    os.makedirs(OUT, exist_ok=True)
    palette = bytes(v for i in range(256) for v in (i, 255 - i, i // 2))
    seeds = {
        "iwad_three_lumps": wad(b"IWAD", [("PLAYPAL", palette), ("TITLE", b"title page"), ("E1M1", b"")]),
        "pwad_override": wad(b"PWAD", [("SHARED", b"one"), ("SHARED", b"two"), ("longname", b"8")]),
        "empty_directory": wad(b"PWAD", []),
        "lower_case_id": wad(b"iwad", [("A", b"a")]),
        "negative_count": wad(b"IWAD", [("A", b"a")], count=-1),
        "directory_past_end": wad(b"IWAD", [("A", b"a")], directory=1 << 30),
        "lump_past_end": wad(b"IWAD", [("A", b"abc")], entries={0: (12, 1 << 20)}),
        "negative_lump": wad(b"IWAD", [("A", b"abc")], entries={0: (-5, 3)}),
        "overlapping_lumps": wad(b"IWAD", [("A", b"abcdef"), ("B", b"")], entries={1: (13, 4)}),
        "short_header": b"PWAD\x01\x00",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
