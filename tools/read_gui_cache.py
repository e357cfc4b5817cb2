#!/usr/bin/env python3
"""Reads a GUI token cache ("generated/guis/<map>.bgui") and prints it as JSON: per GUI file
its name and its tokens as [text, type, subtype]. Counts, indexes and subtypes are big-endian;
each string is a little-endian 32-bit length followed by its bytes. Exits with 1 on a damaged file.

Usage: python3 tools/read_gui_cache.py <file.bgui>
"""

import json
import struct
import sys


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Damaged("short file at byte %d" % self.pos)
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def big32(self):
        return struct.unpack(">i", self.take(4))[0]

    def big16(self):
        return struct.unpack(">h", self.take(2))[0]

    def string(self):
        length = struct.unpack("<i", self.take(4))[0]
        return self.take(length).decode("latin-1")


def read(data):
    r = Reader(data)
    lists = []
    for _ in range(r.big32()):
        name = r.string()
        count = r.big32()
        lists.append((name, [r.big16() for _ in range(count)]))
    tokens = []
    for _ in range(r.big32()):
        text = r.string()
        kind = r.take(1)[0]
        subtype = r.big16() & 0xFFFF
        tokens.append([text, kind, subtype])
    if r.pos != len(data):
        raise Damaged("%d bytes after the token table" % (len(data) - r.pos))
    out = []
    for name, indexes in lists:
        for i in indexes:
            if i < 0 or i >= len(tokens):
                raise Damaged("index %d outside the table of %d" % (i, len(tokens)))
        out.append({"file": name, "tokens": [tokens[i] for i in indexes]})
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        print(json.dumps(read(data)))
    except Damaged as e:
        print("damaged cache: %s" % e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
