#!/usr/bin/env python3
"""Writes the movement test map and its materials into the game folder:

  maps/game/testmove.map   one closed hall (floor top at z = 0) holding, each in its own lane, stairs of the
                           step height up to a landing and down again, a block higher than a step, a walkable
                           ramp and one too steep, a ladder wall, a pool of water with a ledge, a low ceiling,
                           a slick floor and a lift platform entity
  maps/game/testmove.proc  its world for the engine program: make_world.py's row of rooms moved onto the hall,
                           the solids inside it drawn as walls
  materials/move.mtr       the plain, slick, ladder and water surfaces the map names
  maps/game/testmove.aas48, 96   its navigation files: the hall's floor as one walkable area

  make_move_map.py [BASE]   (default: base/ beside tools/)

The tests of the player and monster physics read the numbers below through the map; keep them in step.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_cm_map import box as cm_box, entity, fmt  # noqa: E402
import make_aas  # noqa: E402
import make_world  # noqa: E402

FLOOR = "textures/move/floor"
SLICK = "textures/move/slick"
LADDER = "textures/move/ladder"
WATER = "textures/move/water"

MATERIALS = """// The surfaces of the movement test map.

textures/move/floor
{
}

textures/move/slick
{
	slick
}

textures/move/ladder
{
	ladder
}

