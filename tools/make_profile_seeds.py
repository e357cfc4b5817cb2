#!/usr/bin/env python3
"""Seed inputs of the player profile reader (fuzz/corpus/ProfileRead): the serialised profile form."""
import os
import struct
import sys


def packed(v):
    out = bytearray()
    v &= 0xFFFFFFFF
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def profile(magic=0x56330A00, pairs=((b"com_showFPS", b"1"),), stats=200, written=200, custom=1, bindings=304):
    out = bytearray(packed(magic))
    out += packed(len(pairs))
    for k, v in pairs:
        out += k + b"\0" + v + b"\0"
    out += packed(7)
    out += struct.pack("<QQ", 1 << 5, 1 << 36)
    out += packed(stats)
    for i in range(written):
        out += packed(i * 977)
    out += bytes([1]) + struct.pack("<i", 2) + bytes([custom])
    if custom:
        for k in range(bindings):
            out += (b"_impulse3" if k == 15 else b"") + b"\0"
    return bytes(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "ProfileRead")
    os.makedirs(folder, exist_ok=True)
    sound = profile()
    seeds = {
        "sound": sound,
        "no_bindings": profile(custom=0),
        "cut": sound[: len(sound) // 2],
        "huge_stats_count": profile(stats=0xFFFFFFFF, written=0),
        "bad_magic": profile(magic=0x56330B00),
        "machine_variables": profile(pairs=((b"r_fullscreen", b"1"), (b"com_engineHz", b"500"), (b"", b"empty key"))),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
