#!/usr/bin/env python3
"""The nuggets a carried team flag throws, from the game's random generator
alone (state = state * 69069 + 1 on 32 bits, each draw its low 15 bits) and
the throw's definition: the take draws the first nugget's head start, then a
think more than the frequency after the last nugget throws one with a yaw, a
pitch and a speed drawn in that order.

  flag_nugget_model.py SEED TAKEN FREQUENCY YAW PITCH VELOCITY THINKS...

SEED is the generator's state before the take at game time TAKEN; FREQUENCY
is the gap in ms (0 or less: 1000); YAW and PITCH the ranges in degrees (0: no
draw) and VELOCITY the speed factor; THINKS the game times of the flag's
thinks. Prints one line per nugget: its time and velocity."""

import math
import sys


class Draws:
    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def next(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        return self.seed & 0x7FFF


def c_mod(a, b):
    """The remainder of C: it takes the dividend's sign."""
    return int(math.fmod(a, b))


def main(argv):
    seed, taken, frequency, yaw_range, pitch_range = (int(a) for a in argv[1:6])
    velocity = float(argv[6])
    thinks = [int(a) for a in argv[7:]]
    r = Draws(seed)
    if frequency <= 0:
        frequency = 1000
    last = taken - c_mod(r.next(), 1000)
    for t in thinks:
        if last != 0 and t - last <= frequency:
            continue
        yaw = c_mod(r.next(), yaw_range) if yaw_range != 0 else 0
        pitch = c_mod(r.next(), pitch_range) if pitch_range != 0 else 0
        speed = velocity * (c_mod(r.next(), 40) + 15)
        sy, cy = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
        sp, cp = math.sin(math.radians(pitch)), math.cos(math.radians(pitch))
        forward = (cp * cy, cp * sy, -sp)
        left = (-sy, cy, 0.0)
        up = (sp * cy, sp * sy, cp)
        v = [speed * (forward[i] + left[i] + up[i]) for i in range(3)]
        print(t, " ".join("%.3f" % c for c in v))
        last = t
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
