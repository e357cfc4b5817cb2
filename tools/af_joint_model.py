#!/usr/bin/env python3
"""What the constraint kinds of an articulated figure do in one step, worked
out on their own from the bodies' states: the forces they add and the rows
they leave (jacobians, right-hand sides, bounds).

  af_joint_model.py spring JSON
  af_joint_model.py cone JSON
  af_joint_model.py pyramid JSON
  af_joint_model.py fixed JSON
  af_joint_model.py ball JSON
  af_joint_model.py universal JSON
  af_joint_model.py hinge JSON
  af_joint_model.py slider JSON
  af_joint_model.py plane JSON

Vectors are lists; an axis is three rows, the body's x, y and z axes in world
space; a body-frame vector v is v.x*row0 + v.y*row1 + v.z*row2 in the world.

spring JSON: {"body1": BODY, "body2": BODY or null, "master": BODY or null,
              "anchor1": local point, "anchor2": body2's local point (else the
              master's, else a world point), "stretch", "compress", "damping",
              "rest", "min", "max", "invTimeStep"}
BODY: {"origin": [...], "axis": [[...], [...], [...]], "velocity": [6 floats]}
Prints one line of JSON: force1, force2 (the six-vector added to each body),
rows (0 or 1), J1, J2, c1, lo.

cone JSON: {"body1": BODY, "body2": BODY or null, "master": BODY or null,
            "anchor": point, "axis": unit vector (body2's frame, else the
            master's, else the world's), "angle": full opening in degrees,
            "shaft": unit vector of body1's frame, "invTimeStep"}
pyramid JSON: the same with "basis" (three rows: base direction, its cross
            product with the axis, the axis) and "angle1", "angle2".
Prints one line of JSON: rows (0 or 1), v (the boundary direction), J1, J2,
c1, lo, epsilon.

fixed JSON: {"body1", "body2", "master", "offset", "relativeAxis" (three
            rows), "invTimeStep"}
ball JSON: {"body1", "body2", "master", "anchor1", "anchor2", "invTimeStep"}
universal JSON: the ball's with "shaft1", "shaft2", "axis1", "axis2".
hinge JSON: the ball's with "axis1", "axis2" (the hinge axes).
slider JSON: the fixed joint's with "axis2" (the slide axis).
plane JSON: {"body1", "body2", "master", "anchor1", "anchor2", "normal",
            "invTimeStep"}; the row corrects target minus current.
Prints one line of JSON: J1 and J2 (rows of six, one list), c1."""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vec3 import add, cross, dot, scale, sub  # noqa: E402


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


def unit(a):
    length = math.sqrt(dot(a, a))
    return scale(a, 1.0 / length) if length > 0 else [0.0, 0.0, 0.0]


def turn_toward(v, target, angle):
    """v (unit) turned toward target by angle radians, within their plane."""
    side = unit(sub(target, scale(v, dot(v, target))))
    return add(scale(v, math.cos(angle)), scale(side, math.sin(angle)))


def rodrigues(v, k, angle):
    """v turned by angle radians about the unit axis k (right-handed)."""
    c, s = math.cos(angle), math.sin(angle)
    return add(add(scale(v, c), scale(cross(k, v), s)), scale(k, dot(k, v) * (1.0 - c)))


def limit_rows(m, v, p, s):
    """The one-sided row of a limit whose boundary direction is v at the point p."""
    b1, b2 = m["body1"], m.get("body2")
    d = unit(cross(cross(v, m["_axis"]), v))
    out = {"rows": 1, "v": v, "J1": d + cross(sub(p, b1["origin"]), d), "J2": [0.0] * 6,
           "c1": 0.3 * m["invTimeStep"] * dot(scale(s, 32.0), d), "lo": 0.0, "epsilon": 1e-4}
    if b2 is not None:
        neg = scale(d, -1.0)
        out["J2"] = neg + cross(sub(p, b2["origin"]), neg)
    return out


def frame(m):
    b2 = m.get("body2")
    master = b2 if b2 is not None else m.get("master")
    if master is None:
        return m["anchor"], lambda v: v
    return add(master["origin"], to_world(master["axis"], m["anchor"])), lambda v: to_world(master["axis"], v)


def cone(m):
    p0, world = frame(m)
    a = world(m["axis"])
    s = to_world(m["body1"]["axis"], m["shaft"])
    half = math.radians(m["angle"]) / 2.0
    if dot(a, s) > math.cos(half):
        return {"rows": 0}
    v = turn_toward(a, s, half)
    m["_axis"] = a
    return limit_rows(m, v, add(p0, scale(v, 32.0)), s)


