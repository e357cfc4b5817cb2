#!/usr/bin/env python3
"""A reference of how a monster's aim wanders and is held in its attack cone, written apart from the game's
code from the rules alone, in 32-bit floats as the game computes, for the tests to compare against.

    monster_aim_model.py sin A...
        prints the fast sine of each angle A (radians): reduced into 0..2pi, folded into -pi/2..pi/2 and taken
        from the odd polynomial of degree 11
    monster_aim_model.py aim TIME_MS ENTITY ACCURACY PITCH YAW CURRENT_YAW CONE
        prints "pitch yaw": the angles after the wander of that time and entity number, the yaw then held
        within CONE degrees of CURRENT_YAW (a negative CONE holds nothing)
    monster_aim_model.py spread SEED SPREAD COUNT PITCH YAW
        prints "x y z" for each projectile of a volley: the game generator seeded with SEED draws the angle off
        the aim (the sine of a fraction of SPREAD degrees) and then the spin round it, for each in turn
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


class Random:
    """The game's generator: seed = seed x 69069 + 1 (32 bits), 15 bits a draw."""

    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def float(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        return f32((self.seed & 0x7FFF) / 32768.0)


def angles_to_axis(pitch, yaw):
    """Rows forward, left and up of the angles (no roll)."""
    sp, cp = math.sin(math.radians(pitch)), math.cos(math.radians(pitch))
    sy, cy = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
    return [(cp * cy, cp * sy, -sp), (-sy, cy, 0.0), (sp * cy, sp * sy, cp)]


def spread(seed, spread_deg, count, pitch, yaw):
    rnd = Random(seed)
    axis = angles_to_axis(pitch, yaw)
    out = []
    for _ in range(count):
        angle = math.sin(f32(rnd.float() * f32(math.radians(spread_deg))))
        spin = f32(rnd.float() * TWO_PI)
        d = [axis[0][k] + axis[2][k] * (angle * math.sin(spin)) - axis[1][k] * (angle * math.cos(spin))
             for k in range(3)]
        n = math.sqrt(sum(v * v for v in d))
        out.append([v / n for v in d])
    return out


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
    if len(argv) == 6 and argv[0] == "spread":
        for d in spread(int(argv[1]), float(argv[2]), int(argv[3]), float(argv[4]), float(argv[5])):
            print("%.9g %.9g %.9g" % tuple(d))
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
