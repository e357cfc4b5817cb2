#!/usr/bin/env python3
"""Writes the elevator test map and what it needs into the game folder:

  def/elevators.def             the elevator, the four periodic movers and the screens an elevator names
  models/elevator/panel.ase     a screen: one 32 x 24 quad facing -x, its texture running over the whole of it
  materials/elevator.mtr        the screen's surface, showing the entity's first GUI
  guis/elevator/cabin.gui       the cabin's screen: the floor the cabin stands at and a button for each floor,
                                whose command is "changefloor N"
  guis/elevator/status.gui      a floor's screen: the floor the cabin stands at, nothing while it moves
  guis/elevator/notice.gui, notice_cursed.gui
                                a notice board and what the influence puts in its place
  maps/game/elevatortest.map    one tall room (a row of one room, as make_world.py writes it): a three-floor
                                elevator with a door on each floor and its cabin door, its screens, a pause on
                                the top floor; a second lift of two floors that returns home by itself; a
                                rotater, a bobber, a pendulum and a riser; an influence target over two lights,
                                a speaker, the notice board and a tinted model
  maps/game/elevatortest.proc   its world (make_world.py)
  maps/game/elevatortest.aas48, 96  its navigation files (make_aas.py's row of one room)

  make_elevator_map.py <base folder>    writes them; files are replaced only when their bytes change

The cabin's floors are 128 apart, its origin at floor N (128, 0, -248 + 128 (N - 1)); its screen rides along
40 units ahead of the middle of the cabin, at the eye height of a player standing in it (68 over the cabin's
top), its buttons on the eye's level: "1" 10.5 units to the left of the middle, "2" in the middle, "3" 10.5 to
the right."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402

WIDTH, HALF = 256, 256
FLOOR_Z = [-248, -120, 8]
CABIN_X = 128
EYE_OVER_ORIGIN = 4 + 68

DEFS = """// elevators, periodic movers and the screens an elevator names: made by tools/make_elevator_map.py

entityDef func_elevator {
	"spawnclass"	"kuElevator"
	"model"	"models/items/cube.ase"
}

entityDef func_rotating {
	"spawnclass"	"kuRotater"
	"model"	"models/items/cube.ase"
}

entityDef func_bobbing {
	"spawnclass"	"kuBobber"
	"model"	"models/items/cube.ase"
}

entityDef func_pendulum {
	"spawnclass"	"kuPendulum"
	"model"	"models/items/cube.ase"
}

entityDef func_riser {
	"spawnclass"	"kuRiser"
	"model"	"models/items/cube.ase"
}

// a screen of 32 x 24 units showing its "gui"; solid, so that a player's view finds it
entityDef elevator_screen {
	"spawnclass"	"kuStaticEntity"
	"model"	"models/elevator/panel.ase"
	"solid"	"1"
	"mins"	"-1 -16 -12"
	"maxs"	"1 16 12"
}
"""

MATERIALS = """// The elevator's screens: made by tools/make_elevator_map.py.
models/elevator/panel
{
	twoSided
	guiSurf	entity
}
"""

CABIN_GUI = """// The cabin's screen: made by tools/make_elevator_map.py.
windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor 0.1, 0.1, 0.25, 1
	windowDef floor {
		rect 220, 16, 200, 168
		backcolor 0, 0, 0, 1
		text "gui::floor"
		textscale 2
		textalign 1
		forecolor 1, 1, 0, 1
	}
%s}
"""

BUTTON = """	windowDef floor%(n)d {
		rect %(x)d, 200, 180, 80
		backcolor 0.2, 0.5, 0.2, 1
		text "%(n)d"
		textscale 0.6
		textalign 1
		forecolor 1, 1, 1, 1
		onAction { set "cmd" "changefloor %(n)d" ; }
	}
