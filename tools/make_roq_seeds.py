#!/usr/bin/env python3
"""Writes small RoQ videos for the video fuzz target's corpus: a JPEG key
frame, an odd size, a 4:1 picture, a 32 frame-rate byte, packed chunks and
damaged files. Usage: make_roq_seeds.py <key-frame.jpg> <folder>."""
import struct
import sys


def chunk(kind, payload, arg=0):
    return struct.pack('<HIH', kind, len(payload), arg) + payload


def header(fps=30):
    return struct.pack('<HIH', 0x1084, 0xFFFFFFFF, fps)


def info(w, h):
    return chunk(0x1001, struct.pack('<HHHH', w, h, 8, 4))


def codebook():
    cells = b''.join(bytes([y, y, y, y, 128, 128]) for y in (0, 80, 160, 255))
    quads = b''.join(bytes([j] * 4) for j in range(4))
    return chunk(0x1002, cells + quads, 0x0404)


def word(codes):
    w = 0
    for n, c in enumerate(codes):
        w |= c << (14 - 2 * n)
    return struct.pack('<H', w)


def frame(blocks, arg=0):
    """blocks: 8 x 8 codes with their argument bytes, eight to a code word."""
    out = b''
    for i in range(0, len(blocks), 8):
        group = blocks[i:i + 8]
        out += word([c for c, _ in group]) + b''.join(a for _, a in group)
    return chunk(0x1011, out, arg)


def cells(n, cell=1):
    return [(2, bytes([cell]))] * n


def main():
    jpeg = open(sys.argv[1], 'rb').read()
    folder = sys.argv[2]
    seeds = {
        'keyframe.roq': header() + info(16, 16) + chunk(0x1012, jpeg) + codebook() + frame([(0, b'')] * 4),
        'oddsize.roq': header() + info(24, 20) + codebook() + frame(cells(2)) + frame([(1, b'\x88')] * 2),
        'wide.roq': header() + info(64, 16) + codebook() + frame(cells(16)) + frame([(1, b'\x98')] * 16),
        'fps32.roq': header(32) + info(16, 16) + codebook() + b''.join(frame(cells(4, i % 4)) for i in range(40)),
        'packed.roq': header() + info(16, 16) + codebook() + chunk(0x1030, b'', 1) + chunk(0x1013, b'') +
        frame(cells(4)) + chunk(0x1020, bytes(64)) + frame([(3, b'')] + [(2, b'\x01')] * 4 + cells(3)),
        'badmotion.roq': header() + info(16, 16) + codebook() + frame(cells(4)) + frame([(1, b'\xff')] * 4),
        'oversize.roq': header() + info(16, 16) + struct.pack('<HIH', 0x1011, 0x10001, 0) + bytes(16),
        'unknown.roq': header() + info(16, 16) + chunk(0x4242, b'xx') + frame(cells(4)),
    }
    for name, data in seeds.items():
        with open(folder + '/' + name, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
