#!/usr/bin/env python3
"""Writes the GUI test fixtures into ui/tests/data/ and the seeds of the GUI fuzz targets into
fuzz/corpus/GuiParse, GuiTokenCache and GuiSaveGame. The fixtures: small GUI descriptions (every child kind,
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


def token_cache(lists):
    """A token cache of (file name, [(text, type, subtype), ...]) lists."""
    table = []
    out = struct.pack(">i", len(lists))
    for name, tokens in lists:
        indexes = []
        for t in tokens:
            if t not in table:
                table.append(t)
            indexes.append(table.index(t))
        out += struct.pack("<i", len(name)) + name.encode()
        out += struct.pack(">i", len(indexes)) + b"".join(struct.pack(">h", i) for i in indexes)
    out += struct.pack(">i", len(table))
    for text, kind, subtype in table:
        out += struct.pack("<i", len(text)) + text.encode() + struct.pack(">Bh", kind, subtype)
    return out


def save_record(state, flags, time, texts, cursor):
    """A user interface's save-game record: little-endian as the engine writes it."""
    def text(s):
        return struct.pack("<i", len(s)) + s.encode()
    out = struct.pack("<i", len(state))
    for key, value in state:
        out += text(key) + text(value)
    out += bytes(flags) + struct.pack("<i", time)
    out += b"".join(text(t) for t in texts)
    return out + struct.pack("<ff", *cursor)


