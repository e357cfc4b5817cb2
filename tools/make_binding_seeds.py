#!/usr/bin/env python3
"""Writes the seed corpus of the BindingRows fuzz target from the shipped
configuration files: the keyboard's and mouse's defaults, each pad layout,
and both together with the pad on and off. An input is a first line whose
first character turns the pad on ('1') or off, then "KEY command" lines.

    make_binding_seeds.py BASE_FOLDER OUTPUT_FOLDER
"""

import os
import sys


def bind_lines(path):
    out = []
    with open(path) as f:
        for line in f:
            words = line.strip().split(" ", 2)
            if len(words) == 3 and words[0] == "bind":
                out.append("%s %s" % (words[1], words[2].strip('"')))
    return out


def main(argv):
    base, out = argv
    os.makedirs(out, exist_ok=True)
    keys = bind_lines(os.path.join(base, "default.cfg"))
    seeds = {"keyboard_pad_off": ["0"] + keys}
    for layout in ("joy_pada_0", "joy_lefty", "joy_righty"):
        pad = bind_lines(os.path.join(base, layout + ".cfg"))
        seeds[layout] = ["1"] + pad
        seeds[layout + "_with_keys_pad_off"] = ["0"] + keys + pad
    # a command on several kinds of key, an unknown key, a quoted binding with a separator
    seeds["mixed"] = ["1", "W _forward", "JOY1 _forward", "JOY_STICK1_UP _forward", "MOUSE1 _forward",
                      "NOSUCHKEY _back", "F5 \"savegame quick; echo saved\""]
    for name, lines in seeds.items():
        with open(os.path.join(out, name), "w") as f:
            f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
