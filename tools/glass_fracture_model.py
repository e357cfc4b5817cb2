#!/usr/bin/env python3
"""A model of glass pane fracture in float32, standard library only.

Merges a pane's triangles into planar polygons, splits them at random into
shards below an area limit and lists the shards in the order the cut makes
them. Every float operation is rounded to float32 (struct) in the order the
engine's vector, plane and winding code performs it, so the shards must equal
the engine's bit for bit.

    glass_fracture_model.py OUT    writes the table of cases and their shards
"""

import math
import struct
import sys

MAX_SHARDS = 4096
MAX_SPLIT_DEPTH = 256
MAX_MERGED_POINTS = 63
SMALLEST_NORMAL = 2.0 ** -126


def f(x):
    """x rounded to float32."""
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.inf if x > 0 else -math.inf


def bits(x):
    return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]


EPS = f(0.1)
PI = struct.unpack('<f', bytes.fromhex('db0f4940'))[0]
TWO_PI = struct.unpack('<f', bytes.fromhex('db0fc940'))[0]


def add(a, b): return f(a + b)
def sub(a, b): return f(a - b)
def mul(a, b): return f(a * b)


def div(a, b):
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f(a / b)


def v_add(a, b): return [add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2])]
def v_sub(a, b): return [sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])]
def v_scale(v, s): return [mul(v[0], s), mul(v[1], s), mul(v[2], s)]
def dot(a, b): return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]))


def cross(a, b):
    return [sub(mul(a[1], b[2]), mul(a[2], b[1])),
            sub(mul(a[2], b[0]), mul(a[0], b[2])),
            sub(mul(a[0], b[1]), mul(a[1], b[0]))]


def rsqrt(x):
    if x > SMALLEST_NORMAL:
        return f(math.sqrt(div(1.0, x)))
    return math.inf


def mul_inf(a, b):
    # IEEE product where one side may be infinite
    if (a == 0.0 and math.isinf(b)) or (b == 0.0 and math.isinf(a)):
        return math.nan
    return mul(a, b)


def normalize(v):
    r = rsqrt(dot(v, v))
    return [mul_inf(v[0], r), mul_inf(v[1], r), mul_inf(v[2], r)]


def length(v):
    s = dot(v, v)
    return mul_inf(s, rsqrt(s))


def snap(n):
    x, y, z = n
    if x == 0.0:
        if y == 0.0:
            return [x, y, 1.0 if z > 0.0 else -1.0]
        if z == 0.0:
            return [x, 1.0 if y > 0.0 else -1.0, z]
    elif y == 0.0 and z == 0.0:
        return [1.0 if x > 0.0 else -1.0, y, z]
    if abs(x) == 1.0:
        return [x, 0.0, 0.0]
    if abs(y) == 1.0:
        return [0.0, y, 0.0]
    if abs(z) == 1.0:
        return [0.0, 0.0, z]
    return [x, y, z]


# ---- windings: lists of [x, y, z, s, t]

def center_of(w):
    c = [0.0, 0.0, 0.0]
    for p in w:
        c = v_add(c, p[:3])
    return v_scale(c, div(1.0, float(len(w))))


def plane_of(w):
    """Normal a, b, c and d of the winding's plane, the normal snapped onto an axis it lies on."""
    c = center_of(w)
    v1 = v_sub(w[0][:3], c)
    v2 = v_sub(w[1][:3], c)
    n = snap(normalize(cross(v2, v1)))
    return n + [-dot(n, w[0][:3])]


def area_of(w):
    if len(w) < 3:
        return 0.0
    total = 0.0
    base = w[0][:3]
    for i in range(2, len(w)):
        total = add(total, length(cross(v_sub(w[i - 1][:3], base), v_sub(w[i][:3], base))))
    return mul(total, 0.5)


def distance(plane, p):
    return add(add(add(mul(plane[0], p[0]), mul(plane[1], p[1])), mul(plane[2], p[2])), plane[3])


FRONT, BACK, ON, CROSS = 0, 1, 2, 3


