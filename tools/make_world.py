#!/usr/bin/env python3
"""Writes small world files ("proc" text) for tests, benchmarks, fuzz seeds and the shipped sample.

The world is a row of box rooms along x, room i spanning x = i*W .. (i+1)*W, y and z = -H .. H, with a
square portal in each wall between neighbours. The area tree splits the rooms with planes x = c and is
solid outside the row. Each room's area model holds its floor (a grid) and its ceiling; an
optional inline model and a pre-computed shadow volume follow.

  make_world.py OUT.proc [--rooms N] [--width W] [--half H] [--portal P] [--inline] [--shadow]
                [--tris-per-room T] [--corrupt KIND] [--material NAME]
                [--end-walls MATERIAL [--wall-parts K]] [--side-walls MATERIAL]

--end-walls puts a wall surface of that material across each end of the row (x = 0 facing +x in the
first room, x = end facing -x in the last), each wall made of K quads side by side, each quad its own
surface, for mirrors, camera screens and GUI surfaces. Texture coordinates run 0..1 across the whole
wall: s along the wall from the viewer's left, t from the top down.

--side-walls closes each room along its sides (y = -H facing +y, y = H facing -y), one quad a side, with
texture coordinates as for the end walls.

The shipped sample is written by make_game_data.py: --rooms 4 --inline --tris-per-room 8
--material textures/vork/floor --end-walls textures/vork/wall --side-walls textures/vork/wall
  make_world.py --fuzz-seeds DIR      text seeds for the world-file fuzz target
  make_world.py --compiled-seeds DIR  compiled ("bproc") seeds for the compiled-world fuzz target
"""

import argparse
import os
import struct
import sys


def fmt(v):
    text = "%.6g" % v
    return "0" if text == "-0" else text


class World:
    def __init__(self, rooms, width, half, portal, tris_per_room):
        self.rooms = rooms
        self.width = width
        self.half = half
        self.portal = portal
        self.tris_per_room = tris_per_room

    def area_model(self, i):
        """Two surfaces: the floor as a grid (at least two triangles), the ceiling as one quad."""
        x0, x1 = i * self.width, (i + 1) * self.width
        h = self.half
        surfaces = []
        # floor grid of n x n quads; texture coordinates far from 0 so that they get re-centred
        n = 1
        while 2 * n * n < self.tris_per_room:
            n += 1
        verts, indexes = [], []
        for r in range(n + 1):
            for c in range(n + 1):
                x = x0 + (x1 - x0) * c / n
                y = -h + 2 * h * r / n
                verts.append((x, y, -h, x / 64.0 + 100.0, y / 64.0 + 40.0, 0.0, 0.0, 1.0))
        for r in range(n):
            for c in range(n):
                a = r * (n + 1) + c
                b, d, e = a + 1, a + n + 1, a + n + 2
                indexes += [a, d, b, b, d, e]
        surfaces.append(("textures/base/floor", verts, indexes))
        verts = [(x0, -h, h, 0.5, 0.5, 0, 0, -1), (x1, -h, h, 2.5, 0.5, 0, 0, -1),
                 (x1, h, h, 2.5, 2.5, 0, 0, -1), (x0, h, h, 0.5, 2.5, 0, 0, -1)]
        surfaces.append(("textures/base/ceiling", verts, [0, 1, 2, 0, 2, 3]))
        return surfaces

    def end_wall(self, i, parts):
        """The quads of the end wall of room i, if it has one: room 0 at x = 0 facing +x, the last at x = end
        facing -x. Seen from inside, s runs from left to right and t from top to bottom."""
        h = self.half
        walls = []
        if i == 0:
            walls.append((0.0, 1.0))
        if i == self.rooms - 1:
            walls.append((self.rooms * self.width, -1.0))
        out = []
        for x, facing in walls:
            for k in range(parts):
                # the viewer inside looks along -facing: its left is -y when the wall faces +x, +y otherwise
                s0, s1 = k / parts, (k + 1) / parts
                y0 = (-h + 2 * h * s0) if facing > 0 else (h - 2 * h * s0)
                y1 = (-h + 2 * h * s1) if facing > 0 else (h - 2 * h * s1)
                verts = [(x, y0, h, s0, 0.0, facing, 0, 0), (x, y1, h, s1, 0.0, facing, 0, 0),
                         (x, y1, -h, s1, 1.0, facing, 0, 0), (x, y0, -h, s0, 1.0, facing, 0, 0)]
                # front faces wind clockwise as seen, like the floor and ceiling
                out.append((verts, [0, 1, 2, 0, 2, 3]))
        return out

    def side_walls(self, i):
        """The two side quads of room i, corners from the viewer's top left, clockwise as seen from inside."""
        x0, x1 = i * self.width, (i + 1) * self.width
        h = self.half
        near = [(x1, -h, h, 0.0, 0.0, 0, 1, 0), (x0, -h, h, 1.0, 0.0, 0, 1, 0),
                (x0, -h, -h, 1.0, 1.0, 0, 1, 0), (x1, -h, -h, 0.0, 1.0, 0, 1, 0)]
        far = [(x0, h, h, 0.0, 0.0, 0, -1, 0), (x1, h, h, 1.0, 0.0, 0, -1, 0),
               (x1, h, -h, 1.0, 1.0, 0, -1, 0), (x0, h, -h, 0.0, 1.0, 0, -1, 0)]
        return [(near, [0, 1, 2, 0, 2, 3]), (far, [0, 1, 2, 0, 2, 3])]

    def portals(self):
        out = []
        p = self.portal
        for i in range(self.rooms - 1):
            x = (i + 1) * self.width
            pts = [(x, -p, -p), (x, p, -p), (x, p, p), (x, -p, p)]
            out.append((i, i + 1, pts))
        return out

    def nodes(self):
        """Pre-order, so that every child node number is larger than its parent's."""
        nodes = []

        def add(plane):
            nodes.append([plane, 0, 0])
            return len(nodes) - 1

        def build(lo, hi):
            if hi - lo == 1:
                return -1 - lo
            mid = (lo + hi) // 2
            n = add((1.0, 0.0, 0.0, -mid * self.width))
            nodes[n][1] = build(mid, hi)
            nodes[n][2] = build(lo, mid)
            return n

        root = add((1.0, 0.0, 0.0, 0.0))  # x > 0, else solid
        end = add((-1.0, 0.0, 0.0, self.rooms * self.width))  # x < end, else solid
        nodes[root][1], nodes[root][2] = end, 0
        inner = build(0, self.rooms)
        nodes[end][1], nodes[end][2] = inner, 0
        return nodes


