#!/usr/bin/env python3
"""Writes the seeds of the player and monster physics fuzz targets, from the layouts alone:

  fuzz/corpus/PlayerSnapshot/   runs of 240-bit player snapshots
  fuzz/corpus/MonsterSnapshot/  runs of 321-bit monster snapshots
  fuzz/corpus/PlayerRestore/    a player's physics save record (4-byte string-file length, strings, state)
  fuzz/corpus/MonsterRestore/   a monster's physics save record

  make_actor_fuzz_seeds.py [FUZZ_DIR]   (default: fuzz/ beside tools/)
"""

import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gamenet import BitWriter  # noqa: E402

EXPONENT_BITS = 5
MANTISSA_BITS = 10


def float_bits(f):
    return struct.unpack("<I", struct.pack("<f", f))[0]


def small_float(f):
    """The game's small float: sign on top, then the exponent's sign and magnitude, then the mantissa."""
    if f == 0.0:
        return 0
    bits = float_bits(f)
    sign = bits >> 31
    exponent = ((bits >> 23) & 0xFF) - 127
    mantissa = (bits >> (23 - MANTISSA_BITS)) & ((1 << MANTISSA_BITS) - 1)
    limit = (1 << (EXPONENT_BITS - 1)) - 1
    exponent = max(-limit, min(limit, exponent))
    e = (1 << (EXPONENT_BITS - 1)) | -exponent if exponent < 0 else exponent
    return (sign << (EXPONENT_BITS + MANTISSA_BITS)) | (e << MANTISSA_BITS) | mantissa


def actor_snapshot(w, origin, velocity, local_delta):
    for v in origin:
        w.bits(float_bits(v), 32)
    for v in velocity:
        w.bits(small_float(v), 1 + EXPONENT_BITS + MANTISSA_BITS)
    for v in local_delta:
        w.bits(float_bits(v), 32)


def player_snapshots(states):
    w = BitWriter()
    for s in states:
        actor_snapshot(w, *s)
    return bytes(w.data)


def monster_snapshots(states):
    w = BitWriter()
    for origin, velocity, delta, push, rest, ground in states:
        actor_snapshot(w, origin, velocity, delta)
        for v in push:
            w.bits(small_float(v), 1 + EXPONENT_BITS + MANTISSA_BITS)
        w.bits(rest & 0xFFFFFFFF, 32)
        w.bits(1 if ground else 0, 1)
    return bytes(w.data)


class State:
    """A save's state file: big-endian values; strings are references, -1 for none."""

    def __init__(self):
        self.data = b""

    def int(self, v):
        self.data += struct.pack(">i", v)

    def float(self, *vs):
        for v in vs:
            self.data += struct.pack(">f", v)

    def bool(self, v):
        self.data += bytes([1 if v else 0])

    def char(self, v):
        self.data += struct.pack(">b", v)

    def short(self, v):
        self.data += struct.pack(">h", v)

    def byte(self, v):
        self.data += bytes([v])


def actor_record(s, origin):
    s.int(0)                       # the object list: empty
    s.int(0)                       # owner
    s.int(0x101)                   # clip mask
    s.float(0, 0, -1066, 0, 0, -1)  # gravity and its direction
    s.int(0)                       # contacts
    s.int(0)                       # contact entities
    s.bool(False)                  # no clip model
    s.float(1, 0, 0, 0, 1, 0, 0, 0, 1)
    s.float(100, 0.01)             # mass
    s.int(0)                       # master
    s.float(0, 0)                  # master yaw and its change
    s.int(0)                       # ground entity


def player_record(origin):
    s = State()
    actor_record(s, origin)
    for _ in range(2):             # current and saved
        s.float(*origin)
        s.float(10, 0, 0)
        s.float(*origin)
        s.float(0, 0, 0)
        s.float(0)
        s.int(0)
        s.int(0x11)
        s.int(0)
    s.float(140, 80, 16, 48)
    s.int(0)
    s.byte(0x20)                   # the command: buttons, moves, angles, mouse, impulse, sequence
    s.char(127)
    s.char(0)
    for _ in range(5):
        s.short(0)
    s.byte(0)
    s.byte(0)
    s.float(1, 0, 0)
    s.int(16)
    s.float(0.016, 140)
    s.float(1, 0, 0, 0, -1, 0)
    s.bool(True)
    s.bool(True)
    s.float(0, *origin)            # the ground trace
    s.float(1, 0, 0, 0, 1, 0, 0, 0, 1)
    s.int(3)
    s.float(*origin)
    s.float(0, 0, 1, 0)
    s.int(1)
    s.int(-1)                      # no material
    s.int(0)
    s.int(0)
    s.int(4094)
    s.int(0)
    s.int(-1)                      # no ground material
    s.bool(False)
    s.float(0, 0, 0)
    s.int(0)
    s.int(0)
    return s.data


def monster_record(origin):
    s = State()
    actor_record(s, origin)
    for rest in (-1, 500):
        s.float(*origin)
        s.float(0, 0, 0)
        s.float(*origin)
        s.float(0, 0, 0)
        s.bool(True)
        s.int(rest)
    s.float(18, 0.7)
    s.float(4, 0, 0)
    for v in (False, False, False, False):
        s.bool(v)
    s.int(3)
    s.int(0)
    return s.data


def save_input(state, strings=b""):
    return struct.pack("<I", len(strings)) + strings + state


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main(argv):
    fuzz = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz")
    corpus = os.path.join(fuzz, "corpus")
    nan = float("nan")
    write(os.path.join(corpus, "PlayerSnapshot"), "two_states",
          player_snapshots([((0, 0, 1), (140, 0, -300), (0, 0, 0)), ((80, 0, 1), (140, 0, 0), (-16, 0, 0))]))
    write(os.path.join(corpus, "PlayerSnapshot"), "non_finite",
          player_snapshots([((nan, 1e30, float("inf")), (0, 0, 0), (nan, 0, 0))]))
    write(os.path.join(corpus, "MonsterSnapshot"), "resting",
          monster_snapshots([((100, 50, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0), 1234, True),
                             ((104, 50, 0), (240, 0, 0), (0, 0, 0), (500, 0, 0), -1, False)]))
    write(os.path.join(corpus, "MonsterSnapshot"), "non_finite",
          monster_snapshots([((nan, -1e30, 0), (0, 0, 0), (float("inf"), 0, 0), (0, 0, 0), -1, True)]))
    write(os.path.join(corpus, "PlayerRestore"), "standing", save_input(player_record((0, 0, 0.4))))
    write(os.path.join(corpus, "PlayerRestore"), "cut", save_input(player_record((0, 0, 0.4))[:90]))
    write(os.path.join(corpus, "MonsterRestore"), "walking", save_input(monster_record((64, 0, 0))))
    write(os.path.join(corpus, "MonsterRestore"), "cut", save_input(monster_record((64, 0, 0))[:70]))


if __name__ == "__main__":
    main(sys.argv)
