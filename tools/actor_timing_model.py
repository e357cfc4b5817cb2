#!/usr/bin/env python3
"""A model of an actor's timing, from its rules alone: blend frames of 24 a second as milliseconds
(integer division that truncates toward zero), the first game time at which an animation counts as done
within some blend frames, and the blink times that the game's random generator gives.

    actor_timing_model.py frames F...                  the milliseconds of each frame count
    actor_timing_model.py done END BLEND...            per blend count, the first time >= END - FRAME2MS(BLEND)
    actor_timing_model.py blink SEED START MIN MAX N   N blink times, each blink at the time the last one set
"""
import struct
import sys


def frame2ms(frames):
    ms = abs(frames) * 1000 // 24
    return ms if frames >= 0 else -ms


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Random:
    """seed = seed * 69069 + 1 (32 bits); a float draw is (seed & 0x7fff) / 32768."""

    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def random_float(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        return f32((self.seed & 0x7FFF) / 32768.0)


def blinks(seed, start, lo, hi, n):
    rnd = Random(seed)
    t, out = start, []
    for _ in range(n):
        # the draw times the span in single precision, then whole milliseconds are added to the clock
        r = rnd.random_float()
        t = t + lo + int(f32(r * f32(float(hi - lo))))
        out.append(t)
    return out


def main(argv):
    if len(argv) >= 2 and argv[0] == "frames":
        print(" ".join(str(frame2ms(int(f))) for f in argv[1:]))
    elif len(argv) >= 3 and argv[0] == "done":
        end = int(argv[1])
        print(" ".join(str(end - frame2ms(int(b))) for b in argv[2:]))
    elif len(argv) == 6 and argv[0] == "blink":
        seed, start, lo, hi, n = (int(a) for a in argv[1:])
        print(" ".join(str(t) for t in blinks(seed, start, lo, hi, n)))
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
