#!/usr/bin/env python3
"""What the constraint kinds of an articulated figure do in one step, worked
out on their own from the bodies' states: the forces they add and the rows
they leave (jacobians, right-hand sides, bounds).

  af_joint_model.py spring JSON

Vectors are lists; an axis is three rows, the body's x, y and z axes in world
space; a body-frame vector v is v.x*row0 + v.y*row1 + v.z*row2 in the world.

spring JSON: {"body1": BODY, "body2": BODY or null, "master": BODY or null,
              "anchor1": local point, "anchor2": body2's local point (else the
              master's, else a world point), "stretch", "compress", "damping",
              "rest", "min", "max", "invTimeStep"}
BODY: {"origin": [...], "axis": [[...], [...], [...]], "velocity": [6 floats]}
Prints one line of JSON: force1, force2 (the six-vector added to each body),
rows (0 or 1), J1, J2, c1, lo."""
import json
import math
import sys


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def to_world(axis, v):
    return [v[0] * axis[0][i] + v[1] * axis[1][i] + v[2] * axis[2][i] for i in range(3)]


def point_velocity(body, p):
    v = body["velocity"]
    return add(v[0:3], cross(v[3:6], sub(p, body["origin"])))


def clamp(x):
    return max(-256.0, min(256.0, x))


def spring(m):
    b1, b2 = m["body1"], m.get("body2")
    master = b2 if b2 is not None else m.get("master")
    p1 = add(b1["origin"], to_world(b1["axis"], m["anchor1"]))
    if master is not None:
        p2 = add(master["origin"], to_world(master["axis"], m["anchor2"]))
        v2 = point_velocity(master, p2)
    else:
        p2, v2 = m["anchor2"], [0.0, 0.0, 0.0]
    v1 = point_velocity(b1, p1)
    d = sub(p2, p1)
    length = math.sqrt(dot(d, d))
    direction = scale(d, 1.0 / length) if length > 0 else [0.0, 0.0, 0.0]
    damp = abs(dot(d, sub(v2, v1))) * m["damping"] / (length * length) if length > 0 else 0.0
    force1, force2 = [0.0] * 6, [0.0] * 6
    magnitude = 0.0
    if length > m["rest"]:
        if m["stretch"] > 0:
            magnitude = (length - m["rest"]) ** 2 * m["stretch"] - damp
    elif m["compress"] > 0:
        magnitude = -((m["rest"] - length) ** 2 * m["compress"] - damp)
    if magnitude != 0.0:
        f = scale(direction, magnitude)
        force1 = f + cross(sub(p1, b1["origin"]), f)
        if b2 is not None:
            g = scale(f, -1.0)
            force2 = g + cross(sub(p2, b2["origin"]), g)
    out = {"force1": force1, "force2": force2, "rows": 0}
    if length < m["min"]:
        row, error = scale(direction, -1.0), m["min"] - length
    elif m["max"] > 0 and length > m["max"]:
        row, error = direction, length - m["max"]
    else:
        return out
    out["rows"] = 1
    out["J1"] = row + cross(sub(p1, b1["origin"]), row)
    out["J2"] = [0.0] * 6
    if b2 is not None:
        neg = scale(row, -1.0)
        out["J2"] = neg + cross(sub(p2, b2["origin"]), neg)
    out["c1"] = clamp(-0.5 * m["invTimeStep"] * error)
    out["lo"] = 0.0
    return out


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "spring":
        print(__doc__)
        sys.exit(2)
    print(json.dumps(spring(json.loads(sys.argv[2]))))
