#!/usr/bin/env python3
"""An independent model of the player's first-person view for the tests to
compare the game against: the bob cycle with its step and landing offsets, the
field of view with zoom and its clamps, the view weapon's offsets, sway and
lag, the smoothing of other players' positions on a client, and what entering
an influence level does. Standard library only.

  player_view_model.py CASES
      CASES holds one JSON object a line, each with "kind" (bob, fov, gun, smooth
      or influence) and its inputs; prints one JSON line of results for each.

Vectors are [x, y, z], matrices nine numbers row by row, angles [pitch, yaw,
roll] in degrees. Matrices multiply rows: (A B)[i][j] = sum A[i][k] B[k][j]."""

import json
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def scale(a, s):
    return [a[0] * s, a[1] * s, a[2] * s]


def rows(m):
    return [m[0:3], m[3:6], m[6:9]]


def mul(a, b):
    a, b = rows(a), rows(b)
    return [sum(a[i][k] * b[k][j] for k in range(3)) for i in range(3) for j in range(3)]


def angles_matrix(a):
    p, y, r = (math.radians(v) for v in a)
    sp, cp = math.sin(p), math.cos(p)
    sy, cy = math.sin(y), math.cos(y)
    sr, cr = math.sin(r), math.cos(r)
    return [cp * cy, cp * sy, -sp,
            sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp,
            cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp]


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def bob(c):
    """One movement step's bob: cycle, foot, sine, view bob angles and offset, and the step-up state."""
    g = c["grav"]
    vel = sub(c["vel"], c["push"])
    flat = sub(vel, scale(g, dot(vel, g)))
    xyspeed = math.sqrt(dot(flat, flat))
    out = {"xyspeed": xyspeed}
    if c["otherClient"]:
        out.update(cycle=c["cycle"], foot=c["foot"], fracsin=c["fracsin"], angles=[0, 0, 0], offset=[0, 0, 0],
                   stepUpDelta=c["stepUpDelta"], stepUpTime=c["stepUpTime"])
        return out
    if (not c["ground"] or c["influence"] == 2 or (c["mp"] and c["spectating"])
            or (c["forward"] == 0 and c["right"] == 0) or xyspeed <= 5):
        cycle, foot, fracsin = 0, 0, 0.0
    else:
        if c["crouch"]:
            move = f32(c["crouchbob"])
        else:
            frac = f32(c["bobFrac"])
            move = f32(f32(f32(c["walkbob"]) * f32(1 - frac)) + f32(f32(c["runbob"]) * frac))
        new = int(f32(f32(float(c["time"] - c["prev"]) * move) + c["cycle"]))
        cycle = new & 255
        foot = (new & 255) >> 7
        fracsin = abs(math.sin((new & 127) / 127.0 * math.pi))
    m = rows(mul(angles_matrix(c["viewAngles"]), c["gravAxis"]))
    pitch = dot(vel, m[0]) * c["runpitch"]
    roll = -dot(vel, m[1]) * c["runroll"]
    speed = max(xyspeed, 200.0)
    tilt = fracsin * c["bobpitch"] * speed
    pitch += tilt * 3 if c["crouch"] else tilt
    sway = fracsin * c["bobroll"] * speed
    sway = sway * 3 if c["crouch"] else sway
    roll += -sway if foot == 1 else sway

    t = c["time"]
    step_delta, step_time = c["stepUpDelta"], c["stepUpTime"]
    if c["stepped"]:
        d = t - step_time
        step_delta = step_delta * (200 - d) / 200 + c["stepUp"] if d < 200 else c["stepUp"]
        step_delta = min(step_delta, 2 * c["stepsize"])
        step_time = t
    offset = [0.0, 0.0, 0.0]
    d = t - step_time
    if d < 200:
        offset = add(offset, scale(g, step_delta * (200 - d) / 200))
    offset[2] += min(fracsin * xyspeed * c["bobup"], 6.0)
    d = t - c["landTime"]
    if d < 150:
        f = d / 150 * c["landChange"]
    elif d < 450:
        f = (1 - (d - 150) / 300) * c["landChange"]
    else:
        f = 0.0
    offset = sub(offset, scale(g, f))
    out.update(cycle=cycle, foot=foot, fracsin=fracsin, angles=[pitch, 0.0, roll], offset=offset,
               stepUpDelta=step_delta, stepUpTime=step_time)
    return out


def default_fov(c):
    return clamp(c["gfov"], 80, 120) if c["mp"] else c["gfov"]


