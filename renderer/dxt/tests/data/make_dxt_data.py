#!/usr/bin/env python3
"""Writes the block-decoder test data beside this script.

Hand-made blocks go into DDS files directly; the ImageMagick pictures are
written twice, as raw RGBA and as DXT1 or DXT5 DDS files, so the tests can
compare the decoded blocks with the picture they came from. Needs ImageMagick's
convert. Run again after changing the blocks; the files are checked in.
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def dds(name, width, height, fourcc, blocks):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000  # caps, height, width, pixel format, linear size
    header = struct.pack('<4sIIIIIII44s', b'DDS ', 124, flags, height, width, len(blocks), 0, 0, b'\0' * 44)
    header += struct.pack('<II4s20s', 32, 0x4, fourcc, b'\0' * 20)  # pixel format: four-cc only
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(header + blocks)


def colour(c0, c1, indices):
    word = 0
    for p, i in enumerate(indices):
        word |= i << (2 * p)
    return struct.pack('<HHI', c0, c1, word)


def alpha(a0, a1, indices):
    bits = 0
    for p, i in enumerate(indices):
        bits |= i << (3 * p)
    return bytes([a0, a1]) + bits.to_bytes(6, 'little')


RED, BLUE, GREY = 0xF800, 0x001F, 0x8410
ramp4 = [p % 4 for p in range(16)]
ramp8 = [p % 8 for p in range(16)]

# DXT1: four-colour, three-colour (end points swapped), equal end points.
dds('palettes-dxt1.dds', 12, 4, b'DXT1',
    colour(RED, BLUE, ramp4) + colour(BLUE, RED, ramp4) + colour(GREY, GREY, ramp4))
# DXT5: eight-value and six-value alpha over equal colour end points (index 3 black only when not forced).
dds('palettes-dxt5.dds', 8, 4, b'DXT5',
    alpha(255, 0, ramp8) + colour(GREY, GREY, ramp4) + alpha(0, 255, ramp8) + colour(RED, BLUE, ramp4))


def magick(*args):
    subprocess.run(['convert', *args], check=True)


def picture(name, source, compression):
    magick(*source, '-depth', '8', 'rgba:' + os.path.join(HERE, name + '.rgba'))
    magick(*source, '-define', 'dds:compression=' + compression, '-define', 'dds:mipmaps=0',
           'dds:' + os.path.join(HERE, name + '-' + compression + '.dds'))


# rose: is 70 x 46, so its last block column and row are partial.
picture('rose', ['rose:'], 'dxt1')
picture('rose-alpha', ['rose:', '(', '-size', '46x70', 'gradient:', '-rotate', '90', ')', '-alpha', 'off',
                       '-compose', 'CopyOpacity', '-composite'], 'dxt5')
picture('granite', ['granite:', '-resize', '64x64'], 'dxt1')
