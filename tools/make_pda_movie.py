#!/usr/bin/python3
"""Writes the PDA's movie, swf/pda.swf, and the English texts of its "#str_" keys, strings/english_pda.lang:
every sprite and text the PDA's handler and screens bind, over plain shapes that show the panels. The movie's
opening takes the keys ("inhibitControl") and calls "activateMenus" once it has played; after the handler has played "rollOff" on "_fullScreen" it
plays on and calls "closePDA". The movie is listed back with python3-yaswfp, which must find every name.

With a fixture folder (game/menus/tests/data/pda) it also writes the PDA tests' game files there: a ".pda" file
with the player's own PDA and two others (none, one and several audio logs, e-mails and videos), the eight "gui/"
menu sounds and the logs' sounds over one short generated WAVE, icon materials over solid-colour TGAs, and a
player whose weapon slots are visible, hidden, held or not, without a definition and without an icon.

Usage: make_pda_movie.py <base folder> [fixture folder]. Output is the same on every run; files are replaced
only when their bytes change."""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_hud_movie as hm  # noqa: E402
import make_menu_fixtures as mf  # noqa: E402
from make_base_data import write_if_changed  # noqa: E402

# everything stands in the middle 960 units of the stage, which a 4:3 window shows whole
STAGE = (1280, 720)
PLAY_ON = bytes([0x00])

# frames of the opening before it hands over to the menus, and of the close after "rollOff"
OPENING_FRAMES = 6
CLOSING_FRAMES = 6

# each screen's panel colour, which the program's PDA test tells apart
SCREENS = [("menuData", (40, 110, 70, 255)), ("menuEmail", (120, 60, 50, 255)), ("menuVideo", (50, 60, 130, 255)),
           ("menuItems", (130, 120, 40, 255))]
# a label a screen is sent to plays on one frame before its action holds it: each is followed by its hold
SCREEN_LABELS = [None]
for label in ["rollOn", "rollOnFront", "rollOnBack", "rollOff", "rollOffBack", "rollOffFront"]:
    SCREEN_LABELS += [label, None]
BACKGROUND = (16, 20, 28, 255)

TEXTS = [
    ("#str_04190", "User Data"), ("#str_01442", "E-Mail"), ("#str_01440", "Video Disks"),
    ("#str_01414", "Inventory"), ("#str_01345", "Close"), ("#str_SWF_EQUIP", "Equip"),
    ("#str_swf_play", "Play"), ("#str_swf_stop", "Stop"),
]


def text(height=22, multiline=False):
    node = mf.text(multiline=multiline)
    node["height"] = height * 20
    if multiline:
        node["bounds"] = (0, 600 * 20, 0, 200 * 20)
    return node


def panel(labels_actions, children):
    labels = [label for label, _ in labels_actions]
    actions = {frame: action for frame, (_, action) in enumerate(labels_actions, 1) if action is not None}
    return mf.sprite(labels, children, actions)


def screen(name, colour, extra=()):
    """Hidden on its idle first frame and at every roll-off; shown and held at every roll-on."""
    actions = {1: hm.HIDE}
    for frame, label in enumerate(SCREEN_LABELS, 1):
        if label is not None:
            actions[frame] = actions[frame + 1] = hm.HIDE if label.startswith("rollOff") else mf.STOP
    node = mf.sprite(SCREEN_LABELS, [mf.named("panel", mf.box((600, 520), colour))] + list(extra), actions)
    return mf.named(name, node, (500, 110))


def carousel():
    # nine slots: the middle, four to its right, four to its left; each step two frames, then the call back
    labels, actions = ["idle"], {1: mf.STOP}
    for step in ["left", "right", "leftFast", "rightFast"]:
        labels += [step, None]
        actions[len(labels)] = mf.REFRESH
    order = [4, 5, 6, 7, 8, 3, 2, 1, 0]
    items = [mf.named("item%d" % i, mf.button(), (64 * order[i], 40)) for i in range(9)]
    return mf.sprite(labels, items, actions)


def tab_button():
    """A tab of the bar: the menus' bar button with a label small enough for four tabs across the panels."""
    node = mf.bar_button()
    node["children"][0] = mf.named("txtVal", text(24))
    return node


def info_box():
    return mf.sprite(children=[mf.named("info", mf.sprite(children=[
        mf.named("heading", mf.sprite(children=[mf.named("txtVal", text(26))])),
        mf.named("txtBody", text(20, True), (0, 40))]))])


