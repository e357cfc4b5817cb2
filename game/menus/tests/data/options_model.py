#!/usr/bin/python3
"""An independent model of the system options' three sliders in single precision: texture detail
(r_lodBias), brightness (r_lightScale) and volume (s_volume_dB).

Each input line is "field start amount steps": the variable's start as text, then that many steps of
amount. Each output line holds, for every step, the variable's new value and the percentage the row then
shows, as the eight hex digits of their float32 bits. A console variable keeps a float as the text of
"%f" with its trailing zeros cut, read back as a float, so each stored value goes through that text."""

import sys

import numpy as np

F = np.float32


def linear(x, a, b, c, d):
    return (F(x) - F(a)) / (F(b) - F(a)) * (F(d) - F(c)) + F(c)


def stored(x):
    return F(float("%f" % float(x)))


def shown(field, value):
    if field == 5:
        return linear(value, -1, 1, 0, 100)
    if field == 6:
        return linear(value, 2, 4, 0, 100)
    level = F(value) / F(60) + F(1)
    return level * level * F(100)


def step(field, value, amount):
    if field in (5, 6):
        low, high = (F(-1), F(1)) if field == 5 else (F(2), F(4))
        percent = shown(field, value) + F(amount) * (F(5) if field == 5 else F(1))
        if percent > F(100):
            return high
        if not percent >= F(0):
            return low
        return linear(percent, 0, 100, low, high)
    percent = shown(field, value) + F(amount)
    level = F(1) if percent > F(100) else F(0) if not percent >= F(0) else percent / F(100)
    return np.sqrt(F(level)) * F(60) - F(60)


def bits(x):
    return "%08x" % int(np.array([F(x)], dtype=np.float32).view(np.uint32)[0])


def main():
    with np.errstate(all="ignore"):
        for line in sys.stdin:
            if not line.strip():
                continue
            field, start, amount, steps = line.split()
            field, amount, steps = int(field), int(amount), int(steps)
            value = stored(F(float(start)))
            out = []
            for _ in range(steps):
                value = stored(step(field, value, amount))
                out.append(bits(value) + ":" + bits(shown(field, value)))
            print(" ".join(out))


if __name__ == "__main__":
    main()