def fov(c):
    t = c["time"]
    if c["fx"]:
        return {"fov": default_fov(c) + 10 + 10 * math.cos((t + 2000) * 0.01)}
    if c["influenceFov"] != 0:
        return {"fov": c["influenceFov"]}
    start, length = c["zoomStart"], c["zoomLength"]
    if t < start + length:
        v = c["zoomFrom"] if t <= start else c["zoomFrom"] + (c["zoomTo"] - c["zoomFrom"]) * (t - start) / length
    elif c["honor"] and c["zoomHeld"] and c["weapon"]:
        v = float(c["weaponZoom"])
    else:
        if c["mp"]:
            return {"fov": clamp(c["gfov"], 80, 120)}
        v = c["gfov"]
    return {"fov": clamp(v, 1, 179)}


def accel_offset(c):
    n = c["accelCount"]
    t = c["time"]
    out = [0.0, 0.0, 0.0]
    i = n - 1
    while i > max(n - 16, 0):
        e = c["accel"][i & 15]
        age = t - e[0]
        if age >= c["offsetTime"]:
            break
        f = (math.cos(age / c["offsetTime"] * 2 * math.pi) - 1) * 0.5 * c["offsetScale"]
        out = add(out, scale(e[1:4], f))
        i -= 1
    return out


def turning_offset(c):
    frame = c["frame"]
    if frame < 64:
        return [0.0, 0.0, 0.0]
    hist = c["history"]
    cur = hist[frame & 63]
    n = c["averages"]
    out = [0.0, 0.0, 0.0]
    if n >= 2:
        for k in range(1, n):
            prev = hist[(frame - k) & 63]
            yaw = math.fmod(prev[1] - cur[1], 360)
            if yaw > 180:
                yaw -= 360
            elif yaw < -180:
                yaw += 360
            out = add(out, [(prev[0] - cur[0]) / n, yaw / n, (prev[2] - cur[2]) / n])
    m = c["angleMax"]
    return [clamp(v * c["angleScale"], -m, m) for v in out]


def gun(c):
    a = accel_offset(c)
    ax = rows(c["axis"])
    origin = c["origin"]
    origin = add(origin, scale(ax[0], c["gunX"] + a[0]))
    origin = add(origin, scale(ax[1], c["gunY"] + a[1]))
    origin = add(origin, scale(ax[2], c["gunZ"] + a[2]))
    speed, frac = c["xyspeed"], c["fracsin"]
    s = -speed if c["cycle"] & 128 else speed
    ang = [frac * speed * 0.005, frac * s * 0.01, frac * s * 0.005]
    turn = turning_offset(c)
    k = c["mpAngleScale"] if c["mp"] else 1.0
    ang = add(ang, scale(turn, k))
    d = c["time"] - c["landTime"]
    if d < 150:
        origin = sub(origin, scale(c["grav"], c["landChange"] * 0.25 * d / 150))
    elif d < 450:
        origin = sub(origin, scale(c["grav"], c["landChange"] * 0.25 * (450 - d) / 300))
    idle = (speed + 40) * math.sin(c["time"] * 0.001) * 0.01
    ang = [v + idle for v in ang]
    axis = mul([v * c["gunScale"] for v in angles_matrix(ang)], c["axis"])
    return {"accelOffset": a, "turn": turn, "origin": origin, "axis": axis}


def smooth(c):
    out = {"smoothed": c["smoothed"], "updated": c["updated"], "smoothedFrame": c["smoothedFrame"]}
    if c["client"] and c["smoothedFrame"] <= c["frame"] and not c["local"]:
        smoothed = c["smoothed"]
        if not c["updated"]:
            render_axis = rows(mul(c["viewAxis"], c["physAxis"]))
            mo = c["modelOffset"]
            render = add(c["physOrigin"], add(add(scale(render_axis[0], mo[0]), scale(render_axis[1], mo[1])),
                                              scale(render_axis[2], mo[2])))
            dx, dy = render[0] - smoothed[0], render[1] - smoothed[1]
            if dx * dx + dy * dy < 10000:
                render[0] -= dx * c["factor"]
                render[1] -= dy * c["factor"]
            smoothed = render
            out.update(smoothed=smoothed, updated=1, smoothedFrame=c["frame"])
        axis = angles_matrix([0, c["viewYaw"], 0])
        rel = sub(smoothed, c["physOrigin"])
        out.update(origin=[dot(rel, r) for r in rows(axis)], axis=axis)
        return out
    out.update(origin=c["modelOffset"], axis=c["viewAxis"])
    return out


def influence(c):
    if c["to"] == c["from"]:
        return {"level": c["from"], "removesProjectiles": 0, "stopsPlayer": 0}
    return {"level": c["to"], "removesProjectiles": int(c["to"] != 0), "stopsPlayer": int(c["to"] == 0)}


KINDS = {"bob": bob, "fov": fov, "gun": gun, "smooth": smooth, "influence": influence}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        for line in f:
            if line.strip():
                c = json.loads(line)
                print(json.dumps(KINDS[c["kind"]](c)))


if __name__ == "__main__":
    main()