def surface_text(material, verts, indexes):
    lines = ['\t{ "%s" %d %d' % (material, len(verts), len(indexes))]
    for v in verts:
        lines.append("\t\t( " + " ".join(fmt(c) for c in v) + " )")
    for k in range(0, len(indexes), 12):
        lines.append("\t\t" + " ".join(str(x) for x in indexes[k:k + 12]))
    lines.append("\t}")
    return "\n".join(lines)


def model_text(name, surfaces):
    body = "\n".join(surface_text(*s) for s in surfaces)
    return 'model {\n\t"%s"\n\t%d\n%s\n}\n' % (name, len(surfaces), body)


def shadow_text(name):
    # a closed triangular prism: five shadow vertices (odd on purpose) and its eight triangles
    verts = [(0, 0, 0), (32, 0, 0), (0, 32, 0), (0, 0, 64), (32, 0, 64)]
    indexes = [0, 2, 1, 0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 0, 3]
    lines = ['shadowModel {\n\t"%s"' % name, "\t%d %d %d %d %d" % (len(verts), 9, 12, len(indexes), 0x30)]
    for v in verts:
        lines.append("\t( " + " ".join(fmt(c) for c in v) + " )")
    lines.append("\t" + " ".join(str(x) for x in indexes))
    lines.append("}")
    return "\n".join(lines) + "\n"


