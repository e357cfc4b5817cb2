#!/usr/bin/env python3
"""Samples straight sight lines through the doors of generated room worlds, for
the PVS test: a line from a point in one room to a point in another that
crosses every wall on its way inside an open door shows that the first room
can see the second, so the PVS row of the first must hold the second.

The worlds are the test's own (PvsTest.cpp, GridWorld): a grid of 256-unit
rooms, 4 by 3, with doors drawn from the game's random generator
(seed * 69069 + 1, 15-bit results) seeded 1 to 6. Every door counts as open:
the table ignores portal states.

  pvs_sight_lines.py OUT   writes per world "world seed doors first-door-start", then
                           "seed from to" lines, one per pair found

Only the standard library; the output is the same on every run."""

import random
import sys

SIZE = 256.0
NX, NY = 4, 3
SEEDS = range(1, 7)
SAMPLES = 1500  # lines per ordered pair of rooms


class GameRandom:
    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def int(self, n=None):
        if n is not None and n <= 0:
            return 0
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        value = self.seed & 0x7FFF
        return value if n is None else value % n


def grid_world(seed):
    """Doors as (room, other, axis, coord, lo, hi): the span lo..hi along the other horizontal axis."""
    rnd = GameRandom(seed)
    doors = []
    for y in range(NY):
        for x in range(NX):
            room = y * NX + x
            for axis in (0, 1):
                if (axis == 0 and x + 1 >= NX) or (axis == 1 and y + 1 >= NY) or rnd.int(3) == 0:
                    continue
                width = 16.0 + rnd.int(160)
                start = float(rnd.int(int(SIZE - width)))
                other = room + 1 if axis == 0 else room + NX
                cell = x if axis == 1 else y  # along the other axis
                lo = cell * SIZE + start
                coord = ((x if axis == 0 else y) + 1) * SIZE
                doors.append((room, other, axis, coord, lo, lo + width))
    return doors


def cell_of(p):
    return int(p[1] // SIZE) * NX + int(p[0] // SIZE)


def sees(doors, p, q):
    """Walks the grid lines the segment crosses, in order; each must be crossed inside a door joining the cells."""
    crossings = []
    for axis in (0, 1):
        a, b = p[axis], q[axis]
        if a == b:
            continue
        lo, hi = sorted((a, b))
        k = int(lo // SIZE) + 1
        while k * SIZE < hi:
            t = (k * SIZE - a) / (b - a)
            crossings.append((t, axis, k * SIZE))
            k += 1
    crossings.sort()
    for i in range(1, len(crossings)):
        if abs(crossings[i][0] - crossings[i - 1][0]) < 1e-9:
            return False  # through a corner
    for t, axis, coord in crossings:
        point = [p[c] + (q[c] - p[c]) * t for c in range(3)]
        along = 1 - axis
        before = list(point)
        after = list(point)
        step = 1e-3 if q[axis] > p[axis] else -1e-3
        before[axis] -= step
        after[axis] += step
        c0, c1 = cell_of(before), cell_of(after)
        if not any({d[0], d[1]} == {c0, c1} and d[2] == axis and d[3] == coord and d[4] <= point[along] <= d[5]
                   for d in doors):
            return False
    return True


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    sampler = random.Random(110)
    lines = []
    for seed in SEEDS:
        doors = grid_world(seed)
        lines.append("world %d %d %d" % (seed, len(doors), int(doors[0][4]) if doors else -1))
        for a in range(NX * NY):
            for b in range(NX * NY):
                if a == b:
                    continue
                ax, ay = a % NX, a // NX
                bx, by = b % NX, b // NX
                for _ in range(SAMPLES):
                    p = (ax * SIZE + 1 + sampler.random() * (SIZE - 2), ay * SIZE + 1 + sampler.random() * (SIZE - 2),
                         1 + sampler.random() * (SIZE - 2))
                    q = (bx * SIZE + 1 + sampler.random() * (SIZE - 2), by * SIZE + 1 + sampler.random() * (SIZE - 2),
                         1 + sampler.random() * (SIZE - 2))
                    if sees(doors, p, q):
                        lines.append("%d %d %d" % (seed, a, b))
                        break
    with open(argv[1], "w", encoding="ascii", newline="\n") as f:
        f.write("# seed from to: a straight line from room 'from' reaches room 'to' through doors\n")
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
