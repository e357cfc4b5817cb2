#!/usr/bin/env python3
"""Writes the seed corpus of the MUS conversion fuzz target: small scores of
our own that use every event type, delays of one to four bytes, both
velocity forms, all controllers and damaged headers."""
import os
import struct
import sys


def lump(score, primary=2, offset=16, length=None, signature=b"MUS\x1a"):
    if length is None:
        length = len(score)
    head = signature + struct.pack("<HHHHHH", length, offset, primary, 0, 0, 0)
    return head + b"\0" * (offset - len(head)) + score


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "empty.mus": lump(b""),
        "melody.mus": lump(bytes([0x90, 0xBC, 0x64, 0x10, 0x00, 0x3C, 0x90, 0x3E, 0x81, 0x00,
                                  0x00, 0x3E, 0x60])),
        "every_event.mus": lump(bytes([0x40, 0x00, 0x1E, 0x42, 0x03, 0x64, 0x12, 0x40, 0x83, 0x8F, 0x7F,
                                       0x31, 0x0A, 0x0C, 0x5F, 0x05, 0x44, 0x08, 0x7F, 0x9F, 0xA3, 0x10,
                                       0x10, 0x0A, 0x40, 0x0E, 0x00, 0x70, 0x0F, 0xC0, 0x20, 0x60])),
        "all_channels.mus": lump(b"".join(bytes([0x10 | c, 60 + c]) for c in range(16)) + b"\x60", primary=15),
        "dropped_events.mus": lump(bytes([0x90, 0x3C, 0x0A, 0xD0, 0x14, 0x70, 0x10, 0x3C, 0x60])),
        "long_delay.mus": lump(bytes([0x90, 0x3C, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x3C, 0x60])),
        "cut_off.mus": lump(bytes([0x90, 0xBC])),
        "past_lump.mus": lump(bytes([0x10, 0x3C, 0x60]), length=200),
        "too_many_channels.mus": lump(bytes([0x60]), primary=16),
        "bad_signature.mus": lump(bytes([0x60]), signature=b"MUT\x1a"),
        "big_controller.mus": lump(bytes([0x40, 0x20, 0x01, 0x30, 0x40, 0x0C, 0x60])),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
