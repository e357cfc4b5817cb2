#!/usr/bin/env python3
"""Writes the seeds of fuzz/TriggerRestore: save files of the trigger and target records in turn (a multiple,
entity-name, timer, counter, hurt and touch trigger's, an entity fade's, a field of view's and a tip's), each
input the string file's length (4 bytes, little-endian), the string file, then the state file.

Usage: make_trigger_seeds.py <corpus folder>. Files are replaced only when their bytes change."""

import os
import struct
import sys


class Save:
    def __init__(self):
        self.state = b""
        self.strings = b""
        self.offsets = {}

    def int(self, v):
        self.state += struct.pack(">i", v)
        return self

    def float(self, *vs):
        self.state += b"".join(struct.pack(">f", v) for v in vs)
        return self

    def bool(self, v):
        self.state += bytes([1 if v else 0])
        return self

    def string(self, text):
        if not text:
            return self.int(-1)
        if text not in self.offsets:
            self.offsets[text] = len(self.strings)
            data = text.encode("latin-1")
            self.strings += struct.pack("<i", len(data)) + data
        return self.int(self.offsets[text])

    def input(self):
        return struct.pack("<I", len(self.strings)) + self.strings + self.state


def records(fov_start=2000.0, fov_duration=1500.0, touch_clip=False):
    s = Save().int(0)  # no objects
    s.string("fired").float(0.5, 0, 1, 0.25).int(4321).string("keycard").int(1)
    for flag in (True, False, False, True):
        s.bool(flag)
    s.string("").float(3, 0, 0, 0).int(0).bool(True).string("crate").bool(True)
    s.string("").float(0.5, 2).bool(True).float(0.25).string("on").string("off")
    s.string("counted").int(4).int(2).float(1.5)
    s.string("hurt").bool(True).float(0.75).int(1000)
    s.string("touched").bool(touch_clip)
    s.float(0.25, 0.5, 0.75, 1).int(100).int(600)
    s.float(fov_start, fov_duration, 90, 30)
    s.float(1, 2, 3)
    return s


def seeds():
    whole = records().input()
    return {
        "records": whole,
        "cut": whole[:len(whole) // 2],
        "huge_field_of_view": records(3e38, -3e38).input(),
        "nan_field_of_view": records(float("nan"), float("inf")).input(),
        "touch_clip_cut": records(touch_clip=True).input()[:-60],
    }


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, data in seeds().items():
        path = os.path.join(argv[1], name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
