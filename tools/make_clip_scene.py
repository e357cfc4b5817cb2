#!/usr/bin/env python3
"""Writes a clip-world scene for the game's clip tests and benchmark: a ".map" text whose world is a walled
floor with pillars (the collision model build turns it into the world model), and beside it a ".scene"
text with one clip model a line, scattered from a fixed seed.

  make_clip_scene.py OUT_BASE --seed N --models N [--size S]

writes OUT_BASE.map and OUT_BASE.scene. A scene line:

  <shape> <minx> <miny> <minz> <maxx> <maxy> <maxz> <ox> <oy> <oz> <yaw> <contents> <owner> <enabled>

shape is box, cylinder or cone (trace models inside the bounds, in the model's own frame); origin and yaw
place it; contents are decimal flags; owner is the index of the line whose entity owns it, -1 for none;
enabled is 1 or 0.
"""

import argparse
import random

CONTENTS = [1, 1, 1, 0x100, 0x100, 0x1000, 0x4]


def fmt(v):
    text = "%.6g" % v
    return "0" if text == "-0" else text


def box(lo, hi, material="textures/clip_scene"):
    lines = [" {", "  brushDef3", "  {"]
    for axis in range(3):
        for sign in (1, -1):
            n = [0.0, 0.0, 0.0]
            n[axis] = float(sign)
            dist = hi[axis] if sign > 0 else -lo[axis]
            lines.append('   ( %s %s %s %s ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) "%s" 0 0 0' % (
                fmt(n[0]), fmt(n[1]), fmt(n[2]), fmt(-dist), material))
    lines += ["  }", " }"]
    return "\n".join(lines)


def world(size, rng):
    brushes = [
        box((-size - 16, -size - 16, -16), (size + 16, size + 16, 0)),  # floor
        box((-size - 16, -size - 16, 512), (size + 16, size + 16, 528)),  # ceiling
        box((-size - 16, -size - 16, 0), (-size, size + 16, 512)),
        box((size, -size - 16, 0), (size + 16, size + 16, 512)),
        box((-size, -size - 16, 0), (size, -size, 512)),
        box((-size, size, 0), (size, size + 16, 512)),
    ]
    for _ in range(6):
        x = rng.uniform(-size + 64, size - 64)
        y = rng.uniform(-size + 64, size - 64)
        brushes.append(box((x - 24, y - 24, 0), (x + 24, y + 24, rng.uniform(64, 400))))
    return "Version 2\n{\n\"classname\" \"worldspawn\"\n" + "\n".join(brushes) + "\n}\n"


def scene(count, size, rng):
    lines = []
    for i in range(count):
        shape = rng.choice(["box", "box", "cylinder", "cone"])
        hx, hy, hz = rng.uniform(2, 40), rng.uniform(2, 40), rng.uniform(2, 48)
        lo = (-hx, -hy, 0 if shape != "box" else -hz)
        hi = (hx, hy, 2 * hz if shape != "box" else hz)
        origin = (rng.uniform(-size, size), rng.uniform(-size, size), rng.uniform(8, 480))
        yaw = rng.choice([0, 0, 0, rng.uniform(0, 360)])
        contents = rng.choice(CONTENTS)
        owner = rng.randrange(i) if i > 0 and rng.random() < 0.15 else -1
        enabled = 0 if rng.random() < 0.08 else 1
        lines.append("%s %s %s %s %s %s %s %s %s %s %s %d %d %d" % (
            shape, fmt(lo[0]), fmt(lo[1]), fmt(lo[2]), fmt(hi[0]), fmt(hi[1]), fmt(hi[2]),
            fmt(origin[0]), fmt(origin[1]), fmt(origin[2]), fmt(yaw), contents, owner, enabled))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--models", type=int, default=200)
    parser.add_argument("--size", type=float, default=1024.0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.out + ".map", "w") as f:
        f.write(world(args.size, rng))
    with open(args.out + ".scene", "w") as f:
        f.write(scene(args.models, args.size, rng))


if __name__ == "__main__":
    main()
