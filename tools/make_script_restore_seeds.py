#!/usr/bin/env python3
"""Writes the seed corpus of the ScriptProgramRestore fuzz target: script
program records as the save-game writer lays them out (big-endian values,
strings as offsets into a string file of little-endian lengths and bytes),
whole and cut, after a 4-byte big-endian length of the string file.

    make_script_restore_seeds.py OUTPUT_FOLDER
"""

import os
import struct
import sys

STARTUP_GLOBALS = 160  # <RETURN> vector and string, sys, GAME_FPS, vork_main


def record(files, changed, used, tail, checksum):
    strings = bytearray()
    offsets = []
    for name in files:
        offsets.append(len(strings))
        data = name.encode()
        strings += struct.pack("<i", len(data)) + data
    state = bytearray(struct.pack(">i", len(files)))
    for off in offsets:
        state += struct.pack(">i", off)
    for offset, value in changed:
        state += struct.pack(">i", offset) + bytes([value])
    state += struct.pack(">i", -1) + struct.pack(">i", used) + bytes(tail) + struct.pack(">i", checksum)
    return struct.pack(">I", len(strings)) + bytes(strings) + bytes(state)


def main(argv):
    out = argv[0]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "startup.bin": record([], [], STARTUP_GLOBALS, b"", 0x12345678),
        "changed.bin": record([], [(146, 0x80), (147, 0x3f)], STARTUP_GLOBALS, b"", 0),
        # the map's DOORS (3.0), SPOT, NAME ("fuzz") and main's function word
        "map.bin": record(["maps/fuzz.script"], [(147, 0x42)], STARTUP_GLOBALS + 8 + 16 + 128 + 8,
                          struct.pack("<f", 7.0) + bytes(4 + 16) + b"fuzz" + bytes(124 + 8), 0),
        "badname.bin": record(["maps/../fuzz.script"], [], STARTUP_GLOBALS, b"", 0),
        "badoffset.bin": record([], [(296608, 1)], STARTUP_GLOBALS, b"", 0),
        "badsize.bin": record([], [], 296609, b"", 0),
    }
    whole = seeds["map.bin"]
    for cut in (4, 12, len(whole) // 2, len(whole) - 4):
        seeds["map_cut%d.bin" % cut] = whole[:cut]
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
