#!/usr/bin/env python3
"""Writes three multiplayer arenas and their map declarations, whose modes
differ: one plays deathmatch only, one tourney only, one both. Each arena is
the deathmatch test map's room (make_game_data.py) with its compiled world
(make_world.py) and navigation files (make_aas.py).

  def/mp_maps.def                      the three declarations, a mode key "1" for each mode played
  maps/game/mp/arena_<name>.map        their maps, .proc their worlds, .aas48/.aas96 their navigation

  make_mp_maps.py <base folder>

Output is the same on every run."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_aas  # noqa: E402
import make_game_data  # noqa: E402

# stem, the modes it plays (the mode names of the game's mode list)
ARENAS = [("dm", ["Deathmatch"]), ("tourney", ["Tourney"]), ("mixed", ["Deathmatch", "Tourney"])]


def map_defs():
    lines = ["// The multiplayer arenas and the modes each plays; written by tools/make_mp_maps.py.", ""]
    for stem, modes in ARENAS:
        lines.append("mapDef game/mp/arena_%s {" % stem)
        lines.append('\t"name"\t"#str_map_arena_%s"' % stem)
        lines += ['\t"%s"\t"1"' % mode for mode in modes]
        lines += ["}", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    make_game_data.write_if_changed(os.path.join(base, "def", "mp_maps.def"), map_defs())
    folder = os.path.join(base, "maps", "game", "mp")
    for stem, _ in ARENAS:
        path = os.path.join(folder, "arena_%s" % stem)
        text = make_game_data.dm_map(flags=False)  # the arenas play no capture the flag
        make_game_data.write_if_changed(path + ".map", text)
        make_game_data.write_world(path + ".proc")
        make_aas.write_one_room_navigation(path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
