#!/usr/bin/env python3
"""Writes liquid definitions: key/value pairs, one per line, of the keys the liquid model reads (seed, size_x,
size_y, verts_x, verts_y, liquid_type, density, drop_height, drop_radius, drop_delay, shader, update_rate).

    make_liquid.py OUT [KEY=VALUE ...]     e.g. make_liquid.py pool.liquid verts_x=16 liquid_type=2
    make_liquid.py --fuzz-seeds DIR
"""
import os
import sys

SEEDS = {
    "pool.liquid": "seed 7\nsize_x 512\nsize_y 256\nverts_x 17\nverts_y 9\nliquid_type 1\ndensity 0.95\n"
                   "drop_height 6\ndrop_radius 3\ndrop_delay 0.25\nshader textures/test/lit\nupdate_rate 30\n",
    "defaults.liquid": "verts_x 8\n",
    "types.liquid": "liquid_type 3 \"update_rate\" 60 drop_radius 20 verts_y 32",
    "unknown.liquid": "verts_x 8\nwaves 3\n",
    "short.liquid": "verts_x 8\ndensity",
    # the smallest integer: one less than it is no number
    "lowest_type.liquid": "liquid_type -2147483648\n",
}


def write(path, text):
    d = os.path.dirname(path)
    if d:
        os.makedirs(d, exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--fuzz-seeds":
        for name, text in SEEDS.items():
            write(os.path.join(args[1], name), text)
        return 0
    if not args:
        print(__doc__)
        return 2
    lines = []
    for kv in args[1:]:
        key, _, value = kv.partition("=")
        lines.append("%s %s" % (key, value))
    write(args[0], "\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
