#!/usr/bin/env python3
"""A model of bullet-hole decals on glass shards in float32, standard library only.

Cuts each pane with glass_fracture_model.py, then lays square decals on its
shards: the square's angle is drawn from the game's shared random generator
(seed x 69069 + 1, the low 15 bits over 32768), its texture axes come from the
negated direction and the angle, every shard point gets its texture
coordinates and four out-of-range bits, and a shard takes the decal, its whole
polygon unclipped, unless all its points lie beyond one side of the square.
Every float operation is rounded to float32 (struct) in the order the engine's
vector code performs it.

    glass_decal_model.py OUT    writes the table of cases, their decals and the shards' decal polygons
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glass_fracture_model as m  # noqa: E402
from glass_fracture_model import f, bits, add, sub, mul, div, dot, cross, normalize  # noqa: E402


class Random:
    """The game's shared generator."""

    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def float(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        return div(f(self.seed & 0x7FFF), 32768.0)


def scale(v, s):
    return [mul(v[0], s), mul(v[1], s), mul(v[2], s)]


def vadd(a, b):
    return [add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2])]


def vsub(a, b):
    return [sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])]


def axes(point, direction, size, r):
    """The square's two texture axes and offsets."""
    a = mul(m.TWO_PI, r)
    c = f(math.cos(a))
    s = -f(math.sin(a))
    n = normalize([-direction[0], -direction[1], -direction[2]])
    if n[0] == 0.0 and n[1] == 0.0:
        left = [1.0, 0.0, 0.0]
    else:
        left = normalize([-n[1], n[0], 0.0])
    down = cross(left, n)
    inv = div(1.0, size)
    t0 = scale(vadd(scale(left, c), scale(down, s)), inv)
    t1 = scale(vsub(scale(left, s), scale(down, c)), inv)
    return t0, t1, sub(0.5, dot(point, t0)), sub(0.5, dot(point, t1))


def lay(shards, decals, point, direction, size, r):
    """Appends to each shard's decal list the polygon the square reaches, as (u, v) per point."""
    t0, t1, d0, d1 = axes(point, direction, size, r)
    for i, (center, pts) in enumerate(shards):
        common = 0xF
        uv = []
        for p in pts:
            q = [add(center[k], p[k]) for k in range(3)]
            u = add(dot(q, t0), d0)
            v = add(dot(q, t1), d1)
            common &= (1 if u < 0.0 else 0) | (2 if u > 1.0 else 0) | (4 if v < 0.0 else 0) | (8 if v > 1.0 else 0)
            uv.append((u, v))
        if common == 0 and pts:
            decals[i].append(uv)


def tilt(x, y):
    return 0.5 * x + 0.25 * y


CASES = [
    # name, pane, entity number, "maxShardArea" key, seed, decals (point, direction, size)
    ('square-hits', m.rect(100, 100), 1, '200', 17,
     [((50, 50, 0), (0, 0, -1), 40), ((10, 90, 0), (0.3, -0.2, -1), 25), ((100, 50, 0), (0, 0, 1), 40),
      ((50, 50, 0), (0, 0, -1), 40)]),
    ('off-the-pane', m.rect(100, 100), 1, '200', 3, [((200, 200, 0), (0, 0, -1), 40)]),
    ('tilted', m.fan([(0, 0), (150, 0), (150, 90), (0, 90)], tilt), 1023, '200', 5,
     [((75, 45, tilt(75, 45)), (0.5, 0.25, -1), 30), ((140, 10, tilt(140, 10)), (-0.5, -0.25, 1), 60)]),
    ('grid', m.grid(4, 25), 12, '150', 99, [((0, 0, 0), (0, 0, -1), 50), ((60, 35, 0), (1, 1, -3), 20)]),
]


def main():
    out = []
    for name, (verts, indexes), entity, key, seed, laid in CASES:
        shards = m.cut_pane(verts, indexes, entity, m.max_shard_area(key), False)
        out.append('case %s %d %s %d' % (name, entity, key, seed))
        out.append('verts %d' % len(verts))
        for v in verts:
            out.append(' '.join(bits(c) for c in v))
        out.append('indexes %d %s' % (len(indexes), ' '.join(str(i) for i in indexes)))
        random = Random(seed)
        decals = [[] for _ in shards]
        out.append('decals %d' % len(laid))
        for point, direction, size in laid:
            point, direction, size = [f(c) for c in point], [f(c) for c in direction], f(size)
            r = random.float()
            out.append('decal %s %s %s %s' % (' '.join(bits(c) for c in point), ' '.join(bits(c) for c in direction),
                                               bits(size), bits(r)))
            lay(shards, decals, point, direction, size, r)
        out.append('shards %d' % len(shards))
        for i, (center, pts) in enumerate(shards):
            out.append('shard %d %d' % (len(pts), len(decals[i])))
            for uv in decals[i]:
                out.append(' '.join('%s %s' % (bits(u), bits(v)) for u, v in uv))
    with open(sys.argv[1], 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