def pyramid(m):
    p0, world = frame(m)
    b = [world(row) for row in m["basis"]]
    s = to_world(m["body1"]["axis"], m["shaft"])
    s0 = unit(sub(s, scale(b[1], dot(s, b[1]))))
    s1 = unit(sub(s, scale(b[0], dot(s, b[0]))))
    halves = [math.radians(m["angle1"]) / 2.0, math.radians(m["angle2"]) / 2.0]
    out0 = dot(s0, b[2]) <= math.cos(halves[0])
    out1 = dot(s1, b[2]) <= math.cos(halves[1])
    if not out0 and not out1:
        return {"rows": 0}
    v = b[2]
    if out0:
        v = turn_toward(v, s0, halves[0])
    if out1:
        # about the axis that turns the pyramid axis toward s1, whatever the first turn did
        v = rodrigues(v, unit(cross(b[2], s1)), halves[1])
    m["_axis"] = b[2]
    return limit_rows(m, v, add(p0, scale(v, 32.0)), s)


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def transpose(m):
    return [[m[j][i] for j in range(3)] for i in range(3)]


def point_rows(sign, a, cross_sign):
    """Three rows (sign * I | cross_sign * [a]x)."""
    skew = [[0.0, -a[2], a[1]], [a[2], 0.0, -a[0]], [-a[1], a[0], 0.0]]
    return [[sign if c == r else 0.0 for c in range(3)] + [cross_sign * skew[r][c] for c in range(3)]
            for r in range(3)]


def axis_angle(m):
    """The rotation of the matrix read as acting on columns: unit axis and angle in radians (below pi)."""
    v = [m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]]
    length = math.sqrt(dot(v, v))
    angle = math.atan2(length / 2.0, (m[0][0] + m[1][1] + m[2][2] - 1.0) / 2.0)
    if length < 1e-12:
        return [0.0, 0.0, 0.0], 0.0
    return scale(v, 1.0 / length), angle


def master_of(m):
    return m["body2"] if m.get("body2") is not None else m.get("master")


def fixed(m):
    b1, b2, mb = m["body1"], m.get("body2"), master_of(m)
    k = m["invTimeStep"] * 0.5
    if mb is not None:
        a2 = to_world(mb["axis"], m["offset"])
        p = add(a2, mb["origin"])
        x = mat_mul(m["relativeAxis"], mb["axis"])
    else:
        a2, p, x = [0.0, 0.0, 0.0], m["offset"], m["relativeAxis"]
    j1 = [[1.0 if c == r else 0.0 for c in range(6)] for r in range(6)]
    j2 = [[0.0] * 6 for _ in range(6)]
    if b2 is not None:
        j2 = point_rows(-1.0, a2, 1.0) + [[0.0] * 3 + [-1.0 if c == r else 0.0 for c in range(3)] for r in range(3)]
    axis, angle = axis_angle(mat_mul(transpose(b1["axis"]), x))
    c1 = [clamp(-k * e) for e in sub(p, b1["origin"])] + [clamp(k * angle * a) for a in axis]
    return {"J1": j1, "J2": j2, "c1": c1}


def ball(m):
    b1, b2, mb = m["body1"], m.get("body2"), master_of(m)
    k = m["invTimeStep"] * 0.5
    a1 = to_world(b1["axis"], m["anchor1"])
    p1 = add(b1["origin"], a1)
    if mb is not None:
        a2 = to_world(mb["axis"], m["anchor2"])
        p2 = add(mb["origin"], a2)
    else:
        a2, p2 = [0.0, 0.0, 0.0], m["anchor2"]
    j2 = point_rows(-1.0, a2, 1.0) if b2 is not None else [[0.0] * 6 for _ in range(3)]
    return {"J1": point_rows(1.0, a1, -1.0), "J2": j2, "c1": [clamp(-k * e) for e in sub(p2, p1)]}


def universal(m):
    b1, b2, mb = m["body1"], m.get("body2"), master_of(m)
    k = m["invTimeStep"] * 0.5
    a1 = to_world(b1["axis"], m["anchor1"])
    s1 = to_world(b1["axis"], m["shaft1"])
    d1 = cross(s1, to_world(b1["axis"], m["axis1"]))
    if mb is not None:
        a2, s2, d2 = (to_world(mb["axis"], m[key]) for key in ("anchor2", "shaft2", "axis2"))
        error = sub(add(a2, mb["origin"]), add(a1, b1["origin"]))
    else:
        a2, s2, d2 = m["anchor2"], m["shaft2"], m["axis2"]
        error = sub(a2, add(a1, b1["origin"]))
    j1 = point_rows(1.0, a1, -1.0) + [[0.0, 0.0, 0.0] + s1]
    j2 = [[0.0] * 6 for _ in range(4)]
    if b2 is not None:
        j2 = point_rows(-1.0, a2, 1.0) + [[0.0, 0.0, 0.0] + s2]
    v = cross(s1, s2)
    if dot(v, v) > 0:
        v = unit(v)
        m1 = [s1, v, cross(v, s1)]
        neg = scale(s2, -1.0)
        m2 = [neg, v, cross(v, neg)]
        carry = mat_mul(transpose(m2), m1)
        d2 = [sum(d2[i] * carry[i][j] for i in range(3)) for j in range(3)]
    return {"J1": j1, "J2": j2, "c1": [clamp(-k * e) for e in error] + [clamp(-k * dot(d1, d2))]}


