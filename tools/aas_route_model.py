#!/usr/bin/env python3
"""Travel times and first reachabilities of a navigation file, from shortest
paths (networkx) over its areas, as the routing rules define them:

    aas_route_model.py <file> <questions>

The questions file holds, one a line, "disabled <area>" (an area switched
off), "blocked <area> <n>" (the n-th reachability of the area's chain, from 0,
blocked by an obstacle) and "route <area> <x> <y> <z> <goal> <flags>". For
each route line it prints "<time> <n> ...": the travel time and the chain
numbers of the start area's reachabilities that give it, or "0" when the goal
cannot be reached.

Distances are taken in single precision as the engine takes them. The model
needs every area's crossing times to be one value, as in worlds whose
reachabilities start and end at the area centres, and clusters joined in a
tree; it exits 2 on a file it cannot model.
"""

import math
import struct
import sys

import networkx

sys.path.insert(0, __import__('os').path.dirname(__file__))
import aas_reader  # noqa: E402

TRAVEL_INVALID, TRAVEL_FLY, TRAVEL_WATER, TRAVEL_AIR = 0x1, 0x800, 0x200000, 0x400000
AREA_LEDGE = 0x4
LEDGE_PENALTY = 250
MAX_TIME = 65535


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def length(a, b):
    d = [f32(f32(b[i]) - f32(a[i])) for i in range(3)]
    s = f32(f32(f32(d[0] * d[0]) + f32(d[1] * d[1])) + f32(d[2] * d[2]))
    if s <= 1.1754943508222875e-38:
        return 0.0
    return f32(s * f32(math.sqrt(f32(1.0 / s))))