def world_text(w, inline=False, shadow=False, corrupt=None, material=None, end_walls=None, wall_parts=1,
               side_walls=None):
    parts = ["mapProcFile003\n"]
    for i in range(w.rooms):
        surfaces = w.area_model(i)
        if material:
            surfaces = [(material, verts, indexes) for _, verts, indexes in surfaces]
        if end_walls:
            surfaces += [(end_walls, verts, indexes) for verts, indexes in w.end_wall(i, wall_parts)]
        if side_walls:
            surfaces += [(side_walls, verts, indexes) for verts, indexes in w.side_walls(i)]
        parts.append(model_text("_area%d" % i, surfaces))
    if inline:
        verts = [(10, -8, -8, 0, 0, 1, 0, 0), (10, 8, -8, 1, 0, 1, 0, 0), (10, 8, 8, 1, 1, 1, 0, 0),
                 (10, -8, 8, 0, 1, 1, 0, 0)]
        parts.append(model_text("inline_door", [(material or "textures/base/door", verts, [0, 1, 2, 0, 2, 3])]))
    if shadow:
        parts.append(shadow_text("_prelight_lamp"))
    portals = w.portals()
    lines = ["interAreaPortals {", "\t%d %d" % (w.rooms, len(portals))]
    for a1, a2, pts in portals:
        lines.append("\t%d %d %d " % (len(pts), a1, a2) + " ".join(
            "( " + " ".join(fmt(c) for c in p) + " )" for p in pts))
    lines.append("}")
    parts.append("\n".join(lines) + "\n")
    nodes = w.nodes()
    lines = ["nodes {", "\t%d" % len(nodes)]
    for plane, front, back in nodes:
        lines.append("\t( " + " ".join(fmt(c) for c in plane) + " ) %d %d" % (front, back))
    lines.append("}")
    parts.append("\n".join(lines) + "\n")
    text = "".join(parts)
    if corrupt is not None:
        text = CORRUPTIONS[corrupt](text, w)
    return text


def replace_once(text, old, new):
    if old not in text:
        raise SystemExit("corruption target %r not in the world" % old)
    return text.replace(old, new, 1)


