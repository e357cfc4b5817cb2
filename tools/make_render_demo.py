#!/usr/bin/python3
"""Render demos of our own fixture world, and a reader of their records.

  make_render_demo.py OUT.demo        the shipped demo: the sample world maps/game/rooms (tools/make_world.py),
                                      two point lights and a camera walking down the row of rooms
  make_render_demo.py --lit OUT.demo  a lit-room demo of the same world for timing: twelve point lights over
                                      the four rooms and the same walk, twice as many frames
  make_render_demo.py --seeds DIR     seeds for the render-world record fuzz target (records after no header)
  make_render_demo.py --read FILE     reads a demo (header and uncompressed stream, or a bare stream) and prints
                                      one line per record; fails unless every byte is consumed by a record

Values are little-endian: int32, float32, a vector of 3 floats, a matrix of 9 floats row by row, a bool or
char of one byte, a hashed string as int32 index or -1 followed by an int32 length and the bytes.
"""

import os
import struct
import sys

HEADER = b"VORK 3: QVZ Edition RDEMO\0"
END, RENDER, SOUND, VERSION = 0, 1, 2, 3
DEMO_VERSION = 3
NAMES = {1: "DC_RENDERVIEW", 2: "DC_UPDATE_ENTITYDEF", 3: "DC_DELETE_ENTITYDEF", 4: "DC_UPDATE_LIGHTDEF",
         5: "DC_DELETE_LIGHTDEF", 6: "DC_LOADMAP", 7: "DC_CROP_RENDER", 8: "DC_UNCROP", 9: "DC_CAPTURE_RENDER",
         10: "DC_END_OF_FRAME", 11: "DC_DEFINE_MODEL", 12: "DC_SET_PORTAL_STATE", 14: "DC_GUI_MODEL"}
IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def i32(*v):
    return struct.pack("<%di" % len(v), *v)


def f32(*v):
    return struct.pack("<%df" % len(v), *v)


def b8(*v):
    return bytes(1 if x else 0 for x in v)


def load_map(name):
    raw = name.encode()[:255]
    return i32(RENDER, 6, 4, 272, 232) + raw + b"\0" * (256 - len(raw))


def point_light(handle, origin, radius, number):
    rec = i32(RENDER, 4, handle) + f32(*IDENTITY) + f32(*origin) + i32(0, 0) + b8(0, 0, 1, 0)
    rec += f32(radius, radius, radius) + f32(0, 0, 0) * 6
    rec += i32(0, number, 0) + f32(1, 1, 1, 1, *([0] * 8)) + i32(0)
    return rec


def view(time, origin, yaw_axis):
    rec = i32(RENDER, 1, 1) + f32(90.0, 73.74) + f32(*origin) + f32(*yaw_axis) + b8(0, 0) + b"\0\0"
    return rec + i32(time) + f32(*([0] * 12)) + i32(0)


def frame_end():
    return i32(RENDER, 10)


def shipped_stream():
    # the rooms of tools/make_world.py's sample: x 0..1024 in four rooms, y and z -96..96
    out = i32(VERSION, DEMO_VERSION) + load_map("maps/game/rooms")
    out += point_light(0, (128, 0, 40), 400, 0) + point_light(1, (640, 0, 40), 400, 1)
    frames = 60
    for f in range(frames):
        x = 32 + 600.0 * f / (frames - 1)
        out += view(16 * f, (x, 0, 0), IDENTITY) + frame_end()
    return out + i32(END)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("cut short at byte %d" % self.at)
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def ints(self, n):
        return struct.unpack("<%di" % n, self.take(4 * n))

    def floats(self, n):
        return struct.unpack("<%df" % n, self.take(4 * n))

    def hashed(self):
        (index,) = self.ints(1)
        if index == -1:
            (length,) = self.ints(1)
            self.take(length)

    def record(self, cmd):
        if cmd == 1:
            self.ints(1), self.floats(2 + 3 + 9), self.take(4), self.ints(1), self.floats(12), self.ints(1)
        elif cmd == 2:
            self.ints(1)
            (model,) = self.ints(1)
            self.ints(2), self.floats(6)
            self.ints(2 + 4)
            self.floats(12)
            custom, reference, skin, emitter = self.ints(4)
            self.floats(12), self.ints(3 + 1)
            (joints,) = self.ints(1)
            self.ints(1), self.floats(1), self.take(4), self.ints(1)
            for present in (custom, skin, model, reference):
                if present:
                    self.hashed()
            if emitter:
                self.ints(1)
            self.floats(12 * joints)
            self.ints(2)
        elif cmd in (3, 5):
            self.ints(1)
        elif cmd == 4:
            self.ints(1), self.floats(9 + 3), self.ints(2), self.take(4), self.floats(3 * 7)
            prelit, _, material = self.ints(3)
            self.floats(12)
            (emitter,) = self.ints(1)
            for present in (prelit, material):
                if present:
                    self.hashed()
            if emitter:
                self.ints(1)
        elif cmd == 6:
            self.ints(3), self.take(256)
        elif cmd == 7:
            self.ints(2)
        elif cmd == 9:
            self.hashed()
        elif cmd == 12:
            self.ints(2)
        elif cmd in (8, 10, 14):
            pass
        else:
            raise ValueError("command %d is no record" % cmd)


