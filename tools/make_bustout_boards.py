#!/usr/bin/env python3
"""Brick-breaker boards for the tests, in ui/tests/data/bustout/: 9 x 12 TGA pictures, 32-bit
with every alpha the game reads and 24-bit, each kind stored top row first and bottom row first,
plus one of the wrong size. Needs python3-pil."""
import os

from PIL import Image

OUT = os.path.join("ui", "tests", "data", "bustout")

# the first row's alphas: plain, double paddle (1..127), extra balls (128..254), empty
FIRST_ROW = [255, 127, 128, 0, 1, 254, 255, 0, 200]


def board32():
    im = Image.new("RGBA", (9, 12), (0, 0, 0, 0))
    for c, a in enumerate(FIRST_ROW):
        im.putpixel((c, 0), (c * 20, 100, 200, a))
    im.putpixel((8, 11), (255, 0, 0, 255))  # the bottom row tells the origin
    return im


def board24():
    im = Image.new("RGB", (9, 12), (0, 0, 255))
    im.putpixel((0, 0), (255, 255, 0))
    return im


def main():
    os.makedirs(OUT, exist_ok=True)
    board32().save(os.path.join(OUT, "level1.tga"), orientation=1)  # top row first
    board32().save(os.path.join(OUT, "level2.tga"), orientation=-1)  # bottom row first
    board24().save(os.path.join(OUT, "level3.tga"), orientation=-1)
    board24().save(os.path.join(OUT, "level4.tga"), orientation=1)
    small = Image.new("RGBA", (4, 2), (10, 20, 30, 255))
    small.save(os.path.join(OUT, "level5.tga"), orientation=1)


if __name__ == "__main__":
    main()
