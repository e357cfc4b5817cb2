#!/usr/bin/env python3
"""A model of the accelerate, run, decelerate interpolation of one float, written with the standard library
only, that the interpolation tests hold the engine against.

Standard input holds one case a line:
    START ACCEL DECEL DURATION FROM TO T1 T2 ...
and for each case one line is printed:
    ACCEL LINEAR DECEL ENDTIME V1 V2 ...   (the value at each time, and 1 or 0 for done, as "V:D")
Times are integer milliseconds; values are computed in double precision.
"""
import math
import sys


def extrapolate(kind, start_time, duration, start, base, speed, t):
    if t < start_time:
        return start
    t = min(t, start_time + duration)
    dt = t - start_time
    if kind == "linear":
        return start + (base + speed) * dt * 0.001
    if duration == 0:
        return start
    f = dt / duration
    if kind == "accel":
        return start + base * f + speed * (0.5 * f * f * duration * 0.001)
    return start + base * f + speed * ((f - 0.5 * f * f) * duration * 0.001)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def case(start, accel, decel, duration, lo, hi, times):
    linear = 0
    speed = 0.0
    if duration > 0:
        if accel + decel > duration:
            accel = trunc_div(accel * duration, accel + decel)
            decel = duration - accel
        linear = duration - accel - decel
        speed = (hi - lo) * 1000.0 / (linear + (accel + decel) * 0.5)
    end = start + accel + linear + decel
    out = [str(accel), str(linear), str(decel), str(end)]
    for t in times:
        d = t - start
        if d < accel:
            v = extrapolate("accel", start, accel, lo, 0.0, speed, t)
        elif d < accel + linear:
            v = extrapolate("linear", start + accel, linear, lo + speed * accel * 0.001 * 0.5, 0.0, speed, t)
        else:
            v = extrapolate("decel", start + accel + linear, decel, hi - speed * decel * 0.001 * 0.5, 0.0, speed, t)
        out.append("%.9g:%d" % (v, 1 if t >= end else 0))
    return " ".join(out)


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        start, accel, decel, duration = (int(w) for w in words[:4])
        lo, hi = float(words[4]), float(words[5])
        times = [int(w) for w in words[6:]]
        print(case(start, accel, decel, duration, lo, hi, times))
    return 0


if __name__ == "__main__":
    sys.exit(main())
