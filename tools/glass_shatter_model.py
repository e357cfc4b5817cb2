#!/usr/bin/env python3
"""A model of glass panes shattering, standard library only, in float32.

Cuts each pane with glass_fracture_model.py and places it, links the shards
that share an edge (an edge of one overlapping an edge of the other on the same
line, run the other way), marks those with an edge left unshared as on the
outline, then shatters it: every attached shard whose centre lies within the
largest radius of the point falls, pushed along the impulse and spun about the
cross of the impulse's direction and the way from the point to the shard, by a
factor that is 0 at the smallest radius and 1 at and beyond the largest; then
every group of attached shards, linked through attached neighbours, none of
which lies on the outline, falls without push.

    glass_shatter_model.py OUT    writes the table of cases, their shatters and what each shard became
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glass_fracture_model as m  # noqa: E402
from glass_fracture_model import f, bits, add, sub, mul, div, dot, cross, normalize, length, rsqrt  # noqa: E402

# the entity's spawn key defaults: radii, the velocity scales and the shard's mass
MAX_RADIUS = f(40.0)
MIN_RADIUS = f(10.0)
LINEAR_SCALE = f(0.1)
ANGULAR_SCALE = f(40.0)
SHARD_MASS = f(20.0)
PANE_ORIGIN = [0.0, 0.0, f(100.0)]


def vsub(a, b):
    return [sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])]


def scale(v, s):
    return [mul(v[0], s), mul(v[1], s), mul(v[2], s)]


def to_mat3(v):
    """Row 0 the vector, row 1 the left of its x and y, row 2 their cross."""
    s = add(mul(v[0], v[0]), mul(v[1], v[1]))
    if s == 0.0:
        left = [1.0, 0.0, 0.0]
    else:
        r = rsqrt(s)
        left = [mul(-v[1], r), mul(v[0], r), 0.0]
    return [v, left, cross(v, left)]


class Shard:
    def __init__(self, center, pts):
        self.center = [add(center[k], PANE_ORIGIN[k]) for k in range(3)]
        self.points = [[add(self.center[k], p[k]) for k in range(3)] for p in pts]
        self.neighbours = []
        self.shared = [False] * len(pts)
        self.on_border = False
        self.drop_time = -1
        self.angular = None
        self.linear = None


def bounds(points, margin=0.0):
    return [min(p[k] for p in points) - margin for k in range(3)], [max(p[k] for p in points) + margin for k in range(3)]


def apart(a, b):
    return any(a[1][k] < b[0][k] or b[1][k] < a[0][k] for k in range(3))


def find_neighbours(shards):
    # a shard whose points all lie well away from an edge cannot match it: skipped unlooked-at, for speed only
    boxes = [bounds(s.points) for s in shards]
    for a in shards:
        n = len(a.points)
        for j in range(n):
            p1, p2 = a.points[j], a.points[(j + 1) % n]
            d = normalize(vsub(p2, p1))
            axis = to_mat3(d)
            near = bounds([p1, p2], 1.0)
            for bi, b in enumerate(shards):
                if b is a or apart(near, boxes[bi]) or b in a.neighbours:
                    continue
                count = len(b.points)
                for l in range(count - 1, -1, -1):
                    q1, q2 = b.points[l - 1], b.points[l]
                    if dot(d, vsub(q1, p1)) <= 0.1 or dot(d, vsub(p2, q2)) <= 0.1:
                        continue
                    if any(abs(dot(axis[r], vsub(q, p1))) > 0.1 for q in (q1, q2) for r in (1, 2)):
                        continue
                    a.neighbours.append(b)
                    b.neighbours.append(a)
                    a.shared[j] = True
                    b.shared[(l - 1) % count] = True
                    break
        a.on_border = not all(a.shared)


def spin_factor(dist):
    if dist > MAX_RADIUS or MAX_RADIUS == MIN_RADIUS:
        return 1.0
    return div(f(math.sqrt(abs(sub(dist, MIN_RADIUS)))), f(math.sqrt(abs(sub(MAX_RADIUS, MIN_RADIUS)))))


def drop(shard, point, direction, impulse, time):
    for other in shard.neighbours:
        other.neighbours.remove(shard)
    shard.neighbours = []
    shard.drop_time = time
    d = vsub(shard.center, point)
    dn = normalize(d)
    spin = spin_factor(length(d))
    shard.linear = scale(scale(direction, mul(impulse, LINEAR_SCALE)), div(1.0, SHARD_MASS))
    shard.angular = scale(cross(direction, dn), mul(ANGULAR_SCALE, spin))


def shatter(shards, point, impulse, time):
    direction = normalize(impulse)
    strength = length(impulse)
    for s in shards:
        d = vsub(s.center, point)
        if s.drop_time == -1 and dot(d, d) <= mul(MAX_RADIUS, MAX_RADIUS):
            drop(s, point, direction, strength, time)
    island = {}
    for s in shards:
        if s.drop_time != -1 or s in island:
            continue
        island[s] = True
        queue = [s]
        touches = s.on_border
        i = 0
        while i < len(queue):
            for n in queue[i].neighbours:
                if n.drop_time == -1 and n not in island:
                    island[n] = True
                    queue.append(n)
                    touches = touches or n.on_border
            i += 1
        if not touches:
            for q in queue:
                drop(q, point, direction, 0.0, time)


CASES = [
    # name, pane, entity number, "maxShardArea" key, shatters (point, impulse, time)
    ('middle', m.rect(100, 100), 1, '200', [((50, 50, 100), (0, 0, -200), 3000)]),
    ('edge-then-middle', m.rect(300, 40), 7, '50',
     [((0, 20, 100), (0, 0, -100), 1000), ((150, 20, 100), (30, 40, -300), 2500)]),
    ('grid', m.grid(4, 25), 12, '150', [((50, 50, 100), (-100, 0, -50), 500)]),
    ('two-near-a-corner', m.rect(160, 160), 2, '100',
     [((80, 80, 100), (0, 0, 50), 700), ((30, 30, 100), (0, 0, 50), 900)]),
    # a ring of shatters round the middle: what it leaves inside no longer reaches the outline and falls
    ('ring-cuts-off-the-middle', m.rect(240, 240), 3, '200',
     [((120 + 60 * math.cos(k * math.pi / 4), 120 + 60 * math.sin(k * math.pi / 4), 100), (0, 0, -80), 100 * k)
      for k in range(8)]),
]


def main():
    out = []
    for name, (verts, indexes), entity, key, shatters in CASES:
        shards = [Shard(c, p) for c, p in m.cut_pane(verts, indexes, entity, m.max_shard_area(key), False)]
        find_neighbours(shards)
        out.append('case %s %d %s' % (name, entity, key))
        out.append('verts %d' % len(verts))
        for v in verts:
            out.append(' '.join(bits(c) for c in v))
        out.append('indexes %d %s' % (len(indexes), ' '.join(str(i) for i in indexes)))
        out.append('linked %d' % len(shards))
        for s in shards:
            out.append('%d %d %s' % (1 if s.on_border else 0, len(s.neighbours),
                                     ' '.join(str(shards.index(n)) for n in s.neighbours)))
        out.append('shatters %d' % len(shatters))
        for point, impulse, time in shatters:
            point, impulse = [f(c) for c in point], [f(c) for c in impulse]
            out.append('shatter %s %s %d' % (' '.join(bits(c) for c in point), ' '.join(bits(c) for c in impulse), time))
            shatter(shards, point, impulse, time)
        out.append('shards %d' % len(shards))
        for s in shards:
            line = '%d %d %s' % (s.drop_time, len(s.neighbours), ' '.join(str(shards.index(n)) for n in s.neighbours))
            if s.drop_time != -1:
                line += ' velocity %s %s' % (' '.join(bits(c) for c in s.linear), ' '.join(bits(c) for c in s.angular))
            out.append(line)
    with open(sys.argv[1], 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
