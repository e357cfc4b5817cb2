#!/usr/bin/env python3
"""The geometric questions of a navigation file, answered on their own in
single precision as the engine computes them (standard library only):

    aas_query_model.py <file> <questions>

Each line of the questions file is one of
    point x y z                         -> area
    reachable x y z minx miny minz maxx maxy maxz areaFlags exclude  -> area
    bounds minx miny minz maxx maxy maxz areaFlags exclude           -> area
    push area x y z                     -> x y z
    trace sx sy sz ex ey ez flags travelFlags maxAreas outOfSolid
        -> result fraction ex ey ez plane last blocking n area x y z ...
    centre area                         -> AreaCenter, then the stored reachable goal
    extent area                         -> AreaBounds
    depth                               -> the tree depth
and gets one answer line; floats are printed as %.9g. A trace deeper than the
stack answers "overflow".
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aas_reader  # noqa: E402

AREA_GOAL_AT_CENTER, AREA_REACHABLE_WALK, AREA_REACHABLE_FLY = 0x10, 0x40, 0x80
FACE_FLOOR = 0x4
TRAVEL_WATER, TRAVEL_AIR = 0x200000, 0x400000
STACK = 128


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def add(a, b):
    return tuple(f32(x + y) for x, y in zip(a, b))


def sub(a, b):
    return tuple(f32(x - y) for x, y in zip(a, b))


def scale(a, s):
    return tuple(f32(x * s) for x in a)


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def length(a):
    s = dot(a, a)
    if s <= 1.1754943508222875e-38:
        return float('nan') if s == 0 else float('inf')
    return f32(s * f32(math.sqrt(f32(1.0 / s))))


class TraceOverflow(Exception):
    pass


class Trace:
    def __init__(self, flags=0, travel=0, max_areas=0, out_of_solid=0):
        self.flags, self.travel, self.max_areas, self.out_of_solid = flags, travel, max_areas, out_of_solid
        self.fraction, self.end, self.plane = 0.0, (0.0, 0.0, 0.0), 0
        self.last = self.blocking = 0
        self.areas, self.points = [], []


class File:
    def __init__(self, f):
        self.planes = [tuple(f32(c) for c in p[:3]) + (f32(-p[3]),) for p in f.get('planes', [])]
        self.vertices = [tuple(f32(c) for c in v) for v in f.get('vertices', [])]
        self.edges = f.get('edges', [])
        self.edge_index = [r[0] for r in f.get('edgeIndex', [])]
        self.faces = f.get('faces', [])  # plane flags area0 area1 firstEdge numEdges
        self.face_index = [r[0] for r in f.get('faceIndex', [])]
        self.areas = [a for a, _ in f.get('areas', [])]  # flags contents firstFace numFaces cluster number
        self.nodes = f.get('nodes', [])
        self.travel = [TRAVEL_WATER if a[1] & 2 else TRAVEL_AIR for a in self.areas]
        self.root = 1 if len(self.nodes) > 1 else 0

    def distance(self, plane, p):
        a, b, c, d = self.planes[plane]
        return f32(dot((a, b, c), p) + d)

    def usable(self, area, flags, exclude):
        return bool(self.areas[area][0] & flags) and not self.travel[area] & exclude

    def point_area(self, p):
        n = self.root
        while n > 0:
            plane, front, back = self.nodes[n]
            n = front if self.distance(plane, p) >= 0 else back
        return -n if n < 0 else 0

    def plane_side(self, plane, b):
        a_, b_, c_, _ = self.planes[plane]
        center = tuple(f32(f32(lo + hi) * 0.5) for lo, hi in zip(b[0], b[1]))
        d1 = self.distance(plane, center)
        d2 = f32(f32(abs(f32(f32(b[1][0] - center[0]) * a_)) + abs(f32(f32(b[1][1] - center[1]) * b_))) +
                 abs(f32(f32(b[1][2] - center[2]) * c_)))
        eps = f32(0.1)
        if f32(d1 - d2) > eps:
            return 'front'
        if f32(d1 + d2) < -eps:
            return 'back'
        return 'cross'

    def bounds_area(self, n, b, flags, exclude):
        while n != 0:
            if n < 0:
                return -n if self.usable(-n, flags, exclude) else 0
            plane, front, back = self.nodes[n]
            side = self.plane_side(plane, b)
            if side == 'front':
                n = front
            elif side == 'back':
                n = back
            else:
                found = self.bounds_area(back, b, flags, exclude)
                if found:
                    return found
                n = front
        return 0

    def trace(self, t, start, end):
        t.areas, t.points, t.last, t.blocking = [], [], 0, 0
        stack = [[start, end, 0, self.root]]

        def stop(entry):
            if t.last == 0:
                t.fraction = 0.0
            else:
                t.fraction = f32(length(sub(entry[0], start)) / length(sub(end, start)))
            t.end = entry[0]
            t.plane = entry[2]
            if t.last != 0 and dot(sub(end, start), self.planes[entry[2]][:3]) > 0:
                t.plane ^= 1

        while stack:
            cur = stack[-1]
            while True:
                n = cur[3]
                if n < 0:
                    a = -n
                    if self.areas[a][0] & t.flags or self.travel[a] & t.travel:
                        stop(cur)
                        t.blocking = a
                        return True
                    t.last = a
                    if len(t.areas) < t.max_areas:
                        t.areas.append(a)
                        t.points.append(cur[0])
                    stack.pop()
                    break
                if n == 0:
                    if t.last == 0 and t.out_of_solid:
                        stack.pop()
                        break
                    stop(cur)
                    t.blocking = 0
                    return True
                plane, front_child, back_child = self.nodes[n]
                front = self.distance(plane, cur[0])
                back = self.distance(plane, cur[1])
                eps = f32(0.1)
                if front >= -eps and back >= -eps:
                    cur[3] = front_child
                elif front < eps and back < eps:
                    cur[3] = back_child
                else:
                    if front < 0:
                        frac = (front + 0.125) / (front - back)
                    else:
                        frac = (front - 0.125) / (front - back)
                    if frac < 0:
                        frac = 0.001
                    elif frac > 1:
                        frac = 0.999
                    s = cur[0]
                    mid = add(s, scale(sub(cur[1], s), f32(frac)))
                    old_plane = cur[2]
                    near, far = (front_child, back_child) if front >= 0 else (back_child, front_child)
                    cur[0], cur[2], cur[3] = mid, plane, far
                    stack.append([s, mid, old_plane, near])
                    cur = stack[-1]
                if len(stack) >= STACK:
                    raise TraceOverflow
        if t.last == 0:
            t.fraction, t.end = 0.0, start
        else:
            t.fraction, t.end = 1.0, end
        t.plane = 0
        return False

    def push(self, area, p):
        a = self.areas[area]
        for i in range(a[3]):
            fnum = self.face_index[a[2] + i]
            plane = self.faces[abs(fnum)][0] ^ (1 if fnum < 0 else 0)
            d = self.distance(plane, p)
            if d < 0:
                p = sub(p, scale(self.planes[plane][:3], d))
        return p

    def face_points(self, face):
        fc = self.faces[face]
        for i in range(fc[5]):
            e = self.edge_index[fc[4] + i]
            yield self.vertices[self.edges[abs(e)][1 if e < 0 else 0]]

    def face_center(self, face):
        n = self.faces[face][5]
        c = (0.0, 0.0, 0.0)
        if n <= 0:
            return c
        for v in self.face_points(face):
            c = add(c, v)
        return scale(c, f32(1.0 / n))

    def area_center(self, area):
        a = self.areas[area]
        c = (0.0, 0.0, 0.0)
        if a[3] <= 0:
            return c
        for i in range(a[3]):
            c = add(c, self.face_center(abs(self.face_index[a[2] + i])))
        return scale(c, f32(1.0 / a[3]))

    def area_bounds(self, area):
        a = self.areas[area]
        lo, hi = [1e30] * 3, [-1e30] * 3
        for i in range(a[3]):
            for v in self.face_points(abs(self.face_index[a[2] + i])):
                lo = [min(x, y) for x, y in zip(lo, v)]
                hi = [max(x, y) for x, y in zip(hi, v)]
        return tuple(f32(x) for x in lo), tuple(f32(x) for x in hi)

    def reachable_goal(self, area):
        a = self.areas[area]
        if not a[0] & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY) or a[0] & AREA_GOAL_AT_CENTER:
            return self.area_center(area)
        c, n = (0.0, 0.0, 0.0), 0
        for i in range(a[3]):
            face = abs(self.face_index[a[2] + i])
            if self.faces[face][1] & FACE_FLOOR:
                c = add(c, self.face_center(face))
                n += 1
        if n:
            c = scale(c, f32(1.0 / n))
        t = Trace()
        self.trace(t, add(c, (0, 0, 1)), add(c, (0, 0, 1 - 1024)))
        return t.end

    def reachable_area(self, origin, search, flags, exclude):
        t = Trace(max_areas=32, out_of_solid=1)
        p = origin
        a = self.point_area(p)
        if a:
            if self.usable(a, flags, exclude):
                return a
        else:
            self.trace(t, p, add(p, (0, 0, 32)))
            if t.areas:
                if self.usable(t.areas[0], flags, exclude):
                    return t.areas[0]
                p = t.points[0]
                p = (p[0], p[1], f32(p[2] + 1))
        self.trace(t, p, sub(p, (0, 0, 32)))
        if t.last:
            if self.usable(t.last, flags, exclude):
                return t.last
            p = t.end
        for i in range(1, 13):
            f = f32(i / 12.0)
            b = (add(origin, scale(search[0], f)), add(origin, scale(search[1], f)))
            a = self.bounds_area(self.root, b, flags, exclude)
            if a and self.usable(a, flags, exclude):
                return a
        return 0

    def depth(self):
        best = 0
        stack = [(self.root, 1)] if self.root else []
        while stack:
            n, d = stack.pop()
            best = max(best, d)
            for c in self.nodes[n][1:3]:
                if c > 0:
                    stack.append((c, d + 1))
        return best


def g(v):
    return '%.9g' % v


def vec(v):
    return ' '.join(g(x) for x in v)


def answer(f, w):
    q = w[0]
    if q == 'point':
        return str(f.point_area(tuple(f32(float(x)) for x in w[1:4])))
    if q == 'reachable':
        v = [f32(float(x)) for x in w[1:10]]
        return str(f.reachable_area(tuple(v[0:3]), (tuple(v[3:6]), tuple(v[6:9])), int(w[10]), int(w[11])))
    if q == 'bounds':
        v = [f32(float(x)) for x in w[1:7]]
        return str(f.bounds_area(f.root, (tuple(v[0:3]), tuple(v[3:6])), int(w[7]), int(w[8])))
    if q == 'push':
        return vec(f.push(int(w[1]), tuple(f32(float(x)) for x in w[2:5])))
    if q == 'trace':
        v = [f32(float(x)) for x in w[1:7]]
        t = Trace(int(w[7]), int(w[8]), int(w[9]), int(w[10]))
        try:
            result = f.trace(t, tuple(v[0:3]), tuple(v[3:6]))
        except TraceOverflow:
            return 'overflow'
        out = [str(int(result)), g(t.fraction), vec(t.end), str(t.plane), str(t.last), str(t.blocking),
               str(len(t.areas))]
        for a, p in zip(t.areas, t.points):
            out += [str(a), vec(p)]
        return ' '.join(out)
    if q == 'centre':
        return vec(f.area_center(int(w[1]))) + ' ' + vec(f.reachable_goal(int(w[1])))
    if q == 'extent':
        lo, hi = f.area_bounds(int(w[1]))
        return vec(lo) + ' ' + vec(hi)
    if q == 'depth':
        return str(f.depth())
    raise ValueError('unknown question %s' % q)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    f = File(aas_reader.parse(open(sys.argv[1]).read()))
    for line in open(sys.argv[2]):
        w = line.split()
        if w:
            print(answer(f, w))


if __name__ == '__main__':
    main()
