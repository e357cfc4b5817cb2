#!/usr/bin/env python3
"""Checks that glass shards tile their pane, with shapely (python3-shapely).

    glass_tiling_check.py FILE

FILE holds blocks of lines:
    pane NAME LIMIT x y x y ...           the outline on z = 0 and the area limit
    shard ONBORDER x y x y ...            each shard's world points (ONBORDER 0 or 1)
    end
Prints one line per fault and exits 1 when there is any: the union must be the
pane, overlaps and the total area must stay below a tolerance, every shard
below the limit, and onBorder must hold exactly for shards touching the outline.
"""

import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union

AREA_TOLERANCE = 1e-3  # of the pane's area
TOUCH = 0.05  # an edge within this of the outline lies on it


def points(fields):
    v = [float(x) for x in fields]
    return list(zip(v[0::2], v[1::2]))


def check(name, limit, outline, shards, faults):
    pane = Polygon(outline)
    polys = [Polygon(p) for _, p in shards]
    tol = pane.area * AREA_TOLERANCE
    union = unary_union(polys)
    if union.symmetric_difference(pane).area > tol:
        faults.append('%s: union differs from the pane by %g' % (name, union.symmetric_difference(pane).area))
    if abs(sum(p.area for p in polys) - pane.area) > tol:
        faults.append('%s: shard areas add up to %g, pane %g' % (name, sum(p.area for p in polys), pane.area))
    overlap = 0.0
    for i in range(len(polys)):
        for j in range(i + 1, len(polys)):
            if polys[i].bounds[0] <= polys[j].bounds[2] and polys[j].bounds[0] <= polys[i].bounds[2]:
                overlap += polys[i].intersection(polys[j]).area
    if overlap > tol:
        faults.append('%s: shards overlap by %g' % (name, overlap))
    border = pane.exterior.buffer(TOUCH)
    for i, ((on_border, _), p) in enumerate(zip(shards, polys)):
        if p.area >= limit:
            faults.append('%s: shard %d has area %g, limit %g' % (name, i, p.area, limit))
        # touching the outline: some of the shard's outline runs along the pane's
        touches = p.exterior.intersection(border).length > 2 * TOUCH + 0.1
        if touches != on_border:
            faults.append('%s: shard %d onBorder %d but %s the outline' %
                          (name, i, on_border, 'touches' if touches else 'does not touch'))


def main():
    faults = []
    name, limit, outline, shards = None, 0.0, [], []
    with open(sys.argv[1]) as fh:
        for line in fh:
            f = line.split()
            if not f:
                continue
            if f[0] == 'pane':
                name, limit, outline, shards = f[1], float(f[2]), points(f[3:]), []
            elif f[0] == 'shard':
                shards.append((f[1] == '1', points(f[2:])))
            elif f[0] == 'end':
                check(name, limit, outline, shards, faults)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == '__main__':
    main()
