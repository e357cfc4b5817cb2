#!/usr/bin/env python3
"""Writes inputs for fuzz/corpus/IK/ from the records' layout alone. The first byte picks the form: 'K' and
"key value" spawn-argument lines over the fuzz target's small body (origin, hips, spine, head, Hand_L); 'W' or
'R' and a walking or reaching save record: a 4-byte big-endian length n, n bytes of string file, then the state
file (big-endian): an empty object list and the record, whose owner is none.

    tools/make_ik_seeds.py fuzz/corpus/IK
"""
import os
import struct
import sys

IDENTITY = struct.pack(">9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)


def ik_part():
    # initialised, applied, owner none, no animation name, model offset
    return b"\1\0" + struct.pack(">ii", 0, -1) + struct.pack(">3f", 0, 0, 0)


def walk(legs=2, pivot=-1):
    s = ik_part() + b"\0"                                     # no foot model
    s += struct.pack(">ii", legs, (1 << max(0, min(legs, 8))) - 1 if legs >= 0 else -1)
    s += b"".join(struct.pack(">i", j % 5) for j in range(40)) + struct.pack(">i", 1)
    s += struct.pack(">3f", 1, 0, 0) * 16
    s += struct.pack(">f", 16) * 16
    s += IDENTITY * 16
    s += struct.pack(">8f", 0.75, 0.5, 0, 0, 0, 0, 32, 32) + b"\0\1"
    s += struct.pack(">if", pivot, 0) + struct.pack(">3f", 0, 0, 0)
    s += b"\1" + struct.pack(">f", 40) + struct.pack(">8f", *([4] * 8)) + struct.pack(">3f", 0, 0, -2)
    return s


def reach(arms=1):
    s = ik_part() + struct.pack(">ii", arms, 1)
    s += b"".join(struct.pack(">i", j % 5) for j in range(8))
    s += struct.pack(">3f", -1, 0, 0) * 4 + struct.pack(">f", 10) * 4 + IDENTITY * 4
    return s


def record(kind, body):
    return kind + struct.pack(">i", 0) + struct.pack(">i", 0) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    keys = {
        "keys_walk": "ik_numLegs 1\nik_foot1 Hand_L\nik_ankle1 Hand_L\nik_knee1 spine\nik_hip1 hips\n"
                     "ik_waist origin\nik_usePivot 1\nik_minWaistFloorDist 4\nik_minWaistAnkleDist 2\n",
        "keys_reach": "ik_numArms 1\nik_hand1 Hand_L\nik_elbow1 spine\nik_shoulder1 hips\nik_elbowDir1 head\n",
        "keys_negative": "ik_numLegs -5\nik_numArms -1\n",
        "keys_many": "ik_numLegs 12\nik_numArms 5\nik_foot1 head\n",
        "keys_point": "ik_numLegs 1\nik_foot1 head\nik_ankle1 head\nik_knee1 spine\nik_hip1 hips\n"
                      "ik_waist hips\nik_footSize 0\nik_dir1 origin\n",
    }
    seeds = {name: b"K" + text.encode() for name, text in keys.items()}
    seeds["walk"] = record(b"W", walk())
    seeds["walk_negative"] = record(b"W", walk(legs=-1))
    seeds["walk_nine"] = record(b"W", walk(legs=9))
    seeds["walk_pivot"] = record(b"W", walk(pivot=7))
    seeds["reach"] = record(b"R", reach())
    seeds["reach_three"] = record(b"R", reach(arms=3))
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
