#!/usr/bin/env python3
"""Walks the save-game records of a mover's physics on its own, from their layout, with the
standard library only.

  mover_save.py HEX OFFSET   reads, from the byte OFFSET of the state file HEX, the current and
                             the saved state records and the pusher flag that follows them

Ints and floats are big-endian 32-bit values, flags one byte. The times of the motion
descriptions are written as floats. Prints one line of JSON with sorted keys, every field by its
path ("current.linear_interpolation.accel", "saved.time", ...), then "is_pusher" and "end", the
offset after the flag."""
import json
import struct
import sys

sys.dont_write_bytecode = True


class Reader:
    def __init__(self, data, pos):
        self.data = data
        self.pos = pos

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("record runs past the end at %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def float(self):
        return struct.unpack(">f", self.take(4))[0]

    def bool(self):
        return self.take(1)[0] != 0

    def floats(self, n):
        return [self.float() for _ in range(n)]


def extrapolation(r):
    return {"type": r.int(), "start_time": r.float(), "duration": r.float(), "start": r.floats(3),
            "base_speed": r.floats(3), "speed": r.floats(3)}


def interpolation(r):
    out = {"start_time": r.float(), "accel": r.float(), "decel": r.float(), "duration": r.float()}
    out["start"] = r.floats(3)
    out["end"] = r.floats(3)
    return out


def state(r):
    out = {"time": r.int(), "at_rest": r.int(), "use_spline_angles": r.bool(), "origin": r.floats(3),
           "angles": r.floats(3), "axis": r.floats(9), "local_origin": r.floats(3),
           "local_angles": r.floats(3)}
    out["linear_extrapolation"] = extrapolation(r)
    out["angular_extrapolation"] = extrapolation(r)
    out["linear_interpolation"] = interpolation(r)
    out["angular_interpolation"] = interpolation(r)
    # the spline's duration comes before its deceleration
    out["spline_interpolate"] = {"start_time": r.float(), "accel": r.float(), "duration": r.float(),
                                 "decel": r.float(), "start": r.float(), "end": r.float()}
    return out


def flat(tree, prefix=""):
    out = {}
    for key, value in tree.items():
        if isinstance(value, dict):
            out.update(flat(value, prefix + key + "."))
        else:
            out[prefix + key] = value
    return out


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    r = Reader(bytes.fromhex(argv[1]), int(argv[2]))
    try:
        out = {"current": state(r), "saved": state(r), "is_pusher": r.bool()}
    except ValueError as e:
        print(json.dumps({"error": str(e)}))
        return 1
    out["end"] = r.pos
    print(json.dumps(flat(out), sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
