#!/usr/bin/env python3
"""A reference of a monster's turning and flight speed, tick by tick, written apart from the game's code from
the rules alone, for the tests to compare against.

    monster_motion_model.py turn CURRENT IDEAL RATE TICK_MS TICKS
        prints "yaw turnVel" after each tick: the yaw chases the ideal one the shortest way, its velocity
        grows by 60 x the difference x dt up to the rate, and a step that would pass the ideal lands on it
    monster_motion_model.py flyspeed VX VY VZ SPEED TICK_MS TICKS
        prints "vx vy vz" after each tick: damped by 15 % a second, the length pulled toward SPEED by dt and
        held below it (a SPEED of 0 holds nothing but the floor at 0)
    monster_motion_model.py slide VX VY VZ OX OY OZ GX GY GZ MAXSPEED TICK_MS
        prints "vx vy vz": one tick of the sliding seek toward G from O; the vertical velocity stays
"""
import math
import sys


def normalize180(a):
    a -= math.floor(a / 360.0) * 360.0
    if a > 180.0:
        a -= 360.0
    return a


def turn(current, ideal, rate, tick_ms, ticks):
    dt = tick_ms / 1000.0
    vel = 0.0
    for _ in range(ticks):
        if dt > 0:
            diff = normalize180(ideal - current)
            vel = max(-rate, min(rate, vel + 60.0 * diff * dt))
            step = vel * dt
            if (diff >= 0 and step >= diff) or (diff <= 0 and step <= diff):
                step = diff
                vel = diff / dt
            current = normalize180(current + step)
            if abs(normalize180(ideal - current)) < 0.1:
                current = ideal
        print("%.6f %.6f" % (current, vel))


def flyspeed(v, speed, tick_ms, ticks):
    dt = tick_ms / 1000.0
    for _ in range(ticks):
        v = [c - c * 0.15 * dt for c in v]
        s = math.sqrt(sum(c * c for c in v))
        u = [c / s for c in v] if s > 0 else [0.0, 0.0, 0.0]
        s += (speed - s) * dt
        if s < 0:
            s = 0.0
        elif speed != 0 and s > speed:
            s = speed
        v = [c * s for c in u]
        print("%.6f %.6f %.6f" % tuple(v))


def slide(v, o, g, maxspeed, tick_ms):
    dt = tick_ms / 1000.0
    w = [v[i] + (g[i] - (o[i] + 0.3 * v[i])) * dt - 0.15 * v[i] * dt for i in range(3)]
    s = math.sqrt(sum(c * c for c in w))
    if s > maxspeed:
        w = [c * maxspeed / s for c in w]
    print("%.6f %.6f %.6f" % (w[0], w[1], v[2]))


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    a = [float(x) for x in argv[2:]]
    if argv[1] == "turn" and len(a) == 5:
        turn(a[0], a[1], a[2], a[3], int(a[4]))
    elif argv[1] == "flyspeed" and len(a) == 6:
        flyspeed(a[0:3], a[3], a[4], int(a[5]))
    elif argv[1] == "slide" and len(a) == 11:
        slide(a[0:3], a[3:6], a[6:9], a[9], a[10])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
