#!/usr/bin/env python3
"""Seeds for the multi-part static physics and curve fuzz targets:

  fuzz/corpus/StaticMultiSnapshot/: two snapshots (a split byte, a fraction byte, then the messages: an 8-bit
      part count and twelve little-endian floats a part);
  fuzz/corpus/StaticMultiRestore/: save records in the writer's form (string file length, string file, state
      file) with an object list, a trace-model cache and the physics' record;
  fuzz/corpus/EntityCurve/: a kind byte and the text of a "curve_" key.

  make_static_multi_seeds.py [FUZZ_CORPUS_DIR]
"""

import importlib.util
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("clip_seeds", os.path.join(HERE, "make_clip_restore_seeds.py"))
clip_seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(clip_seeds)
Save = clip_seeds.Save
SAVED = clip_seeds.SAVED


def part_words(origin, yaw_degrees=0.0):
    """One part's twelve values: origin, compressed quaternion (w not negative), zero local offsets."""
    half = math.radians(yaw_degrees) / 2.0
    z, w = math.sin(half), math.cos(half)
    if w < 0:
        z = -z
    return list(origin) + [0.0, 0.0, z] + [0.0] * 6


def message(parts, count=None):
    data = bytes([len(parts) if count is None else count])
    for words in parts:
        data += b"".join(struct.pack("<f", f) for f in words)
    return data


def snapshot_seed(first, second, fraction=128):
    return bytes([min(len(first), 255), fraction]) + first + second


def multi_record(s, owner, parts, clip_models, bound=False, orientated=False):
    s.int(owner)
    s.int(len(parts))
    for origin in parts:
        for _ in range(2):
            clip_seeds.vec3(s, origin)
            for row in ((1, 0, 0), (0, 1, 0), (0, 0, 1)):
                clip_seeds.vec3(s, row)
    s.int(len(clip_models))
    for m in clip_models:
        if m is None:
            s.byte(0)
        else:
            clip_seeds.clip_model(s, *m)
    s.byte(1 if bound else 0)
    s.byte(1 if orientated else 0)


def restore_seed(parts, clip_models, owner=1, **flags):
    s = Save()
    s.int(1)
    s.string("kuMultiFuzzEntity")
    clip_seeds.cache(s, (4, 8))
    multi_record(s, owner, parts, clip_models, **flags)
    return s.file()


def main(out):
    snap = os.path.join(out, "StaticMultiSnapshot")
    rest = os.path.join(out, "StaticMultiRestore")
    curve = os.path.join(out, "EntityCurve")
    for d in (snap, rest, curve):
        os.makedirs(d, exist_ok=True)

    three = message([part_words((10.0 * i, 0, 0), 30.0 * i) for i in range(3)])
    moved = message([part_words((10.0 * i, 5, 1), 30.0 * i + 10) for i in range(3)])
    snapshots = {
        "three_parts": snapshot_seed(three, moved),
        "fewer_parts": snapshot_seed(three, message([part_words((1, 2, 3))])),
        "more_parts": snapshot_seed(three, message([part_words((i, i, i)) for i in range(6)])),
        "count_past_the_end": snapshot_seed(three, message([part_words((1, 2, 3))], count=200)),
        "none": snapshot_seed(message([]), message([])),
        # both messages empty: too short even for the count
        "empty_messages": bytes([1, 0x80]),
        "not_numbers": snapshot_seed(three, message([[float("nan"), 1, float("inf"), 2, 2, 2] + [0.0] * 6])),
    }
    for name, data in snapshots.items():
        with open(os.path.join(snap, name), "wb") as f:
            f.write(data)

    restores = {
        "two_parts": restore_seed([(0, 0, 0), (10, 0, 0)],
                                  [(1, 0, 1, (0, 0, 0), 4, SAVED | 0, True), (1, 1, 1, (10, 0, 0), 8, SAVED | 1, True)]),
        "empty_slot": restore_seed([(0, 0, 0), (5, 5, 5), (9, 9, 9)],
                                   [(1, 0, 1, (0, 0, 0), 4, SAVED | 1, True), None,
                                    (1, 2, 1, (9, 9, 9), 4, SAVED | 1, True)], bound=True, orientated=True),
        "more_models_than_parts": restore_seed([(0, 0, 0)], [None, None, None]),
        "no_owner": restore_seed([(1, 2, 3)], [None], owner=0),
    }
    full = restores["two_parts"]
    restores["half"] = full[: len(full) // 2]
    for name, data in restores.items():
        with open(os.path.join(rest, name + ".bin"), "wb") as f:
            f.write(data)

    curves = {
        "catmull": b"\x00" + b"3 ( ( 0 0 0 ) ( 10 0 0 ) ( 10 20 0 ) )",
        "nubs": b"\x01" + b"4 ( ( 0 0 0 ) ( 0 0 64 ) ( 64 0 64 ) ( 64 64 64 ) )",
        "nurbs": b"\x02" + b"2 ( ( -1 -1 -1 ) ( 1 1 1 ) )",
        "bspline": b"\x03" + b"1 ( ( 5 5 5 ) )",
        "count_past_points": b"\x01" + b"2000000000 ( ( 1 2 3 ) )",
        "no_paren": b"\x00" + b"1 1 2 3 )",
        "negative": b"\x03" + b"-5 ( )",
    }
    for name, data in curves.items():
        with open(os.path.join(curve, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "fuzz", "corpus"))
