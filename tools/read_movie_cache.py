#!/usr/bin/env python3
"""Walks compiled movie caches ("generated/swf/<name>.bswf") and prints one JSON line per file:
its length, time stamp, stage, the main timeline's frames, labels and command tags, and per
dictionary slot its type, its size in bytes and what it holds. Every field is big-endian except
the 32-bit length prefix of strings, which is little-endian. Each record's size is checked against
the size its counts give, and the records must end exactly at the end of the file.
Exits with 1 when a file is damaged.

With --fields it prints instead, for one file, a line "offset width kind" for every count,
length, string prefix and gradient record count (kind: count, commandBytes, length, string, gradients).

Usage: /usr/bin/python3 tools/read_movie_cache.py [--fields] <file.bswf>...
"""

import json
import struct
import sys

MAGIC = b"BSW\x10"
TYPES = {0: "null", 1: "image", 2: "shape", 3: "morph", 4: "sprite", 5: "font", 6: "text", 7: "edittext"}


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.fields = []  # (offset, width, kind) of every count, length and string prefix

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Damaged("short file at byte %d (wanted %d)" % (self.pos, n))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def s16(self):
        return struct.unpack(">h", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def s32(self):
        return struct.unpack(">i", self.take(4))[0]

    def s64(self):
        return struct.unpack(">q", self.take(8))[0]

    def f32(self):
        return struct.unpack(">f", self.take(4))[0]

    def count(self, kind="count"):
        self.fields.append((self.pos, 4, kind))
        n = self.s32()
        if n < 0:
            raise Damaged("negative count at byte %d" % (self.pos - 4))
        return n

    def string(self):
        self.fields.append((self.pos, 4, "string"))
        n = struct.unpack("<i", self.take(4))[0]
        if n < 0:
            raise Damaged("negative string length at byte %d" % (self.pos - 4))
        return self.take(n).decode("latin-1")


def expect_size(what, start, r, size):
    if r.pos - start != size:
        raise Damaged("%s at byte %d is %d bytes, its counts give %d" % (what, start, r.pos - start, size))


def sprite(r):
    start = r.pos
    frames = r.u16()
    offsets = [r.u32() for _ in range(r.count())]
    labels = []
    text_bytes = 0
    for _ in range(r.count()):
        frame = r.u32()
        text = r.string()
        text_bytes += len(text)
        labels.append([frame, text])
    total = r.count("commandBytes")
    r.take(total)
    commands = []
    for _ in range(r.count()):
        tag = r.s32()
        commands.append((tag, r.count("length")))
    inits = [r.count("length") for _ in range(r.count())]
    if sum(n for _, n in commands) + sum(inits) != total:
        raise Damaged("command lengths do not add up to the command bytes of the sprite at byte %d" % start)
    expect_size("sprite record", start, r,
                22 + 4 * len(offsets) + 8 * len(labels) + text_bytes + total + 8 * len(commands) + 4 * len(inits))
    return {"frames": frames, "offsets": offsets, "labels": labels, "tags": [t for t, _ in commands],
            "initActions": len(inits), "commandBytes": total}


def verts_and_indices(r):
    start_verts = r.count()
    r.take(8 * start_verts)
    end_verts = r.count()
    r.take(8 * end_verts)
    indices = r.count()
    r.take(2 * indices)
    return start_verts, end_verts, indices


def shape(r):
    start = r.pos
    bounds = [r.f32() for _ in range(8)]
    fills = []
    for _ in range(r.count()):
        fill_start = r.pos
        kind, sub = r.u8(), r.u8()
        r.take(8 + 48)
        r.fields.append((r.pos, 1, "gradients"))
        gradients = r.u8()
        if gradients > 16:
            raise Damaged("gradient of %d records at byte %d" % (gradients, r.pos - 1))
        r.take(10 * gradients)
        r.f32()
        bitmap = r.u16()
        sv, ev, ix = verts_and_indices(r)
        expect_size("fill draw", fill_start, r, 77 + 10 * gradients + 8 * (sv + ev) + 2 * ix)
        fills.append({"type": kind, "subType": sub, "gradients": gradients, "bitmapId": bitmap,
                      "verts": sv, "endVerts": ev, "indices": ix})
    lines = []
    for _ in range(r.count()):
        line_start = r.pos
        r.take(4 + 8)
        sv, ev, ix = verts_and_indices(r)
        expect_size("line draw", line_start, r, 24 + 8 * (sv + ev) + 2 * ix)
        lines.append({"verts": sv, "endVerts": ev, "indices": ix})
    return {"bounds": bounds, "fills": fills, "lines": lines}, start


def font(r):
    start = r.pos
    name = r.string()
    r.take(6)
    glyphs = []
    per_glyph = 0
    for _ in range(r.count()):
        code = r.u16()
        r.s16()
        v = r.count()
        r.take(8 * v)
        i = r.count()
        r.take(2 * i)
        per_glyph += 12 + 8 * v + 2 * i
        glyphs.append(code)
    expect_size("font payload", start, r, 14 + len(name.encode("latin-1")) + per_glyph)
    return {"engineFont": name, "codes": glyphs}


def text(r):
    start = r.pos
    r.take(16 + 24)
    records = r.count()
    r.take(15 * records)
    glyphs = r.count()
    r.take(8 * glyphs)
    expect_size("text payload", start, r, 48 + 15 * records + 8 * glyphs)
    return {"records": records, "glyphs": glyphs}


def edittext(r):
    start = r.pos
    r.take(16)
    flags = r.u32()
    font_id = r.u16()
    r.take(2 + 4 + 2 + 4 + 8)
    variable = r.string()
    initial = r.string()
    expect_size("edit-text payload", start, r, 50 + len(variable.encode("latin-1")) + len(initial.encode("latin-1")))
    return {"flags": flags, "fontID": font_id, "variable": variable, "initialText": initial}


def image(r):
    start = r.pos
    material = r.string()
    width, x, height, y = r.s32(), r.s32(), r.s32(), r.s32()
    scale = [r.f32() for _ in range(4)]
    expect_size("image payload", start, r, 36 + len(material.encode("latin-1")))
    return {"material": material, "size": [width, height], "atlas": [x, y], "channelScale": scale}


def walk(data, r=None):
    r = r or Reader(data)
    if r.take(4) != MAGIC:
        raise Damaged("not a movie cache")
    out = {"length": len(data), "timestamp": r.s64()}
    out["stage"] = [r.f32(), r.f32(), r.u16()]
    out["main"] = sprite(r)
    entries = []
    for _ in range(r.count()):
        entry_start = r.pos
        kind = r.s32()
        entry = {"type": TYPES.get(kind, kind)}
        if kind == 1:
            entry.update(image(r))
        elif kind in (2, 3):
            entry.update(shape(r)[0])
        elif kind == 4:
            entry.update(sprite(r))
        elif kind == 5:
            entry.update(font(r))
        elif kind == 6:
            entry.update(text(r))
        elif kind == 7:
            entry.update(edittext(r))
        entry["bytes"] = r.pos - entry_start
        entries.append(entry)
    out["entries"] = entries
    if r.pos != len(data):
        raise Damaged("%d bytes follow the last entry" % (len(data) - r.pos))
    return out


def main(paths):
    if paths and paths[0] == "--fields":
        with open(paths[1], "rb") as f:
            data = f.read()
        r = Reader(data)
        try:
            walk(data, r)
        except Damaged as e:
            print("%s: %s" % (paths[1], e), file=sys.stderr)
            return 1
        for offset, width, kind in r.fields:
            print(offset, width, kind)
        return 0
    status = 0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        try:
            summary = walk(data)
            summary["file"] = path
            print(json.dumps(summary, sort_keys=True))
        except Damaged as e:
            print("%s: %s" % (path, e), file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