textures/move/water
{
	water
	translucent
}
"""

# the hall's inside
X0, X1 = -512.0, 1536.0
Y0, Y1 = -512.0, 512.0
TOP = 512.0
T = 16.0

STEP = 16.0


def box(lo, hi, material=FLOOR, materials=None):
    # every solid names a surface of move.mtr, so loading the map asks for no image it lacks
    return cm_box(lo, hi, material, materials)


def planes_brush(planes, material=FLOOR):
    """A brush of (normal, point on the plane) pairs, normals out of the brush."""
    lines = [" {", "  brushDef3", "  {"]
    for n, p in planes:
        length = math.sqrt(sum(c * c for c in n))
        n = [c / length for c in n]
        d = -sum(a * b for a, b in zip(n, p))
        lines.append('   ( %s %s %s %s ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) "%s" 0 0 0' % (
            fmt(n[0]), fmt(n[1]), fmt(n[2]), fmt(d), material))
    lines += ["  }", " }"]
    return "\n".join(lines)


def ramp(x0, length, height, y0, y1):
    """A wedge rising along +x from the floor at x0 to height at x0 + length."""
    x1 = x0 + length
    return planes_brush([
        ((-height, 0.0, length), (x0, y0, 0.0)),
        ((0.0, 0.0, -1.0), (x0, y0, 0.0)),
        ((1.0, 0.0, 0.0), (x1, y0, 0.0)),
        ((0.0, 1.0, 0.0), (x0, y1, 0.0)),
        ((0.0, -1.0, 0.0), (x0, y0, 0.0)),
    ])


def interior():
    """The solids inside the hall, each ("box", lo, hi, materials) or ("ramp", x0, length, height, y0, y1)."""
    solids = []
    # stairs lane, y 128..256: three steps up from x 128, a landing from 224 to 384, three steps down
    for i in range(3):
        solids.append(("box", (128.0 + 32.0 * i, 128.0, 0.0), (160.0 + 32.0 * i, 256.0, STEP * (i + 1)), None))
    solids.append(("box", (224.0, 128.0, 0.0), (384.0, 256.0, 3 * STEP), None))
    for i in range(2):
        solids.append(("box", (384.0 + 32.0 * i, 128.0, 0.0), (416.0 + 32.0 * i, 256.0, STEP * (2 - i)), None))
    # a block higher than a step, y 320..448
    solids.append(("box", (128.0, 320.0, 0.0), (256.0, 448.0, 24.0), None))

    # ramps: walkable (normal . up = 0.8) at y -256..-128, steep (0.6) at y -448..-352, each with a landing
    solids.append(("ramp", 128.0, 128.0, 96.0, -256.0, -128.0))
    solids.append(("box", (256.0, -256.0, 0.0), (320.0, -128.0, 96.0), None))
    solids.append(("ramp", 128.0, 96.0, 128.0, -448.0, -352.0))
    solids.append(("box", (224.0, -448.0, 0.0), (288.0, -352.0, 128.0), None))

    # the ladder: a wall at x -256..-240 whose +x face is the ladder, with a landing on top behind it
    solids.append(("box", (-256.0, -64.0, 0.0), (-240.0, 64.0, 192.0), [LADDER, FLOOR, FLOOR, FLOOR, FLOOR, FLOOR]))
    solids.append(("box", (-512.0, -64.0, 0.0), (-256.0, 64.0, 192.0), None))

    # the pool: water 48 deep at x 640..896 on the floor, a ledge 18 high beyond it to x 1024
    solids.append(("box", (640.0, -64.0, 0.0), (896.0, 64.0, 48.0), [WATER] * 6))
    solids.append(("box", (896.0, -64.0, 0.0), (1024.0, 64.0, 18.0), None))

    # a low ceiling: a slab 50 above the floor at x -384..-256, y 128..256
    solids.append(("box", (-384.0, 128.0, 50.0), (-256.0, 256.0, 96.0), None))
    return solids


def world_primitives():
    prims = []
    # the floor, its slick corner apart
    prims.append(box((X0, Y0, -T), (-256.0, -320.0, 0.0), SLICK))
    prims.append(box((-256.0, Y0, -T), (X1, -320.0, 0.0), FLOOR))
    prims.append(box((X0, -320.0, -T), (X1, Y1, 0.0), FLOOR))
    # ceiling and walls
    prims.append(box((X0 - T, Y0 - T, TOP), (X1 + T, Y1 + T, TOP + T), FLOOR))
    prims.append(box((X0 - T, Y0 - T, -T), (X0, Y1 + T, TOP), FLOOR))
    prims.append(box((X1, Y0 - T, -T), (X1 + T, Y1 + T, TOP), FLOOR))
    prims.append(box((X0, Y0 - T, -T), (X1, Y0, TOP), FLOOR))
    prims.append(box((X0, Y1, -T), (X1, Y1 + T, TOP), FLOOR))
    for solid in interior():
        if solid[0] == "box":
            prims.append(box(solid[1], solid[2], materials=solid[3]))
        else:
            prims.append(ramp(*solid[1:]))
    return prims


def solid_faces(solid):
    """A solid's faces as (corners, outward normal), its underside on the floor left out."""
    if solid[0] == "box":
        (lx, ly, lz), (hx, hy, hz) = solid[1], solid[2]
        faces = [
            ([(hx, ly, lz), (hx, hy, lz), (hx, hy, hz), (hx, ly, hz)], (1.0, 0.0, 0.0)),
            ([(lx, ly, lz), (lx, ly, hz), (lx, hy, hz), (lx, hy, lz)], (-1.0, 0.0, 0.0)),
            ([(lx, hy, lz), (lx, hy, hz), (hx, hy, hz), (hx, hy, lz)], (0.0, 1.0, 0.0)),
            ([(lx, ly, lz), (hx, ly, lz), (hx, ly, hz), (lx, ly, hz)], (0.0, -1.0, 0.0)),
            ([(lx, ly, hz), (hx, ly, hz), (hx, hy, hz), (lx, hy, hz)], (0.0, 0.0, 1.0)),
        ]
        if lz > 0.0:
            faces.append(([(lx, ly, lz), (lx, hy, lz), (hx, hy, lz), (hx, ly, lz)], (0.0, 0.0, -1.0)))
        return faces
    x0, length, height, y0, y1 = solid[1:]
    x1 = x0 + length
    slope = math.sqrt(height * height + length * length)
    return [
        ([(x0, y0, 0.0), (x1, y0, height), (x1, y1, height), (x0, y1, 0.0)], (-height / slope, 0.0, length / slope)),
        ([(x1, y0, 0.0), (x1, y1, 0.0), (x1, y1, height), (x1, y0, height)], (1.0, 0.0, 0.0)),
        ([(x0, y0, 0.0), (x1, y0, 0.0), (x1, y0, height)], (0.0, -1.0, 0.0)),
        ([(x0, y1, 0.0), (x1, y1, height), (x1, y1, 0.0)], (0.0, 1.0, 0.0)),
    ]


def face_surface(corners, normal):
    """One face as draw vertices and a triangle fan wound as the world's floors are (clockwise seen from the
    front); texture coordinates from the two axes the face spans most."""
    e1 = [b - a for a, b in zip(corners[0], corners[1])]
    e2 = [b - a for a, b in zip(corners[0], corners[2])]
    turn = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
    if sum(a * b for a, b in zip(turn, normal)) < 0.0:
        corners = list(reversed(corners))
    major = max(range(3), key=lambda k: abs(normal[k]))
    u, v = [k for k in range(3) if k != major]
    verts = [p + (p[u] / 64.0, p[v] / 64.0) + tuple(normal) for p in corners]
    indexes = []
    for i in range(1, len(corners) - 1):
        indexes += [0, i + 1, i]
    return verts, indexes