"""

STATUS_GUI = """// A floor's screen: made by tools/make_elevator_map.py.
windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor 0, 0, 0, 1
	windowDef floor {
		rect 0, 60, 640, 360
		text "gui::floor"
		textscale 3
		textalign 1
		forecolor 1, 1, 0, 1
	}
}
"""

NOTICE_GUI = """// A notice board%s: made by tools/make_elevator_map.py.
windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor %s, 1
	windowDef words {
		rect 40, 160, 560, 160
		text "%s"
		textscale 0.8
		textalign 1
		forecolor 1, 1, 1, 1
	}
}
"""


def panel_ase():
    """A quad in the plane x = 0 facing -x (its corners counter-clockwise seen from there): s runs from +y (the
    viewer's left) to -y, t from the top down (the reader takes t as 1 - v)."""
    corners = [(0.0, 16.0, 12.0), (0.0, -16.0, 12.0), (0.0, -16.0, -12.0), (0.0, 16.0, -12.0)]
    tverts = [(0.0, 1.0), (1.0, 1.0), (1.0, 0.0), (0.0, 0.0)]
    faces = [(0, 2, 1), (0, 3, 2)]
    lines = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "written by make_elevator_map.py"', "*MATERIAL_LIST {",
             "\t*MATERIAL_COUNT 1", "\t*MATERIAL 0 {", '\t\t*MATERIAL_NAME "panel"', "\t\t*MAP_DIFFUSE {",
             '\t\t\t*BITMAP "models/elevator/panel.tga"', "\t\t\t*UVW_U_TILING 1.0000", "\t\t\t*UVW_V_TILING 1.0000",
             "\t\t}", "\t}", "}", "*GEOMOBJECT {", '\t*NODE_NAME "panel"', "\t*NODE_TM {",
             "\t\t*TM_ROW0 1.0 0.0 0.0", "\t\t*TM_ROW1 0.0 1.0 0.0", "\t\t*TM_ROW2 0.0 0.0 1.0",
             "\t\t*TM_ROW3 0.0 0.0 0.0", "\t}", "\t*MESH {", "\t\t*TIMEVALUE 0",
             "\t\t*MESH_NUMVERTEX %d" % len(corners), "\t\t*MESH_NUMFACES %d" % len(faces), "\t\t*MESH_VERTEX_LIST {"]
    lines += ["\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (i, *p) for i, p in enumerate(corners)]
    lines += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    lines += ["\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0"
              % (i, *f) for i, f in enumerate(faces)]
    lines += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(tverts), "\t\t*MESH_TVERTLIST {"]
    lines += ["\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (i, *t) for i, t in enumerate(tverts)]
    lines += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(faces), "\t\t*MESH_TFACELIST {"]
    lines += ["\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, *f) for i, f in enumerate(faces)]
    lines += ["\t\t}", "\t}", "\t*MATERIAL_REF 0", "}"]
    return "\n".join(lines) + "\n"


def cabin_gui():
    # the buttons' middles at 110, 320 and 530 of the screen's 640: 10.5 units either side of its middle
    return CABIN_GUI % "".join(BUTTON % {"n": n, "x": x} for n, x in ((1, 20), (2, 230), (3, 440)))


def bounds(half_x, half_y, half_z, low_z=None):
    return [("mins", "%g %g %g" % (-half_x, -half_y, -half_z if low_z is None else low_z)),
            ("maxs", "%g %g %g" % (half_x, half_y, half_z))]


def shell_brushes():
    """The room's floor, ceiling and four walls, 16 thick."""
    lo, hi, t = (0, -HALF, -HALF), (WIDTH, HALF, HALF), 16
    return make_game_data.walls_around(lo, hi, t)


def door(name, x, y, z):
    """A door that only its elevator moves: it slides up in half a second and stays where it is sent."""
    return ([("classname", "func_door"), ("name", name), ("origin", "%d %d %d" % (x, y, z)), ("movedir", "-1"),
             ("no_touch", "1"), ("time", "0.5"), ("wait", "-1")] + bounds(24, 2, 32), ())


def elevator_map():
    ents = [([("classname", "worldspawn")], shell_brushes()),
            # facing away from the cabin's screen: a screen keeps the focus of a view that has left it for half
            # a second, so a start facing it would take the first click in the game for a press of its "2"
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "%d 0 %d" % (CABIN_X, FLOOR_Z[0] + 5)),
              ("angle", "180")], ()),
            ([("classname", "light"), ("name", "lamp_low"), ("origin", "64 0 -160"), ("light", "400"),
              ("_color", "1 1 1"), ("color_cursed", "1 0.2 0.2")], ()),
            ([("classname", "light"), ("name", "lamp_high"), ("origin", "64 0 96"), ("light", "400"),
              ("_color", "1 1 1"), ("color_cursed", "0.2 0.2 1")], ())]
    lift = [("classname", "func_elevator"), ("name", "lift"), ("origin", "%d 0 %d" % (CABIN_X, FLOOR_Z[0])),
            ("move_time", "3"), ("innerdoor", "cabin_door"), ("statusGui1", "cabin_screen"),
            ("statusGui2", "hall_screen"), ("pauseOnFloor", "3"), ("pauseTime", "1")] + bounds(32, 32, 4)
    for n, z in enumerate(FLOOR_Z, start=1):
        lift += [("floorPos_%d" % n, "%d 0 %d" % (CABIN_X, z)), ("floorDoor_%d" % n, "floor_door_%d" % n)]
    ents.append((lift, ()))
    ents.append(door("cabin_door", CABIN_X, -34, FLOOR_Z[0] + 36))
    for n, z in enumerate(FLOOR_Z, start=1):
        ents.append(door("floor_door_%d" % n, CABIN_X, -42, z + 36))
    ents.append(([("classname", "elevator_screen"), ("name", "cabin_screen"),
                  ("origin", "%d 0 %d" % (CABIN_X + 40, FLOOR_Z[0] + EYE_OVER_ORIGIN)),
                  ("gui", "guis/elevator/cabin.gui"), ("target", "lift"), ("bind", "lift")], ()))
    ents.append(([("classname", "elevator_screen"), ("name", "hall_screen"), ("origin", "250 -96 -200"),
                  ("gui", "guis/elevator/status.gui")], ()))
    # the lift that goes home: up when triggered, back down two seconds after it arrived
    home = [("classname", "func_elevator"), ("name", "lift_home"), ("origin", "40 -160 -248"), ("move_time", "1"),
            ("floorPos_1", "40 -160 -248"), ("floorPos_2", "40 -160 -184"), ("returnTime", "2"),
            ("returnFloor", "1"), ("trigger", "1"), ("triggerFloor", "2")] + bounds(24, 24, 4)
    ents.append((home, ()))
    # the periodic movers, along the far side of the room
    ents.append(([("classname", "func_rotating"), ("name", "spinner"), ("origin", "64 160 -200"), ("start_on", "1"),
                  ("speed", "45")] + bounds(8, 8, 8), ()))
    ents.append(([("classname", "func_bobbing"), ("name", "bobber"), ("origin", "128 160 -200"), ("height", "16")] +
                 bounds(8, 8, 8), ()))
    ents.append(([("classname", "func_pendulum"), ("name", "pendulum"), ("origin", "192 160 -100"),
                  ("speed", "20")] + bounds(8, 8, 8, low_z=-64), ()))
    ents.append(([("classname", "func_riser"), ("name", "riser"), ("origin", "240 160 -248"), ("time", "2"),
                  ("height", "16")] + bounds(8, 8, 8), ()))
    # what the influence changes, and the influence itself (activated, it holds for three seconds)
    ents.append(([("classname", "speaker"), ("name", "hum"), ("origin", "64 -96 -200"), ("s_shader", "door_open"),
                  ("snd_cursed", "door_close"), ("wait", "1")], ()))
    ents.append(([("classname", "elevator_screen"), ("name", "notice"), ("origin", "250 96 -200"),
                  ("gui", "guis/elevator/notice.gui"), ("gui_cursed", "guis/elevator/notice_cursed.gui")], ()))
    ents.append(([("classname", "func_static"), ("name", "tinted"), ("model", "models/items/cube.ase"),
                  ("origin", "200 96 -240"), ("color_cursed", "1 0 0")], ()))
    ents.append(([("classname", "target_setinfluence"), ("name", "influence"), ("origin", "128 0 0"),
                  ("radius", "1024"), ("effect_all", "1"), ("time", "3"), ("fade_time", "0.5")], ()))
    return make_game_data.map_text(ents)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    write = make_game_data.write_if_changed
    write(os.path.join(base, "def", "elevators.def"), DEFS)
    write(os.path.join(base, "models", "elevator", "panel.ase"), panel_ase())
    write(os.path.join(base, "materials", "elevator.mtr"), MATERIALS)
    write(os.path.join(base, "guis", "elevator", "cabin.gui"), cabin_gui())
    write(os.path.join(base, "guis", "elevator", "status.gui"), STATUS_GUI)
    write(os.path.join(base, "guis", "elevator", "notice.gui"), NOTICE_GUI % ("", "0.2, 0.3, 0.2", "ALL CLEAR"))
    write(os.path.join(base, "guis", "elevator", "notice_cursed.gui"),
          NOTICE_GUI % (" under the influence", "0.4, 0.05, 0.05", "BEWARE"))
    folder = os.path.join(base, "maps", "game")
    text = elevator_map()
    write(os.path.join(folder, "elevatortest.map"), text)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "elevatortest.proc"),
                    "--rooms", "1", "--width", str(WIDTH), "--half", str(HALF), "--material", "textures/vork/floor",
                    "--end-walls", "textures/vork/wall", "--side-walls", "textures/vork/wall"], check=True)
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        make_aas.write_if_changed(os.path.join(folder, "elevatortest." + extension),
                                  make_aas.nav_world(1, WIDTH, HALF).text(crc=crc, extension=extension, bbox=bbox))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
