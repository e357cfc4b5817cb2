#!/usr/bin/env python3
"""Writes seed files of the particle cache (".bprt") for fuzz/corpus/ParticleCache/.

Integers, the magic, the checksum and the four argument arrays are big-endian;
single floats, vectors and string lengths little-endian.

    tools/make-particle-cache-seeds.py fuzz/corpus/ParticleCache
"""
import os
import struct
import sys


def s(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def be_i(v):
    return struct.pack(">i", v)


def be_f(*values):
    return b"".join(struct.pack(">f", v) for v in values)


def le_f(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def stage(material="textures/spark", count=20, distribution=0, direction=0, path=0, orientation=0,
          frames=0, speed_table="", size_table="", trails=0.0, hidden=0):
    out = s(material) + be_i(count) + le_f(0.0) + be_i(1500) + le_f(1.0, 1.5, 0.0, 0.0)
    out += be_i(distribution) + be_f(8.0, 8.0, 8.0, 0.5)
    out += be_i(direction) + be_f(90.0, 0.0, 0.0, 0.0)
    out += s(speed_table) + le_f(150.0, 150.0)
    out += le_f(1.0) + bytes([0, 1, 0])
    out += be_i(path) + be_f(1.0, 2.0, 3.0, 4.0, 5.0, 0.0, 0.0, 0.0)
    out += le_f(0.0, 0.0, 0.0) + be_i(frames) + le_f(0.0, 0.0)
    out += s("") + le_f(0.0, 0.0)
    out += be_i(orientation) + be_f(trails, 0.25, 0.0, 0.0)
    out += s(size_table) + le_f(4.0, 4.0)
    out += s("") + le_f(1.0, 1.0)
    out += le_f(1.0, 1.0, 1.0, 1.0) + le_f(0.0, 0.0, 0.0, 0.0)
    out += le_f(0.1, 0.25, 0.0) + bytes([hidden]) + le_f(0.0)
    out += le_f(-20.0, -20.0, -20.0) + le_f(20.0, 20.0, 20.0)
    return out


def cache(stages, checksum=0x12345678, depth_hack=0.0):
    out = b"BPRe" + struct.pack(">I", checksum) + be_i(len(stages)) + b"".join(stages)
    return out + le_f(-20.0, -20.0, -20.0) + le_f(20.0, 20.0, 20.0) + le_f(depth_hack)


SEEDS = {
    "one_stage": cache([stage()]),
    "no_stages": cache([], depth_hack=0.5),
    "every_kind": cache([
        stage(distribution=1, direction=1, path=1, orientation=1, trails=3.0, frames=4),
        stage(distribution=2, path=2, orientation=2, speed_table="grow", size_table="shrink"),
        stage(material="", path=3, orientation=3, hidden=1),
        stage(path=4, orientation=4, frames=2),
    ]),
}

if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/ParticleCache"
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
