#!/usr/bin/env python3
"""Writes the door test map and what it needs into the game folder:

  def/doors.def                 the door, platform and button entity definitions and the key card a locked door
                                names
  sound/doors.sndshd            the doors' sounds, and sound/doors/*.wav their tones, made with sox
  guis/doors/button.gui         the button's screen, showing the button's "movestate"
  maps/game/doortest.map        three rooms in a row (as navtest's), closed round by the hall's six brushes: a
                                two-door team in the first doorway, a locked door in the second, a key card, a pair
                                of doors that wait for each other, a crusher, a platform and a button with its two
                                buddies and its screen
  maps/game/doortest.proc       its world (make_world.py, as navtest's)
  maps/game/doortest.aas48, 96  its navigation files (make_aas.py's row of rooms): each doorway is a door area

  make_door_map.py <base folder>        writes them; files are replaced only when their bytes change
  make_door_map.py --nav ROOMS CRC      prints the navigation file of a row of ROOMS rooms for tests

The doorways are at x = 256 and 512, their portals 96 units square about the room's middle line."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402
import make_item_data  # noqa: E402

ROOMS, WIDTH, HALF, PORTAL = 3, 256, 96, 48

DOOR_DEFS = """// doors, platforms and buttons: made by tools/make_door_map.py

entityDef func_door {
	"spawnclass"	"kuDoor"
	"model"	"models/items/cube.ase"
	"snd_open"	"door_open"
	"snd_close"	"door_close"
}

entityDef func_plat {
	"spawnclass"	"kuPlat"
	"model"	"models/items/cube.ase"
}

// a button is a door that only its use moves: it sinks into the wall and lights its buddies while pressed
entityDef func_button {
	"spawnclass"	"kuDoor"
	"model"	"models/items/cube.ase"
	"no_touch"	"1"
	"movedir"	"-2"
	"lip"	"4"
	"wait"	"1"
	"updateStatus"	"2"
}

// the button's screen: its "movestate" as the button's GUI target, on the elevator map's 32 x 24 panel; solid,
// so that a player's view finds it
entityDef button_screen {
	"spawnclass"	"kuStaticEntity"
	"model"	"models/elevator/panel.ase"
	"gui"	"guis/doors/button.gui"
	"solid"	"1"
	"mins"	"-1 -16 -12"
	"maxs"	"1 16 12"
}

// what the locked door "requires"
entityDef item_keycard {
	"spawnclass"	"kuItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"inv_name"	"Key Card"
	"inv_item"	"1"
}
"""


SOUND_SHADERS = """// The doors' sounds: made by tools/make_door_map.py
sound door_open {
	sound/doors/open.wav
}

sound door_close {
	sound/doors/close.wav
}

sound door_locked {
	sound/doors/locked.wav
}

sound door_unlocked {
	sound/doors/unlocked.wav
}
"""

TONES = {
    "open": ["0.4", "brownnoise", "fade", "0.05", "0.4", "0.1"],
    "close": ["0.4", "brownnoise", "fade", "0", "0.4", "0.2"],
    "locked": ["0.2", "square", "110", "fade", "0", "0.2", "0.05"],
    "unlocked": ["0.2", "sine", "880-1760", "fade", "0", "0.2", "0.05"],
}


def bounds(half_x, half_y, half_z):
    """Model bounds one unit inside the wanted absolute bounds, which the clip world grows by one."""
    return [("mins", "%g %g %g" % (1 - half_x, 1 - half_y, 1 - half_z)),
            ("maxs", "%g %g %g" % (half_x - 1, half_y - 1, half_z - 1))]


def shell_brushes():
    """The hall's floor, ceiling and four walls, 16 thick, round the rows of rooms, so that a player stands and
    walks in it and touches the doors' triggers."""
    lo, hi, t = (0, -HALF, -HALF), (ROOMS * WIDTH, HALF, HALF), 16
    return make_game_data.walls_around(lo, hi, t)