def move_map():
    world = entity([("classname", "worldspawn")], world_primitives())
    start = entity([("classname", "info_player_start"), ("name", "info_player_start_1"), ("origin", "0 0 1"),
                    ("angle", "0")], [])
    # the lift: a 64 x 64 platform, 8 thick, at x 1152..1216; placed at its top, 96 up, it rests on the floor
    # and rises when a player steps onto it
    lift = entity([("classname", "func_plat"), ("name", "lift1"), ("model", "lift1"), ("origin", "1184 0 96"),
                   ("height", "96")],
                  [box((-32.0, -32.0, 0.0), (32.0, 32.0, 8.0))])
    # lamps for the engine program, after the lift: the tests that drop the lift drop them too
    lamps = "".join("\n" + entity([("classname", "light"), ("name", "lamp%d" % i), ("origin", "%s 0 256" % fmt(x)),
                                   ("light", "900")], []) for i, x in enumerate((-256.0, 256.0, 1024.0)))
    return "Version 2\n" + world + "\n" + start + "\n" + lift + lamps + "\n"


class HallWorld(make_world.World):
    """The row of rooms x 0..4 x 512, y and z -512..512, moved by (-512, 0, 512) onto the hall's inside
    (its ceiling higher than the hall's: the view never reaches it)."""

    SHIFT = (X0, 0.0, 512.0)

    def __init__(self):
        super().__init__(4, 512.0, 512.0, 256.0, 8)

    def moved(self, v):
        return (v[0] + self.SHIFT[0], v[1] + self.SHIFT[1], v[2] + self.SHIFT[2]) + tuple(v[3:])

    def area_model(self, i):
        return [(m, [self.moved(v) for v in verts], ix) for m, verts, ix in super().area_model(i)]

    def end_wall(self, i, parts):
        return [([self.moved(v) for v in verts], ix) for verts, ix in super().end_wall(i, parts)]

    def side_walls(self, i):
        walls = [([self.moved(v) for v in verts], ix) for verts, ix in super().side_walls(i)]
        # the hall's solids are drawn with its walls, each in the room its middle stands in (water is not drawn)
        for solid in interior():
            if solid[0] == "box" and solid[3] == [WATER] * 6:
                continue
            middle = (solid[1][0] + solid[2][0]) / 2.0 if solid[0] == "box" else solid[1] + solid[2] / 2.0
            if min(3, max(0, int((middle - X0) // 512.0))) == i:
                walls += [face_surface(corners, normal) for corners, normal in solid_faces(solid)]
        return walls

    def portals(self):
        return [(a, b, [self.moved(p) for p in pts]) for a, b, pts in super().portals()]

    def nodes(self):
        out = []
        for (a, b, c, d), front, back in super().nodes():
            out.append([(a, b, c, d - a * self.SHIFT[0] - b * self.SHIFT[1] - c * self.SHIFT[2]), front, back])
        return out


def move_world():
    return make_world.world_text(HallWorld(), material="textures/vork/floor", end_walls="textures/vork/wall",
                                 side_walls="textures/vork/wall")


def write_if_changed(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == data:
                return
    with open(path, "w") as f:
        f.write(data)


def main(argv):
    base = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "base")
    write_if_changed(os.path.join(base, "maps", "game", "testmove.map"), move_map())
    write_if_changed(os.path.join(base, "maps", "game", "testmove.proc"), move_world())
    write_if_changed(os.path.join(base, "materials", "move.mtr"), MATERIALS)
    crc = make_aas.geometry_crc(move_map())
    hall = make_aas.World([make_aas.box(X0 + T, Y0 + T, 0.0, X1 - T, Y1 - T, TOP)])
    folder = os.path.join(base, "maps", "game")
    make_aas.write_if_changed(os.path.join(folder, "testmove.aas48"), hall.text(crc=crc))
    make_aas.write_if_changed(os.path.join(folder, "testmove.aas96"),
                              hall.text(crc=crc, extension="aas96", bbox="(-24 -24 0)-(24 24 82)"))


if __name__ == "__main__":
    main(sys.argv)
