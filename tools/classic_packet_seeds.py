#!/usr/bin/env python3
"""Writes the seed corpus of the classic packet fuzz target: a flag byte
(bit 0: the engine's networking, which turns on real checksums), then
records of a node byte, a two-byte length and a packet's bytes."""
import os
import struct
import sys


def packet(start, player, cmds, flags=0, retransmit=0, numtics=None, networking=False):
    n = len(cmds) if numtics is None else numtics
    body = bytes([retransmit, 0, start & 255, player, n, 0]) + b"".join(cmds)
    length = 10 + 8 * len(cmds)
    checksum = 0x1234567
    if networking and length >= 8:
        raw = b"\0\0\0\0" + body
        for i in range((length - 4) // 4):
            checksum += struct.unpack_from("<I", raw, 4 + 4 * i)[0] * (i + 1)
        checksum &= 0x0FFFFFFF
    return struct.pack("<I", (checksum | flags) & 0xFFFFFFFF) + body


def record(node, data, length=None):
    return bytes([node & 255]) + struct.pack("<H", len(data) if length is None else length) + data


def cmd(forward):
    return struct.pack("<bbhhBB", forward, 0, 0, 0, 0, 0)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "good_local": b"\x00" + record(1, packet(0, 1, [cmd(5), cmd(6)])) + record(2, packet(0, 2, [cmd(1)])),
        "good_networked": b"\x01" + record(1, packet(0, 1, [cmd(5), cmd(6)], networking=True))
        + record(3, packet(0, 3, [cmd(2)], networking=True)),
        "exit": b"\x00" + record(1, packet(0, 1, [], flags=0x80000000)),
        "retransmit": b"\x00" + record(2, packet(0, 2, [cmd(1)], flags=0x40000000))
        + record(2, packet(1, 2, [cmd(1)])),
        "setup": b"\x00" + record(0, packet(0, 111, [], flags=0x20000000, retransmit=0x35)),
        "bad_fields": b"\x00" + record(9, packet(0, 1, [cmd(1)])) + record(1, packet(0, 0x85, [cmd(1)]))
        + record(1, packet(0, 1, [cmd(1)], numtics=65), 530),
        "bad_length": b"\x00" + record(1, packet(0, 1, [cmd(1)]), 200),
        "gap": b"\x00" + record(1, packet(5, 1, [cmd(1)])) + record(1, packet(0, 1, [cmd(1)] * 6)),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