def tree():
    # the movie takes the keys (and holds the player's controls) from its first frame
    full_screen = [(None, hm.call("inhibitControl", 1) + PLAY_ON)] + [(None, None)] * (OPENING_FRAMES - 2)
    full_screen += [("open", hm.call("activateMenus", 0) + mf.STOP)]
    full_screen += [("rollOff", PLAY_ON)] + [(None, None)] * (CLOSING_FRAMES - 2)
    full_screen += [(None, hm.call("closePDA", 0) + mf.STOP)]
    nav = [mf.named("optionLeft%d" % i, tab_button(), (0, 0)) for i in range(3)]
    nav += [mf.named("option", tab_button())]
    nav += [mf.named("optionRight%d" % i, tab_button()) for i in range(3)]
    nav += [mf.named("btnTabNext", mf.sprite(frames=3)), mf.named("btnTabPrev", mf.sprite(frames=3))]
    persons = mf.sprite(children=[mf.named("info", mf.sprite(children=[
        mf.named("list", mf.sprite(children=[mf.named("item%d" % i, mf.button(), (0, 30 * i)) for i in range(15)] +
                                   mf.indicators())),
        mf.named("scrollbar", mf.sprite(children=[mf.named("top", mf.sprite()),
                                                  mf.named("bottom", mf.sprite(), (0, 440)),
                                                  mf.named("node", mf.sprite())]), (260, 0))]))])
    items = screen(*SCREENS[3], extra=[mf.named("info", mf.sprite(children=[
        mf.named("options", carousel(), (20, 20)), mf.named("details", info_box(), (20, 200)),
        mf.named("dpad", mf.sprite())]))])
    return mf.sprite(children=[
        mf.named("background", panel([(None, mf.STOP), ("rollOff", mf.STOP), (None, mf.STOP)],
                                      [mf.named("fill", mf.box(STAGE, BACKGROUND))])),
        mf.named("_fullScreen", panel(full_screen, [])),
        mf.named("navBar", panel([(None, mf.STOP), ("rollOn", PLAY_ON), (None, mf.STOP), ("rollOff", mf.STOP),
                                  (None, mf.STOP)],
                                 [mf.named("options", mf.sprite(children=nav))]), (140, 30)),
        mf.named("pda_persons", panel([(None, hm.HIDE), ("rollOn", PLAY_ON), (None, mf.STOP), ("rollOff", hm.HIDE),
                                       (None, hm.HIDE)],
                                      [mf.named("panel", mf.box((300, 520), (30, 40, 56, 255)))] +
                                      persons["children"]), (180, 110)),
        mf.named("prompts", mf.sprite(children=[mf.named(n, mf.prompt(n), (150 * i, 0)) for i, n in enumerate(
            ["joy1", "joy2", "joy3", "joy4", "joy10", "tab"])]), (180, 660)),
        mf.named("buttons", mf.sprite(children=[mf.named(b, mf.sprite()) for b in mf.SCREEN_BUTTONS])),
    ] + [screen(name, colour) for name, colour in SCREENS[:3]] + [items])


# every name a test or the program binds, as python3-yaswfp lists it
EXPECTED = ["background", "_fullScreen", "navBar/options/option", "navBar/options/btnTabNext",
            "pda_persons/info/list/item14", "pda_persons/info/scrollbar", "prompts/joy1", "prompts/tab",
            "buttons/btnLeft", "menuData", "menuEmail", "menuVideo", "menuItems/info/options/item8",
            "menuItems/info/details/info/heading", "menuItems/info/dpad"]


def check(data):
    listed = {}
    for line in mf.yaswfp_tree(data):
        path, rest = line.split(" frames=")
        listed[path] = rest.split("] children=[")[1].rstrip("]").split(",")
    for path in EXPECTED:
        parent, _, name = path.rpartition("/")
        assert name in listed[parent or "_root"], "%s missing" % path


