#!/usr/bin/env python3
"""A model of the two geometric helpers of inverse kinematics, written with the standard library only, that the
IK tests hold the engine against.

Standard input holds one case a line:
    two SX SY SZ EX EY EZ DX DY DZ A B   prints: two OK KX KY KZ
    axis SX SY SZ EX EY EZ DX DY DZ      prints: axis LENGTH R00 R01 R02 R10 R11 R12 R20 R21 R22

The two-bone helper places the middle joint: with v = E - S, L = |v|; out of reach (L > A + B or L < |A - B|) the
joint is S + v / 2; else x = (L^2 + A^2 - B^2) / (2 L), y = sqrt(max(0, A^2 - x^2)) and the joint is
S + x u + y w, u along v and w the part of D across u, normalised. The bone axis has row 0 along E - S, row 1 the
part of D across row 0, normalised, and row 2 = row 1 x row 0.

The inverse square root of zero or of a value below the smallest normal float is 1e30, so that a zero vector
normalises to zero and a zero length stays zero: no case gives NaN.
"""
import math
import struct
import sys

SMALLEST_NORMAL = 1.1754943508222875e-38
HUGE = 1e30


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def inv_sqrt(x):
    if not x > SMALLEST_NORMAL:
        return f32(HUGE)
    return f32(1.0 / math.sqrt(x))


def dot(a, b):
    return f32(a[0] * b[0] + a[1] * b[1] + a[2] * b[2])


def scale(a, s):
    return [f32(v * s) for v in a]


def add(a, b):
    return [f32(x + y) for x, y in zip(a, b)]


def sub(a, b):
    return [f32(x - y) for x, y in zip(a, b)]


def normalize(a):
    return scale(a, inv_sqrt(dot(a, a)))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def two_bones(s, e, d, a, b):
    v = sub(e, s)
    q = dot(v, v)
    i = inv_sqrt(q)
    length = f32(i * q)
    if length > a + b or length < abs(a - b):
        return False, add(s, scale(v, 0.5))
    u = scale(v, i)
    w = normalize(sub(d, scale(u, dot(u, d))))
    x = f32((length * length + a * a - b * b) * (0.5 * i))
    y2 = a * a - x * x
    y = 0.0 if y2 < 0 else math.sqrt(y2)
    return True, add(add(s, scale(u, x)), scale(w, y))


def bone_axis(s, e, d):
    r0 = sub(e, s)
    q = dot(r0, r0)
    f = inv_sqrt(q)
    length = f32(q * f)
    r0 = scale(r0, f)
    r1 = normalize(sub(d, scale(r0, dot(r0, d))))
    r2 = cross(r1, r0)
    return length, [r0, r1, r2]


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        n = [float(p) for p in parts[1:]]
        if parts[0] == "two":
            ok, k = two_bones(n[0:3], n[3:6], n[6:9], n[9], n[10])
            print("two %d %.5f %.5f %.5f" % (1 if ok else 0, k[0], k[1], k[2]))
        elif parts[0] == "axis":
            length, rows = bone_axis(n[0:3], n[3:6], n[6:9])
            print("axis %.5f " % length + " ".join("%.5f" % v for r in rows for v in r))
        else:
            sys.exit("unknown case: " + line.strip())


if __name__ == "__main__":
    main()