def hinge_basis(h):
    """Two unit directions across h and each other, as the hinge takes them."""
    if abs(h[2]) > 0.7:
        s = 1.0 / math.sqrt(h[1] ** 2 + h[2] ** 2)
        u = [0.0, h[2] * s, -h[1] * s]
        return cross(u, h), u
    s = 1.0 / math.sqrt(h[0] ** 2 + h[1] ** 2)
    l = [-h[1] * s, h[0] * s, 0.0]
    return l, cross(h, l)


def hinge(m):
    b1, b2, mb = m["body1"], m.get("body2"), master_of(m)
    k = m["invTimeStep"] * 0.5
    a1 = to_world(b1["axis"], m["anchor1"])
    p1 = add(b1["origin"], a1)
    h1 = to_world(b1["axis"], m["axis1"])
    l, u = hinge_basis(h1)
    if mb is not None:
        a2 = to_world(mb["axis"], m["anchor2"])
        p2 = add(mb["origin"], a2)
        h2 = to_world(mb["axis"], m["axis2"])
    else:
        a2, p2, h2 = [0.0, 0.0, 0.0], m["anchor2"], m["axis2"]
    j1 = point_rows(1.0, a1, -1.0) + [[0.0, 0.0, 0.0] + l, [0.0, 0.0, 0.0] + u]
    j2 = [[0.0] * 6 for _ in range(5)]
    if b2 is not None:
        j2 = point_rows(-1.0, a2, 1.0) + [[0.0, 0.0, 0.0] + scale(l, -1.0), [0.0, 0.0, 0.0] + scale(u, -1.0)]
    c = cross(h1, h2)
    c1 = [clamp(-k * e) for e in sub(p2, p1)] + [clamp(-k * dot(l, c)), clamp(-k * dot(u, c))]
    return {"J1": j1, "J2": j2, "c1": c1}


def slider(m):
    b1, b2, mb = m["body1"], m.get("body2"), master_of(m)
    k = m["invTimeStep"] * 0.5
    if mb is not None:
        n = to_world(mb["axis"], m["axis2"])
        d = sub(add(to_world(mb["axis"], m["offset"]), mb["origin"]), b1["origin"])
        x = mat_mul(m["relativeAxis"], mb["axis"])
    else:
        n, d, x = m["axis2"], sub(m["offset"], b1["origin"]), m["relativeAxis"]
    l, u = hinge_basis(n)
    j1 = [[0.0] * 3 + [1.0 if c == r else 0.0 for c in range(3)] for r in range(3)] + [l + [0.0] * 3, u + [0.0] * 3]
    j2 = [[0.0] * 6 for _ in range(5)]
    if b2 is not None:
        j2 = ([[0.0] * 3 + [-1.0 if c == r else 0.0 for c in range(3)] for r in range(3)] +
              [scale(l, -1.0) + [0.0] * 3, scale(u, -1.0) + [0.0] * 3])
    axis, angle = axis_angle(mat_mul(transpose(b1["axis"]), x))
    c1 = [clamp(k * angle * a) for a in axis] + [clamp(-k * dot(l, d)), clamp(-k * dot(u, d))]
    return {"J1": j1, "J2": j2, "c1": c1}


def plane(m):
    b1, b2, mb = m["body1"], m.get("body2"), master_of(m)
    k = m["invTimeStep"] * 0.5
    a1 = add(b1["origin"], to_world(b1["axis"], m["anchor1"]))
    if mb is not None:
        a2 = add(mb["origin"], to_world(mb["axis"], m["anchor2"]))
        n = to_world(mb["axis"], m["normal"])
    else:
        a2, n = m["anchor2"], m["normal"]
    j1 = [n + cross(sub(a1, b1["origin"]), n)]
    j2 = [[0.0] * 6]
    if b2 is not None:
        neg = scale(n, -1.0)
        j2 = [neg + cross(sub(a1, b2["origin"]), neg)]
    return {"J1": j1, "J2": j2, "c1": [clamp(-k * (dot(a2, n) - dot(a1, n)))]}


if __name__ == "__main__":
    kinds = {"slider": slider, "plane": plane, "hinge": hinge, "spring": spring, "cone": cone, "pyramid": pyramid, "fixed": fixed, "ball": ball, "universal": universal}
    if len(sys.argv) != 3 or sys.argv[1] not in kinds:
        print(__doc__)
        sys.exit(2)
    result = kinds[sys.argv[1]](json.loads(sys.argv[2]))
    print(json.dumps(result))