def write_seed(target, name, data):
    path = os.path.join("fuzz", "corpus", target, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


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

    write_seed("GuiParse", "main.gui", MAIN_GUI.replace('#include "guis/common.guih"', COMMON_GUIH))
    write_seed("GuiParse", "english_main.gui", ENGLISH_MAIN_GUI)
    write_seed("GuiParse", "hud.gui", HUD_GUI)
    # names an expression could not resolve, in a description that ends before its fix-up
    write_seed("GuiParse", "pending_name_leak.gui",
               "windowDef Desktop { rect left, top, 640, 480 windowDef a { visible unknownName")
    # a window parsed into itself while it parses
    write_seed("GuiParse", "self_nested.gui",
               "windowDef Desktop { windowDef Desktop { windowDef Desktop { rect 1 + 1, 0, 2, 2 } float v 3 } }")
    write_seed("GuiParse", "broken.gui", "windowDef Desktop { onAction { { } shear 1 2 rect - x, 1 / 0")
    # expressions: every operator level, choices with and without a false branch, time, tables,
    # components, variables of other windows and of the state, and a condition
    write_seed("GuiParse", "expressions.gui",
               'windowDef Desktop { rect 0, 0, 640, 480 '
               'windowDef a { rect 10 - 4 - 3, 8 / 4 * 2, 7.9 % 2.5, 5 % 0 forecolor 1, 0.5, time / 1000, 1 '
               'textscale 0.5 visible 1 } '
               'float v 1 + 2 * 3 float w 2 < 3 == 1 && 1 || 0 float x 0 ? 5 : 6 float y 0 ? 5 junk '
               'float z "a::forecolor"[2] + "a::forecolor" + "gui::hp" * 2 float t gui_ramp[TIME / 1000] '
               'definevec4 c -., - 1, (2 + 3) * 4, 1 / 0 float later "b::textscale" - later2 float later2 3 '
               'windowDef b { rect 0, 0, 1, 1 textscale 4 } '
               'onAction { if ("gui::hp" > 3 && time < 10) { set "cmd" "x" ; } else { set "cmd" "y" ; } } }')
    write_seed("GuiParse", "bad_expressions.gui",
               'windowDef Desktop { float a - x float b rect + ( 1 float c 1 ? ? : : float d [ ] '
               'float e 1 + float f "gui::" float g 1 ? (2 : 3')

    # scripts: each command, if and else on registers, parameters of the state, of other windows,
    # localised texts, backgrounds and commands with sounds, and text that tries to add commands
    write_seed("GuiParse", "scripts.gui",
               'windowDef Desktop { rect 0, 0, 640, 480 menugui 1 '
               'windowDef other { rect 5, 6, 7, 8 text "other" onAction { set "cmd" "a" ; } } '
               'windowDef w { rect 10, 20, 30, 40 float f "gui::x" + 1 '
               'onNamedEvent go { set "text" "$other::text" ; set "gui::score" "42" ; set "foreColor" "1 0 0 1" ; '
               'set "background" "gui::bg" ; set "background" "textures/none" ; set "text" "#str_01" ; '
               'set "cmd" "play snd_click ; play" ; set "cmd" "say" "gui::typed" "\\" ; '
               'if (f > 1) { resetTime "other" "0" ; if (f > 2) { evalRegs ; } } else { showCursor "0" ; } '
               'setFocus "other" ; setFocus "nowhere" ; resetTime "100" ; resetTime ; showCursor "1" ; '
               'resetCinematics ; localSound "snd_click" ; runScript "gui::typed" ; runScript "a::b" ; '
               'endGame ; fly away ; set ; transition ; } } }')
    # time lines: events out of order, at 0, far away and negative, a reset from a script, no time,
    # onEvent, named events twice and in children
    write_seed("GuiParse", "timeline.gui",
               'windowDef Desktop { rect 0, 0, 640, 480 showtime 1 showcoords 1 '
               'onEvent { set "gui::frames" "1" ; } '
               'onTime 1000 { set "cmd" "late" ; resetTime "0" ; } onTime 0 { set "cmd" "first" ; } '
               'onTime -5 { set "cmd" "early" ; } onTime 2147483647 { set "cmd" "never" ; } '
               'onNamedEvent go { resetTime "w" "500" ; } onNamedEvent GO { set "cmd" "twice" ; } '
               'windowDef w { rect 0, 0, 1, 1 notime 1 onTime 500 { set "cmd" "w" ; } '
               'onNamedEvent go { set "notime" "0" ; } } }')
    # transitions: every writable kind, a rectangle of another window, five and six parameters,
    # zero, negative and huge times and fractions, and destinations that cannot be written
    write_seed("GuiParse", "transitions.gui",
               'windowDef Desktop { rect 0, 0, 640, 480 '
               'windowDef box { rect 100, 50, 300, 300 onAction { set "cmd" "a" ; } '
               'windowDef from { rect 5, 6, 7, 8 onAction { set "cmd" "b" ; } } } '
               'windowDef w { rect 0, 0, 10, 10 float f 0 '
               'onNamedEvent go { transition "rect" "$from::rect" "1 2 3 4" "1000" "0.25" "0.25" ; '
               'transition "forecolor" "0 0 0 0" "1 1 1 1" "500" "0.5" ; transition "f" "0" "9" "0" ; '
               'transition "textscale" "1" "2" "-5" "9e9" "-9e9" ; transition "rect" "$nowhere::rect" "1,1,1,1" '
               '"2147483647" "1" "1" ; transition "text" "0" "1" "100" ; transition "missing" "0" "1" "100" ; '
               'transition "rect" "0" "1" ; } '
               'onTime 10 { transition "matcolor" "$box::rect" "$w::forecolor" "300" "0.9" "0.9" ; } } }')
    # drawing: borders, inversion, rotation and shear, shadows, alignment, wrapping, clipping,
    # backgrounds with natural scale, hidden windows and a window of no size
    write_seed("GuiParse", "drawing.gui",
               'windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0, 1 '
               'windowDef a { rect 20, 30, 200, 60 backcolor 0.2, 0.4, 0.6, 1 bordersize 3 bordercolor 1, 0, 0, 1 '
               'text "Simple ^2text" textscale 0.5 textalign 1 shadow 1 } '
               'windowDef b { rect 400, 100, 80, 80 invertrect 1 background "guis/assets/white" naturalmatscale 1 '
               'matscalex 2 nowrap 1 noclip 1 text "inv" } '
               'windowDef c { rect 100, 200, 100, 40 rotate time / 10 shear 0.5, 0.25 text "turned" '
               'onAction { set "cmd" "a" ; } windowDef d { rect 0, 0, 0, 0 bordersize 2 text "none" } } '
               'windowDef e { rect 0, 0, 10, 10 visible 0 windowDef f { rect 0, 0, 5, 5 } } }')

    # a register name defined again as another kind of variable (found by fuzzing)
    write_seed("GuiParse", "register_retyped.gui",
               'windowDef Desktop { rect 1, 2, 3, 4 float rect 5 + time windowDef a { float visible 1 visible 0 } }')
    # event sequences for the menu of fuzz/GuiEvents.cpp, four bytes each: key (op 0, key index,
    # down), move (op 2, dx / 4, dy / 4, 255 for no position), cursor (op 3, x, y), character
    # (op 4), frame (op 5, time step), gui_edit (op 6), trigger or state and activation (op 7)
    def ev(*ops):
        return bytes(b for op in ops for b in op)
    at = lambda x, y: (3, x * 255 // 640, y * 255 // 480, 0)
    key = lambda k, down: (0, k, down, 0)
    mouse1, mouse2, mouse3, tab, esc, joy9, enter, shift, char_a, backspace = range(10)
    write_seed("GuiEvents", "click_play.bin",
               ev(at(40, 40), (2, 1, 1, 0), key(mouse1, 1), key(mouse1, 0), (5, 10, 0, 0)))
    write_seed("GuiEvents", "tabs.bin",
               ev(at(120, 120), key(mouse1, 1), key(mouse1, 0), key(tab, 1), key(tab, 0), key(tab, 1),
                  key(shift, 1), key(tab, 1), key(shift, 0), key(enter, 1), key(enter, 0), key(esc, 1),
                  key(joy9, 1), (4, 97, 0, 0), key(char_a, 1), key(backspace, 1)))
    write_seed("GuiEvents", "capture.bin",
               ev(at(102, 150), key(mouse1, 1), (2, 10, 10, 0), (2, 0, 0, 255), key(mouse1, 0),
                  (6, 1, 0, 0), key(mouse1, 1), at(130, 150), key(mouse3, 1), key(mouse3, 0),
                  key(mouse2, 1), (2, 5, 5, 0), key(mouse2, 0), (6, 0, 0, 0)))
    write_seed("GuiEvents", "modal_desktop.bin",
               ev(at(350, 350), key(mouse1, 1), key(mouse1, 0), at(10, 470), key(mouse1, 1),
                  key(tab, 1), key(esc, 1), (7, 1, 1, 0), (7, 0, 0, 0), (5, 200, 1, 0), at(550, 50),
                  key(mouse1, 1), key(mouse1, 0)))

    name, punct, number = 4, 5, 3
    desk = [("windowDef", name, 9), ("Desktop", name, 7), ("{", punct, 46), ("rect", name, 4),
            ("0", number, 0x1003), (",", punct, 44), ("0", number, 0x1003), (",", punct, 44),
            ("640", number, 0x1003), (",", punct, 44), ("480", number, 0x1003), ("}", punct, 47)]
    write_seed("GuiTokenCache", "two_lists.bgui", token_cache([("guis/a.gui", desk), ("guis/b.gui", desk[:3])]))
    write_seed("GuiTokenCache", "empty.bgui", token_cache([]))

    write_seed("GuiSaveGame", "hud.sav", save_record([("name", "guis/hud.gui"), ("health", "75")], (1, 0, 0), 1500,
                                                     ["", "play x", ""], (12.5, 40.0)))
    write_seed("GuiSaveGame", "empty.sav", save_record([], (0, 0, 0), 0, ["", "", ""], (0.0, 0.0)))


if __name__ == "__main__":
    main()
