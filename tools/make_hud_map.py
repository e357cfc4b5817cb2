#!/usr/bin/env python3
"""Writes the HUD's test map into the game folder: the box map grown to two rooms in a row, each its own
location, with a separator on the portal between them, a start point in the first and a lamp in each.

  maps/game/hudrooms.map   the entities, and one hollow box around both rooms for the player to stand in
  maps/game/hudrooms.proc  the compiled world: two areas joined by one portal (make_world.py)

  make_hud_map.py <base folder>

Output is the same on every run."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_game_data as game  # noqa: E402

ROOMS = 2
WIDTH = 512  # each room, along x
HALF = 128   # half its height and depth
LOCATIONS = ("Cargo Hold", "Engine Room")


def box_brushes():
    """Six walls around both rooms, the game map's wall thickness apart."""
    lo, hi = (0, -HALF, -HALF), (ROOMS * WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def map_text():
    ents = [([("classname", "worldspawn")], box_brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 -96"), ("angle", "0")], ())]
    for i, name in enumerate(LOCATIONS):
        middle = i * WIDTH + WIDTH // 2
        ents.append(([("classname", "info_location"), ("name", "location%d" % i), ("location", name),
                      ("origin", "%d 0 0" % middle)], ()))
        ents.append(([("classname", "light"), ("name", "lamp%d" % i), ("origin", "%d 0 -48" % middle),
                      ("light", "400")], ()))
    for i in range(1, ROOMS):
        ents.append(([("classname", "info_locationSeparator"), ("name", "separator%d" % i),
                      ("origin", "%d 0 0" % (i * WIDTH))], ()))
    return game.map_text(ents)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], "maps", "game")
    game.write_if_changed(os.path.join(folder, "hudrooms.map"), map_text())
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "hudrooms.proc"),
                    "--rooms", str(ROOMS), "--width", str(WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
