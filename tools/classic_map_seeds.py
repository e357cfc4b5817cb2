#!/usr/bin/env python3
"""Writes the seed corpus of the classic map and view fuzz targets (fuzz/corpus/ClassicMap/ and
fuzz/corpus/ClassicView/, the same seeds): rooms 256 units square
in a row, joined by two-sided lines, with nodes, segs, reject and block map, and a few damaged copies.
Each seed is ten 16-bit lengths followed by the ten map lumps, things first.

Run from the project folder: tools/classic_map_seeds.py
"""
import os
import struct

OUTS = ["fuzz/corpus/ClassicMap", "fuzz/corpus/ClassicView"]


def name8(s):
    return s.encode()[:8].ljust(8, b"\0")


def rooms(count, things):
    verts = []
    for k in range(count + 1):
        verts += [(256 * k, 0), (256 * k, 256)]
    sides, lines, segs_of = [], [], [[] for _ in range(count)]

    def wall(v1, v2, sector, angle):
        sides.append((0, 0, "-", "-", "WALLTEX", sector))
        lines.append((v1, v2, 1, 0, 0, len(sides) - 1, -1))
        return (v1, v2, angle, len(lines) - 1, 0, 0)

    sectors = []
    for k in range(count):
        sectors.append((0, 128, "FLOOR1", "FLOOR1", 160, 0, k + 1))
        segs_of[k].append(wall(2 * k + 2, 2 * k, k, -0x8000))
        segs_of[k].append(wall(2 * k + 1, 2 * k + 3, k, 0))
    segs_of[0].append(wall(0, 1, 0, 0x4000))
    segs_of[count - 1].append(wall(2 * count + 1, 2 * count, count - 1, -0x4000))
    for k in range(1, count):
        front = len(sides)
        sides += [(0, 0, "-", "-", "-", k), (0, 0, "-", "-", "-", k - 1)]
        lines.append((2 * k, 2 * k + 1, 4, 0, 0, front, front + 1))
        segs_of[k].append((2 * k, 2 * k + 1, 0x4000, len(lines) - 1, 0, 0))
        segs_of[k - 1].append((2 * k + 1, 2 * k, -0x4000, len(lines) - 1, 1, 0))
    segs, subsectors = [], []
    for k in range(count):
        subsectors.append((len(segs_of[k]), len(segs)))
        segs += segs_of[k]
    nodes = []

    def build(a, b):
        if b - a == 1:
            return 0x8000 | a
        m = (a + b) // 2
        left, right = build(a, m), build(m, b)
        nodes.append((256 * m, 0, 0, 256, 256, 0, 256 * m, 256 * b, 256, 0, 256 * a, 256 * m, right, left))
        return len(nodes) - 1

    build(0, count)
    ox, oy = -8, -8
    columns, rows = (256 * count - ox) // 128 + 1, (256 - oy) // 128 + 1
    block = [ox, oy, columns, rows] + [0] * (columns * rows)
    for r in range(rows):
        for c in range(columns):
            block[4 + c + r * columns] = len(block)
            left, bottom = ox + 128 * c, oy + 128 * r
            for i, l in enumerate(lines):
                (ax, ay), (bx, by) = verts[l[0]], verts[l[1]]
                if max(ax, bx) >= left and min(ax, bx) < left + 128 and max(ay, by) >= bottom and min(ay, by) < bottom + 128:
                    block.append(i)
            block.append(-1)
    lumps = [
        b"".join(struct.pack("<5h", *t) for t in things),
        b"".join(struct.pack("<hhHHHhh", *l) for l in lines),
        b"".join(struct.pack("<hh", s[0], s[1]) + name8(s[2]) + name8(s[3]) + name8(s[4]) + struct.pack("<h", s[5])
                 for s in sides),
        b"".join(struct.pack("<hh", *v) for v in verts),
        b"".join(struct.pack("<6h", *s) for s in segs),
        b"".join(struct.pack("<HH", *s) for s in subsectors),
        b"".join(struct.pack("<12hHH", *n) for n in nodes),
        b"".join(struct.pack("<hh", s[0], s[1]) + name8(s[2]) + name8(s[3]) + struct.pack("<hhh", *s[4:])
                 for s in sectors),
        bytes((count * count + 7) // 8),
        b"".join(struct.pack("<h", w) for w in block),
    ]
    return lumps


def seed(lumps):
    return struct.pack("<10H", *(len(l) for l in lumps)) + b"".join(lumps)


def main():
    things = [(64, 64, 90, 1, 7), (300, 100, 0, 11, 7), (0, 0, 0, 0, 7), (400, 64, 0, 2, 7)]
    seeds = {"one_room": rooms(1, things[:1]), "three_rooms": rooms(3, things), "five_rooms": rooms(5, things)}
    bad = rooms(3, things)
    bad[4] = bad[4][:-12] + struct.pack("<6h", 0, 1, 0, 40, 0, 0)  # a seg naming no line
    seeds["bad_seg_line"] = bad
    bad = rooms(3, things)
    bad[9] = bad[9][:10]  # offsets cut short
    seeds["short_blockmap"] = bad
    bad = rooms(2, things)
    bad[6] = bad[6][:24] + struct.pack("<HH", 0, 0)  # a node naming itself
    seeds["node_cycle"] = bad
    for out in OUTS:
        os.makedirs(out, exist_ok=True)
        for name, lumps in seeds.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(seed(lumps))


if __name__ == "__main__":
    main()
