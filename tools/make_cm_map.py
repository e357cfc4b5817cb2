#!/usr/bin/env python3
"""Writes small ".map" texts of box brushes and patches for the collision-model build's tests, benchmark
and fuzz seeds.

  make_cm_map.py OUT.map --scene NAME [--grid N]
  make_cm_map.py --fuzz-seeds DIR       seeds for the map-building fuzz target

Scenes:
  room      a closed room of six wall brushes, stairs of four steps, two overlapping crates, a water pool
            brush, a clip brush, a bent patch, and a door entity of its own
  floor     an N x N grid of 32-unit floor brushes (--grid, default 4), all one material
  solids    the room without its patch: every surface the face of a closed brush
  nested    a small brush inside a large one, both solid
  bench     N rooms in a row (--grid), each a room scene shifted along x
"""

import argparse
import os


def fmt(v):
    text = "%.6g" % v
    return "0" if text == "-0" else text


def box(lo, hi, material="textures/a", materials=None):
    """A brush of six planes, normals out of the box; materials, when given, is one name per side in the
    order +x, -x, +y, -y, +z, -z."""
    sides = []
    for axis in range(3):
        for sign in (1, -1):
            n = [0.0, 0.0, 0.0]
            n[axis] = float(sign)
            dist = hi[axis] if sign > 0 else -lo[axis]
            sides.append((n, -dist))
    names = materials or [material] * 6
    lines = [" {", "  brushDef3", "  {"]
    for (n, d), name in zip(sides, names):
        lines.append('   ( %s %s %s %s ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) "%s" 0 0 0' % (
            fmt(n[0]), fmt(n[1]), fmt(n[2]), fmt(d), name))
    lines += ["  }", " }"]
    return "\n".join(lines)


def patch(material, rows):
    """rows[i][j] = (x, y, z): column i, row j of the control grid."""
    width, height = len(rows), len(rows[0])
    lines = [" {", "  patchDef2", "  {", '   "%s"' % material, "   ( %d %d 0 0 0 )" % (width, height), "   ("]
    for col in rows:
        pts = " ".join("( %s %s %s 0 0 )" % tuple(fmt(c) for c in p) for p in col)
        lines.append("    ( %s )" % pts)
    lines += ["   )", "  }", " }"]
    return "\n".join(lines)


def entity(pairs, primitives):
    lines = ["{"]
    for k, v in pairs:
        lines.append('"%s" "%s"' % (k, v))
    lines += primitives
    lines.append("}")
    return "\n".join(lines)


def room_primitives(x0=0.0, with_patch=True):
    """A room of inner size 256 x 256 x 128 from (x0, -128, 0) with its furniture."""
    prims = []
    t = 8.0
    lo, hi = (x0, -128.0, 0.0), (x0 + 256.0, 128.0, 128.0)
    prims.append(box((lo[0], lo[1], lo[2] - t), (hi[0], hi[1], lo[2])))        # floor
    prims.append(box((lo[0], lo[1], hi[2]), (hi[0], hi[1], hi[2] + t)))        # ceiling
    prims.append(box((lo[0] - t, lo[1], lo[2]), (lo[0], hi[1], hi[2])))        # walls
    prims.append(box((hi[0], lo[1], lo[2]), (hi[0] + t, hi[1], hi[2])))
    prims.append(box((lo[0], lo[1] - t, lo[2]), (hi[0], lo[1], hi[2])))
    prims.append(box((lo[0], hi[1], lo[2]), (hi[0], hi[1] + t, hi[2])))
    for step in range(4):                                                       # stairs
        prims.append(box((x0 + 160 + 16 * step, -128, 0), (x0 + 256, -64, 16 * (step + 1)), "textures/b"))
    prims.append(box((x0 + 32, 32, 0), (x0 + 96, 96, 32)))                     # two crates overlapping
    prims.append(box((x0 + 64, 48, 0), (x0 + 128, 80, 48)))
    prims.append(box((x0 + 16, -112, 0), (x0 + 64, -64, 24), "textures/water"))  # pool
    prims.append(box((x0 + 192, 64, 0), (x0 + 240, 112, 96), "textures/clip"))   # clip
    if not with_patch:
        return prims
    prims.append(patch("textures/a", [[(x0 + 100, -40, 0), (x0 + 100, -40, 32), (x0 + 100, -40, 64)],
                                      [(x0 + 132, -8, 0), (x0 + 132, -8, 32), (x0 + 132, -8, 64)],
                                      [(x0 + 164, -40, 0), (x0 + 164, -40, 32), (x0 + 164, -40, 64)]]))
    return prims


def scene(name, grid):
    world = [("classname", "worldspawn")]
    if name == "room":
        door = entity([("classname", "func_door"), ("name", "door1"), ("model", "door1")],
                      [box((120, -4, 0), (136, 4, 96), "textures/b")])
        return "Version 2\n" + entity(world, room_primitives()) + "\n" + door + "\n"
    if name == "solids":
        return "Version 2\n" + entity(world, room_primitives(with_patch=False)) + "\n"
    if name == "floor":
        prims = [box((32 * i, 32 * j, -16), (32 * (i + 1), 32 * (j + 1), 0))
                 for i in range(grid) for j in range(grid)]
        return "Version 2\n" + entity(world, prims) + "\n"
    if name == "nested":
        prims = [box((0, 0, 0), (128, 128, 128)), box((32, 32, 32), (64, 64, 64))]
        return "Version 2\n" + entity(world, prims) + "\n"
    if name == "bench":
        prims = []
        for r in range(grid):
            prims += room_primitives(r * 272.0)
        return "Version 2\n" + entity(world, prims) + "\n"
    raise SystemExit("unknown scene %s" % name)


def fuzz_seeds(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "room.map": scene("room", 0),
        "floor.map": scene("floor", 3),
        "nested.map": scene("nested", 0),
        "empty_entity.map": "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
        "thin_brush.map": "Version 2\n" + entity([("classname", "worldspawn")],
                                                 [box((0, 0, 0), (64, 64, 0.001))]) + "\n",
    }
    for name, text in seeds.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out", nargs="?")
    ap.add_argument("--scene", default="room")
    ap.add_argument("--grid", type=int, default=4)
    ap.add_argument("--fuzz-seeds")
    args = ap.parse_args()
    if args.fuzz_seeds:
        fuzz_seeds(args.fuzz_seeds)
        return
    if not args.out:
        raise SystemExit("no output file")
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(scene(args.scene, args.grid))


if __name__ == "__main__":
    main()
