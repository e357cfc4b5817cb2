#!/usr/bin/env python3
"""Seeds for fuzz/SaveGameObjects: hand-packed save games (string file length,
string file, state file) in the order that target reads them, and cut copies."""

import os
import struct
import sys


class Save:
    def __init__(self):
        self.state = bytearray()
        self.strings = bytearray()
        self.offsets = {}

    def int(self, v):
        self.state += struct.pack(">i", v)

    def float(self, v):
        self.state += struct.pack(">f", v)

    def byte(self, v):
        self.state += bytes([v])

    def string(self, s):
        if not s:
            self.int(-1)
            return
        if s not in self.offsets:
            self.offsets[s] = len(self.strings)
            data = s.encode("latin-1")
            self.strings += struct.pack("<I", len(data)) + data
        self.int(self.offsets[s])

    def zeros(self, n):
        self.state += bytes(n)

    def file(self):
        return struct.pack("<I", len(self.strings)) + bytes(self.strings) + bytes(self.state)


def records(s):
    s.zeros(148)            # render light up to the material
    s.string("textures/fuzz/light")
    s.zeros(48 + 4)         # parameters, emitter
    s.zeros(129)            # render view
    s.zeros(20)             # sound reference up to the shader
    s.string("")
    s.zeros(29)
    s.zeros(15)             # user command
    s.zeros(88)             # trace up to the contact's material
    s.string("textures/fuzz/wall")
    s.zeros(16)
    s.zeros(2828)           # trace model
    s.byte(0)               # no clip model


def seed(events):
    s = Save()
    s.int(3)
    s.string("FuzzNode")
    s.string("FuzzEntity")
    s.string("FuzzNode")
    s.string("a string")
    s.int(2)
    s.int(2)                # dictionary
    s.string("classname")
    s.string("light")
    s.string("name")
    s.string("")
    s.int(3)                # winding
    s.zeros(60)
    records(s)
    normal, fast = events
    s.int(len(normal))
    for name, argsize, args in normal:
        s.int(100)
        s.string(name)
        s.string("FuzzEntity")
        s.int(2)
        s.int(argsize)
        args(s)
    s.int(len(fast))
    for name, argsize, raw in fast:
        s.int(50)
        s.string(name)
        s.string("FuzzEntity")
        s.int(2)
        s.int(argsize)
        s.state += raw
    s.int(0)                # trace-model cache
    # objects 1 and 3; the entity (2) has no state of its own
    for value, nxt, label in ((1, 2, "first"), (3, 1, "first")):
        s.int(value)
        s.int(nxt)
        s.string(label)
    return s.file()


def all_args(s):
    s.int(0)                # entity
    s.int(7)
    s.float(1.5)
    s.string("text")
    s.zeros(12)
    s.byte(1)               # trace present
    s.zeros(4 + 12 + 36 + 4 + 12 + 12 + 4 + 4)
    s.int(1)                # material marker
    s.zeros(16)
    s.state += b"textures/fuzz/wall".ljust(128, b"\0")


# the slots of "edfsvt": 8 bytes for e, d, f; 128 for s; 16 for v; 249 for t
ALL_SIZE = 8 + 8 + 8 + 128 + 16 + 249


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {
        "plain": seed(([], [])),
        "events": seed(([("<fuzzNone>", 0, lambda s: None), ("<fuzzAll>", ALL_SIZE, all_args)],
                        [("<fuzzNone>", 0, b""), ("<fuzzAll>", ALL_SIZE, bytes(ALL_SIZE))])),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        for cut in (len(data) // 3, len(data) - 5):
            with open(os.path.join(out, "%s-cut%d" % (name, cut)), "wb") as f:
                f.write(data[:cut])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/SaveGameObjects")
