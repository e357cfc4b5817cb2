#!/usr/bin/env python3
"""Writes what hurts the player and what its power-ups show into the game folder:

  def/damage.def              damage definitions: falls by height, the airless room's choking, telefrag,
                              suicide, burning, an armour-piercing hit and a knock-back blast; the environment
                              suit's light that follows the view
  skins/powerups.skin         the berserk and invulnerability skins of each multiplayer skin, and the
                              invisibility skin
  materials/powerups.mtr      their surfaces
  sound/player.sndshd         the heartbeat the player hears while its heart races ("snd_heartbeat")
  sound/player/heartbeat.wav  a short low thump, apart from the next even at the fastest beat
  maps/game/airless.map       two rooms in a row: the start in the first, the second airless behind a
                              vacuum separator, so that the vacuum is that one room
  maps/game/airless.proc      its world: two areas joined by one portal (make_world.py)

  make_damage_data.py <base folder>

Output is the same on every run."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_game_data as game  # noqa: E402
import make_item_data  # noqa: E402

PLAYER_SOUNDS = """// The player's own sounds: made by tools/make_damage_data.py
sound player_heartbeat {
	sound/player/heartbeat.wav
}
"""

ROOMS = 2
WIDTH = 256  # each room, along x
HALF = 96    # half its height and depth
FLOOR = -HALF

DAMAGE_DEFS = """// What hurts the player: made by tools/make_damage_data.py. "damage" is in health points (default 20),
// "knockback" the push (default 20), "delay" the seconds between two chokes in an airless room.

entityDef damage_softfall {
	"damage"	"10"
	"knockback"	"0"
	"noArmor"	"1"
}

entityDef damage_hardfall {
	"damage"	"25"
	"knockback"	"0"
	"noArmor"	"1"
}

entityDef damage_fatalfall {
	"damage"	"1000"
	"knockback"	"0"
	"noArmor"	"1"
	"noGod"	"1"
}

entityDef damage_noair {
	"damage"	"20"
	"knockback"	"0"
	"no_air"	"1"
	"noArmor"	"1"
	"delay"	"1.0"
	"kick_time"	"200"
	"kick_amplitude"	"0.5"
}

entityDef damage_telefrag {
	"damage"	"1000"
	"knockback"	"0"
	"noArmor"	"1"
	"noGod"	"1"
	"telefrag"	"1"
}

entityDef damage_suicide {
	"damage"	"1000"
	"knockback"	"0"
	"noArmor"	"1"
	"noGod"	"1"
	"noTeam"	"1"
}

entityDef damage_burn {
	"damage"	"5"
	"knockback"	"0"
	"burn"	"1"
}

entityDef damage_piercing {
	"damage"	"30"
	"knockback"	"10"
	"noArmor"	"1"
}

entityDef damage_blast {
	"damage"	"40"
	"knockback"	"120"
	"attackerPushScale"	"0.5"
	"selfDamageScale"	"0.5"
}

// Damage the game names itself where a missing definition ends the map: a figure gibbed by a crushing push or
// its own fall, and the blow of a thrown figure.
entityDef damage_gib {
	"damage"	"1000"
	"gib"	"1"
}

entityDef damage_thrown_ragdoll {
	"damage"	"20"
	"knockback"	"20"
}

// The environment suit's light: in front of the eye, turned with the view.
entityDef envirosuit_light {
	"spawnclass"	"kuLight"
	"light_radius"	"400 400 400"
	"_color"	"0.8 0.9 1"
	"noshadows"	"1"
	"enviro_offset"	"8 0 -4"
	"enviro_angle_offset"	"0 0 0"
}
"""

MP_SKINS = ["skins/characters/player/marine_mp", "skins/characters/player/marine_mp_red",
            "skins/characters/player/marine_mp_blue", "skins/characters/player/marine_mp_green",
            "skins/characters/player/marine_mp_yellow", "skins/characters/player/marine_mp_purple",
            "skins/characters/player/marine_mp_grey", "skins/characters/player/marine_mp_orange"]


def skins_text():
    out = ["// The power-up skins: each multiplayer skin's berserk and invulnerability forms, and invisibility.\n"]
    for name in MP_SKINS:
        out.append("skin %s_berserk { * skins/powerups/berserk }\n" % name)
        out.append("skin %s_invuln { * skins/powerups/invulnerability }\n" % name)
    out.append("skin skins/characters/player/marine_invisible { * skins/powerups/invisibility }\n")
    return "".join(out)


MATERIALS = """// The power-up skins' surfaces: made by tools/make_damage_data.py.
skins/powerups/berserk
{
	diffusemap	_white
}

skins/powerups/invulnerability
{
	diffusemap	_white
}

skins/powerups/invisibility
{
	translucent
	diffusemap	_white
}
"""


def box_brushes():
    """Six walls around the row, the game map's wall thickness apart."""
    lo, hi = (0, -HALF, -HALF), (ROOMS * WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def ent(*pairs):
    return (list(pairs), ())


def map_text():
    ents = [([("classname", "worldspawn")], box_brushes()),
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % FLOOR), ("angle", "0"))]
    for i in range(ROOMS):
        ents.append(ent(("classname", "light"), ("name", "lamp%d" % i),
                        ("origin", "%d 0 -40" % (i * WIDTH + WIDTH // 2)), ("light", "300")))
    # the portal keeps the second room's vacuum in, the player walks through it
    ents += [ent(("classname", "info_vacuumSeparator"), ("name", "window"), ("origin", "%d 0 0" % WIDTH)),
             ent(("classname", "info_vacuum"), ("name", "vacuum"), ("origin", "%d 0 0" % (WIDTH + WIDTH // 2)))]
    return game.map_text(ents)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    folder = os.path.join(base, "maps", "game")
    game.write_if_changed(os.path.join(base, "def", "damage.def"), DAMAGE_DEFS)
    game.write_if_changed(os.path.join(base, "skins", "powerups.skin"), skins_text())
    game.write_if_changed(os.path.join(base, "materials", "powerups.mtr"), MATERIALS)
    game.write_if_changed(os.path.join(base, "sound", "player.sndshd"), PLAYER_SOUNDS)
    make_item_data.write_tone(os.path.join(base, "sound", "player", "heartbeat.wav"),
                              ["0.12", "sine", "90", "fade", "0.01", "0.12", "0.06"])
    game.write_if_changed(os.path.join(folder, "airless.map"), map_text())
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "airless.proc"),
                    "--rooms", str(ROOMS), "--width", str(WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
