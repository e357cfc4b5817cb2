#!/usr/bin/env python3
"""What a contact of an articulated figure's body asks of the solver, worked
out on its own: the contact row with its bounce, the friction rows in the
contact plane (or along a fixed friction direction) with their bounds, the
contact motor row, and the friction impulse used instead of rows.

  af_contact_model.py JSON

JSON: {"body1": BODY, "body2": BODY or null, "point": [...], "normal": [...],
       "scale": the figure's contact friction scale, "impulse": bool}
BODY: {"origin": [...], "axis": [[...], [...], [...]], "velocity": [6 floats],
       "invMass", "invInertia": three rows (body frame), "friction" (contact
       friction), "bounce", "frictionDir": world vector or null,
       "motorDir": world vector or null, "motorForce", "motorVelocity"}
An axis holds the body's x, y and z axes in world space as rows.

Prints one line of JSON: "contact": {J1, J2, c1} of the contact row;
"friction": null or {J1, J2, c1, lo, hi, boxed} (rows of six, one list;
boxed: 1 for a row bounded by the contact's force, 0 otherwise);
"velocity": body1's six velocities after the impulse friction."""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vec3 import add, cross, dot, scale, sub  # noqa: E402


def unit(a):
    length = math.sqrt(dot(a, a))
    return scale(a, 1.0 / length) if length > 0 else [0.0, 0.0, 0.0]


def matvec(m, v):
    return [dot(m[i], v) for i in range(3)]


def transpose(m):
    return [[m[j][i] for j in range(3)] for i in range(3)]


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def row(linear, angular):
    return list(linear) + list(angular)


def in_plane(d, n):
    return unit(sub(d, scale(n, dot(d, n))))


def world_inverse_inertia(body):
    # a body-frame vector v is v * axis in the world, so the world tensor is axis^T I^-1 axis
    axis = body["axis"]
    return matmul(matmul(transpose(axis), body["invInertia"]), axis)


def contact_row(c):
    b1, b2, n, p = c["body1"], c["body2"], c["normal"], c["point"]
    r1 = sub(p, b1["origin"])
    j1 = row(n, cross(r1, n))
    u = sum(j1[i] * b1["velocity"][i] for i in range(6))
    j2 = [0.0] * 6
    if b2 is not None:
        m = scale(n, -1.0)
        j2 = row(m, cross(sub(p, b2["origin"]), m))
        u += sum(j2[i] * b2["velocity"][i] for i in range(6))
    c1 = b1["bounce"] * u if (u < -2.0 and b1["bounce"] > 0.0) else 0.0
    return {"J1": j1, "J2": j2, "c1": [c1]}


def scaled_friction(c):
    b1, b2 = c["body1"], c["body2"]
    f = b1["friction"] if b2 is None else min(b1["friction"], b2["friction"])
    return f * c["scale"]


def friction_rows(c):
    b1, b2, n, p = c["body1"], c["body2"], c["normal"], c["point"]
    r1 = sub(p, b1["origin"])
    r2 = sub(p, b2["origin"]) if b2 is not None else None
    f = b1["friction"] * c["scale"]
    J1, J2, c1, lo, hi, boxed = [], [], [], [], [], []

    def push(d, second_sign, rhs, low, high, box):
        J1.extend(row(d, cross(r1, d)))
        if b2 is not None:
            e = scale(d, second_sign)
            J2.extend(row(e, cross(r2, e)))
        else:
            J2.extend([0.0] * 6)
        c1.append(rhs)
        lo.append(low)
        hi.append(high)
        boxed.append(box)

    if b1["frictionDir"] is not None:
        push(in_plane(b1["frictionDir"], n), -1.0, 0.0, -f, f, 1)
    else:
        across = n[0] * n[0] + n[1] * n[1]
        a = [1.0, 0.0, 0.0] if across == 0 else scale([-n[1], n[0], 0.0], 1.0 / math.sqrt(across))
        b = cross(a, n)
        bound = f if b2 is None else min(f, b2["friction"])
        push(a, -1.0, 0.0, -bound, bound, 1)
        push(b, -1.0, 0.0, -bound, bound, 1)
    if b1["motorDir"] is not None and b1["motorForce"] > 0.0:
        m = scale(in_plane(b1["motorDir"], n), -1.0)
        push(m, 1.0, b1["motorVelocity"], -b1["motorForce"], b1["motorForce"], 0)
    return {"J1": J1, "J2": J2, "c1": c1, "lo": lo, "hi": hi, "boxed": boxed}


def friction_impulse(c):
    b1, n, p = c["body1"], c["normal"], c["point"]
    f = scaled_friction(c)
    vel = list(b1["velocity"])
    r = sub(p, b1["origin"])
    v = add(vel[0:3], cross(vel[3:6], r))
    t = scale(sub(v, scale(n, dot(v, n))), -1.0)
    m = math.sqrt(dot(t, t))
    if f <= 0.0 or m == 0.0:
        return vel
    t = scale(t, 1.0 / m)
    W = world_inverse_inertia(b1)
    k = f * m / (b1["invMass"] + dot(t, cross(matvec(W, cross(r, t)), r)))
    impulse = scale(t, k)
    torque = cross(r, impulse)
    dl = scale(impulse, b1["invMass"])
    da = matvec(W, torque)
    return [vel[i] + dl[i] for i in range(3)] + [vel[3 + i] + da[i] for i in range(3)]


def main():
    c = json.loads(sys.argv[1])
    out = {"contact": contact_row(c), "friction": None, "velocity": list(c["body1"]["velocity"])}
    if scaled_friction(c) > 0.0:
        if c["impulse"]:
            out["velocity"] = friction_impulse(c)
        else:
            out["friction"] = friction_rows(c)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
