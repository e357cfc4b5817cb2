#!/usr/bin/env python3
"""A model of a scripted mover's translation stages, written with the standard library only, that the mover
tests hold the engine against.

Standard input holds one case a line:
    HZ ACCEL_TIME DECEL_TIME MOVE_TIME MOVE_SPEED DISTANCE
(the three times in seconds and the speed as the spawn keys give them, the tick rate in ticks a second) and for
each case one line is printed:
    FIRST ACCELERATION MOVEMENT DECELERATION MOVETIME ACCELTIME SPEED
FIRST is the first stage (0 acceleration, 1 linear, 2 deceleration, 3 none: the move arrives at once), the four
times are whole milliseconds, SPEED the speed of the linear stage in units a second.
"""
import struct
import sys

TICK_NUMERATOR = 100 * 1000


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def seconds_to_ms(text):
    ms = f32(float(text)) * 1000.0
    if ms != ms:
        return 0
    return max(-2 ** 31, min(2 ** 31 - 1, int(ms)))


def snap(t, hz):
    den = 100 * hz
    ticks = (t * den + TICK_NUMERATOR - 1) // TICK_NUMERATOR if t >= 0 else -((-t * den) // TICK_NUMERATOR)
    p = ticks * TICK_NUMERATOR
    return p // den if p >= 0 else -((-p) // den)


def stages(hz, accel_s, decel_s, move_s, speed_text, distance):
    accel, decel, move = seconds_to_ms(accel_s), seconds_to_ms(decel_s), seconds_to_ms(move_s)
    speed = f32(float(speed_text))
    at = snap(accel, hz)
    move += at - accel
    accel = at
    dt = snap(decel, hz)
    move += dt - decel
    decel = dt
    if speed != 0.0:
        total = accel + decel
        ramp = total * 0.5 * 0.001 * speed
        if ramp >= distance:
            move = total
        else:
            move = int((distance - ramp) * 1000.0 / speed + total)
    move = snap(move, hz)
    if accel != 0:
        first = 0
    elif decel < move:
        first = 1
    else:
        first = 2
    if accel == 0 and decel < move:
        a, d, m = 0, decel, move - decel
    elif accel + decel > move:
        a = snap(accel * move // (accel + decel), hz)
        d, m = move - a, 0
    else:
        a, d, m = accel, decel, move - accel - decel
    full = move - (a + d) * 0.5
    if move <= 0 or not full > 0.0:
        return 3, a, m, d, move, accel, 0.0
    return first, a, m, d, move, accel, distance * 1000.0 / full


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        hz = int(fields[0])
        out = stages(hz, fields[1], fields[2], fields[3], fields[4], float(fields[5]))
        print("%d %d %d %d %d %d %.6f" % out)


if __name__ == "__main__":
    main()
