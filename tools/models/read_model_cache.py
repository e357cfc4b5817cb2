#!/usr/bin/env python3
"""Reads a static model cache ("BRMl", generated/rendermodels/*.b<ext> and the model sections of compiled
worlds) and prints one line per item: the stamp, each surface's identifier, material and array counts, the
model's bounds, frames, name and flags. Counts, identifiers, indexes and stamps are big-endian; floats and
strings (an int32 length, then the bytes) little-endian. Exits 1 on a file that does not hold what it
announces.

    read_model_cache.py FILE [--offset N]
"""
import argparse
import struct
import sys


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("short file at byte %d (wanted %d)" % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def big(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))

    def little(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))

    def int(self):
        return self.big("i")[0]

    def byte(self):
        return self.take(1)[0]

    def string(self):
        n = self.little("i")[0]
        return self.take(n).decode("latin-1")


def fmt_floats(values):
    return " ".join("%g" % v for v in values)


def read_cache(r, out):
    if r.take(4) != b"BRMl":
        raise ValueError("not a static model cache")
    out.append("stamp %d" % r.big("q")[0])
    count = r.int()
    if count < 0:
        raise ValueError("negative surface count")
    out.append("surfaces %d" % count)
    for i in range(count):
        sid = r.int()
        material = r.string()
        if r.byte() == 0:
            out.append("surface %d id %d material %s geometry 0" % (i, sid, material))
            continue
        bounds = r.little("6f")
        r.int()  # reserved
        smooth, derived, closed, shared = r.take(4)
        num_verts = r.int()
        present = r.int()
        if present > 0:
            r.take(num_verts * 32)
        shadow = r.int()
        r.take(shadow * 16)
        num_indexes = r.int()
        indexes = r.big("%dH" % num_indexes) if num_indexes > 0 else ()
        sil = r.int()
        if sil > 0:
            r.take(num_indexes * 2)
        mirrored = r.int()
        r.take(mirrored * 4)
        dup = r.int()
        r.take(dup * 8)
        edges = r.int()
        r.take(edges * 8)
        dominant = r.byte()
        if dominant:
            r.take(num_verts * 16)
        caps = r.big("3i")
        out.append("surface %d id %d material %s geometry 1 flags %d%d%d%d verts %d present %d shadow %d indexes %d "
                   "max %d sil %d mirrored %d dup %d edges %d dominant %d caps %d %d %d bounds %s"
                   % (i, sid, material, smooth, derived, closed, shared, num_verts, present, shadow, num_indexes,
                      max(indexes) if indexes else -1, sil, mirrored, dup, edges, 1 if dominant else 0,
                      caps[0], caps[1], caps[2], fmt_floats(bounds)))
    out.append("bounds %s" % fmt_floats(r.little("6f")))
    added, modified, archived = r.big("3i")
    out.append("added %d modified %d archived %d" % (added, modified, archived))
    out.append("name %s" % r.string())
    out.append("flags %s" % "".join("1" if b else "0" for b in r.take(9)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("--offset", type=int, default=0)
    a = ap.parse_args()
    with open(a.file, "rb") as f:
        data = f.read()
    out = []
    r = Reader(data, a.offset)
    try:
        read_cache(r, out)
    except ValueError as e:
        print("\n".join(out))
        print("error %s" % e)
        return 1
    out.append("left %d" % (len(data) - r.pos))
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
