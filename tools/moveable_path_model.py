#!/usr/bin/env python3
"""A prop's initial path, in double precision with the standard library only.

A path of N knots (a Catmull-Rom curve whose ends continue in straight lines) is re-timed evenly over T ms from
the activation time: knot i at start + i * T / (N - 1). At activation the path's start direction is taken into
the body's own frame. At a later knot time t, for a tick rate H, the body gets the linear velocity that reaches
the path point in one tick, (point - origin) * H, and the angular velocity that turns its start direction onto
the path's tangent in one tick: the unit axis of W x S times the (approximated) angle between them times H.

At a knot time the curve's value is the knot and its tangent the central difference of its neighbours over twice
the knot spacing (the first knot's: the next one minus it over the spacing).

Each case prints one line:

  case <N> <knots, 3 numbers each> <T> <start> <axis at activation, 9> <axis now, 9> <origin now, 3> <knot index>
       <H> <knot times, N> <local start direction, 3> <linear velocity, 3> <turn axis, 3> <angle * H>

  moveable_path_model.py        prints the cases
"""

import math
import random


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def norm(a):
    return math.sqrt(dot(a, a))


def unit(a):
    n = norm(a)
    return scale(a, 1.0 / n)


def rotation(yaw, pitch, roll):
    """Rows of a rotation: yaw about z, then pitch about y, then roll about x."""
    def rz(a):
        c, s = math.cos(a), math.sin(a)
        return [[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]]

    def ry(a):
        c, s = math.cos(a), math.sin(a)
        return [[c, 0.0, -s], [0.0, 1.0, 0.0], [s, 0.0, c]]

    def rx(a):
        c, s = math.cos(a), math.sin(a)
        return [[1.0, 0.0, 0.0], [0.0, c, s], [0.0, -s, c]]

    def mul(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

    return mul(mul(rx(math.radians(roll)), ry(math.radians(pitch))), rz(math.radians(yaw)))


def approx_acos(a):
    if a <= -1.0:
        return math.pi
    if a >= 1.0:
        return 0.0
    x = abs(a)
    r = math.sqrt(1.0 - x) * (((-0.0187293 * x + 0.074261) * x - 0.2121144) * x + 1.5707288)
    return math.pi - r if a < 0.0 else r


def tangent(knots, i, spacing):
    if i == 0:
        return scale(sub(knots[1], knots[0]), 1.0 / spacing)
    if i == len(knots) - 1:
        return scale(sub(knots[i], knots[i - 1]), 1.0 / spacing)
    return scale(sub(knots[i + 1], knots[i - 1]), 0.5 / spacing)


def case(rng):
    n = rng.randint(3, 6)
    knots = [[round(rng.uniform(-200.0, 200.0)), round(rng.uniform(-200.0, 200.0)), round(rng.uniform(-50.0, 150.0))]
             for _ in range(n)]
    total = rng.choice([300, 600, 1200])  # knot spacings of whole milliseconds
    start = rng.choice([0, 16, 1000, 5008])
    axis0 = rotation(rng.uniform(0, 360), rng.uniform(-60, 60), rng.uniform(-60, 60))
    axis1 = rotation(rng.uniform(0, 360), rng.uniform(-60, 60), rng.uniform(-60, 60))
    origin = [round(rng.uniform(-100.0, 100.0)), round(rng.uniform(-100.0, 100.0)), round(rng.uniform(0.0, 100.0))]
    index = rng.randint(1, n - 2) if n > 2 else 1
    hz = rng.choice([60, 120])
    spacing = total / (n - 1)
    times = [start + i * spacing for i in range(n)]

    d = tangent(knots, 0, spacing)
    local = unit([dot(axis0[k], d) for k in range(3)])
    w = [sum(local[k] * axis1[k][j] for k in range(3)) for j in range(3)]
    s = tangent(knots, index, spacing)
    velocity = scale(sub(knots[index], origin), hz)
    turn = unit(cross(w, s))
    angle = approx_acos(dot(w, s) / norm(s)) * hz

    fields = [n] + [v for k in knots for v in k] + [total, start]
    fields += [v for row in axis0 for v in row] + [v for row in axis1 for v in row] + origin + [index, hz]
    fields += times + local + velocity + turn + [angle]
    print("case " + " ".join("%.9g" % f for f in fields))


def main():
    rng = random.Random(181)
    for _ in range(40):
        case(rng)


if __name__ == "__main__":
    main()
