#!/usr/bin/env python3
"""A separate model of the snapshot delta stream, for test fixtures.

Written from the stream description alone: a 12-byte little-endian header
(sequence, base sequence, time), then per object that changed, in ascending
number, a 16-bit number step, a 32-bit size word (0x7fffffff goes stale,
0x7ffffffe visible again followed by the real size, 0 deleted) and the state
as zero-run coded byte differences against the base; the end marker is the
NOT of the last number written. The whole is one LZW stream
(tools/net_lzw_model.py). Prints the fixtures of
sys/session/tests/SnapShotTest.cpp: the plain stream and its LZW form.
"""
import struct

from net_lzw_model import lzw_encode

STALE = 0x7FFFFFFF
NOT_STALE = 0x7FFFFFFE
ALL = 0xFFFFFFFF


def zero_runs(data):
    out = bytearray()
    zeros = 0
    for b in data:
        if b == 0:
            zeros += 1
            if zeros == 256:
                out += b"\x00\xff"
                zeros = 1
            continue
        if zeros:
            out += bytes([0, zeros])
            zeros = 0
        out.append(b)
    if zeros:
        out += bytes([0, zeros])
    return bytes(out)


def difference(new, base):
    return bytes(((n - base[i]) & 0xFF) if i < len(base) else n for i, n in enumerate(new))


def delta(seq, base_seq, time, new, base, vis_index=0, templates=None, full=True):
    """new/base: {num: (bytes, visMask)}; templates: {num: (bytes, expectedSequence)}."""
    templates = templates or {}
    out = bytearray(struct.pack("<iii", seq, base_seq, time))
    last = 0
    bit = 1 << vis_index
    for num in sorted(set(new) | set(base)):
        rec = None
        if num in new:
            nb, nmask = new[num]
            if num in base and len(base[num][0]) > 0:
                bb, bmask = base[num]
            elif num in templates and seq >= templates[num][1]:
                bb, bmask = templates[num][0], ALL
            else:
                bb = None
            if bb is None:
                rec = struct.pack("<I", len(nb)) + zero_runs(nb)
            elif vis_index > 0 and not (bmask & bit) and (nmask & bit):
                rec = struct.pack("<II", NOT_STALE, len(nb)) + zero_runs(difference(nb, bb))
            elif vis_index > 0 and (bmask & bit) and not (nmask & bit):
                rec = struct.pack("<I", STALE)
            elif vis_index > 0 and not (bmask & bit):
                rec = None
            elif nb != bb:
                rec = struct.pack("<I", len(nb)) + zero_runs(difference(nb, bb))
        elif len(base[num][0]) > 0:
            rec = struct.pack("<I", 0)
        if rec is None:
            continue
        out += struct.pack("<H", (num - last) & 0xFFFF) + rec
        last = num
    if full:
        out += struct.pack("<H", ~last & 0xFFFF)
    return bytes(out)


FIXTURES = [
    ("Empty", delta(43, -1, 1000, {}, {})),
    ("NewObjects", delta(43, -1, 16, {0: (bytes([1, 2, 0, 0, 0, 3]), ALL), 5: (b"abc", ALL)}, {})),
    ("ChangedGrownShrunkDeleted",
     delta(50, 48, 2000,
           {1: (bytes([11, 20, 30, 40]), ALL), 7: (bytes([1, 2]), ALL), 9: (bytes([0] * 300 + [9]), ALL)},
           {1: (bytes([10, 20, 30]), ALL), 2: (bytes([5, 5]), ALL), 7: (bytes([1, 2, 3, 4]), ALL)})),
    ("Templates",
     delta(44, 43, 77, {3: (bytes([9, 9, 10]), ALL), 4: (bytes([9, 9, 9]), ALL)}, {},
           templates={3: (bytes([9, 9, 9]), 44), 4: (bytes([9, 9, 9]), 45)})),
    ("StaleMarks",
     delta(60, 59, 5, {1: (bytes([1, 2, 3]), ALL & ~2), 2: (bytes([4, 4, 8]), ALL), 3: (bytes([7]), ALL & ~2)},
           {1: (bytes([1, 2, 3]), ALL), 2: (bytes([4, 4, 4]), ALL & ~2), 3: (bytes([6]), ALL & ~2)}, vis_index=1)),
    ("LastNumber", delta(43, -1, 0, {0xFFFE: (bytes([1]), ALL)}, {})),
]


def c_array(data):
    return ", ".join(f"0x{b:02x}" for b in data)


if __name__ == "__main__":
    for name, plain in FIXTURES:
        print(f"// {name}")
        print(f"const Bytes k{name}Plain = {{{c_array(plain)}}};")
        print(f"const Bytes k{name}LZW = {{{c_array(lzw_encode(plain))}}};")
