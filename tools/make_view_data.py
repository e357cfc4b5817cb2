#!/usr/bin/env python3
"""Writes what the player's view and its full-screen effects draw, and the
things a player can look at, into the game folder:

  materials/view.mtr            one material for each view overlay and full-screen effect: each lays the
                                captured scene ("_currentRender", or the 512 x 512 "_accum") back tinted
                                its own way, so that a screenshot shows which one drew
  guis/view/healthstation.gui   an in-world screen with one button whose command is "addhealth"
  def/view.def                  a health station (the screen above, 50 points in "gui_parm1"), a
                                character who talks and a damage that leaves one blood blob on the view

  make_view_data.py <base folder>
  make_view_data.py --corpus <folder>    seeds of the player view's restore fuzz target

Files are replaced only when their bytes change; output is the same on every run."""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_game_data  # noqa: E402

# The view's own overlays are drawn with texture coordinates (0, 0, 1, 1), top row first, while a capture
# holds the screen bottom row first: those overlays turn the captured image upright themselves. The
# full-screen effects draw with the rows swapped already.
UPRIGHT = {"textures/decals/tunnel", "armorViewEffect", "textures/decals/berserk", "textures/decals/irblend",
           "textures/decals/qvzvision"}

# name, image, tint (r, g, b)
MATERIALS = [
    # the view's own overlays
    ("textures/decals/tunnel", "_currentRender", (0.5, 0.5, 0.5)),
    ("armorViewEffect", "_currentRender", (0.4, 0.6, 1.0)),
    ("textures/decals/berserk", "_currentRender", (1.0, 0.2, 0.2)),
    ("textures/decals/irblend", "_currentRender", (0.2, 1.0, 0.2)),
    ("textures/decals/bloodspray", "_white", (0.7, 0.0, 0.0)),
    ("textures/decals/qvzvision", "_currentRender", (0.2, 1.0, 0.6)),
    ("textures/decals/blood_blob", "_white", (0.8, 0.0, 0.0)),
    # the full-screen effects
    ("textures/v3qvz/bloodorb/init", "_currentRender", (1.0, 0.3, 0.3)),
    ("textures/v3qvz/bloodorb/draw", "_accum", (1.0, 0.5, 0.5)),
    ("textures/v3qvz/bloodorb1/capture", "_currentRender", (1.0, 0.6, 0.6)),
    ("textures/v3qvz/bloodorb2/capture", "_currentRender", (1.0, 0.4, 0.4)),
    ("textures/v3qvz/bloodorb3/capture", "_currentRender", (1.0, 0.2, 0.2)),
    ("textures/v3qvz/multiplayer/init", "_currentRender", (0.6, 0.6, 1.0)),
    ("textures/v3qvz/multiplayer/capture", "_currentRender", (0.5, 0.5, 1.0)),
    ("textures/v3qvz/warp", "_currentRender", (0.8, 0.8, 1.0)),
    ("textures/v3qvz/enviro_suit", "_currentRender", (0.3, 1.0, 0.3)),
    ("textures/v3qvz/doubleVision", "_currentRender", (1.0, 1.0, 1.0)),
    ("textures/v3qvz/bloom2/draw", "_currentRender", (0.04, 0.04, 0.04)),
    ("textures/v3qvz/bloom2/init", "_currentRender", (1.0, 1.0, 1.0)),
    ("textures/v3qvz/blendBack", "_currentRender", (1.0, 1.0, 1.0)),
    # the health station's screen surface
    ("textures/view/healthstation", "_white", (0.2, 0.6, 0.2)),
]


def material(name, image, tint):
    r, g, b = tint
    flip = "\t\tcenterScale\t1, -1\n" if name in UPRIGHT else ""
    return ("%s\n{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t%s\n%s\t\tvertexColor\n\t\tcolor\t%g, %g, %g, 1\n\t}\n}\n"
            % (name, image, flip, r, g, b))


def materials_text():
    out = ["// The player view's overlays and full-screen effects: made by tools/make_view_data.py.\n"]
    for name, image, tint in MATERIALS:
        out.append("\n" + material(name, image, tint))
    return "".join(out)


STATION_GUI = """// A health station: made by tools/make_view_data.py.
windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor 0.1, 0.3, 0.1, 1
	windowDef title {
		rect 40, 40, 560, 80
		text "HEALTH STATION"
		textscale 0.6
		forecolor 1, 1, 1, 1
	}
	windowDef stock {
		rect 40, 140, 560, 60
		text "gui::gui_parm1"
		textscale 0.5
		forecolor 1, 1, 1, 1
	}
	windowDef give {
		rect 160, 280, 320, 120
		backcolor 0.2, 0.7, 0.2, 1
		text "TAKE HEALTH"
		textscale 0.5
		forecolor 1, 1, 1, 1
		onAction { set "cmd" "addhealth" ; }
	}
}
"""

