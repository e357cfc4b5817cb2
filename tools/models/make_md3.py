#!/usr/bin/env python3
"""Writes frame-animated mesh files in the MD3 layout (version 15, little-endian): a 108-byte header, frames of
56 bytes, tags of 112 bytes, then surfaces, each a 108-byte header with its shaders (68 bytes), triangles (three
int32), texture coordinates (two floats) and vertices (int16 x, y, z in 1/64 units and a packed normal), one
vertex set per frame. Each surface is a box whose frame f is moved up by f * 8 units and surface s is moved
along x by s * 40.

    make_md3.py OUT [--frames N] [--surfaces N] [--verts-extra N] [--corrupt KIND] [--fuzz-seeds DIR]
"""
import argparse
import os
import struct
import sys

BOX = [(-8, -8, -8), (8, -8, -8), (8, 8, -8), (-8, 8, -8), (-8, -8, 8), (8, -8, 8), (8, 8, 8), (-8, 8, 8)]
BOX_TRIS = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
            (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]


def name64(text):
    data = text.encode()[:63]
    return data + bytes(64 - len(data))


def surface(index, frames, extra, material, name):
    verts = list(BOX) + [(0, 0, 0)] * extra
    tris = list(BOX_TRIS)
    shaders = name64(material) + struct.pack("<i", 0)
    tri_bytes = b"".join(struct.pack("<3i", *t) for t in tris)
    st = b"".join(struct.pack("<2f", (v[0] + 8) / 16.0, (v[1] + 8) / 16.0) for v in verts)
    xyz = b""
    for f in range(frames):
        for v in verts:
            p = (v[0] + index * 40, v[1], v[2] + f * 8)
            xyz += struct.pack("<3hH", *(int(c * 64) for c in p), 0)
    ofs_shaders = 108
    ofs_tris = ofs_shaders + len(shaders)
    ofs_st = ofs_tris + len(tri_bytes)
    ofs_xyz = ofs_st + len(st)
    end = ofs_xyz + len(xyz)
    header = (struct.pack("<i", 0x33504449) + name64(name) + struct.pack("<i", 0) +
              struct.pack("<4i", frames, 1, len(verts), len(tris)) +
              struct.pack("<5i", ofs_tris, ofs_shaders, ofs_st, ofs_xyz, end))
    return header + shaders + tri_bytes + st + xyz


def md3(frames=2, surfaces=1, extra=0, material="textures/test/lit", version=15):
    frame_bytes = b""
    for f in range(frames):
        lo = (-8, -8, -8 + f * 8)
        hi = (8 + (surfaces - 1) * 40, 8, 8 + f * 8)
        frame_bytes += struct.pack("<3f", *lo) + struct.pack("<3f", *hi) + struct.pack("<4f", 0, 0, 0, 20)
        frame_bytes += name64("frame%d" % f)[:16]
    tags = b""
    for f in range(frames):
        tags += name64("tag_origin") + struct.pack("<3f", 0, 0, f) + struct.pack("<9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)
    body = b"".join(surface(i, frames, extra, material, "box%d_1" % i) for i in range(surfaces))
    ofs_frames = 108
    ofs_tags = ofs_frames + len(frame_bytes)
    ofs_surfaces = ofs_tags + len(tags)
    end = ofs_surfaces + len(body)
    header = (b"IDP3" + struct.pack("<i", version) + name64("generated") + struct.pack("<i", 0) +
              struct.pack("<5i", frames, 1, surfaces, 0, ofs_frames) + struct.pack("<3i", ofs_tags, ofs_surfaces, end))
    return header + frame_bytes + tags + body


def put32(data, at, value):
    data = bytearray(data)
    data[at:at + 4] = struct.pack("<i", value)
    return bytes(data)


def first_surface(data):
    return struct.unpack_from("<i", data, 100)[0]


# Each breaks one rule of the layout; the reader must refuse the file and give the default cube.
CORRUPTIONS = {
    "end-past-file": lambda d: put32(d, 104, len(d) + 100),
    "frames-past-end": lambda d: put32(d, 76, 100000),
    "negative-surfaces": lambda d: put32(d, 84, -1),
    "surfaces-past-end": lambda d: put32(d, 84, 5),
    "surface-offset-past-end": lambda d: put32(d, 100, len(d) - 10),
    "triangle-index-past-verts": lambda d: put32(d, first_surface(d) + 108 + 68, 9),
    "negative-triangle-index": lambda d: put32(d, first_surface(d) + 108 + 68, -1),
    "st-offset-past-surface": lambda d: put32(d, first_surface(d) + 96, 1 << 20),
    "vertex-frames-short": lambda d: put32(d, first_surface(d) + 72, 1),
    "negative-shaders": lambda d: put32(d, first_surface(d) + 76, -3),
    "truncated": lambda d: d[:len(d) // 2],
}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", nargs="?")
    ap.add_argument("--frames", type=int, default=2)
    ap.add_argument("--surfaces", type=int, default=1)
    ap.add_argument("--verts-extra", type=int, default=0)
    ap.add_argument("--version", type=int, default=15)
    ap.add_argument("--material", default="textures/test/lit")
    ap.add_argument("--corrupt", choices=sorted(CORRUPTIONS))
    ap.add_argument("--fuzz-seeds", metavar="DIR")
    a = ap.parse_args()
    if a.fuzz_seeds:
        os.makedirs(a.fuzz_seeds, exist_ok=True)
        seeds = {"box.md3": md3(), "three.md3": md3(frames=3, surfaces=2), "one_frame.md3": md3(frames=1),
                 "short_frames.md3": CORRUPTIONS["vertex-frames-short"](md3())}
        for name, data in seeds.items():
            with open(os.path.join(a.fuzz_seeds, name), "wb") as f:
                f.write(data)
        return 0
    if not a.out:
        ap.error("an output file is needed")
    data = md3(a.frames, a.surfaces, a.verts_extra, a.material, a.version)
    if a.corrupt:
        data = CORRUPTIONS[a.corrupt](data)
    d = os.path.dirname(a.out)
    if d:
        os.makedirs(d, exist_ok=True)
    with open(a.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
