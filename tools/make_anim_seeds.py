#!/usr/bin/env python3
"""Writes skeletal animation texts (".md5anim") and compiled caches (".bMD5anim")
for fuzz/corpus/AnimFile/: small skeletons of 2 to 6 joints with chosen component
bits, root motion and several frame rates, one broken text per loader message,
and caches cut short or with flipped bits.

Cache integers, bounds and base rotations are big-endian; joint-name lengths,
base translations, component values and the movement delta little-endian.

    tools/make_anim_seeds.py fuzz/corpus/AnimFile
"""
import math
import os
import struct
import sys


def joints_of(n, root_bits):
    # a chain; the root moves by root_bits, every other joint turns about one axis or stays
    out = [("root", -1, root_bits)]
    for i in range(1, n):
        out.append(("j%d" % i, i - 1, [8, 16, 32, 0, 56][i % 5]))
    return out


def frames_of(joints, num_frames):
    frames = []
    for f in range(num_frames):
        values = []
        for j, (_, _, bits) in enumerate(joints):
            for c in range(6):
                if bits & (1 << c):
                    values.append(float(f * (j + 1)) if c < 3 else 0.01 * f)
        frames.append(values)
    return frames


def anim_text(joints, num_frames, rate):
    frames = frames_of(joints, num_frames)
    comps = len(frames[0])
    lines = ["MD5Version 10", 'commandline ""', "", "numFrames %d" % num_frames,
             "numJoints %d" % len(joints), "frameRate %d" % rate, "numAnimatedComponents %d" % comps,
             "", "hierarchy {"]
    first = 0
    for name, parent, bits in joints:
        n = bin(bits).count("1")
        lines.append('\t"%s"\t%d %d %d' % (name, parent, bits, first if bits else 0))
        first += n
    lines += ["}", "", "bounds {"]
    for f in range(num_frames):
        lines.append("\t( %d -2 -3 ) ( 4 5 %d )" % (-1 - f, 6 + f))
    lines += ["}", "", "baseframe {"]
    for j in range(len(joints)):
        lines.append("\t( 0 0 %d ) ( 0 0 0 )" % (10 * j))
    lines.append("}")
    for f, values in enumerate(frames):
        lines += ["", "frame %d {" % f, "\t" + " ".join("%g" % v for v in values), "}"]
    return "\n".join(lines) + "\n"


def anim_cache(joints, num_frames, rate, stamp=0):
    # the text as a load processes it; the root's base translation is 0 already, so its values stay
    frames = frames_of(joints, num_frames)
    comps = len(frames[0])
    out = b"BMDe" + struct.pack(">q", stamp)
    length = ((num_frames - 1) * 1000 + rate - 1) // rate
    out += struct.pack(">iiiii", num_frames, rate, length, len(joints), comps)
    out += struct.pack(">i", num_frames)
    for f in range(num_frames):
        out += struct.pack(">6f", -1 - f, -2, -3, 4, 5, 6 + f)
    out += struct.pack(">i", len(joints))
    first = 0
    for name, parent, bits in joints:
        data = name.encode()
        out += struct.pack("<i", len(data)) + data + struct.pack(">iii", parent, bits, first if bits else 0)
        first += bin(bits).count("1")
    out += struct.pack(">i", len(joints))
    for j in range(len(joints)):
        out += struct.pack(">4f", 0, 0, 0, 1) + struct.pack("<3f", 0, 0, 0 if j == 0 else 10 * j)
    values = [v for f in frames for v in f] + [0.0]
    out += struct.pack(">i", len(values) - 1) + struct.pack("<%df" % len(values), *values)
    root_bits = joints[0][2]
    delta = [0.0, 0.0, 0.0]
    c = 0
    for axis in range(3):
        if root_bits & (1 << axis) and comps:
            delta[axis] = frames[-1][c]
            c += 1
    out += struct.pack("<3f", *delta)
    return out


def broken_texts():
    good = anim_text(joints_of(3, 1 | 32), 3, 24)
    swaps = {
        "version": ("MD5Version 10", "MD5Version 9"),
        "frames": ("numFrames 3", "numFrames 0"),
        "joints": ("numJoints 3", "numJoints 0"),
        "rate": ("frameRate 24", "frameRate 0"),
        "components": ("numAnimatedComponents 4", "numAnimatedComponents 99"),
        "parent": ('"j1"\t0', '"j1"\t1'),
        "roots": ('"j1"\t0', '"j1"\t-1'),
        "bits": ('"j2"\t1 32', '"j2"\t1 64'),
        "first": ('"j2"\t1 32 3', '"j2"\t1 32 4'),
        "framenumber": ("frame 1 {", "frame 2 {"),
    }
    for name, (old, new) in swaps.items():
        assert old in good, name
        yield name, good.replace(old, new, 1)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/AnimFile"
    os.makedirs(folder, exist_ok=True)
    shapes = [(2, 1, 3, 24), (3, 1 | 32, 10, 24), (4, 7 | 56, 5, 30), (6, 0, 2, 60), (5, 2, 1, 15)]
    for n, bits, frames, rate in shapes:
        joints = joints_of(n, bits)
        base = "j%d_b%d_f%d_r%d" % (n, bits, frames, rate)
        with open(os.path.join(folder, base + ".md5anim"), "w") as f:
            f.write(anim_text(joints, frames, rate))
        cache = anim_cache(joints, frames, rate)
        with open(os.path.join(folder, base + ".bMD5anim"), "wb") as f:
            f.write(cache)
    cache = anim_cache(joints_of(3, 1 | 32), 4, 24)
    with open(os.path.join(folder, "cut.bMD5anim"), "wb") as f:
        f.write(cache[: len(cache) // 2])
    flipped = bytearray(cache)
    flipped[27] ^= 0x40  # the joint count
    with open(os.path.join(folder, "flipped.bMD5anim"), "wb") as f:
        f.write(bytes(flipped))
    for name, text in broken_texts():
        with open(os.path.join(folder, "broken_" + name + ".md5anim"), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
