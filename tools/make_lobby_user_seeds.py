#!/usr/bin/env python3
"""Seeds for fuzz/LobbyUsers: a reader byte (0 user list, 1 disconnect list,
2 user update, 3 headset states), then the payload peers send."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "LobbyUsers")


def record(handle, name, ltype=0, peer=-1, skin=3, team=1):
    address = bytes([3, 0, 0, 0, 10, 0, 0, 2]) + struct.pack("<H", 27015) + b"\0\0"
    return (address + struct.pack("<IBiHI", handle, ltype, peer, 9999, 0) + name + b"\0" +
            bytes([skin | (team << 4) | (1 << 6) | (1 << 7)]))


def ids(*handles):
    return bytes([len(handles)]) + b"".join(struct.pack("<IB", h, 0) for h in handles)


def headsets(count, entries):
    bits = 0
    n = 0
    for handle, flag in entries:
        bits |= (handle | (0 << 32) | (flag << 40)) << n
        n += 41
    return struct.pack("<I", count) + bits.to_bytes((n + 7) // 8, "little")


SEEDS = {
    "users_one": b"\0" + bytes([1]) + record(20, b"joiner"),
    "users_three": b"\0" + bytes([3]) + record(20, b"a") + record(21, b"b") + record(22, b"c"),
    "users_clash": b"\0" + bytes([2]) + record(20, b"a") + record(20, b"twin"),
    "users_count_zero": b"\0\0",
    "users_cut": b"\0" + bytes([1]) + record(20, b"cut")[:-3],
    "users_nine": b"\0" + bytes([9]) + b"".join(record(30 + i, b"u") for i in range(9)),
    "disconnect": b"\1" + ids(1, 404),
    "disconnect_cut": b"\1" + ids(1, 2)[:-2],
    "update": b"\2" + bytes([0, 5 | (2 << 4)]),
    "update_out_of_range": b"\2" + bytes([200, 0xff]),
    "headsets": b"\3" + headsets(2, [(1, 1), (7, 0)]),
    "headsets_huge_count": b"\3" + headsets(0xFFFFFFFF, [(1, 1)]),
}

os.makedirs(ROOT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(data)
