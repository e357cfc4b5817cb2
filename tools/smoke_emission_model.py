#!/usr/bin/env python3
"""A reference of the smoke pool's emission, written apart from the game's code from the rules alone, for the
tests to compare against.

    smoke_emission_model.py START DIVERSITY STAGES CALLS
        STAGES is "count:cycle_ms:bunching:life_s" for each stage, comma separated; CALLS is "time:previous"
        for each call, comma separated. Prints one line per call: the value it returns, then for each particle
        it emits "stage/number@start_time#seed", in emission order. A stage of no cycle or no life emits
        nothing. The pool holds 10000 particles: a call that finds it full returns 1 at once.
"""
import math
import struct
import sys

POOL = 10000


def to_int32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def f32(v):
    """The nearest single-precision float: the game multiplies its stage values in floats."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def truncate(f):
    """Toward zero, as a float's conversion to int."""
    return int(f)


def emit(start, diversity, stages, t, prev, live):
    if start > t:
        return 0, []
    seed = truncate(f32(f32(diversity) * 65535.0))
    out = []
    more = 0
    for index, (count, cycle_ms, bunching, life) in enumerate(stages):
        if cycle_ms == 0 or life <= 0:
            continue
        final = truncate(f32(f32(cycle_ms) * f32(bunching)))
        total = count
        if final == 0:
            if t != start or total < 0:
                continue
            first, last = 0, total - 1
        else:
            now = math.floor((t - start) / final * total)
            before = math.floor((prev - start) / final * total)
            if before < 0:
                before = -1
            if before >= total:
                continue
            if now >= total:
                now = total - 1
            elif now < total - 1:
                more = 1
            first, last = before + 1, now
        for k in range(first, last + 1):
            if live[0] >= POOL:
                return 1, out
            live[0] += 1
            # integer division of non-negative values
            out.append("%d/%d@%d#%d" % (index, k, start + (k * final) // total, seed))
            seed = to_int32(seed * 69069 + 1)
    return more, out


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    start = int(argv[1])
    diversity = float(argv[2])
    stages = []
    for spec in argv[3].split(","):
        count, cycle_ms, bunching, life = spec.split(":")
        stages.append((int(count), int(cycle_ms), float(bunching), float(life)))
    live = [0]
    for call in argv[4].split(","):
        t, prev = (int(v) for v in call.split(":"))
        more, out = emit(start, diversity, stages, t, prev, live)
        print(" ".join([str(more)] + out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