def split(w, plane, eps):
    """(side, front, back) as the fixed winding split reports them."""
    dists = [distance(plane, p[:3]) for p in w]
    sides = [FRONT if d > eps else (BACK if d < -eps else ON) for d in dists]
    if BACK not in sides:
        return (FRONT if FRONT in sides else ON), w, []
    if FRONT not in sides:
        return BACK, w, []
    dists.append(dists[0])
    sides.append(sides[0])
    front, back = [], []
    n = len(w)
    for i in range(n):
        p1 = w[i]
        if sides[i] == ON:
            front.append(p1)
            back.append(p1)
            continue
        (front if sides[i] == FRONT else back).append(p1)
        if sides[i + 1] == ON or sides[i + 1] == sides[i]:
            continue
        p2 = w[(i + 1) % n]
        t = div(dists[i], sub(dists[i], dists[i + 1]))
        mid = []
        for j in range(3):
            if plane[j] == 1.0:
                mid.append(-plane[3])
            elif plane[j] == -1.0:
                mid.append(plane[3])
            else:
                mid.append(add(p1[j], mul(t, sub(p2[j], p1[j]))))
        mid.append(add(p1[3], mul(t, sub(p2[3], p1[3]))))
        mid.append(add(p1[4], mul(t, sub(p2[4], p1[4]))))
        front.append(mid)
        back.append(mid)
    return CROSS, front, back


def remove_equal_points(w):
    w = list(w)
    eps2 = mul(EPS, EPS)
    i = 0
    while i < len(w):
        prev = w[(i + len(w) - 1) % len(w)]
        d = v_sub(w[i][:3], prev[:3])
        if dot(d, d) >= eps2:
            i += 1
            continue
        del w[i]
    return w


class Random2:
    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def float(self):
        self.seed = (self.seed * 1664525 + 1013904223) & 0xFFFFFFFF
        v = struct.unpack('<f', struct.pack('<I', (self.seed & 0x7FFFFF) | 0x3F800000))[0]
        return sub(v, 1.0)


class Cut:
    def __init__(self, max_area, scratch):
        self.max_area = max_area
        self.scratch = scratch
        self.shards = []  # (center, points)
        self.pending = 0

    def fracture(self, w, random):
        self.pending += 1
        while True:
            center = center_of(w)
            plane = plane_of(w)
            if area_of(w) < self.max_area:
                break
            if len(self.shards) + self.pending >= MAX_SHARDS:
                break
            if self.pending >= MAX_SPLIT_DEPTH:
                break
            a = PI if self.scratch else mul(TWO_PI, random.float())
            # cosine and sine in double, rounded once to float32
            c = f(math.cos(a))
            s = -f(math.sin(a))
            n = plane[:3]
            if n[0] == 0.0 and n[1] == 0.0:
                left = [1.0, 0.0, 0.0]
            else:
                left = normalize([-n[1], n[0], 0.0])
            down = cross(left, n)
            candidates = [v_add(v_scale(left, c), v_scale(down, s)), v_sub(v_scale(left, s), v_scale(down, c))]
            chosen = candidates[0]
            largest = 0.0
            for normal in candidates:
                for p in w:
                    d = sub(dot(normal, p[:3]), dot(normal, center))
                    if d > largest:
                        largest = d
                        chosen = normal
            split_plane = chosen + [-dot(chosen, center)]
            side, front, back = split(w, split_plane, EPS)
            if side != CROSS:
                break
            self.fracture(back, random)
            w = front
        self.pending -= 1
        center = center_of(w)
        pts = [[sub(p[0], center[0]), sub(p[1], center[1]), sub(p[2], center[2]), p[3], p[4]] for p in w]
        self.shards.append((center, remove_equal_points(pts)))


def compare5(a, b):
    total = 0.0
    for i in range(5):
        d = sub(a[i], b[i])
        total = add(total, mul(d, d))
    return total == 0.0


