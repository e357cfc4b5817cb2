#!/usr/bin/python3
"""Seeds of the movie-playing fuzz target (fuzz/SWFPlay.cpp).

    tools/make_swf_play_seeds.py [fuzz/corpus/SWFPlay]

Each seed is a count of control bytes, the control bytes, then a movie made
with tools/swf_writer.py: clips that loop, place and remove each other, carry
names, labels and init actions, and frame actions whose first byte asks the
target to send a clip or its parent to another frame or to remove it; and
three of the loader's movie fixtures with a few gotos.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swf_writer as sw  # noqa: E402


def place2(depth, character=None, move=False, name=None, matrix=None, ratio=None, clip=None):
    w = sw.BitWriter()
    flags = (1 if move else 0) | (2 if character is not None else 0) | (4 if matrix else 0)
    flags |= (16 if ratio is not None else 0) | (32 if name else 0) | (64 if clip is not None else 0)
    w.byte(flags)
    w.u16(depth)
    if character is not None:
        w.u16(character)
    if matrix:
        w.matrix(**matrix)
    w.align()
    if ratio is not None:
        w.u16(ratio)
    if name:
        w.raw(name.encode() + b"\0")
    if clip is not None:
        w.u16(clip)
    return w.data()


def place3(depth, character, blend):
    w = sw.BitWriter()
    w.byte(2 | 4)
    w.byte(2 | 8)
    w.u16(depth)
    w.raw(b"cls\0")
    w.u16(character)
    w.matrix(scale=(1 << 16, 2 << 16), translate=(40, 40))
    w.align()
    w.byte(blend)
    return w.data()


def frames(sprite, per_frame):
    for tags in per_frame:
        for code, body in tags:
            sprite.add(code, body)
        sprite.show_frame()
    return sprite


def seed(controls, movie):
    return bytes([len(controls)]) + bytes(controls) + movie.data()


def clips_movie():
    movie = sw.Movie(width=200, height=100)
    leaf = frames(sw.Sprite(), [[("DoAction", b"\xf2\x01")], [("DoAction", b"leaf")]])
    movie.define_sprite(10, leaf)
    mid = sw.Sprite()
    mid.add("DoInitAction", struct.pack("<H", 11) + b"init")
    mid.label("one")
    frames(mid, [
        [("PlaceObject2", place2(1, 10, name="a")), ("PlaceObject2", place2(2, 10, name="b"))],
        [("PlaceObject2", place2(1, move=True, matrix={"translate": (20, 20)}, ratio=100)),
         ("DoAction", b"\xf0\x00")],
        [("RemoveObject2", struct.pack("<H", 2)), ("DoAction", b"\xf3\x00")],
    ])
    movie.define_sprite(11, mid)
    movie.label("start")
    for code, body in [("PlaceObject2", place2(5, 11, name="mid")), ("PlaceObject3", place3(6, 10, 3)),
                       ("DoAction", b"\xf1\x02")]:
        movie.add(code, body)
    movie.show_frame()
    movie.add("PlaceObject2", place2(7, 11, name="two", clip=9))
    movie.show_frame()
    movie.add("RemoveObject2", struct.pack("<H", 5))
    movie.add("DoAction", b"\xf0\x01")
    movie.show_frame()
    return movie


def nesting_movie():
    movie = sw.Movie(width=100, height=100)
    movie.define_sprite(20, frames(sw.Sprite(), [[("PlaceObject2", place2(1, 20))]]))
    movie.define_sprite(21, frames(sw.Sprite(), [[("PlaceObject2", place2(1, 22))]]))
    movie.define_sprite(22, frames(sw.Sprite(), [[("PlaceObject2", place2(1, 21))], []]))
    for cid in range(99, 29, -1):
        tags = [("PlaceObject2", place2(1, cid + 1, name="n"))] if cid < 99 else [("DoAction", b"\xf2\x00")]
        movie.define_sprite(cid, frames(sw.Sprite(), [tags, []]))
    for depth, cid in ((1, 20), (2, 21), (3, 30)):
        movie.add("PlaceObject2", place2(depth, cid))
    movie.show_frame()
    movie.show_frame()
    return movie


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/SWFPlay"
    os.makedirs(out, exist_ok=True)
    seeds = {
        "clips": seed([0, 0, 0x0B, 0x14, 0x1D, 0x26, 0x07, 0x3F, 0x80], clips_movie()),
        "clips_quiet": seed([], clips_movie()),
        "nesting": seed([0x0F, 0x17, 0x03, 0x2E, 0], nesting_movie()),
    }
    data_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "swf", "tests", "data")
    for fixture in ("frames.swf", "everytag.swf", "shapes.swf"):
        with open(os.path.join(data_dir, fixture), "rb") as f:
            seeds[fixture[:-4]] = bytes([3, 0x03, 0x13, 0x05]) + f.read()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
