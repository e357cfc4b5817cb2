#!/usr/bin/env python3
"""Writes the seed corpora of the compressor, save-game and demo fuzz targets.

Run from the repository root: python3 tools/make_compressor_corpus.py
"""

import hashlib
import os
import random
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")

rng = random.Random(29)
TEXT = (b"{\n\"classname\" \"light\"\n\"origin\" \"0 0 64\"\n}\n" * 40)
RANDOM = bytes(rng.randrange(256) for _ in range(3000))
RUNS = b"".join(bytes([rng.randrange(4)]) * rng.randrange(1, 300) for _ in range(40))
ZEROS = bytes(5000)
SAMPLES = {"text": TEXT, "random": RANDOM, "runs": RUNS, "zeros": ZEROS, "tiny": b"abcabc", "empty": b""}


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def compressor_corpora():
    for target, selectors in (("CompressorHuffman", [0]), ("CompressorArithmetic", [0]), ("CompressorLZW", [0]),
                              ("CompressorLZSS", [0, 1]), ("CompressorRunLength", [0, 1, 2])):
        for sel in selectors:
            for name, data in SAMPLES.items():
                piece = rng.randrange(256)
                write(target, "%s_%d" % (name, sel), bytes([sel, piece]) + data)


def md5_fold(block):
    words = struct.unpack("<4I", hashlib.md5(block).digest())
    return words[0] ^ words[1] ^ words[2] ^ words[3]


def save_stream(plain, checksums):
    z = zlib.compressobj(1, zlib.DEFLATED, -15, 9)
    deflated = z.compress(plain) + z.flush()
    if not checksums:
        return deflated
    room = 0x20000 - 4
    out = b""
    for at in range(0, max(len(deflated), 1), room):
        block = deflated[at:at + room]
        out += block + struct.pack("<I", md5_fold(block))
    return out


def save_game_corpus():
    big = TEXT * 200 + RANDOM * 60
    for threads in range(3):
        for checksums in (0, 1):
            flags = checksums | (threads << 1)
            write("SaveGameRead", "text_t%d_c%d" % (threads, checksums),
                  bytes([flags, 7]) + save_stream(TEXT, checksums))
    write("SaveGameRead", "big_blocks", bytes([5, 200]) + save_stream(big, 1))
    write("SaveGameRead", "empty_stream", bytes([1, 0]) + save_stream(b"", 1))
    damaged = bytearray(save_stream(big, 1))
    damaged[1000] ^= 0x55
    write("SaveGameRead", "bad_checksum", bytes([3, 3]) + bytes(damaged))
    write("SaveGameRead", "truncated", bytes([0, 9]) + save_stream(big, 0)[:5000])
    write("SaveGameRead", "reserved_block", bytes([0, 1]) + b"\x07" + RANDOM[:100])


HEADER = b"VORK 3: QVZ Edition RDEMO\x00"


def i32(v):
    return struct.pack("<i", v)


def demo_string(s):
    return i32(len(s)) + s


def demo_corpus():
    items = (i32(42) + i32(-1) + demo_string(b"models/monster") + i32(0) +
             i32(2) + i32(-1) + demo_string(b"classname") + i32(-1) + demo_string(b"light") + i32(1) + i32(0) +
             RANDOM[:200])
    ops = bytes([0, 1, 1, 2, 3 | (3 << 2), 0, 1])
    write("DemoFileRead", "plain_items", bytes([len(ops)]) + ops + HEADER + i32(0) + items)
    write("DemoFileRead", "headerless", bytes([len(ops)]) + ops + items)
    write("DemoFileRead", "bad_index", bytes([3, 1, 1, 1]) + HEADER + i32(0) + i32(-1) + demo_string(b"a") + i32(5))
    write("DemoFileRead", "huge_count", bytes([2, 2, 2]) + HEADER + i32(0) + i32(0x7fffffff) + items)
    for t in (1, 2, 3, 7):
        write("DemoFileRead", "type_%d" % t, bytes([len(ops)]) + ops + HEADER + i32(t) + RANDOM[:500])


if __name__ == "__main__":
    compressor_corpora()
    save_game_corpus()
    demo_corpus()
