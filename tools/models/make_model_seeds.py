#!/usr/bin/env python3
"""Writes fuzz seeds for the static model readers, from the formats alone: compiled caches ("BRMl": counts,
identifiers, indexes and stamps big-endian; floats and strings little-endian) into DIR/ModelCache/ and render
demo model records (little-endian ints, hashed strings, vertices with their texture halves high byte first)
into DIR/ModelDemo/.

    make_model_seeds.py DIR      (DIR is fuzz/corpus)
"""
import os
import struct
import sys


def lstring(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def half(v):
    bits = struct.unpack(">I", struct.pack(">f", v))[0]
    sign = (bits >> 16) & 0x8000
    exp = ((bits >> 23) & 0xFF) - 112
    if exp <= 0:
        return sign
    if exp >= 31:
        return sign | 0x7BFF
    return sign | (exp << 10) | ((bits >> 13) & 0x3FF)


QUAD = [(0, 0, 0), (4, 0, 0), (4, 4, 0), (0, 4, 0)]
QUAD_INDEXES = [0, 1, 2, 0, 2, 3]


def vertex(p):
    return (struct.pack("<3f", *p) + struct.pack(">2H", half(p[0] / 4), half(p[1] / 4)) +
            bytes([128, 128, 255, 0, 255, 128, 128, 255]) + bytes(8))


def cache_surface(sid, material, kind):
    out = struct.pack(">i", sid) + lstring(material)
    if kind == "none":
        return out + b"\x00"
    out += b"\x01" + struct.pack("<6f", 0, 0, 0, 4, 4, 0) + struct.pack(">i", 0)
    if kind == "volume":
        # two vertices as four shadow vertices, no draw vertices
        out += bytes([0, 0, 1, 0]) + struct.pack(">2i", 2, 0)
        out += struct.pack(">i", 4) + b"".join(struct.pack("<4f", i, 1, 2, i & 1) for i in range(4))
        out += struct.pack(">i", 3) + struct.pack(">3H", 0, 3, 1) + struct.pack(">i", 0)
        out += struct.pack(">3i", 0, 0, 0) + b"\x00" + struct.pack(">3i", 0, 3, 5)
        return out
    out += bytes([1, 1, 0, 0]) + struct.pack(">2i", 4, 4) + b"".join(vertex(p) for p in QUAD)
    out += struct.pack(">i", 0) + struct.pack(">i", 6) + struct.pack(">6H", *QUAD_INDEXES)
    out += struct.pack(">i", 6) + struct.pack(">6H", *QUAD_INDEXES)
    out += struct.pack(">i", 1) + struct.pack(">i", 3)              # a mirrored vertex
    out += struct.pack(">i", 1) + struct.pack(">2i", 2, 0)          # a duplicated pair
    out += struct.pack(">i", 2) + struct.pack(">8H", 0, 1, 0, 2, 0, 2, 1, 2)
    out += b"\x01" + b"".join(struct.pack(">2H", (i + 1) % 4, (i + 2) % 4) + struct.pack("<3f", 1, 1, 1)
                              for i in range(4))
    return out + struct.pack(">3i", 0, 0, 0)


def cache(name, stamp, surfaces, world=False):
    out = b"BRMl" + struct.pack(">q", stamp) + struct.pack(">i", len(surfaces))
    out += b"".join(cache_surface(*s) for s in surfaces)
    out += struct.pack("<6f", 0, 0, 0, 4, 4, 0) + struct.pack(">3i", 0, 0, 0) + lstring(name)
    return out + bytes([1 if world else 0, 0, 0, 0, 1, 0, 1, 1, 1])


def demo_record(name, surfaces):
    out = struct.pack("<i", -1) + lstring(name) + struct.pack("<i", len(surfaces))
    seen = []
    for material, verts, indexes in surfaces:
        if material in seen:
            out += struct.pack("<i", seen.index(material) + 1)
        else:
            out += struct.pack("<i", -1) + lstring(material)
            seen.append(material)
        out += struct.pack("<i", len(indexes)) + struct.pack("<%di" % len(indexes), *indexes)
        out += struct.pack("<i", len(verts))
        for p in verts:
            h = struct.pack(">2H", half(p[0] / 4), half(p[1] / 4))
            out += struct.pack("<3f", *p) + h + bytes([128, 128, 255, 0, 255, 128, 128, 255, 255, 255, 255, 255])
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    caches = {
        "quad.blwo": cache("models/quad.lwo", 0, [(1, "textures/test/lit", "quad")]),
        "mixed.blwo": cache("models/mixed.lwo", 1234, [(1, "textures/test/lit", "quad"), (2, "", "quad"),
                                                        (3, "textures/test/lit", "volume"), (-1, "x", "none")]),
        "empty.blwo": cache("_area0", -1, [], world=True),
    }
    demos = {
        "two.demo": demo_record("models/two", [("textures/test/lit", QUAD, QUAD_INDEXES),
                                               ("textures/test/lit", QUAD[:3], [0, 1, 2])]),
        "empty.demo": demo_record("models/empty", []),
        # positions no integer holds: the welding of silhouette vertices must still take them
        "huge.demo": demo_record("models/huge", [("textures/test/lit", [(-3e9, -3e9, -3e9), (3e9, 0, 0),
                                                                         (float("nan"), 3e38, 0)], [0, 1, 2])]),
    }
    for folder, files in (("ModelCache", caches), ("ModelDemo", demos)):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(root, folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
