#!/usr/bin/env python3
"""A reference of when a trigger fires over game ticks, written from the trigger rules alone with the standard
library, in 32-bit floats as the game computes them.

Reads from standard input:

  multi WAIT RANDOM DELAY RANDOM_DELAY   a multiple trigger's keys, before the spawn's corrections
  timer WAIT RANDOM DELAY                a timer's keys, switched on at the first tick
  seed S                                 the game generator's seed at the first tick
  ticks T1 T2 ...                        the game time of each tick, in order; a player touches the multiple
                                         trigger at every tick

Prints "TIME fire" for each firing, then "seed S" with the generator's seed after the last tick. Within a tick
the events that are due run first, in the order of their due times, then the touch. The generator:
seed = seed * 69069 + 1 (32 bits), r = (seed & 0x7fff) / 32768, crand = 2 (r - 0.5)."""
import struct
import sys

sys.dont_write_bytecode = True

INT_MAX = 2 ** 31 - 1


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Generator:
    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def crand(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        r = f32((self.seed & 0x7FFF) / 32768.0)
        return f32(2.0 * f32(r - 0.5))


def ms(seconds):
    """Seconds as milliseconds, saturated, NaN as 0."""
    value = seconds * 1000.0
    if value != value:
        return 0
    if value >= INT_MAX:
        return INT_MAX
    if value <= -INT_MAX - 1:
        return -INT_MAX - 1
    return int(value)


def spread(base, spread_by, gen):
    return f32(base + f32(spread_by * gen.crand()))


def run_multi(keys, gen, ticks):
    wait, rnd, delay, random_delay = (f32(float(k)) for k in keys)
    if rnd != 0 and wait >= 0 and rnd >= wait:
        rnd = f32(wait - 1.0)
    if random_delay != 0 and delay >= 0 and random_delay >= delay:
        random_delay = f32(delay - 1.0)
    out = []
    pending = []  # due times of the delayed actions, in posting order
    next_time = 0
    for t in ticks:
        due = sorted((d for d in pending if d <= t))
        for d in due:
            pending.remove(d)
            out.append(t)
            next_time = t + max(0, ms(spread(wait, rnd, gen))) if wait >= 0 else INT_MAX
        if t < next_time:
            continue
        if delay > 0:
            next_time = t + 1 + max(0, ms(spread(delay, random_delay, gen)))
            pending.append(t + max(0, ms(delay)))
        else:
            out.append(t)
            next_time = t + max(0, ms(spread(wait, rnd, gen))) if wait >= 0 else INT_MAX
    return out


def run_timer(keys, gen, ticks):
    wait, rnd, delay = (f32(float(k)) for k in keys)
    if wait >= 0 and rnd >= wait:
        rnd = f32(wait - 0.001)
    out = []
    due = ticks[0] + max(0, ms(delay))
    for t in ticks:
        # a repost is never due sooner than the next tick
        while due is not None and due <= t:
            out.append(t)
            due = t + max(1, ms(spread(wait, rnd, gen))) if wait >= 0 else None
    return out


def main():
    kind, keys, seed, ticks = None, None, 0, []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] in ("multi", "timer"):
            kind, keys = words[0], words[1:]
        elif words[0] == "seed":
            seed = int(words[1])
        elif words[0] == "ticks":
            ticks = [int(w) for w in words[1:]]
    gen = Generator(seed)
    fired = run_multi(keys, gen, ticks) if kind == "multi" else run_timer(keys, gen, ticks)
    for t in fired:
        print("%d fire" % t)
    seed_out = gen.seed - (1 << 32) if gen.seed >= 1 << 31 else gen.seed
    print("seed %d" % seed_out)


if __name__ == "__main__":
    main()
