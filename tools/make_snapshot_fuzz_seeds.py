#!/usr/bin/env python3
"""Seeds for the snapshot fuzz targets (fuzz/corpus/SnapshotDelta and
SnapshotFile), built with the separate delta model."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from net_lzw_model import lzw_encode  # noqa: E402
from snapshot_delta_model import ALL, FIXTURES, delta, zero_runs  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(*deltas):
    return b"".join(struct.pack("<H", len(d)) + d for d in deltas)


def file_form(time, records, end=True):
    out = bytearray(struct.pack(">i", time))
    last = 0
    for num, size_word, state in records:
        out += struct.pack(">HI", (num - last) & 0xFFFF, size_word) + state
        last = num
    if end:
        out += struct.pack(">H", ~last & 0xFFFF)
    return bytes(out)


if __name__ == "__main__":
    for name, plain in FIXTURES:
        write("SnapshotDelta", name.lower(), run(lzw_encode(plain)))
    first = delta(43, -1, 10, {0: (bytes([1, 2, 3, 4, 5, 6, 7, 9]), ALL), 4: (b"four", ALL)}, {})
    second = delta(44, 43, 20, {0: (bytes([1, 2, 3, 4, 5, 6, 7, 10]), ALL), 5: (b"five", ALL)},
                   {0: (bytes([1, 2, 3, 4, 5, 6, 7, 9]), ALL), 4: (b"four", ALL)})
    write("SnapshotDelta", "base_then_change", run(lzw_encode(first), lzw_encode(second)))
    cut = delta(45, 44, 30, {7: (bytes(40), ALL)}, {}, full=False)
    write("SnapshotDelta", "partial", run(lzw_encode(first), lzw_encode(cut)))
    huge = struct.pack("<iiiHI", 43, -1, 0, 1, 0x10000) + zero_runs(bytes(64))
    write("SnapshotDelta", "size_past_16_bits", run(lzw_encode(huge)))

    write("SnapshotFile", "changes", file_form(5, [(1, 3, b"\x01\x00\x00"), (2, 2, b"hi"), (300, 0, b"")]))
    write("SnapshotFile", "stale", file_form(6, [(1, 0x7FFFFFFF, b""), (1, 0x7FFFFFFE, b"")]))
    write("SnapshotFile", "visible_again", file_form(7, [(4, 0x7FFFFFFE, struct.pack(">I", 2) + b"ab")]))
    write("SnapshotFile", "cut", file_form(8, [(9, 5, b"abcde")], end=False)[:-2])
    write("SnapshotFile", "empty", file_form(0, []))