def door_map():
    floor = -HALF
    ents = [([("classname", "worldspawn")], shell_brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % floor), ("angle", "0")],
             ()),
            ([("classname", "light"), ("name", "lamp_start"), ("origin", "128 0 -40"), ("light", "300")], ()),
            ([("classname", "light"), ("name", "lamp"), ("origin", "384 0 -40"), ("light", "600")], ())]
    # the first doorway: two halves that slide apart
    for name, y, yaw in (("door_left", -PORTAL // 2, "270"), ("door_right", PORTAL // 2, "90")):
        ents.append(([("classname", "func_door"), ("name", name), ("origin", "%d %d 0" % (WIDTH, y)),
                      ("team", "double"), ("movedir", yaw), ("speed", "96"), ("wait", "1")] +
                     bounds(4, PORTAL // 2, PORTAL), ()))
    # the second doorway: locked until activated, and a player needs the key card to open it by touch
    ents.append(([("classname", "func_door"), ("name", "door_locked"), ("origin", "%d 0 0" % (2 * WIDTH)),
                  ("movedir", "-1"), ("locked", "1"), ("snd_locked", "door_locked"), ("snd_unlocked", "door_unlocked"),
                  ("requires", "Key Card")] + bounds(4, PORTAL, PORTAL), ()))
    ents.append(([("classname", "item_keycard"), ("name", "keycard"), ("origin", "128 64 %d" % (floor + 16))], ()))
    # in the third room: two doors that each wait for the other to be shut
    for name, other, y in (("sync_a", "sync_b", -48), ("sync_b", "sync_a", 48)):
        ents.append(([("classname", "func_door"), ("name", name), ("origin", "640 %d %d" % (y, floor + 32)),
                      ("movedir", "-1"), ("syncLock", other), ("time", "0.5")] + bounds(4, 16, 32), ()))
    # in the second room: a crusher that keeps coming down on what it meets, a platform and a button
    ents.append(([("classname", "func_door"), ("name", "crusher"), ("origin", "320 64 64"), ("movedir", "-2"),
                  ("crusher", "1"), ("damage", "10"), ("no_touch", "1"), ("continuous", "1"), ("wait", "1"),
                  ("lip", "-96")] + bounds(16, 16, 16), ()))
    ents.append(([("classname", "func_plat"), ("name", "lift"), ("origin", "400 -48 %d" % (floor + 72)),
                  ("height", "64")] + bounds(32, 32, 8), ()))
    ents.append(([("classname", "func_button"), ("name", "button"), ("origin", "480 -88 0"), ("buddy", "button_lamp"),
                  ("buddy2", "panel"), ("target", "door_locked"), ("guiTarget", "button_screen")] + bounds(4, 8, 8), ()))
    ents.append(([("classname", "button_screen"), ("name", "button_screen"), ("origin", "470 -64 40")], ()))
    ents.append(([("classname", "target_null"), ("name", "button_lamp"), ("origin", "480 -88 32")], ()))
    ents.append(([("classname", "target_null"), ("name", "panel"), ("origin", "480 -88 -32")], ()))
    return make_game_data.map_text(ents)


BUTTON_GUI = """// The button's screen: made by tools/make_door_map.py. "movestate" is 1 at rest, 3 while pressed in, 2 held
// in and 4 coming back.
windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor 0, 0, 0, 1
	windowDef state {
		rect 0, 60, 640, 360
		text "gui::movestate"
		textscale 3
		textalign 1
		forecolor 0, 1, 0, 1
	}
}
"""


def nav_text(rooms, crc, extension="aas48", bbox="(-16 -16 0)-(16 16 72)"):
    return make_aas.nav_world(rooms, WIDTH, HALF).text(crc=crc, extension=extension, bbox=bbox)


def main(argv):
    if len(argv) == 4 and argv[1] == "--nav":
        sys.stdout.write(nav_text(int(argv[2]), int(argv[3])))
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    folder = os.path.join(base, "maps", "game")
    make_game_data.write_if_changed(os.path.join(base, "def", "doors.def"), DOOR_DEFS)
    make_game_data.write_if_changed(os.path.join(base, "sound", "doors.sndshd"), SOUND_SHADERS)
    make_game_data.write_if_changed(os.path.join(base, "guis", "doors", "button.gui"), BUTTON_GUI)
    for name, synth in TONES.items():
        make_item_data.write_tone(os.path.join(base, "sound", "doors", name + ".wav"), synth)
    text = door_map()
    make_game_data.write_if_changed(os.path.join(folder, "doortest.map"), text)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "doortest.proc"),
                    "--rooms", str(ROOMS), "--width", str(WIDTH), "--half", str(HALF), "--portal", str(PORTAL),
                    "--material", "textures/vork/floor", "--end-walls", "textures/vork/wall", "--side-walls",
                    "textures/vork/wall"], check=True)
    crc = make_aas.geometry_crc(text)
    make_aas.write_if_changed(os.path.join(folder, "doortest.aas48"), nav_text(ROOMS, crc))
    make_aas.write_if_changed(os.path.join(folder, "doortest.aas96"),
                              nav_text(ROOMS, crc, extension="aas96", bbox="(-24 -24 0)-(24 24 82)"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
