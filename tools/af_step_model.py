#!/usr/bin/env python3
"""Steps of one free articulated-figure body in the air, worked out on their
own: each step's time from its length and end time (a time-scale ramp grows
it from nothing, else the console scale when not 1, else the figure's
scale), the body's acceleration from its weight and inverse inertia, the
velocity limits (a limit per second over the step), the move, the turn of
the axis by the angular velocity (its rows, the body's axes in the world,
turned about the angular velocity by its length times the step) made
orthonormal again, then the body's linear and angular friction taken off.

  af_step_model.py JSON

JSON: {"mass": m, "inertia": [9 floats], "origin": [3], "axis": [9, row by row],
       "velocity": [6: linear, angular], "gravity": [3], "friction": [linear, angular],
       "steps": [[length ms, end ms], ...], "ramp": [start s, end s], "timeScale": s,
       "cvarTimeScale": s, "maxLinear": v, "maxAngular": w}
Prints one line of JSON: origin, axis, velocity and the last step's length."""
import json
import math
import sys


def mat_vec(m, v):
    return [sum(m[r][k] * v[k] for k in range(3)) for r in range(3)]


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def transpose(m):
    return [[m[c][r] for c in range(3)] for r in range(3)]


def norm(v):
    length = math.sqrt(sum(x * x for x in v))
    return [x / length for x in v] if length > 0 else [0.0, 0.0, 0.0]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def rotation(axis, angle):
    """The matrix turning column vectors by angle (radians) about the unit axis."""
    x, y, z = axis
    c, s = math.cos(angle), math.sin(angle)
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def clamp_length(v, limit):
    length = math.sqrt(sum(x * x for x in v))
    if limit > 0 and length > limit:
        return [x * limit / length for x in v]
    return v


def main():
    p = json.loads(sys.argv[1])
    m = p["mass"]
    inertia = [p["inertia"][0:3], p["inertia"][3:6], p["inertia"][6:9]]
    inverse = [[0.0] * 3 for _ in range(3)]
    for i in range(3):  # the box's tensor is diagonal
        inverse[i][i] = 1.0 / inertia[i][i]
    origin = list(p["origin"])
    axis = [p["axis"][0:3], p["axis"][3:6], p["axis"][6:9]]
    lin, ang = list(p["velocity"][0:3]), list(p["velocity"][3:6])
    force = [m * g for g in p["gravity"]]
    torque = [0.0, 0.0, 0.0]
    dt = 0.0
    for length, end in p["steps"]:
        dt = length * 0.001
        t = end * 0.001
        start_ramp, end_ramp = p["ramp"]
        if start_ramp < t < end_ramp:
            dt *= (t - start_ramp) / (end_ramp - start_ramp)
        elif p["cvarTimeScale"] != 1:
            dt *= p["cvarTimeScale"]
        else:
            dt *= p["timeScale"]
        if dt <= 0:
            continue
        world_inverse = mat_mul(mat_mul(transpose(axis), inverse), axis)
        acc_lin = [f / m for f in force]
        acc_ang = mat_vec(world_inverse, torque)
        lin = clamp_length([lin[i] + acc_lin[i] * dt for i in range(3)], p["maxLinear"] / dt)
        ang = clamp_length([ang[i] + acc_ang[i] * dt for i in range(3)], p["maxAngular"] / dt)
        origin = [origin[i] + lin[i] * dt for i in range(3)]
        speed = math.sqrt(sum(x * x for x in ang))
        if speed > 0:
            # each row r becomes R(speed dt) r: the row times R(-speed dt)
            turn = rotation(norm(ang), -speed * dt)
            axis = mat_mul(axis, turn)
        r0 = norm(axis[0])
        r2 = norm(cross(r0, axis[1]))
        r1 = norm(cross(r2, r0))
        axis = [r0, r1, r2]
        lin = [x - p["friction"][0] * x for x in lin]
        ang = [x - p["friction"][1] * x for x in ang]
    print(json.dumps({"origin": origin, "axis": axis[0] + axis[1] + axis[2], "velocity": lin + ang,
                      "timeStep": dt}))


if __name__ == "__main__":
    main()
