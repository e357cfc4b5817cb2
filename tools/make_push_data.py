#!/usr/bin/env python3
"""Writes the pushers' data into the game folder:

  def/push.def             the damage a mover deals each tick to what it crushes

  make_push_data.py <base folder>
"""
import os
import sys

PUSH_DEFS = """// pushers: made by tools/make_push_data.py

// dealt by a crushing mover on every tick the victim is wedged
entityDef damage_crush {
	"damage"	"5"
}
"""


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "r", encoding="ascii") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(data)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write_if_changed(os.path.join(argv[1], "def", "push.def"), PUSH_DEFS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
