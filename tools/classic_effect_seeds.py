#!/usr/bin/env python3
"""Writes the seed corpus of the classic effect-lump fuzz target: a split
byte, then the pistol's lump and the shotgun's (8-byte header, unsigned
8-bit square waves), the last byte doubling as the pitch."""
import os
import sys


def effect(samples, period=20):
    header = bytes([3, 0, 0x2B, 0x11, samples & 255, samples >> 8, 0, 0])
    return header + bytes(200 if i % period < period // 2 else 50 for i in range(samples))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "both": bytes([len(effect(100))]) + effect(100) + effect(60) + bytes([143]),
        "header_only": bytes([8]) + effect(0) + effect(0),
        "short": bytes([3]) + b"\x03\x00\x01" + b"\x01",
        "empty": b"",
        "one_sample": bytes([9]) + effect(1),
        "no_shotgun": bytes([255]) + effect(200),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