def cut_pane(verts, indexes, entity, max_area, scratch):
    cut = Cut(max_area, scratch)
    if scratch:
        cut.fracture([list(v) for v in verts[:4]], Random2(entity))
        return cut.shards
    tris = [indexes[i:i + 3] for i in range(0, len(indexes) - len(indexes) % 3, 3)]
    t = 0
    while t < len(tris):
        w = [list(verts[i]) for i in reversed(tris[t])]
        t += 1
        plane = plane_of(w)
        while len(w) < MAX_MERGED_POINTS and t < len(tris):
            tri = [list(verts[i]) for i in reversed(tris[t])]
            if plane_of(tri) != plane:
                break
            n = len(w)
            merged = False
            for j in range(1, n + 1):
                for k in range(3):
                    if compare5(w[j - 1], tri[k]) and compare5(w[j % n], tri[(k + 2) % 3]):
                        w.insert(j % n, tri[(k + 1) % 3])
                        merged = True
                        break
                if merged:
                    break
            if not merged:
                break
            t += 1
        cut.fracture(w, Random2(entity))
    return cut.shards


def max_shard_area(key):
    """The spawn key's value as the area limit: twice the number, within [100, 10000]."""
    try:
        v = f(float(key))
    except ValueError:
        v = 0.0
    v = mul(v, 2.0)
    return 100.0 if not v >= 100.0 else min(v, 10000.0)


# ---- the table of panes

def fan(outline, z=lambda x, y: 0.0):
    verts = [[f(x), f(y), f(z(x, y)), f(x / 64.0), f(y / 64.0)] for x, y in outline]
    indexes = []
    for i in range(1, len(outline) - 1):
        indexes += [0, i, i + 1]
    return verts, indexes


def rect(w, h):
    return fan([(0, 0), (w, 0), (w, h), (0, h)])


def off_by_one_bit():
    verts, indexes = rect(100, 100)
    verts[3][2] = struct.unpack('<f', struct.pack('<I', 1))[0]
    return verts, indexes


def hexagon():
    return fan([(0, 0), (100, -40), (200, 0), (200, 120), (100, 160), (0, 120)])


def grid(n, step):
    """A pane of n x n quads, two triangles each: the merge walks it in index order."""
    verts = [[f(x * step), f(y * step), 0.0, f(x / n), f(y / n)] for y in range(n + 1) for x in range(n + 1)]
    indexes = []
    for y in range(n):
        for x in range(n):
            a = y * (n + 1) + x
            indexes += [a, a + 1, a + n + 2, a, a + n + 2, a + n + 1]
    return verts, indexes


CASES = [
    # name, pane, entity number, "maxShardArea" key, scratch
    ('two-triangles', rect(100, 100), 1, '200', False),
    ('two-triangles-least-area', rect(100, 100), 2, '30', False),
    ('wide-pane', rect(300, 40), 7, '50', False),
    ('coplanar-fan', hexagon(), 3, '200', False),
    ('off-plane-by-one-bit', off_by_one_bit(), 5, '100', False),
    ('scratch-quad', rect(120, 80), 9, '200', True),
    ('largest-area', rect(300, 300), 4, '6000', False),
    ('not-a-number-key', rect(64, 64), 11, 'glass', False),
    ('entity-zero', rect(96, 96), 0, '200', False),
    ('tilted', fan([(0, 0), (150, 0), (150, 90), (0, 90)], lambda x, y: 0.5 * x + 0.25 * y), 1023, '200', False),
    ('grid', grid(4, 25), 12, '150', False),
    ('single-shard', rect(10, 10), 6, '200', False),
]


def main():
    out = []
    for name, (verts, indexes), entity, key, scratch in CASES:
        shards = cut_pane(verts, indexes, entity, max_shard_area(key), scratch)
        out.append('case %s %d %s %d' % (name, entity, key, 1 if scratch else 0))
        out.append('verts %d' % len(verts))
        for v in verts:
            out.append(' '.join(bits(c) for c in v))
        out.append('indexes %d %s' % (len(indexes), ' '.join(str(i) for i in indexes)))
        out.append('shards %d' % len(shards))
        for center, pts in shards:
            out.append('shard %d %s' % (len(pts), ' '.join(bits(c) for c in center)))
            for p in pts:
                out.append(' '.join(bits(c) for c in p))
    with open(sys.argv[1], 'w') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
