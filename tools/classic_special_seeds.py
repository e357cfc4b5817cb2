#!/usr/bin/env python3
"""Writes the seed corpus of the classic specials fuzz target (fuzz/corpus/ClassicSpecials/): the rooms of the
map seeds with line specials of each trigger kind on their joins and walls, tags naming the rooms, sector
specials, and a teleport destination.

Run from the project folder: tools/classic_special_seeds.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from classic_map_seeds import rooms, seed  # noqa: E402

OUT = "fuzz/corpus/ClassicSpecials"


def with_specials(count, things, line_specials, sector_specials):
    lumps = rooms(count, things)
    lines = [list(struct.unpack_from("<hhHHHhh", lumps[1], 14 * i)) for i in range(len(lumps[1]) // 14)]
    for index, (special, tag) in line_specials.items():
        lines[index][3], lines[index][4] = special, tag
    lumps[1] = b"".join(struct.pack("<hhHHHhh", *l) for l in lines)
    sectors = bytearray(lumps[7])
    for index, special in sector_specials.items():
        struct.pack_into("<h", sectors, 26 * index + 22, special)
    lumps[7] = bytes(sectors)
    return lumps


def main():
    player = (64, 64, 90, 1, 7)
    spot = (600, 128, 0, 14, 7)
    monster = (400, 200, 0, 3004, 7)
    # rooms(count) lines: two walls per room, the two end walls, then the joins
    seeds = {
        "doors_and_lifts": with_specials(3, [player, spot, monster], {6: (1, 0), 7: (2, 3), 8: (10, 2), 0: (62, 3)},
                                         {1: 10, 2: 14}),
        "floors_and_crushers": with_specials(4, [player], {9: (5, 2), 10: (73, 3), 11: (7, 4), 0: (9, 2), 1: (30, 1)},
                                             {0: 1, 1: 8, 2: 17, 3: 12}),
        "teleport_and_exits": with_specials(3, [player, spot], {7: (97, 3), 8: (39, 3), 0: (11, 0), 1: (52, 0)},
                                            {0: 9, 1: 5, 2: 16}),
        "lights_and_scrollers": with_specials(3, [player], {0: (48, 0), 1: (48, 0), 7: (17, 2), 8: (138, 3), 2: (104, 2)},
                                              {0: 2, 1: 3, 2: 13}),
    }
    os.makedirs(OUT, exist_ok=True)
    for name, lumps in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(seed(lumps))


if __name__ == "__main__":
    main()
