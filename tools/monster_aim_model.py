#!/usr/bin/env python3
"""A reference of how a monster's aim wanders and is held in its attack cone, written apart from the game's
code from the rules alone, in 32-bit floats as the game computes, for the tests to compare against.

    monster_aim_model.py sin A...
        prints the fast sine of each angle A (radians): reduced into 0..2pi, folded into -pi/2..pi/2 and taken
        from the odd polynomial of degree 11
    monster_aim_model.py aim TIME_MS ENTITY ACCURACY PITCH YAW CURRENT_YAW CONE
        prints "pitch yaw": the angles after the wander of that time and entity number, the yaw then held
        within CONE degrees of CURRENT_YAW (a negative CONE holds nothing)
"""
import math
import struct
import sys


def f32(x):
    """x rounded to the nearest 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


PI = f32(math.pi)
HALF_PI = f32(math.pi / 2)
TWO_PI = f32(2 * math.pi)


def fast_sin(a):
    a = f32(a)
    if a < 0.0 or a >= TWO_PI:
        a = f32(a - f32(math.floor(f32(a / TWO_PI)) * TWO_PI))
    if a > f32(PI + HALF_PI):
        a = f32(a - TWO_PI)
    elif a > HALF_PI:
        a = f32(PI - a)
    s = f32(a * a)
    inner = f32(f32(2.7526e-06) - f32(f32(2.39e-08) * s))
    inner = f32(f32(-0.000198409) + f32(s * inner))
    inner = f32(f32(0.008333332) + f32(s * inner))
    inner = f32(f32(-0.16666667) + f32(s * inner))
    inner = f32(1.0 + f32(s * inner))
    return f32(a * inner)


def normalize180(a):
    a = f32(a - f32(math.floor(f32(a / 360.0)) * 360.0))
    if a > 180.0:
        a = f32(a - 360.0)
    return a


def aim(time_ms, entity, accuracy, pitch, yaw, current_yaw, cone):
    t = f32(f32(time_ms + entity * 497) * f32(0.001))
    pitch = f32(pitch + f32(fast_sin(f32(t * f32(5.1))) * accuracy))
    yaw = f32(yaw + f32(fast_sin(f32(t * f32(6.7))) * accuracy))
    if cone >= 0.0:
        diff = normalize180(f32(yaw - current_yaw))
        if diff > cone:
            yaw = f32(current_yaw + cone)
        elif diff < -cone:
            yaw = f32(current_yaw - cone)
    return pitch, yaw


def main(argv):
    if len(argv) >= 2 and argv[0] == "sin":
        for a in argv[1:]:
            print("%.9g" % fast_sin(float(a)))
        return 0
    if len(argv) == 8 and argv[0] == "aim":
        vals = [float(v) for v in argv[1:]]
        pitch, yaw = aim(int(vals[0]), int(vals[1]), f32(vals[2]), f32(vals[3]), f32(vals[4]), f32(vals[5]),
                         f32(vals[6]))
        print("%.9g %.9g" % (pitch, yaw))
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
