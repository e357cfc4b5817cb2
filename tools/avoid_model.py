#!/usr/bin/python3
"""Checks steering round obstacles, independently of the game's own search.

Reads layouts the avoidance test wrote: the monster's half size plus its
margin, each obstacle's footprint, the start, the goal and what the search
answered. Grows every footprint by the monster's box (a Minkowski sum, with
shapely), then tells for each layout whether the segment from the freed start
to the returned seek point runs into a grown obstacle, and whether a
visibility graph over the grown polygons (networkx) joins start and goal.

Input, one record a line:
    grow HX HY
    layout N
    obstacle X0 Y0 X1 Y1 ...     (the footprint's corners, any order)
    start X Y
    goal X Y
    from X Y                     (the start pushed out of obstacles)
    seek X Y
    end

Output, a line per layout:  N clear|enters K way|tie|noway
where a tie is a way open or closed by less than the search's tolerance.
"""

import sys

import networkx
from shapely.geometry import LineString, MultiPoint, Point
from shapely.prepared import prep

# Segments may graze a grown polygon by this much: the search keeps its own
# points a fraction of a unit off the edges, and floats round.
GRAZE = 0.1
# Ways narrower than this, or closed by less, are ties: the search's own
# tolerances (points pushed half a unit off edges) may go either way there.
TIE = 0.5
# Graph corners stand this far outside their polygon.
CORNER_OUT = 0.05


def grown(points, hx, hy):
    corners = []
    for x, y in points:
        for dx in (-hx, hx):
            for dy in (-hy, hy):
                corners.append((x + dx, y + dy))
    return MultiPoint(corners).convex_hull


def enters(a, b, cores):
    seg = LineString([a, b]) if a != b else Point(a)
    for i, core in enumerate(cores):
        if core.intersects(seg):
            return i
    return -1


def has_way(start, goal, polys):
    nodes = [start, goal]
    for poly in polys:
        outer = poly.buffer(CORNER_OUT, join_style=2)
        for c in list(outer.exterior.coords)[:-1]:
            p = Point(c)
            if not any(q.contains(p) for q in polys):
                nodes.append(c)
    # segments may run along an edge, not through the inside
    cores = [prep(p.buffer(-CORNER_OUT / 5, join_style=2)) for p in polys]
    graph = networkx.Graph()
    graph.add_nodes_from(range(len(nodes)))
    for i in range(len(nodes)):
        for j in range(i + 1, len(nodes)):
            if enters(nodes[i], nodes[j], cores) < 0:
                graph.add_edge(i, j)
    return networkx.has_path(graph, 0, 1)


def check(layout, hx, hy):
    polys = [grown(o, hx, hy) for o in layout["obstacles"]]
    cores = [prep(p.buffer(-GRAZE, join_style=2)) for p in polys]
    hit = enters(layout["from"], layout["seek"], cores)
    if has_way(layout["start"], layout["goal"], [p.buffer(TIE, join_style=2) for p in polys]):
        way = "way"
    elif has_way(layout["start"], layout["goal"], [p.buffer(-TIE, join_style=2) for p in polys]):
        way = "tie"
    else:
        way = "noway"
    return "%s %s %s" % (layout["name"], "clear" if hit < 0 else "enters %d" % hit, way)


def pair(words, line_number):
    if len(words) != 2:
        raise ValueError("line %d: expected two numbers" % line_number)
    return (float(words[0]), float(words[1]))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: avoid_model.py LAYOUTS\n")
        return 2
    hx = hy = None
    layout = None
    out = []
    with open(argv[1]) as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words:
                continue
            key, rest = words[0], words[1:]
            if key == "grow":
                hx, hy = pair(rest, number)
            elif key == "layout":
                layout = {"name": rest[0], "obstacles": []}
            elif layout is None or hx is None:
                raise ValueError("line %d: %s outside a layout" % (number, key))
            elif key == "obstacle":
                if len(rest) < 6 or len(rest) % 2:
                    raise ValueError("line %d: an obstacle needs three corners or more" % number)
                layout["obstacles"].append([pair(rest[i : i + 2], number) for i in range(0, len(rest), 2)])
            elif key in ("start", "goal", "from", "seek"):
                layout[key] = pair(rest, number)
            elif key == "end":
                out.append(check(layout, hx, hy))
                layout = None
            else:
                raise ValueError("line %d: unknown record %s" % (number, key))
    sys.stdout.write("".join(l + "\n" for l in out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
