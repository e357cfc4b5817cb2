#!/usr/bin/env python3
"""Writes base/materials/tables.mtr: the tables "sinTable" and "cosTable" that
materials look up for "rotate" and wave expressions. An index of 0..1 is one
full turn; the table declaration itself repeats the first value at the end,
so lookups wrap smoothly."""
import math
import os
import sys

STEPS = 256


def table(name, fn):
    values = [fn(2 * math.pi * i / STEPS) for i in range(STEPS)]
    rows = []
    for i in range(0, len(values), 8):
        rows.append("\t\t" + ", ".join("%.6f" % (0.0 if abs(v) < 5e-7 else v) for v in values[i:i + 8]))
    return "table %s\n{\n\t{\n%s\n\t}\n}\n" % (name, ",\n".join(rows))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "base", "materials", "tables.mtr")
    text = ("// made by tools/make_material_tables.py: one turn in %d steps\n\n" % STEPS +
            table("sinTable", math.sin) + "\n" + table("cosTable", math.cos))
    with open(out, "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
