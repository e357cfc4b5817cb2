#!/usr/bin/env python3
"""Seeds of fuzz/GlassRestore: a glass pane's own save records, big-endian as the save game writes them. Each seed
is a little-endian length of the string file, the string file (each entry a little-endian length and its bytes;
the state file names an entry by its offset, -1 for the empty string), then the state file: an empty object list
and the pane's record: health, the entity flags' two bytes, material, decal material, ten parameters, the shatter
effect, bounds, the disabled flag, the last model update time, the changed flag, the source model, the events
(type, point, vector) and the scratch flag. The pane model is the fuzz game's "models/pane.ase", a 64 x 64 pane in
the y-z plane.

  make_glass_restore_seeds.py [CORPUS_DIR]   (default fuzz/corpus)"""
import math
import os
import struct
import sys

PANE = "models/pane.ase"
PARAMS = (40, 400, 40, 10, 0.1, 40, 20, 0.1, 0.4, 0.01)
NETWORK_SYNC, TAKE_DAMAGE = 0x800, 0x4
DECAL, SHATTER = 2, 3


class Strings:
    def __init__(self):
        self.data = b""
        self.offsets = {}

    def ref(self, text):
        if not text:
            return struct.pack(">i", -1)
        if text not in self.offsets:
            self.offsets[text] = len(self.data)
            raw = text.encode("latin-1")
            self.data += struct.pack("<i", len(raw)) + raw
        return struct.pack(">i", self.offsets[text])


def i32(v):
    return struct.pack(">i", v)


def f32(*values):
    return b"".join(struct.pack(">f", v) for v in values)


def boolean(v):
    return b"\x01" if v else b"\x00"


def record(health=40, flags=NETWORK_SYNC | TAKE_DAMAGE, material="", decal="_emptyname", params=PARAMS, fx="",
           bounds=(0, -32, 0, 0, 32, 64), disabled=False, model=PANE, events=(), count=None, scratch=False, cut=None):
    s = Strings()
    out = i32(0)  # no objects
    out += i32(health) + bytes((flags & 0xff, flags >> 8)) + s.ref(material) + s.ref(decal)
    out += f32(*params) + s.ref(fx) + f32(*bounds) + boolean(disabled) + i32(-1) + boolean(False) + s.ref(model)
    out += i32(len(events) if count is None else count)
    for kind, point, vector in events:
        out += i32(kind) + f32(*point) + f32(*vector)
    out += boolean(scratch)
    if cut is not None:
        out = out[:cut]
    return struct.pack("<I", len(s.data)) + s.data + out


HOLE = (DECAL, (0, 10, 40), (1, 0, 0))
PUSH = (SHATTER, (0, -20, 10), (-100, 0, 0))


def seeds():
    decals = [(DECAL, (0, -30 + (k % 60), 2 + (k // 60) * 12), (1, 0, 0)) for k in range(300)]
    return {
        "whole": record(),
        "hole_then_shatter": record(health=0, flags=NETWORK_SYNC, events=(HOLE, PUSH)),
        "shatter_everything": record(health=0, flags=NETWORK_SYNC, params=(40, 100, 200, 10, 0.1, 40, 20, 0.1, 0.4,
                                                                            0.01), events=(PUSH,)),
        "more_decals_than_a_pane_keeps": record(events=decals),
        "scratched": record(scratch=True, events=(HOLE,)),
        "disabled_with_fx": record(health=0, flags=NETWORK_SYNC, disabled=True, fx="fx/none", events=(PUSH,)),
        "equal_radii": record(health=0, flags=NETWORK_SYNC, params=(40, 400, 20, 20, 0.1, 40, 20, 0.1, 0.4, 0.01),
                              events=(PUSH,)),
        "no_model": record(model="", events=(HOLE, PUSH)),
        "unknown_model": record(model="models/none.ase", events=(HOLE,)),
        "event_of_no_type": record(events=((7, (0, 0, 32), (1, 0, 0)),)),
        "event_not_a_number": record(events=((DECAL, (0, math.nan, 32), (1, 0, 0)),)),
        "infinite_parameter": record(params=(math.inf,) + PARAMS[1:]),
        # below the least a spawn allows: the pane would be cut into thousands of shards
        "tiny_shard_area": record(params=(40, 1e-10) + PARAMS[2:], events=(HOLE,)),
        "friction_above_one": record(params=PARAMS[:8] + (1.5, 0.01)),
        "zero_direction": record(events=((DECAL, (0, 0, 32), (0, 0, 0)),)),
        "far_shatter": record(health=0, flags=NETWORK_SYNC, events=((SHATTER, (1e30, -1e30, 3e38), (3e38, 0, 0)),)),
        "undefined_flags": record(flags=0xffff),
        "huge_event_count": record(count=0x7fffffff, events=(HOLE,)),
        "negative_event_count": record(count=-1),
        "cut_in_an_event": record(events=(HOLE, PUSH), cut=4 + 4 + 2 + 8 + 40 + 4 + 24 + 1 + 4 + 1 + 4 + 4 + 28 + 10),
    }


def main(argv):
    corpus = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz",
                                                        "corpus")
    root = os.path.join(corpus, "GlassRestore")
    os.makedirs(root, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
