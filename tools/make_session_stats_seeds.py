#!/usr/bin/env python3
"""Seeds for fuzz/corpus/SessionStats: leaderboard requests from a host (first
byte even) and voice datagrams (first byte odd, then the sender: 0 and 1 the
members' machines, 2 a stranger). The boards are those the target registers:
77 with columns of 1, 8, 33 and 64 bits, 78 with 70 and 0 bits, 79 with 17
columns, 80 with none."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "SessionStats")


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n):
            self.bits.append((value >> i) & 1)

    def data(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            out[i // 8] |= b << (i % 8)
        return bytes(out)


def stats(board, columns, values, handle=0x201, ltype=1):
    b = Bits()
    b.put(handle, 32)
    b.put(ltype, 8)
    b.put(board & 0xFFFFFFFF, 32)
    for bits, value in zip(columns, values):
        b.put(value & ((1 << bits) - 1), bits)
    return b"\x00" + b.data()


def voice(sender, handle, ltype, payload):
    return b"\x01" + bytes([sender]) + struct.pack("<I", handle) + bytes([ltype]) + payload


def main():
    os.makedirs(ROOT, exist_ok=True)
    seeds = {
        "stats_board77": stats(77, [1, 8, 33, 64], [1, 200, 0x123456789, -5]),
        "stats_board77_cut": stats(77, [1, 8, 33, 64], [1, 200, 0x123456789, -5])[:-3],
        "stats_board78_wide": stats(78, [70, 0], [(1 << 69) | 3, 0]),
        "stats_board79_too_many": stats(79, [1] * 17, [1] * 17),
        "stats_board80_empty": stats(80, [], []),
        "stats_unknown_board": stats(999, [8], [1]),
        "stats_negative_board": stats(-1, [8], [1]),
        "voice_member": voice(0, 0x100, 0, b"hello"),
        "voice_second_member": voice(1, 0x101, 0, b"hi"),
        "voice_member_from_stranger": voice(2, 0x100, 0, b"forged"),
        "voice_member_from_other_member": voice(1, 0x100, 0, b"forged"),
        "voice_local_talker": voice(0, 0x102, 0, b"echo"),
        "voice_identity_only": voice(0, 0x100, 0, b""),
        "voice_short": b"\x01\x00\x00\x01",
        "voice_wrong_lobby": voice(0, 0x100, 1, b"x"),
    }
    for name, data in seeds.items():
        with open(os.path.join(ROOT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
