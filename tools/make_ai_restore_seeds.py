#!/usr/bin/env python3
"""Writes the seeds of fuzz/corpus/AIRestore/ from one monster record as a save writes it (an empty object list,
then the monster's own record; the monster test writes such a pair as "monster_state.bin" and
"monster_strings.bin" into its temporary folder): the record whole, cut short at several places, with each of
its counts (launch offsets, look joints, particles, emitters) made huge and negative, and with its move type,
command and status out of range.

    tools/make_ai_restore_seeds.py STATE STRINGS OUTDIR
"""
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(strings, state):
    return struct.pack("<I", len(strings)) + strings + state


def offsets(state_path, strings_path):
    """The offsets the independent reader reports: the move state and each count."""
    out = subprocess.run([sys.executable, os.path.join(HERE, "read_savegame.py"), "--monster", state_path,
                          strings_path], check=True, capture_output=True, text=True).stdout
    at = {}
    for label, key in (("move state", "move"), ("launch offsets", "offsets"), ("look count", "looks"),
                       ("particle count", "particles"), ("emitter count", "emitters")):
        # the launch offsets print their count before the place
        m = re.search(re.escape(label) + r"(?: \d+)? @(\d+)", out)
        if m is None:
            raise ValueError("the reader did not report %s:\n%s" % (label, out))
        at[key] = int(m.group(1))
    return at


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
    for cut in (8, 120, len(state) // 2, len(state) - 1):
        seeds["cut_%d" % cut] = seed(strings, state[:cut])
    at = offsets(argv[0], argv[1])
    move = at.pop("move")
    for name, offset in at.items():
        for label, value in (("huge", 0x7FFFFFFF), ("negative", -1)):
            bad = state[:offset] + struct.pack(">i", value) + state[offset + 4:]
            seeds["%s_%s" % (name, label)] = seed(strings, bad)
    for index, name, value in ((0, "type", 5), (1, "command", 13), (2, "status", -1)):
        offset = move + 4 * index
        bad = state[:offset] + struct.pack(">i", value) + state[offset + 4:]
        seeds["move_%s_out_of_range" % name] = seed(strings, bad)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
