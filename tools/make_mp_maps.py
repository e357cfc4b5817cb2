#!/usr/bin/env python3
"""Writes three multiplayer arenas and their map declarations, whose modes
differ: one plays deathmatch only, one tourney only, one both. Each arena is
the deathmatch test map's room (make_game_data.py) with its compiled world
(make_world.py) and navigation files (make_aas.py).

  def/mp_maps.def                      the three declarations, a mode key "1" for each mode played, and the
                                       pickups beside each spawn point: a shotgun and shells, or bullets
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


PICKUP_DEFS = """// what lies beside the arenas' spawn points
entityDef item_weapon_shotgun {
	"spawnclass"	"kuItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"spin"	"1"
	"inv_name"	"Shotgun"
	"inv_weapon"	"weapon_shotgun"
	"inv_ammo_shells"	"8"
	"respawn"	"20"
	"snd_acquire"	"item_pickup"
	"snd_respawn"	"item_respawn"
}

entityDef item_ammo_shells {
	"spawnclass"	"kuItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"spin"	"1"
	"inv_name"	"Shells"
	"inv_ammo_shells"	"8"
	"respawn"	"20"
	"snd_acquire"	"item_pickup"
	"snd_respawn"	"item_respawn"
}

entityDef item_ammo_bullets_mp {
	"inherit"	"item_ammo_bullets"
	"respawn"	"20"
	"snd_respawn"	"item_respawn"
}
"""


def pickups():
    """A weapon and ammunition beside each of the room's spawn points, toward the room's middle."""
    out = []
    for i, (x, y) in enumerate(((64, -64), (448, 64), (64, 64), (448, -64))):
        beside = x + (48 if x < 256 else -48)
        out.append([("classname", "item_weapon_shotgun"), ("name", "weapon%d" % (i + 1)),
                    ("origin", "%d %d -112" % (beside, y))])
        out.append([("classname", "item_ammo_shells" if i % 2 else "item_ammo_bullets_mp"),
                    ("name", "ammo%d" % (i + 1)), ("origin", "%d %d -112" % (beside, y // 2))])
    return out


def map_defs():
    lines = ["// The multiplayer arenas and the modes each plays; written by tools/make_mp_maps.py.", "", PICKUP_DEFS]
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
        text = make_game_data.dm_map(flags=False, added=pickups())  # the arenas play no capture the flag
        make_game_data.write_if_changed(path + ".map", text)
        make_game_data.write_world(path + ".proc")
        make_aas.write_one_room_navigation(path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
