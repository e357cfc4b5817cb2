#!/usr/bin/env python3
"""Seeds for the collision-model fuzz targets:

  make_cm_seeds.py DIR    writes DIR/CollisionModelCache/ (binary records and map caches),
                          DIR/CollisionProcNodes/ (world files with a "nodes" section) and
                          DIR/CollisionMapBuild/ (map texts, from make_cm_map.py)

The binary files follow the cache layout: big-endian numbers, strings as a little-endian int32 length and
their bytes.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_cm_map  # noqa: E402


def bstr(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def box_record(name, lo=(0, 0, 0), hi=(16, 16, 16), stamp=-1, material="textures/a"):
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    verts = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
             (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    # loops counter-clockwise seen from outside, with their planes (normal, d)
    faces = [([0, 3, 2, 1], (0, 0, -1), z0), ([4, 5, 6, 7], (0, 0, 1), -z1),
             ([0, 1, 5, 4], (0, -1, 0), y0), ([2, 3, 7, 6], (0, 1, 0), -y1),
             ([1, 2, 6, 5], (1, 0, 0), -x1), ([0, 4, 7, 3], (-1, 0, 0), x0)]
    edges = [(0, 0)]
    polys = []
    for loop, n, d in faces:
        nums = []
        for k in range(4):
            a, b = loop[k], loop[(k + 1) % 4]
            if (b, a) in edges:
                nums.append(-edges.index((b, a)))
            else:
                edges.append((a, b))
                nums.append(len(edges) - 1)
        polys.append((nums, n, d, loop))
    out = bytearray(b"\x42\x4f\x00\x64") + struct.pack(">q", stamp) + bstr(name)
    out += struct.pack(">6f", x0, y0, z0, x1, y1, z1) + struct.pack(">i", 1) + b"\x01"
    out += struct.pack(">11i", len(verts), len(edges), len(polys), 1, 0, 1, len(polys), 0, 12, 0, 0)
    for v in verts:
        out += struct.pack(">3fiII", *v, 0, 0, 0)
    for i, (a, b) in enumerate(edges):
        out += struct.pack(">iHHIIii3f", 0, 0, 2 if i else 0, 0, 0, a, b, 0, 0, 0)
    out += struct.pack(">ii", len(polys) * (60 + 16), 48 + 16 * 6)
    out += struct.pack(">i", 1) + bstr(material)
    for nums, n, d, loop in polys:
        pts = [verts[i] for i in loop]
        lo_ = [min(p[k] for p in pts) for k in range(3)]
        hi_ = [max(p[k] for p in pts) for k in range(3)]
        out += struct.pack(">ii6fii4f4i", 0, 4, *lo_, *hi_, 0, 1, *n, d, *nums)
    out += struct.pack(">iii6fii", 0, 6, 0, x0, y0, z0, x1, y1, z1, 1, 0)
    for _, n, d, _ in polys:
        out += struct.pack(">4f", *n, d)
    out += struct.pack(">if", -1, 0) + struct.pack(">%di" % (len(polys) + 1), *range(len(polys)), -1)
    out += struct.pack(">ii", 0, -1)
    return bytes(out)


def split_record(name):
    """Two boxes under one split along x."""
    a = box_record(name)
    # rebuilding by hand would repeat box_record; a split tree over the same box is enough to reach the
    # child reading: axis 0 at 8, the box in the root, two empty leaves
    head = a[:len(a) - (8 + 4 * 7 + 8)]
    tail = struct.pack(">if", 0, 8.0) + struct.pack(">7i", 0, 1, 2, 3, 4, 5, -1) + struct.pack(">ii", 0, -1)
    tail += struct.pack(">if", -1, 0) + struct.pack(">ii", -1, -1) + struct.pack(">if", -1, 0)
    tail += struct.pack(">ii", -1, -1)
    # the counts say two nodes
    counts_at = 4 + 8 + 4 + len(name) + 24 + 4 + 1
    head = head[:counts_at + 16] + struct.pack(">i", 2) + head[counts_at + 20:]
    return head + tail


def map_cache(models, checksum=0, count=None):
    out = struct.pack(">i", len(models) if count is None else count) + bstr("") + struct.pack(">I", checksum)
    out += bstr("CM") + bstr("1.00")
    return out + b"".join(models)


def proc(nodes_text):
    return "mapProcFile003\nmodel { \"_area0\" 0 }\ninterAreaPortals { 1 0 }\n" + nodes_text


def main():
    out = sys.argv[1]
    cache = os.path.join(out, "CollisionModelCache")
    os.makedirs(cache, exist_ok=True)
    seeds = {
        "box.bcmodel": box_record("models/box"),
        "split.bcmodel": split_record("models/split"),
        "two.bcm": map_cache([box_record("worldMap"), box_record("door", (32, 0, 0), (48, 8, 64))], 77),
        "unfinished.bcm": map_cache([box_record("worldMap")], 0, count=0),
        "cut.bcmodel": box_record("models/box")[:200],
    }
    for name, data in seeds.items():
        with open(os.path.join(cache, name), "wb") as f:
            f.write(data)
    procs = os.path.join(out, "CollisionProcNodes")
    os.makedirs(procs, exist_ok=True)
    texts = {
        "room.proc": proc("nodes {\n3\n( 1 0 0 0 ) 1 0\n( -1 0 0 256 ) 2 0\n( 0 0 1 0 ) -1 0\n}\n"),
        "areas.proc": proc("nodes {\n2\n( 0 0 1 0 ) 1 0\n( 1 0 0 0 ) -1 -2\n}\n"),
        "back_child.proc": proc("nodes {\n2\n( 1 0 0 0 ) 1 0\n( 1 0 0 0 ) 0 1\n}\n"),
        "huge_count.proc": proc("nodes { 99999999 ( 1 0 0 0 ) -1 0 }\n"),
        "bad_id.proc": "mapProcFile002\nnodes { 1 ( 1 0 0 0 ) -1 0 }\n",
    }
    for name, text in texts.items():
        with open(os.path.join(procs, name), "w") as f:
            f.write(text)
    make_cm_map.fuzz_seeds(os.path.join(out, "CollisionMapBuild"))


if __name__ == "__main__":
    main()