def read(path):
    data = open(path, "rb").read()
    if data.startswith(HEADER):
        (kind,) = struct.unpack("<i", data[len(HEADER):len(HEADER) + 4])
        if kind != 0:
            raise ValueError("compressed demos are not read here")
        data = data[len(HEADER) + 4:]
    r = Reader(data)
    lines = []
    while r.at < len(data):
        (tag,) = r.ints(1)
        if tag == END:
            lines.append("END")
            break
        if tag == VERSION:
            lines.append("VERSION %d" % r.ints(1))
            continue
        if tag != RENDER:
            raise ValueError("tag %d at byte %d" % (tag, r.at - 4))
        (cmd,) = r.ints(1)
        r.record(cmd)
        lines.append(NAMES.get(cmd, str(cmd)))
    if r.at != len(data):
        raise ValueError("%d bytes after the last record" % (len(data) - r.at))
    return lines


def seeds(folder):
    os.makedirs(folder, exist_ok=True)
    stream = shipped_stream()
    cases = {
        "map_lights_views": load_map("maps/game/rooms") + point_light(0, (128, 0, 40), 400, 0) +
        view(0, (32, 0, 0), IDENTITY) + frame_end(),
        "portal_crop_capture": i32(RENDER, 12, 1, 7, RENDER, 7, 64, 32, RENDER, 8, RENDER, 9, -1, 5) + b"_scr0" +
        i32(RENDER, 14, RENDER, 5, 0),
        "entity_joints": i32(RENDER, 2, 0) + i32(1) + i32(0, 0) + f32(-8, -8, -8, 8, 8, 8) + i32(0, 0, 0, 0, 0, 0) +
        f32(0, 0, 0) + f32(*IDENTITY) + i32(0, 0, 0, 0) + f32(*([1] * 12)) + i32(0, 0, 0, 0) + i32(3, 1) + f32(0) +
        b8(0, 0, 0, 0) + i32(0) + i32(-1, 14) + b"_default_model" + f32(*([0.5] * 36)) + i32(0, 0),
        "bad_token": i32(RENDER, 13),
        "shipped_records": stream[8:len(stream) - 4],
    }
    for name, data in cases.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def lit_stream():
    out = i32(VERSION, DEMO_VERSION) + load_map("maps/game/rooms")
    for i in range(12):
        out += point_light(i, (48 + 80 * i, (i % 3) * 48 - 48, 40), 300, i)
    frames = 120
    for f in range(frames):
        x = 32 + 600.0 * f / (frames - 1)
        out += view(16 * f, (x, 0, 0), IDENTITY) + frame_end()
    return out + i32(END)


def write_demo(path, stream):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(HEADER + i32(0) + stream)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--lit":
        write_demo(sys.argv[2], lit_stream())
    elif len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--read":
        try:
            for line in read(sys.argv[2]):
                print(line)
        except ValueError as e:
            print("error: %s" % e)
            sys.exit(1)
    elif len(sys.argv) == 2:
        write_demo(sys.argv[1], shipped_stream())
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
