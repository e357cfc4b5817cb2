#!/usr/bin/env python3
"""Seeds for fuzz/ClipRestore: save games in the writer's form (string file length, string file, state
file) holding an object list of clip-test entities, a saved trace-model cache of boxes and the clip models
that use it, with cut copies.

  make_clip_restore_seeds.py OUT_DIR
"""

import importlib.util
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("savegame_seeds", os.path.join(HERE, "make_savegame_seeds.py"))
savegame_seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(savegame_seeds)
Save = savegame_seeds.Save

MAX_TRM_VERTICES = 32
MAX_TRM_EDGES = 32
MAX_TRM_POLYGONS = 16
MAX_TRM_POLYGON_EDGES = 16
TRMSHAPE_BOX = 1
SAVED = 0x10000


def vec3(s, v):
    for c in v:
        s.float(c)


def bounds(s, lo, hi):
    vec3(s, lo)
    vec3(s, hi)


def box_trace_model(s, half):
    """A box's trace-model record: its corners, edge and polygon counts and bounds (the rest zero)."""
    lo, hi = (-half, -half, -half), (half, half, half)
    s.int(TRMSHAPE_BOX)
    s.int(8)
    for i in range(MAX_TRM_VERTICES):
        if i < 8:
            vec3(s, (hi[0] if (i ^ (i >> 1)) & 1 else lo[0], hi[1] if (i >> 1) & 1 else lo[1],
                     hi[2] if i >> 2 else lo[2]))
        else:
            vec3(s, (0, 0, 0))
    s.int(12)
    s.zeros((MAX_TRM_EDGES + 1) * (8 + 12))
    s.int(6)
    s.zeros(MAX_TRM_POLYGONS * (12 + 4 + 24 + 4 + MAX_TRM_POLYGON_EDGES * 4))
    vec3(s, (0, 0, 0))
    bounds(s, lo, hi)
    s.byte(1)
    s.zeros(3)


def cache(s, halves):
    s.int(len(halves))
    for half in halves:
        box_trace_model(s, half)
        side = 2 * half
        s.float(side * side * side)
        vec3(s, (0, 0, 0))
        for row in ((1, 0, 0), (0, 1, 0), (0, 0, 1)):
            vec3(s, [c * side * side * side * side * side / 6.0 for c in row])


def clip_model(s, entity, ident, owner, origin, half, handle, linked, material="", name=""):
    s.byte(1)                   # present
    s.byte(1)                   # enabled
    s.int(entity)
    s.int(ident)
    s.int(owner)
    vec3(s, origin)
    for row in ((1, 0, 0), (0, 1, 0), (0, 0, 1)):
        vec3(s, row)
    bounds(s, (-half,) * 3, (half,) * 3)
    bounds(s, [o - half - 1 for o in origin], [o + half + 1 for o in origin])
    s.string(material)
    s.int(0x100)
    s.string(name)
    s.int(handle)
    s.int(-1)
    s.byte(1 if linked else 0)
    s.int(-1)


def seed(models, halves=(8, 4, 16), entities=2):
    s = Save()
    s.int(entities)
    for _ in range(entities):
        s.string("kuClipFuzzEntity")
    cache(s, halves)
    for m in models:
        clip_model(s, *m)
    return s.file()


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "linked": seed([(1, 0, 0, (0, 0, 0), 4, SAVED | 1, True), (2, 3, 1, (100, 0, 50), 16, SAVED | 2, True)]),
        "shared": seed([(1, i, 0, (i * 10.0, 0, 0), 4, SAVED | 1, True) for i in range(5)]),
        "loose": seed([(0, 0, 0, (5, 5, 5), 8, SAVED, True), (1, 0, 0, (0, 0, 0), 0, -1, False)]),
        "named": seed([(1, 0, 0, (0, 0, 0), 0, -1, True, "textures/clip/a", "models/crate")]),
        "badhandle": seed([(1, 0, 0, (0, 0, 0), 4, SAVED | 7, True)]),
        "unsaved": seed([(1, 0, 0, (0, 0, 0), 4, 1, True)]),
        "emptycache": seed([(1, 0, 0, (0, 0, 0), 4, SAVED, True)], halves=()),
    }
    full = seeds["linked"]
    seeds["half"] = full[: len(full) // 2]
    seeds["almost"] = full[:-3]
    for name, data in seeds.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