class Model:
    def __init__(self, f, disabled, blocked):
        self.areas = f['areas']
        self.portals = f.get('portals', [])
        self.clusters = f.get('clusters', [])
        self.portal_index = [row[0] for row in f.get('portalIndex', [])]
        self.tflags = []
        for i, (a, _) in enumerate(self.areas):
            t = TRAVEL_WATER if a[1] & 2 else TRAVEL_AIR
            self.tflags.append(t | (TRAVEL_INVALID if i in disabled else 0))
        # reachabilities: (from, chain number, type, to, start, end, time)
        self.reach = []
        self.leaving = [[] for _ in self.areas]
        self.entering = [[] for _ in self.areas]
        for i, (_, chain) in enumerate(self.areas):
            for n, (travel, to, start, end, _, time, _) in enumerate(chain):
                r = (i, n, travel | (TRAVEL_INVALID if (i, n) in blocked else 0), to, start, end, time)
                self.reach.append(r)
                self.leaving[i].append(r)
        for r in self.reach:
            self.entering[r[3]].append(r)
        self.cross = {}
        self.max_cross = [0] * len(self.areas)
        for x in range(len(self.areas)):
            for r in self.entering[x]:
                times = {self.travel_time(x, s[4], r[5]) for s in self.leaving[x]}
                if len(times) > 1:
                    sys.exit('area %d: crossing times differ' % x)
                self.cross[(x, r[0], r[1])] = times.pop() if times else 0
                self.max_cross[x] = max([self.max_cross[x]] + [self.travel_time(x, s[4], r[5]) for s in self.leaving[x]])
        self.area_caches = {}
        self.portal_caches = {}

    def travel_time(self, area, start, end):
        d = length(start, end)
        flags = self.tflags[area]
        if flags & 4:
            t = d
        elif flags & TRAVEL_WATER:
            t = f32(f32(d * 2.0) / 3.0)
        else:
            t = f32(d / 3.0)
        if t >= MAX_TIME:
            return MAX_TIME
        return max(int(t), 1)

    def cluster_area(self, c, a):
        cl = self.areas[a][0][4]
        if cl > 0:
            return self.areas[a][0][5]
        if cl == 0:
            return -1
        p = self.portals[-cl]
        return p[3] if p[1] == c else p[4]

    def area_cache(self, c, g, flags):
        """{area: (time, set of chain numbers)} towards g inside cluster c."""
        key = (c, g, flags)
        if key in self.area_caches:
            return self.area_caches[key]
        n = self.clusters[c][1]
        result = {}
        if 0 <= self.cluster_area(c, g) < n:
            graph = networkx.DiGraph()
            graph.add_node(g)
            ways = {}
            for x in range(1, len(self.areas)):
                for r in self.entering[x]:
                    a = r[0]
                    if r[2] & ~flags or self.tflags[a] & ~flags:
                        continue
                    if self.areas[a][0][4] > 0 and self.areas[a][0][4] != c:
                        continue
                    if not 0 <= self.cluster_area(c, a) < n:
                        continue
                    if x != g and (self.areas[x][0][4] > 0 and self.areas[x][0][4] != c or
                                   not 0 <= self.cluster_area(c, x) < n):
                        continue
                    penalty = LEDGE_PENALTY if x != g and self.areas[x][0][0] & AREA_LEDGE and not flags & TRAVEL_FLY else 0
                    w = r[6] + (0 if x == g else self.cross[(x, r[0], r[1])]) + penalty
                    ways.setdefault(a, []).append((x, w, r[1]))
                    if not graph.has_edge(x, a) or graph[x][a]['weight'] > w:
                        graph.add_edge(x, a, weight=w)
            dist = networkx.single_source_dijkstra_path_length(graph, g)
            for a, d in dist.items():
                if a == g:
                    result[a] = (1, set())
                    continue
                t = min(MAX_TIME, 1 + d)
                best = {num for (x, w, num) in ways[a] if x in dist and min(MAX_TIME, 1 + dist[x] + w) == t}
                result[a] = (t, best)
        self.area_caches[key] = result
        return result

    def portal_cache(self, gc, g, flags):
        """{portal: (time, set of chain numbers of the portal area's reachabilities)}."""
        key = (gc, g, flags)
        if key in self.portal_caches:
            return self.portal_caches[key]
        graph = networkx.DiGraph()
        start = ('start', gc, g)
        graph.add_node(start)
        states = [start]
        seen = {start}
        while states:
            u = states.pop()
            cl, area = u[1], u[2]
            cache = self.area_cache(cl, area, flags)
            c = self.clusters[cl]
            for j in range(c[3]):
                p = self.portal_index[c[2] + j]
                pa = self.portals[p][0]
                if not 0 <= self.cluster_area(cl, pa) < c[1] or pa not in cache:
                    continue
                other = self.portals[p][2] if self.portals[p][1] == cl else self.portals[p][1]
                v = ('portal', other, pa, p)
                graph.add_edge(u, v, weight=cache[pa][0] + self.max_cross[pa], via=(cl, area))
                if v not in seen:
                    seen.add(v)
                    states.append(v)
        dist = networkx.single_source_dijkstra_path_length(graph, start)
        result = {}
        for v, d in dist.items():
            if v == start:
                continue
            p = v[3]
            t = min(MAX_TIME, 1 + d - self.max_cross[v[2]])
            if p not in result or t < result[p][0]:
                result[p] = (t, set())
            if t == result[p][0]:
                for u in graph.predecessors(v):
                    if u in dist and min(MAX_TIME, 1 + dist[u] + graph[u][v]['weight'] - self.max_cross[v[2]]) == t:
                        cl, area = graph[u][v]['via']
                        result[p][1].update(self.area_cache(cl, area, flags)[v[2]][1])
        self.portal_caches[key] = result
        return result

    def start_of(self, area, num):
        return self.leaving[area][num][4]

    def route(self, area, origin, goal, flags):
        """(time, set of chain numbers) or None; ambiguous answers raise LookupError."""
        c = self.areas[area][0][4]
        gc = self.areas[goal][0][4]
        if c == 0 or gc == 0:
            return None
        if c < 0:
            if gc < 0:
                gc = self.portals[-gc][1]
            pc = self.portal_cache(gc, goal, flags)
            if -c not in pc:
                return None
            t, best = pc[-c]
            num = min(best)
            return min(MAX_TIME, t + self.travel_time(area, origin, self.start_of(area, num))), best
        b, best, same = 0, set(), False
        if gc < 0 and c in self.portals[-gc][1:3]:
            gc = c
        if c > 0 and gc == c:
            cache = self.area_cache(c, goal, flags)
            if area in cache:
                t, best = cache[area]
                b = min(MAX_TIME, t + self.travel_time(area, origin, self.start_of(area, min(best))))
                same = True
        gc = self.areas[goal][0][4]
        if gc < 0:
            gc = self.portals[-gc][1]
        pc = self.portal_cache(gc, goal, flags)
        cl = self.clusters[c]
        if not 0 <= self.cluster_area(c, area) < cl[1]:
            return None
        for j in range(cl[3]):
            p = self.portal_index[cl[2] + j]
            if p not in pc:
                continue
            cache = self.area_cache(c, self.portals[p][0], flags)
            if area not in cache:
                continue
            if same:
                back = {self.areas[self.leaving[self.portals[p][0]][n][3]][0][4] for n in pc[p][1]}
                comes_back = {k < 0 or k == c for k in back}
                if len(comes_back) > 1:
                    raise LookupError
                if comes_back.pop():
                    continue
            t = min(MAX_TIME, pc[p][0] + cache[area][0] + self.max_cross[self.portals[p][0]])
            if b == 0 or t < b:
                b, best = t, cache[area][1]
        if b == 0:
            return None
        return b, best


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    f = aas_reader.parse(open(sys.argv[1]).read())
    lines = [line.split() for line in open(sys.argv[2])]
    disabled = {int(w[1]) for w in lines if w and w[0] == 'disabled'}
    blocked = {(int(w[1]), int(w[2])) for w in lines if w and w[0] == 'blocked'}
    model = Model(f, disabled, blocked)
    for w in lines:
        if not w or w[0] != 'route':
            continue
        area, origin, goal, flags = int(w[1]), [float(v) for v in w[2:5]], int(w[5]), int(w[6])
        try:
            answer = model.route(area, origin, goal, flags)
        except LookupError:
            print('?')
            continue
        if answer is None:
            print('0')
        else:
            print(' '.join(str(v) for v in [answer[0]] + sorted(answer[1])))


if __name__ == '__main__':
    main()
