#!/usr/bin/env python3
"""Seeds for fuzz/corpus/GuiArcadeSave: each is a cut point and an overlay laid over a saved
arcade GUI record (both taken modulo the record's size by the target), or 0xff and a raw record."""
import os
import struct


def seed(name, cut, at, overlay=b""):
    path = os.path.join("fuzz", "corpus", "GuiArcadeSave", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(struct.pack("<II", cut, at) + overlay)


def main():
    seed("intact.bin", 0, 0)
    for cut in (40, 400, 900, 1300, 0xFFFFFFF0):
        seed("cut-%x.bin" % cut, cut, 0)
    for at in (300, 700, 1000, 1200):
        seed("minus-%d.bin" % at, 0, at, b"\xff" * 4)
        seed("huge-%d.bin" % at, 0, at, b"\xff\xff\xff\x7f")
    path = os.path.join("fuzz", "corpus", "GuiArcadeSave", "raw-short.bin")
    with open(path, "wb") as f:
        f.write(b"\xff" + struct.pack("<i", 3) + b"abc")


if __name__ == "__main__":
    main()
