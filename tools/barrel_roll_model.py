#!/usr/bin/env python3
"""The rolling barrel's extra visual roll, step by step, in double precision with the standard library only.

Each case is a barrel of radius 8 whose long axis is row 2 of its body axis, under gravity along -z. A case
prints its poses one per line after "case <name>":

  step <origin x y z> <axis row by row, 9 numbers> <ground 0|1> <rest 0|1> <extra roll in degrees after it>

The first step of a case only sets where the barrel was (no ground contact). A step with rest 1 says the body
was at rest before the physics ran: nothing is measured and the previous pose stays. Otherwise, on the ground,
the movement across gravity that the body's own turn about its long axis does not account for becomes extra
roll of 180 * shortfall / (pi * radius) degrees, added or taken off by the side it rolls to.

  barrel_roll_model.py        prints the cases
"""

import math
import random

RADIUS = 8.0
GRAVITY = (0.0, 0.0, -1.0)
ROLL_AXIS = 2


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def rotation(axis, degrees):
    """Rows of the matrix turning by degrees about the unit axis, as the engine's rotations are built."""
    x, y, z = axis
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    t = 1.0 - c
    # the engine's matrices multiply row vectors: rows are the turned basis vectors
    return [
        (t * x * x + c, t * x * y + s * z, t * x * z - s * y),
        (t * x * y - s * z, t * y * y + c, t * y * z + s * x),
        (t * x * z + s * y, t * y * z - s * x, t * z * z + c),
    ]


def mul(a, b):
    return [tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3)]


class Barrel:
    def __init__(self, origin, axis):
        self.prev_origin = origin
        self.prev_axis = axis
        self.angle = 0.0

    def think(self, origin, axis, ground, rest):
        if rest:
            return
        if ground:
            v = sub(origin, self.prev_origin)
            v = sub(v, scale(GRAVITY, dot(v, GRAVITY)))
            moved2 = dot(v, v)
            long_axis = axis[ROLL_AXIS]
            if moved2 > 0.0 and abs(dot(long_axis, GRAVITY)) < 0.7:
                moved = math.sqrt(moved2)
                d = scale(v, 1.0 / moved)
                rolled = (1.0 - abs(dot(d, long_axis))) * moved
                k = (ROLL_AXIS + 1) % 3
                c = dot(axis[k], self.prev_axis[k])
                turned = math.pi if c <= -1.0 else (0.0 if c >= 1.0 else math.acos(c))
                if turned * RADIUS < rolled:
                    extra = (rolled - turned * RADIUS) * 180.0 / (RADIUS * math.pi)
                    if dot(cross(GRAVITY, long_axis), d) < 0.0:
                        self.angle += extra
                    else:
                        self.angle -= extra
        self.prev_origin = origin
        self.prev_axis = axis


def lying(yaw):
    """Long axis horizontal, pointing along the yaw."""
    # rows: x stays up-free, the long axis lies in the floor plane
    base = [(0.0, 0.0, 1.0), (-1.0, 0.0, 0.0), (0.0, -1.0, 0.0)]
    return mul(base, rotation((0.0, 0.0, 1.0), yaw))


def tilted(degrees, yaw):
    """The long axis leaning degrees away from the vertical."""
    return mul(rotation((1.0, 0.0, 0.0), degrees), rotation((0.0, 0.0, 1.0), yaw))


def case(name, poses):
    print("case %s" % name)
    origin, axis = poses[0][0], poses[0][1]
    barrel = Barrel(origin, axis)
    for i, (origin, axis, ground, rest) in enumerate(poses):
        if i > 0:
            barrel.think(origin, axis, ground, rest)
        else:
            barrel.prev_origin, barrel.prev_axis = origin, axis
        flat = " ".join("%.9g" % axis[r][c] for r in range(3) for c in range(3))
        print("step %.9g %.9g %.9g %s %d %d %.9g" % (origin[0], origin[1], origin[2], flat, 1 if ground else 0,
                                                     1 if rest else 0, barrel.angle))


def main():
    rng = random.Random(181)
    start = (0.0, 0.0, 8.0)
    for yaw in (0.0, 30.0, 90.0, 135.0, 250.0):
        axis = lying(yaw)
        for direction in (0.0, 45.0, 90.0, 180.0, 300.0):
            d = (math.cos(math.radians(direction)), math.sin(math.radians(direction)), 0.0)
            poses = [(start, axis, False, False)]
            o = start
            for _ in range(3):
                o = (o[0] + 6.0 * d[0], o[1] + 6.0 * d[1], o[2] - 0.5)
                poses.append((o, axis, True, False))
            case("lying_%g_moving_%g" % (yaw, direction), poses)
    # the body turning about its long axis as it goes: some steps roll enough, some fall short
    axis = lying(0.0)
    poses = [(start, axis, False, False)]
    o = start
    for turn in (0.2, 0.9, 0.0, 0.5, 1.4):
        o = (o[0], o[1] + 8.0, o[2])
        axis = mul(axis, rotation(axis[ROLL_AXIS], math.degrees(turn)))
        poses.append((o, axis, True, False))
    case("turning", poses)
    # standing or leaning: only a lean past about 45.6 degrees counts as lying
    for lean in (0.0, 30.0, 45.0, 46.0, 60.0, 120.0, 180.0):
        axis = tilted(lean, 20.0)
        poses = [(start, axis, False, False), ((6.0, 2.0, 8.0), axis, True, False), ((12.0, 4.0, 8.0), axis, True, False)]
        case("lean_%g" % lean, poses)
    # in the air nothing rolls, but the pose is remembered
    axis = lying(10.0)
    case("airborne", [(start, axis, False, False), ((5.0, 5.0, 8.0), axis, False, False),
                      ((10.0, 5.0, 8.0), axis, True, False)])
    # at rest before the physics: the next movement is measured from where it came to rest
    case("after_rest", [(start, axis, False, False), ((4.0, 0.0, 8.0), axis, True, False),
                        ((9.0, 0.0, 8.0), axis, True, True), ((12.0, 0.0, 8.0), axis, True, False)])
    # a random walk of poses on the ground
    for n in range(4):
        yaw = rng.uniform(0.0, 360.0)
        axis = lying(yaw)
        poses = [(start, axis, False, False)]
        o = start
        for _ in range(6):
            o = (o[0] + rng.uniform(-10.0, 10.0), o[1] + rng.uniform(-10.0, 10.0), o[2] + rng.uniform(-2.0, 0.0))
            axis = mul(axis, rotation(axis[ROLL_AXIS], rng.uniform(-40.0, 40.0)))
            poses.append((o, axis, rng.random() < 0.8, rng.random() < 0.15))
        case("walk_%d" % n, poses)


if __name__ == "__main__":
    main()
