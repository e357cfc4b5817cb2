#!/usr/bin/env python3
"""Writes the GUI test fixtures into ui/tests/data/: small GUI descriptions (every child kind,
flattened windows, expressions, scripts, timed and named events, a define and an include), a
localised copy for the language folder, the white and cursor pictures and a strings file.

Run from the project root: python3 tools/make_gui_fixtures.py
"""

import os
import struct

OUT = os.path.join("ui", "tests", "data")

MAIN_GUI = """// every child kind, and windows that flatten
#define PANEL_W 200
#include "guis/common.guih"

windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor 0, 0, 0, 1
	comment "main menu"
	menugui 1
	definevec4 "$menuColor" 1, 0.5, 0.25, 1

	windowDef plain {
		rect 10, 10, PANEL_W, 40
		backcolor 0.2, 0.2, 0.2, 1
		visible 1
		text "#str_00001"
	}
	windowDef button {
		rect 10, 60, PANEL_W, 40
		text "Start"
		onAction {
			set "cmd" "play menu/click" ;
			if ("gui::ready" == 1) {
				set "cmd" "startGame" ;
			} else if (time > 500) {
				set "text" "late" ;
			} else {
				set "text" "wait" ;
			}
		}
	}
	windowDef pulse {
		rect 10, 110, PANEL_W, 40
		forecolor 1, 1, 1, 0.5 + (time % 1000) / 2000
		float speed 3
		onTime 500 { set "text" "b" ; }
		onTime 100 { set "text" "a" ; }
		onNamedEvent show { set "visible" "1" ; }
	}
	editDef name { rect 10, 160, PANEL_W, 20 maxchars 16 }
	choiceDef difficulty { rect 10, 190, PANEL_W, 20 choices "easy;hard" }
	sliderDef volume { rect 10, 220, PANEL_W, 20 low 0 high 100 }
	bindDef forward { rect 10, 250, PANEL_W, 20 bind "_forward" }
	listDef saves { rect 220, 10, 200, 200 }
	fieldDef info { rect 220, 220, 200, 20 }
	renderDef preview { rect 430, 10, 200, 200 }
	gameSSDDef ssd { rect 0, 0, 10, 10 }
	gameBearShootDef bears { rect 0, 0, 10, 10 }
	gameBustOutDef bricks { rect 0, 0, 10, 10 }
	animationDef anim { rect 0, 0, 640, 480 }
	windowDef score {
		rect 430, 220, 200, 40
		text "gui::score"
		visible COMMON_VISIBLE
	}
}
"""

COMMON_GUIH = """// shared defines of the menus
#define COMMON_VISIBLE 1
"""

ENGLISH_MAIN_GUI = """windowDef Desktop {
	rect 0, 0, 640, 480
	comment "english menu"
	windowDef plain { rect 0, 0, 10, 10 backcolor 1, 1, 1, 1 }
}
"""

HUD_GUI = """windowDef Desktop {
	rect 0, 0, 640, 480
	windowDef health { rect 10, 440, 100, 30 text "gui::health" }
}
"""

STRINGS = """{
	"#str_00001"	"Continue"
	"#str_00002"	"New Game"
}
"""


def tga(width, height, pixel):
    """An uncompressed 32-bit TGA of one colour (BGRA)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    return header + bytes(pixel) * (width * height)


def cursor(size):
    """An arrow: opaque white where x <= y, transparent elsewhere (rows bottom first)."""
    rows = []
    for y in range(size - 1, -1, -1):
        for x in range(size):
            rows.append(bytes((255, 255, 255, 255)) if x <= y else bytes((0, 0, 0, 0)))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
    return header + b"".join(rows)


def write(rel, data):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def main():
    write("guis/main.gui", MAIN_GUI)
    write("guis/common.guih", COMMON_GUIH)
    write("guis/english/main.gui", ENGLISH_MAIN_GUI)
    write("guis/hud.gui", HUD_GUI)
    write("strings/english.lang", STRINGS)
    write("guis/assets/white.tga", tga(2, 2, (255, 255, 255, 255)))
    write("guis/assets/guicursor_arrow.tga", cursor(8))


if __name__ == "__main__":
    main()