VIEW_DEFS = """// What a player can look at: made by tools/make_view_data.py.
entityDef station_health {
	"spawnclass"	"kuStaticEntity"
	"editor_usage"	"An in-world screen that hands out up to 10 health a press."
	"gui"		"guis/view/healthstation.gui"
	"gui_parm1"	"50"
	// solid: a player's view only finds a screen with contents
	"solid"		"1"
	"mins"		"-2 -16 -16"
	"maxs"		"2 16 16"
}

entityDef char_talker {
	"spawnclass"	"kuAI"
	"editor_usage"	"A character who talks to the player looking at him."
	// a body the view's trace can meet: it finds a character by the triangles it draws
	"model"		"monster_test_fighter"
	"talks"		"1"
	"npc_name"	"Orin"
	"mins"		"-16 -16 0"
	"maxs"		"16 16 72"
}

// A scratch that only marks the view: one solid blob of 160 x 120 around (200, 150), gone after 4 s.
entityDef damage_viewblob {
	"damage"		"1"
	"blob_time"		"4000"
	"blob_x"		"200"
	"blob_y"		"150"
	"blob_width"	"160"
	"blob_height"	"120"
	"mtr_blob"		"textures/decals/blood_blob"
}
"""


def view_record(s, blob_material="textures/decals/testblob", fade_time=900, warp=True, effects=7):
    """A player view's record as the view writes it, after an empty object list."""
    s.int(0)
    for i in range(8):
        s.string(blob_material if i == 0 else "")
        for v in (10, 20, 64, 32, 0, 0, 1, 1):
            s.float(v)
        s.int(1500 if i == 0 else 1000)
        s.int(1000)
        s.float(0)
    s.int(2000)           # double vision ends
    s.int(1300)           # kick ends
    for v in (1, 0.5, 2):
        s.float(v)
    s.byte(1)             # QVZ vision
    for name, _, _ in MATERIALS[:6]:
        s.string(name)
    s.float(1.0)          # last damage, seconds
    for c in ((0, 0, 0, 0.5), (0, 0, 0, 1), (0, 0, 0, 0)):
        for v in c:
            s.float(v)
    s.float(1.0 / 900)
    s.int(fade_time)
    for v in (0, 0, 0):
        s.float(v)
    s.int(0)              # the player
    s.int(1)              # an unused view: id, four reserved, fovs, origin, axis, flag, time, parms
    s.zeros(16)
    for v in [90, 75] + [0] * 12:
        s.float(v)
    s.byte(0)
    s.int(0)
    for _ in range(12):
        s.float(0)
    for i in range(effects):
        s.int(1000)
        s.int(i % 4)
        s.float(0.5)
        s.int(1000 if i != 1 else 0)
        if i == 1:
            s.byte(1 if warp else 0)
            s.int(500)
        elif i == 6:
            s.float(0.002)
            s.float(0.01)
    s.int(0)              # no trace models at close


def corpus():
    found = importlib.util.spec_from_file_location("savegame_seeds", os.path.join(HERE, "make_savegame_seeds.py"))
    seeds = importlib.util.module_from_spec(found)
    found.loader.exec_module(seeds)
    out = []
    for name, kwargs in (("plain", {}), ("no_blob_material", {"blob_material": ""}),
                         ("fade_wraps", {"fade_time": 2147483647}), ("warp_off", {"warp": False}),
                         ("effects_cut", {"effects": 4})):
        s = seeds.Save()
        view_record(s, **kwargs)
        out.append((name, s.file()))
    out.append(("cut", out[0][1][:-40]))
    return out


def main(argv):
    if len(argv) == 3 and argv[1] == "--corpus":
        os.makedirs(argv[2], exist_ok=True)
        for name, data in corpus():
            path = os.path.join(argv[2], name)
            if not os.path.exists(path) or open(path, "rb").read() != data:
                with open(path, "wb") as f:
                    f.write(data)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    make_game_data.write_if_changed(os.path.join(base, "materials", "view.mtr"), materials_text())
    make_game_data.write_if_changed(os.path.join(base, "guis", "view", "healthstation.gui"), STATION_GUI)
    make_game_data.write_if_changed(os.path.join(base, "def", "view.def"), VIEW_DEFS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
