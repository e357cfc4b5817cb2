#!/usr/bin/env python3
# Writes the two flat pictures that "_white" and "_black" in image programs name:
# base/guis/assets/white.tga and base/textures/black.tga, 8 x 8, 32-bit, opaque.
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "base")


def write(rel, rgb):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8, 8, 32, 0x20)
    pixel = bytes([rgb[2], rgb[1], rgb[0], 255])
    with open(path, "wb") as f:
        f.write(header + pixel * 64)


write("guis/assets/white.tga", (255, 255, 255))
write("textures/black.tga", (0, 0, 0))
