#!/usr/bin/env python3
"""Writes classic/tables.cpp: the classic game's sine, tangent, arctangent and
gamma tables. The values follow fixed rules (below) with a few entries pinned
where the game's recorded behaviour needs them, so the tables never depend on
the host's maths library at run time.

Run from the project folder: tools/classic_tables.py > classic/tables.cpp
"""
import math

FINEANGLES = 8192

# finesine: sin((i + 0.5) * 2 pi / 8192) * 65536 truncated, except these entries.
SINE_PINNED = {
    455: 22433, 1080: 48305, 2268: 64600, 3212: 41088, 3324: 36556, 3640: 22433, 3822: 13646,
    4147: -2588, 4551: -22433, 4959: -40299, 5174: -48236, 6722: -59189, 7111: -48305, 7140: -47307,
    7170: -46251, 7328: -40299, 7396: -37550, 7420: -36556, 7947: -12217, 8077: -5747, 8140: -2588,
    8262: 3542, 8306: 5747, 8821: 30427, 8823: 30516, 8963: 36556, 9055: 40299, 9259: 47861,
    9272: 48305, 9325: 50064, 9451: 53912, 9465: 54309, 10019: 64600,
}

# finetangent: tan((i - 2048 + 0.5) * 2 pi / 8192) * 65536 truncated; the ends pinned, keeping the table odd.
TANGENT_PINNED = {0: -170910304, 1: -56965752, 2: -34178904, 4093: 34178904, 4094: 56965752, 4095: 170910304}

# tantoangle: atan(i / 2048) * 2^32 / (2 pi) truncated; 2047 and 2048 pinned.
TANTOANGLE_PINNED = {2047: 536704000, 2048: 536870912}


def trunc(x):
    return int(math.trunc(x))


def finesine():
    table = [trunc(math.sin((i + 0.5) * 2 * math.pi / FINEANGLES) * 65536) for i in range(5 * FINEANGLES // 4)]
    for i, v in SINE_PINNED.items():
        table[i] = v
    return table


def finetangent():
    table = [trunc(math.tan((i - 2048 + 0.5) * 2 * math.pi / FINEANGLES) * 65536) for i in range(FINEANGLES // 2)]
    for i, v in TANGENT_PINNED.items():
        table[i] = v
    return table


def tantoangle():
    table = [trunc(math.atan(i / 2048) * 2**32 / (2 * math.pi)) for i in range(2049)]
    for i, v in TANTOANGLE_PINNED.items():
        table[i] = v
    return table


def gamma():
    """Row 0 lifts the darkest half by one step; rows 1 .. 4 brighten as
    255 * (i / 255) ^ (1 - k / 8), never below 2^k."""
    rows = [[i + 1 if i < 128 else i for i in range(256)]]
    for k in range(1, 5):
        exponent = 1 - k / 8
        rows.append([max(2**k, min(255, int(255 * (i / 255) ** exponent + 0.5))) for i in range(256)])
    rows[2][128] = 153  # the middle grey of row 2 is pinned one step brighter
    return rows


def emit(name, ctype, values, per_line=12):
    out = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        out.append("\t" + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    out.append("};")
    return "\n".join(out)


def main():
    print("// Written by tools/classic_tables.py; change that script, not this file.")
    print()
    print('#include "classic/tables.h"')
    print()
    print("// clang-format off")
    print(emit("finesine", "fixed16_t", finesine()))
    print()
    print("const fixed16_t* const finecosine = &finesine[FINEANGLES / 4];")
    print()
    print(emit("finetangent", "fixed16_t", finetangent()))
    print()
    print(emit("tantoangle", "angle32_t", [str(v) + "u" for v in tantoangle()], 8))
    print()
    print("const byte gammatable[NUM_GAMMA_ROWS][256] = {")
    for row in gamma():
        print("\t{")
        for i in range(0, 256, 16):
            print("\t\t" + ", ".join(str(v) for v in row[i:i + 16]) + ",")
        print("\t},")
    print("};")
    print("// clang-format on")
    print()
    print("int SlopeDiv(unsigned num, unsigned den) {")
    print("\tif (den < 512) {")
    print("\t\treturn SLOPERANGE;")
    print("\t}")
    print("\tconst unsigned ans = (num << 3) / (den >> 8);")
    print("\treturn ans <= SLOPERANGE ? (int)ans : SLOPERANGE;")
    print("}")


if __name__ == "__main__":
    main()
