#!/usr/bin/env python3
"""Reads the binary collision caches (".bcm" with all models of a map, ".bcmodel" with one model) on its
own and prints what it found, one line per file and per model:

  cache <map name> checksum <n> models <n>                       (".bcm" only)
  model <name> stamp <n> vertices <n> edges <n> polygons <n> brushes <n> nodes <n> refs <n> <n>
        materials <names joined by ,> contents <n> convex <0|1> edgesum <sum of all polygon edge numbers>

Numbers are big-endian; strings are a little-endian int32 length and their bytes. "nodes" counts the nodes
of the tree as written, "refs" the polygon and brush references in it.
"""

import struct
import sys

MAGIC = b"\x42\x4f\x00\x64"


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise SystemExit("cut short at byte %d" % self.at)
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def i64(self):
        return struct.unpack(">q", self.take(8))[0]

    def f32(self, n=1):
        return struct.unpack(">%df" % n, self.take(4 * n))

    def string(self):
        n = struct.unpack("<i", self.take(4))[0]
        return self.take(n).decode("latin-1")


def read_model(r):
    if r.take(4) != MAGIC:
        raise SystemExit("bad magic at byte %d" % (r.at - 4))
    stamp = r.i64()
    name = r.string()
    r.f32(6)
    contents = r.i32()
    convex = r.take(1)[0]
    (num_vertices, num_edges, num_polygons, num_brushes, _nodes, _brush_refs, _polygon_refs,
     _internal, _sharp, _removed, _merged) = struct.unpack(">11i", r.take(44))
    for _ in range(num_vertices):
        r.f32(3)
        r.take(12)
    for _ in range(num_edges):
        r.take(4 + 2 + 2 + 4 + 4)
        v0, v1 = r.i32(), r.i32()
        r.f32(3)
        if not (0 <= v0 < max(num_vertices, 1) and 0 <= v1 < max(num_vertices, 1)):
            raise SystemExit("edge vertex out of range")
    r.i32()  # polygon memory
    r.i32()  # brush memory
    materials = [r.string() for _ in range(r.i32())]
    edgesum = 0
    for _ in range(num_polygons):
        m, n = r.i32(), r.i32()
        if not 0 <= m < len(materials):
            raise SystemExit("polygon material out of range")
        r.f32(6)
        r.take(8)
        r.f32(4)
        edges = struct.unpack(">%di" % n, r.take(4 * n))
        edgesum += sum(edges)
    for _ in range(num_brushes):
        m, n = r.i32(), r.i32()
        if not 0 <= m < len(materials):
            raise SystemExit("brush material out of range")
        r.take(4)
        r.f32(6)
        r.take(8)
        r.f32(4 * n)
    nodes = [0]
    refs = [0, 0]

    def node():
        nodes[0] += 1
        axis = r.i32()
        r.f32()
        for kind, limit in ((0, num_polygons), (1, num_brushes)):
            while True:
                index = r.i32()
                if index < 0:
                    break
                if index >= limit:
                    raise SystemExit("reference out of range")
                refs[kind] += 1
        if axis != -1:
            node()
            node()

    node()
    print("model %s stamp %d vertices %d edges %d polygons %d brushes %d nodes %d refs %d %d materials %s "
          "contents %d convex %d edgesum %d" % (name.replace(" ", "_"), stamp, num_vertices, num_edges,
                                                num_polygons, num_brushes, nodes[0], refs[0], refs[1],
                                                ",".join(materials), contents, convex, edgesum))


def main():
    data = open(sys.argv[1], "rb").read()
    r = Reader(data)
    if sys.argv[1].endswith(".bcm"):
        count = r.i32()
        map_name = r.string()
        checksum = r.u32()
        ident, version = r.string(), r.string()
        if ident != "CM" or version != "1.00":
            raise SystemExit("not a collision cache")
        print("cache %s checksum %d models %d" % (map_name or "-", checksum, count))
        for _ in range(count):
            read_model(r)
    else:
        read_model(r)
    if r.at != len(data):
        raise SystemExit("%d bytes left over" % (len(data) - r.at))


if __name__ == "__main__":
    main()
