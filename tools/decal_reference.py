#!/usr/bin/env python3
"""Reference for the game's decal projection and blood splats, written from the rules alone.

  decal_reference.py decal ox oy oz dx dy dz depth parallel size angle seed
  decal_reference.py blood ox oy oz dx dy dz size seed fraction

Prints the projected winding (x y z s t per point), the projection origin, the
fade depth, the parallel flag and the random seed after the call; for blood
first the sweep (start, end, half width of the square) and the decal size.
Arithmetic is rounded to single precision at every step, as the game's is.
"""
import math
import struct
import sys

FLT_MIN = 1.1754943508222875e-38


def f(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def vec(*c):
    return [f(v) for v in c]


def add(a, b):
    return vec(*(x + y for x, y in zip(a, b)))


def sub(a, b):
    return vec(*(x - y for x, y in zip(a, b)))


def scale(a, s):
    return vec(*(x * s for x in a))


def cross(a, b):
    return vec(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(v):
    sqr = f(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    inv = f(1.0 / math.sqrt(sqr)) if sqr > FLT_MIN else 1e30
    return scale(v, inv)


def random_float(seed):
    seed = (seed * 69069 + 1) & 0xffffffff
    return seed, (seed & 0x7fff) / 32768.0


def sincos16(a):
    two_pi = f(2.0 * math.pi)
    if a < 0.0 or a >= two_pi:
        a = f(a - math.floor(a / two_pi) * two_pi)
    if a < math.pi:
        if a > math.pi / 2:
            a, d = f(math.pi - a), -1.0
        else:
            d = 1.0
    else:
        if a > math.pi * 1.5:
            a, d = f(a - two_pi), 1.0
        else:
            a, d = f(math.pi - a), -1.0
    q = a * a
    s = a * (((((-2.39e-08 * q + 2.7526e-06) * q - 1.98409e-04) * q + 8.333332e-03) * q - 0.16666667) * q + 1.0)
    c = d * (((((-2.605e-07 * q + 2.47609e-05) * q - 1.3888397e-03) * q + 4.166664e-02) * q - 0.5) * q + 1.0)
    return f(s), f(c)


def decal(origin, direction, depth, parallel, size, angle, seed, out):
    if angle == 0.0:
        seed, r = random_float(seed)
        angle = f(f(r) * f(2.0 * math.pi))
    s, c = sincos16(angle)
    axis2 = normalize(direction)
    sqr_xy = f(axis2[0] * axis2[0] + axis2[1] * axis2[1])
    if sqr_xy != 0.0:
        inv = f(1.0 / math.sqrt(sqr_xy)) if sqr_xy > FLT_MIN else 1e30
        left = vec(-axis2[1] * inv, axis2[0] * inv, 0.0)
    else:
        left = vec(1.0, 0.0, 0.0)
    down = cross(left, axis2)
    axis0 = sub(scale(left, c), scale(down, s))
    axis1 = sub(scale(left, -s), scale(down, c))
    winding_origin = add(origin, scale(axis2, depth))
    projection_origin = sub(origin, scale(axis2, depth)) if parallel else origin
    half = f(size * 0.5)
    for u, v, ts, tt in ((1, 1, 1, 1), (-1, 1, 0, 1), (-1, -1, 0, 0), (1, -1, 1, 0)):
        p = add(winding_origin, scale(add(scale(axis0, u), scale(axis1, v)), half))
        out.append('%.6f %.6f %.6f %g %g' % (p[0], p[1], p[2], ts, tt))
    out.append('proj %.6f %.6f %.6f' % tuple(projection_origin))
    out.append('fade %.6f' % f(depth * 0.5))
    out.append('parallel %d' % (1 if parallel else 0))
    return seed


def main(argv):
    out = []
    if argv[1] == 'decal':
        a = [float(x) for x in argv[2:12]]
        seed = int(argv[12])
        seed = decal(vec(*a[0:3]), vec(*a[3:6]), f(a[6]), a[7] != 0.0, f(a[8]), f(a[9]), seed, out)
    else:
        a = [float(x) for x in argv[2:9]]
        seed = int(argv[9])
        fraction = f(float(argv[10]))
        origin, direction, size = vec(*a[0:3]), vec(*a[3:6]), f(a[6])
        half = f(size * 0.5)
        seed, r = random_float(seed)
        decal_size = f(half + f(r) * half)
        end = add(origin, scale(direction, 64.0))
        out.append('sweep %.6f %.6f %.6f %.6f %.6f %.6f %.6f' % (tuple(origin) + tuple(end) + (half,)))
        out.append('size %.6f' % decal_size)
        hit = add(origin, scale(sub(end, origin), fraction))
        seed = decal(hit, direction, f(2.0 * decal_size), True, decal_size, 0.0, seed, out)
    out.append('seed %d' % (seed if seed < 2**31 else seed - 2**32))
    print('\n'.join(out))


if __name__ == '__main__':
    main(sys.argv)
