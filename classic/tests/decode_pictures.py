#!/usr/bin/env python3
"""Decodes classic picture lumps on its own and draws them the way the screens
should show them: each design pixel a 3 x 3 block on a 960 x 600 image,
colours from a 768-byte palette, pixels outside the image dropped.

    decode_pictures.py PALETTE OUT.rgb LUMP:X:Y:FLIP ...

The image starts as colour 0; OUT.rgb receives its raw RGB bytes.
"""
import struct
import sys

from PIL import Image, ImageDraw


def draw(canvas, data, x, y, flip):
    width, height, left, top = struct.unpack_from("<hhhh", data, 0)
    x -= left
    y -= top
    pen = ImageDraw.Draw(canvas)
    for c in range(width):
        source = width - 1 - c if flip else c
        (at,) = struct.unpack_from("<i", data, 8 + 4 * source)
        while data[at] != 255:
            row, length = data[at], data[at + 1]
            for k in range(length):
                px, py = 3 * (x + c), 3 * (y + row + k)
                pen.rectangle([px, py, px + 2, py + 2], fill=data[at + 3 + k])
            at += length + 4


def main():
    palette = open(sys.argv[1], "rb").read()[:768]
    canvas = Image.new("P", (960, 600), 0)
    canvas.putpalette(palette)
    for spec in sys.argv[3:]:
        path, x, y, flip = spec.rsplit(":", 3)
        draw(canvas, open(path, "rb").read(), int(x), int(y), flip == "1")
    with open(sys.argv[2], "wb") as out:
        out.write(canvas.convert("RGB").tobytes())


if __name__ == "__main__":
    main()
