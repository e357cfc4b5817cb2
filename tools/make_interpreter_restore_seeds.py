#!/usr/bin/env python3
"""Writes the seed corpus of the ScriptInterpreterRestore fuzz target:
interpreter records as the save-game writer lays them out (big-endian values,
one-byte bools, strings as offsets into a string file of little-endian
lengths and bytes, -1 for the empty string), after an empty object list,
whole and cut, behind a 4-byte big-endian length of the string file.

    make_interpreter_restore_seeds.py OUTPUT_FOLDER
"""

import os
import struct
import sys


def be(*values):
    return b"".join(struct.pack(">i", v) for v in values)


def record(frames, locals_bytes, base, function, instruction, event=None, bools=(0, 0, 1, 0), depth=None):
    strings = bytearray()
    event_word = -1
    if event:
        event_word = 0
        data = event.encode()
        strings += struct.pack("<i", len(data)) + data
    state = bytearray(be(0))  # no objects
    state += be(len(frames) if depth is None else depth)
    for resume, func, stackbase in frames:
        state += be(resume, func, stackbase)
    state += be(len(frames), len(locals_bytes)) + bytes(locals_bytes)
    state += be(base, len(locals_bytes), function, instruction, 0, event_word, 0, 0)
    state += bytes(bools)
    return struct.pack(">I", len(strings)) + bytes(strings) + bytes(state)


def main(argv):
    out = argv[0]
    os.makedirs(out, exist_ok=True)
    # main's frame in the target's program: function 0, its first statement 1
    seeds = {
        "idle.bin": record([], b"", 0, -1, -1, bools=(1, 0, 1, 0)),
        "running.bin": record([(0, -1, 0)], struct.pack("<f", 9.0) + bytes(4), 0, 0, 0),
        "multiframe.bin": record([(0, -1, 0)], bytes(16), 8, 0, 1, event="remove"),
        "baddepth.bin": record([], b"", 0, -1, -1, depth=65),
        "badfunction.bin": record([(0, 4000, 0)], b"", 0, 0, 0),
        "badbase.bin": record([(0, -1, 0)], bytes(8), 12, 0, 0),
        "badinstruction.bin": record([(0, -1, 0)], bytes(8), 0, 0, 999999),
        "badresume.bin": record([(999999, -1, 0)], bytes(8), 0, 0, 0),
    }
    whole = seeds["running.bin"]
    for cut in (8, 20, len(whole) // 2, len(whole) - 2):
        seeds["running_cut%d.bin" % cut] = whole[:cut]
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