def texts():
    lines = ["// English texts of the PDA, written by tools/make_pda_movie.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, value) for key, value in TEXTS]
    return ("\n".join(lines) + "\n}\n").encode()


# ---- the PDA tests' game files

FIXTURE_PDAS = """// The PDA tests' PDAs, written by tools/make_pda_movie.py.
pda pda_own { name "Own" }
pda pda_one { name "One" pda_audio log_a pda_email mail_a pda_video vid_a }
pda pda_many { name "Many" pda_audio log_b pda_audio log_c pda_audio log_d pda_email mail_a pda_email mail_b
	pda_video vid_a pda_video vid_b }
audio log_a { name "Log A" audio snd_log_a }
audio log_b { name "Log B" audio snd_log_b }
audio log_c { name "Log C" audio snd_log_c }
audio log_d { name "Log D" audio snd_log_d }
email mail_a { from "Ann" subject "First" date "today" text "one" }
email mail_b { from "Bob" subject "Second" date "today" text "two" }
video vid_a { name "Clip A" video textures/pda/fists }
video vid_b { name "Clip B" video textures/pda/pistol }
"""

# weapon definition: hudIcon, pdaIcon, display name, description (None: no key)
FIXTURE_WEAPONS = [
    ("weapon_fists", "textures/pda/fists", "textures/pda/fists_pda", "Fists", "Bare hands"),
    ("weapon_pistol", "textures/pda/pistol", None, "Pistol", "A pistol"),
    ("weapon_hidden", "textures/pda/pistol", None, "Hidden", None),
    ("weapon_shotgun", "textures/pda/shotgun", None, "Shotgun", "A shotgun"),
    ("weapon_noicon", None, None, "No Icon", "Nothing to see"),
    ("weapon_notheld", "textures/pda/pistol", None, "Not Held", None),
]

# the player's slots: definition, "weapon%d_visible" (None: no key), held
FIXTURE_SLOTS = [("weapon_fists", "1", True), ("weapon_pistol", "1", True), ("weapon_hidden", "0", True),
                 ("weapon_missing", "1", True), ("weapon_shotgun", "1", True), ("weapon_noicon", "1", True),
                 ("weapon_notheld", "1", False), ("weapon_pistol", None, True)]

FIXTURE_ICONS = {"fists": (200, 60, 40), "fists_pda": (240, 120, 80), "pistol": (60, 160, 220),
                 "shotgun": (90, 200, 90)}
LOG_SOUNDS = ["snd_log_a", "snd_log_b", "snd_log_c", "snd_log_d"]
MENU_SOUNDS = ["gui/list_scroll", "gui/btn_PDA_advance", "gui/btn_PDA_back", "gui/pda_next_tab",
               "gui/pda_prev_tab", "gui/btn_set_focus", "gui/btn_roll_over", "gui/btn_roll_out"]


def quoted(pairs):
    return "".join('\t"%s"\t"%s"\n' % (k, v) for k, v in pairs if v is not None)


def fixture_defs():
    out = "// The PDA tests' weapons and player, written by tools/make_pda_movie.py.\n"
    for name, hud, pda, display, desc in FIXTURE_WEAPONS:
        out += "entityDef %s {\n%s}\n" % (name, quoted([("hudIcon", hud), ("pdaIcon", pda), ("display_name", display),
                                                        ("inv_desc", desc)]))
    keys = []
    for slot, (name, visible, _) in enumerate(FIXTURE_SLOTS):
        keys += [("def_weapon%d" % slot, name), ("weapon%d_visible" % slot, visible)]
    keys.append(("weapon", ",".join(name for name, _, held in FIXTURE_SLOTS if held)))
    return out + "entityDef player_pdatest {\n%s}\n" % quoted(keys)


def tone_wave(seconds=0.05, rate=22050, frequency=880):
    count = int(seconds * rate)
    body = struct.pack("<%dh" % count, *(int(8000 * math.sin(2 * math.pi * frequency * i / rate))
                                         for i in range(count)))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def solid_tga(colour, size=8):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 24, 0)
    return header + bytes([colour[2], colour[1], colour[0]]) * (size * size)


def fixture_files():
    files = {"newpdas/pda_test.pda": FIXTURE_PDAS.encode(), "def/pda_test.def": fixture_defs().encode()}
    shaders = ["// The PDA tests' sounds, written by tools/make_pda_movie.py."]
    shaders += ["sound %s { global sound/pda/tone.wav }" % name for name in MENU_SOUNDS]
    shaders += ["sound %s { sound/pda/tone.wav }" % name for name in LOG_SOUNDS]
    files["sound/pda_test.sndshd"] = ("\n".join(shaders) + "\n").encode()
    files["sound/pda/tone.wav"] = tone_wave()
    materials = ["// The PDA tests' icons, written by tools/make_pda_movie.py."]
    for icon, colour in sorted(FIXTURE_ICONS.items()):
        materials.append("textures/pda/%s\n{\n\tdiffusemap\ttextures/pda/%s.tga\n}" % (icon, icon))
        files["textures/pda/%s.tga" % icon] = solid_tga(colour)
    files["materials/pda_test.mtr"] = ("\n".join(materials) + "\n").encode()
    return files


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_pda_movie.py <base folder> [fixture folder]")
    data, _ = mf.movie(tree(), hm.MOVIE_FONT, STAGE)
    check(data)
    write_if_changed(os.path.join(sys.argv[1], "swf/pda.swf"), data)
    write_if_changed(os.path.join(sys.argv[1], "strings/english_pda.lang"), texts())
    if len(sys.argv) == 3:
        for name, contents in fixture_files().items():
            write_if_changed(os.path.join(sys.argv[2], name), contents)


if __name__ == "__main__":
    main()
