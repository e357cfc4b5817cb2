#!/usr/bin/env python3
"""Writes the seed corpus of the classic demo fuzz target: demo lumps of
both header layouts, one and two players, with and without the random-index
mark, cut short and damaged."""
import os
import struct
import sys


def inventory(ready=1, health=100):
    values = [health, 0, 0, ready, 1, 1, 0, 0, 0, 0, 0, 0, 0, 50, 200, 0, 50, 0, 300, 0, 50]
    return struct.pack("<21i", *values)


def old_demo(tics, console=0, in_game=(1, 0, 0, 0), map_=1):
    head = bytes([109, 2, 1, map_, 0, 0, 0, 0, console]) + bytes(in_game)
    body = b"".join(struct.pack("<bbBB", f, s, t & 255, b) for f, s, t, b in tics)
    return head + body + b"\x80"


def demo_111(tics, in_game=(1, 0, 0, 0), marked=False, ready=1):
    head = bytes([111, 2, 1, 0x80 if marked else 0, 1, 0, 0, 0, 0, 0]) + bytes(in_game)
    blocks = b"".join(inventory(ready) for p in in_game if p)
    players = sum(1 for p in in_game if p)
    body = b""
    for f, s, t, b in tics:
        for _ in range(players):
            body += struct.pack("<bbhB", f, s, t, b) + (b"\x07" if marked else b"")
    return head + blocks + body + b"\x80"


def main(folder):
    walk = [(25, 0, 0, 0), (50, 10, 512, 1), (-25, -10, -512, 4 | (1 << 3)), (0, 0, 0, 0x80 | 1)]
    seeds = {
        "old_walk": old_demo(walk * 4),
        "old_turn_ff": old_demo([(5, 0, 0xFF, 0)]),
        "v111_walk": demo_111(walk * 4),
        "v111_marked": demo_111(walk * 4, marked=True),
        "v111_two_players": demo_111(walk, in_game=(1, 1, 0, 0)),
        "v111_cut_in_record": demo_111(walk, marked=True)[:-4],
        "marker_first": old_demo([]),
        "header_short": old_demo([])[:10],
        "console_out_of_game": old_demo(walk, console=2),
        "bad_ready_weapon": demo_111(walk, ready=12),
        "no_level": old_demo(walk, map_=12),
    }
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "ClassicDemo"))