# Each breaks one rule of the format; the loader must refuse the file.
CORRUPTIONS = {
    "area-past-count": lambda t, w: replace_once(t, "\t4 0 1 ", "\t4 0 %d " % (w.rooms + 5)),
    "child-backwards": lambda t, w: replace_once(t, ") 1 0\n", ") 0 0\n").replace(") 2 0\n", ") 1 0\n", 1),
    "index-past-verts": lambda t, w: replace_once(t, "\t\t0 1 2 0 2 3", "\t\t0 1 2 0 2 9"),
    "negative-surfaces": lambda t, w: replace_once(t, '"_area0"\n\t2', '"_area0"\n\t-1'),
    "huge-verts": lambda t, w: replace_once(t, '{ "textures/base/ceiling" 4 6', '{ "textures/base/ceiling" 70000 6'),
    "no-nodes": lambda t, w: t[:t.index("nodes {")],
    "bad-keyword": lambda t, w: replace_once(t, "interAreaPortals {", "Model {"),
    "truncated": lambda t, w: t[:len(t) * 2 // 3],
}


def half(v):
    """IEEE half float, truncated, as the render vertex stores texture coordinates."""
    bits = struct.unpack(">I", struct.pack(">f", v))[0]
    sign = (bits >> 16) & 0x8000
    exp = ((bits >> 23) & 0xFF) - 112
    if exp <= 0:
        return sign
    if exp >= 31:
        return sign | 0x7BFF
    return sign | (exp << 10) | ((bits >> 13) & 0x3FF)


def unit_byte(v):
    return max(0, min(255, int((v + 1.0) * 127.5 + 0.5)))


def bstring(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def compiled_model(name, surfaces, stamp):
    """A model section of the compiled world: the name, then the static model's cache with its vertices
    and indexes only (the loader derives nothing from it). Counts big-endian, floats and strings
    little-endian."""
    out = bytearray(bstring("shadowmodel") + bstring(name))
    out += b"BRMl" + struct.pack(">q", stamp) + struct.pack(">i", len(surfaces))
    lo = [min(v[k] for _, verts, _ in surfaces for v in verts) for k in range(3)]
    hi = [max(v[k] for _, verts, _ in surfaces for v in verts) for k in range(3)]
    for material, verts, indexes in surfaces:
        out += struct.pack(">i", 0) + bstring(material) + b"\x01"
        slo = [min(v[k] for v in verts) for k in range(3)]
        shi = [max(v[k] for v in verts) for k in range(3)]
        out += struct.pack("<6f", *(slo + shi)) + struct.pack(">i", 0) + bytes([0, 1, 0, 0])
        out += struct.pack(">2i", len(verts), len(verts))
        for v in verts:
            out += struct.pack("<3f", *v[:3]) + struct.pack(">2H", half(v[3]), half(v[4]))
            out += bytes([unit_byte(v[5]), unit_byte(v[6]), unit_byte(v[7]), 0, 255, 128, 128, 255]) + bytes(8)
        out += struct.pack(">i", 0) + struct.pack(">i", len(indexes)) + struct.pack(">%dH" % len(indexes), *indexes)
        out += struct.pack(">4i", 0, 0, 0, 0) + b"\x00" + struct.pack(">3i", 0, 0, 0)
    out += struct.pack("<6f", *(lo + hi)) + struct.pack(">3i", 0, 0, 0) + bstring(name)
    out += bytes([1 if name.startswith("_area") else 0, 0, 0, 0, 0, 0, 1, 1, 1])
    return bytes(out)


def compiled_world(w, map_name, stamp=-1):
    sections = [compiled_model("_area%d" % i, w.area_model(i), stamp) for i in range(w.rooms)]
    portals = w.portals()
    body = bstring("interAreaPortals") + struct.pack(">2i", w.rooms, len(portals))
    for a1, a2, pts in portals:
        body += struct.pack(">3i", len(pts), a1, a2) + b"".join(struct.pack(">3f", *p) for p in pts)
    sections.append(body)
    nodes = w.nodes()
    body = bstring("nodes") + struct.pack(">i", len(nodes))
    for plane, front, back in nodes:
        body += struct.pack(">4f2i", *plane, front, back)
    sections.append(body)
    header = bytes([0x50, 0x52, 0x4F, 0x01]) + struct.pack(">i", len(sections)) + bstring(map_name)
    return header + struct.pack(">q", stamp) + b"".join(sections)


def write(path, text):
    d = os.path.dirname(path)
    if d:
        os.makedirs(d, exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", nargs="?")
    ap.add_argument("--rooms", type=int, default=3)
    ap.add_argument("--width", type=float, default=256.0)
    ap.add_argument("--half", type=float, default=96.0)
    ap.add_argument("--portal", type=float, default=48.0)
    ap.add_argument("--tris-per-room", type=int, default=2)
    ap.add_argument("--inline", action="store_true")
    ap.add_argument("--shadow", action="store_true")
    ap.add_argument("--corrupt", choices=sorted(CORRUPTIONS))
    ap.add_argument("--material", help="one material for every surface")
    ap.add_argument("--end-walls", metavar="MATERIAL", help="a wall of this material across each end of the row")
    ap.add_argument("--wall-parts", type=int, default=1, help="quads, each its own surface, per end wall")
    ap.add_argument("--side-walls", metavar="MATERIAL", help="walls of this material along the sides of each room")
    ap.add_argument("--fuzz-seeds", metavar="DIR")
    ap.add_argument("--compiled-seeds", metavar="DIR")
    a = ap.parse_args()
    if a.fuzz_seeds:
        write(os.path.join(a.fuzz_seeds, "rooms1.proc"), world_text(World(1, 128, 64, 32, 2)))
        write(os.path.join(a.fuzz_seeds, "rooms3_all.proc"),
              world_text(World(3, 128, 64, 32, 8), inline=True, shadow=True))
        write(os.path.join(a.fuzz_seeds, "child_backwards.proc"),
              world_text(World(3, 128, 64, 32, 2), corrupt="child-backwards"))
        return 0
    if a.compiled_seeds:
        os.makedirs(a.compiled_seeds, exist_ok=True)
        for name, world in (("rooms1.bproc", World(1, 128, 64, 32, 2)), ("rooms3.bproc", World(3, 128, 64, 32, 8))):
            with open(os.path.join(a.compiled_seeds, name), "wb") as f:
                f.write(compiled_world(world, "maps/fuzz/bin.map"))
        return 0
    if not a.out:
        ap.error("an output file is needed")
    w = World(a.rooms, a.width, a.half, a.portal, a.tris_per_room)
    if a.wall_parts < 1:
        ap.error("--wall-parts must be at least 1")
    write(a.out, world_text(w, a.inline, a.shadow, a.corrupt, a.material, a.end_walls, a.wall_parts,
                                 a.side_walls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
