#!/usr/bin/env python3
"""Writes animator save records for fuzz/corpus/AnimatorRestore/, from the record's layout alone: a 4-byte
big-endian length n, n bytes of string file (little-endian length-prefixed strings), then the state file
(big-endian): an empty object list, the animator's record over the fuzz target's "anim_body" (five joints,
animations 1 and 2), and an empty trace-model cache.

    tools/make_animator_seeds.py fuzz/corpus/AnimatorRestore
"""
import os
import struct
import sys


def record(mods=0, joints=5, pose=0, slots=None, negative=False):
    strings = struct.pack("<i", 9) + b"anim_body"
    s = struct.pack(">i", 0)                      # object list
    s += struct.pack(">ii", 0, 0)                 # model definition (string at offset 0), owner none
    s += struct.pack(">i", -1 if negative else mods)
    for m in range(mods):
        s += struct.pack(">i", m + 1) + struct.pack(">9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)
        s += struct.pack(">3f", 1, 2, 3) + struct.pack(">ii", 1 + m % 4, m % 5)
    s += struct.pack(">i", joints)
    for j in range(joints):
        s += struct.pack(">12f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 4 * j)
    s += struct.pack(">i", 100) + b"\0\0"         # frame time, final frame, force update
    s += struct.pack(">6f", -1, -1, -1, 1, 1, 1) + struct.pack(">f", 1)
    s += struct.pack(">i", pose) + b"".join(struct.pack(">i", j) for j in range(pose))
    s += struct.pack(">i", pose)
    for j in range(pose):
        s += struct.pack(">i", j % 3) + struct.pack(">9f", 1, 0, 0, 0, 1, 0, 0, 0, 1) + struct.pack(">3f", 0, 0, j)
    s += struct.pack(">i", pose)
    for j in range(pose):
        s += struct.pack(">4f", 0, 0, 0, 1) + struct.pack(">3f", 0, 0, 4)
    s += struct.pack(">6f", -2, -2, -2, 2, 2, 2) + struct.pack(">i", 500) + b"\0"
    slots = slots or {}
    for i in range(15):
        anim, cycle, frame = slots.get(i, (0, 1, 0))
        s += struct.pack(">iiif", 0, -1 if cycle < 0 else 375, 0, 1.0)
        s += struct.pack(">iiff", -1, 0, 0.0, 1.0) + struct.pack(">3f", 1, 0, 0)
        s += struct.pack(">hhh", cycle, frame, anim) + b"\1\1"
    s += struct.pack(">i", 0)                     # trace-model cache
    return struct.pack(">i", len(strings)) + strings + s


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/AnimatorRestore"
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "empty": record(),
        "playing": record(slots={0: (2, -1, 0), 9: (1, 1, 0)}),
        "modified": record(mods=3, slots={0: (1, 1, 0)}),
        "pose": record(pose=5, slots={1: (2, -1, 0), 12: (1, -1, 3)}),
        "negative_count": record(negative=True),
        "changed_skeleton": record(joints=3, slots={0: (2, -1, 0)}),
        "bad_anim": record(slots={0: (9, 1, 0)}),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
