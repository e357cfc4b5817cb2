#!/usr/bin/env python3
"""Writes the seeds of fuzz/corpus/ActorRestore/ from one actor record as a save writes it (an empty object
list, then the actor's own record; the actor test writes such a pair as "actor_state.bin" and
"actor_strings.bin" into its temporary folder): the record whole, cut short at several places, and with each
of its counts (enemies, damage groups, damage scales, copy joints, attachments) made huge and negative.

    tools/make_actor_restore_seeds.py STATE STRINGS OUTDIR
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import read_savegame  # noqa: E402


def count_offsets(r):
    """The offsets of the record's counts, walking it as the reader does."""
    at = {}
    r.int()  # the empty object list
    r.int(), r.int(), r.floats(9)
    at["enemies"] = r.pos
    for _ in range(r.int()):
        r.int()
    r.float(), r.floats(3), r.floats(3), r.floats(3), r.int(), r.int(), r.int()
    at["groups"] = r.pos
    for _ in range(r.int()):
        r.string()
    at["scales"] = r.pos
    r.floats(r.int())
    r.bool(), r.int()
    at["copies"] = r.pos
    for _ in range(r.int()):
        r.int(), r.int(), r.int()
    r.int(), r.int(), r.int()
    r.ik_walk()
    r.string(), r.string(), r.int(), r.int(), r.int(), r.int()
    r.int(), r.string()
    for _ in range(3):
        r.int(), r.int(), r.int(), r.string(), r.int(), r.int(), r.int(), r.bool(), r.bool()
    r.bool(), r.bool(), r.int()
    at["attachments"] = r.pos
    return at


def seed(strings, state):
    return struct.pack("<I", len(strings)) + strings + state


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[0], "rb") as f:
        state = f.read()
    with open(argv[1], "rb") as f:
        strings = f.read()
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    seeds = {"whole": seed(strings, state)}
    for cut in (8, 60, len(state) // 2, len(state) - 1):
        seeds["cut_%d" % cut] = seed(strings, state[:cut])
    offsets = count_offsets(read_savegame.Reader(state, strings))
    for name, at in offsets.items():
        for label, value in (("huge", 0x7FFFFFFF), ("negative", -1)):
            bad = state[:at] + struct.pack(">i", value) + state[at + 4:]
            seeds["%s_%s" % (name, label)] = seed(strings, bad)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
