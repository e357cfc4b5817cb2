#!/usr/bin/env python3
"""A vehicle suspension's rows for one step, worked out on their own from the car body's pose and
velocity, the suspension's attachment, travels, spring, damping, tire friction, steering and motor, and
the wheel trace the step found.

The attachment point and axis are given in world space at setup, when the body stood as it stands now; the
suspension frame in the world is that axis, the wheel frame that frame turned by the steering angle about its
up direction (third row). The trace runs from attachment + up x up travel to attachment - up x down travel.
With the wheel touching (fraction below 1): row 0 along the contact normal at the contact point, error
-compression with compression = (up + down) x (1 - fraction), bounds 0 and compression^2 x spring minus
|travel . (0 - body velocity at the trace end)| x damping / (travelled^2 + 1), epsilon 1e-4; row 1 the tire
friction along the wheel frame's second row in the contact plane, bounds -/+ friction x scale, boxed by row 0;
with the motor row 2 against the wheel frame's first row in the contact plane, error the motor velocity,
bounds -/+ motor force. The wheel then sits at the trace's end.

For a floor at z = 0 and a box wheel of half size h, the fraction the trace should find is worked out too.

  af_suspension_model.py JSON

JSON: {"origin": [3], "axis": [9, row by row], "linear": [3], "angular": [3], "attach": [3],
       "attachAxis": [9], "up": u, "down": d, "k": k, "damping": c, "friction": f, "scale": s, "steer": deg,
       "motor": 0|1, "motorForce": F, "motorVelocity": v, "half": h,
       "trace": {"fraction": t, "end": [3], "point": [3], "normal": [3]}}
Prints one line of JSON: rows, J (6 per row), c1, lo, hi, e0, box (per row), wheel, floorFraction."""
import json
import math
import sys


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def add(a, b):
    return [x + y for x, y in zip(a, b)]


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def unit(v):
    length = math.sqrt(dot(v, v))
    return scale(v, 1.0 / length) if length > 1e-20 else [0.0, 0.0, 0.0]


def rows(m9):
    return [m9[0:3], m9[3:6], m9[6:9]]


def turn(v, axis, degrees):
    # the library's rotations turn a vector clockwise about the axis seen from its tip
    a = math.radians(-degrees)
    c, s = math.cos(a), math.sin(a)
    return add(add(scale(v, c), scale(cross(axis, v), s)), scale(axis, dot(axis, v) * (1 - c)))


def in_plane(v, n):
    return unit(sub(v, scale(n, dot(v, n))))


def main():
    q = json.loads(sys.argv[1])
    origin, axis = q["origin"], rows(q["axis"])
    attach, frame = q["attach"], rows(q["attachAxis"])
    up_dir = frame[2]
    wheel = [turn(r, up_dir, q["steer"]) for r in frame]
    start = add(attach, scale(up_dir, q["up"]))
    end = add(attach, scale(up_dir, -q["down"]))
    travel = q["up"] + q["down"]

    # the floor the tests trace against: the box's lowest corner reaches z = 0
    h = q["half"]
    drop = h * sum(abs(r[2]) for r in wheel)
    fall = start[2] - end[2]
    floor_fraction = 1.0 if travel <= 0 or fall <= 0 else min(1.0, max(0.0, (start[2] - drop) / fall))

    out = {"rows": 0, "J": [], "c1": [], "lo": [], "hi": [], "e0": 0.0, "box": [], "floorFraction": floor_fraction}
    tr = q["trace"]
    out["wheel"] = tr["end"]
    # a suspension without travel casts nothing and never touches
    if travel <= 0 or tr["fraction"] >= 1.0:
        print(json.dumps(out))
        return 0

    p, n = tr["point"], tr["normal"]
    r = sub(p, origin)
    lin, ang = q["linear"], q["angular"]
    vel = add(lin, cross(ang, sub(tr["end"], origin)))
    length = tr["fraction"] * travel
    compression = travel - length
    force = compression * compression * q["k"] - q["damping"] * abs(dot(sub(tr["end"], start), scale(vel, -1.0))) / (
        length * length + 1.0)
    roll = in_plane(wheel[1], n)
    rows_out = [(n, r, -compression, 0.0, force, -1), (roll, r, 0.0, -q["friction"] * q["scale"],
                                                         q["friction"] * q["scale"], 0)]
    if q["motor"]:
        drive = scale(in_plane(wheel[0], n), -1.0)
        rows_out.append((drive, r, q["motorVelocity"], -q["motorForce"], q["motorForce"], -1))
    for d, arm, c1, lo, hi, box in rows_out:
        out["J"] += d + cross(arm, d)
        out["c1"].append(c1)
        out["lo"].append(lo)
        out["hi"].append(hi)
        out["box"].append(box)
    out["rows"] = len(rows_out)
    out["e0"] = 0.0001
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
