#!/usr/bin/python3
"""Writes the PDA's movie, swf/pda.swf, and the English texts of its "#str_" keys, strings/english_pda.lang:
every sprite and text the PDA's handler and screens bind, over plain shapes that show the panels. The movie's
opening takes the keys ("inhibitControl") and calls "activateMenus" once it has played; after the handler has played "rollOff" on "_fullScreen" it
plays on and calls "closePDA". The movie is listed back with python3-yaswfp, which must find every name.

With a fixture folder (game/menus/tests/data/pda) it also writes the PDA tests' game files there: a ".pda" file
with the player's own PDA and four others (0, 1, 3 and 9 e-mails, one with a body long enough to scroll; 0, 1, 3
and 5 audio logs) and seven videos, each with a preview picture, a one-second RoQ cinematic of changing colours and
a sound over a generated tone of the same length; the eight "gui/" menu sounds and the logs' sounds over one short
generated WAVE, icon materials over solid-colour TGAs, and a player whose weapon slots are visible, hidden, held or
not, without a definition and without an icon.

Usage: make_pda_movie.py <base folder> [fixture folder]. Output is the same on every run; files are replaced
only when their bytes change."""

import glob
import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_hud_movie as hm  # noqa: E402
import make_menu_fixtures as mf  # noqa: E402
import make_roq_seeds as rq  # noqa: E402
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
    ("#str_swf_play", "Play"), ("#str_swf_stop", "Stop"), ("#str_02516", "Location"), ("#str_02515", "Post"),
    ("#str_02911", "Unknown location"), ("#str_00066", "None"), ("#str_04253", "No objective text"),
    ("#str_02526", "No primary objective"), ("#str_04203", "Audio logs of"), ("#str_04168", "No audio logs"),
    ("#str_01474", "Inbox of"), ("#str_00395", "Back"), ("#str_01102", "Read"),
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


def button():
    """A button of the PDA's lists and carousel: the menus' button with each state label playing on to a hold of its
    own. A list sends its focused row to "sel_up" again on every update, and a label sent where the sprite already
    stands plays on from there; with one frame a label, that ran the last label round to the first frame, which
    places the row's texts anew and empty."""
    node = mf.button()
    # labels that fit the rows, 28 to 30 units apart: at the menus' 48 units a row's name covered the next one's
    node["children"] = [mf.named(name, mf.sprite(children=[mf.named("txtVal", text(20))]))
                        for name in ("label0", "label1", "label2")] + node["children"][3:]
    labels, actions = [], {}
    for label in node["labels"]:
        labels += [label, None]
        actions[len(labels) - 1], actions[len(labels)] = PLAY_ON, mf.STOP
    node["labels"], node["actions"] = labels, actions
    return node


def carousel():
    # nine slots: the middle, four to its right, four to its left; each step two frames, then the call back
    labels, actions = ["idle"], {1: mf.STOP}
    for step in ["left", "right", "leftFast", "rightFast"]:
        labels += [step, None]
        actions[len(labels)] = mf.REFRESH
    order = [4, 5, 6, 7, 8, 3, 2, 1, 0]
    items = [mf.named("item%d" % i, button(), (64 * order[i], 40)) for i in range(9)]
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


def scrollbar():
    return mf.sprite(children=[mf.named("top", mf.sprite()), mf.named("bottom", mf.sprite(), (0, 200)),
                               mf.named("node", mf.sprite())])


def rows(count, spacing=28, at_x=0):
    return mf.sprite(children=[mf.named("item%d" % i, button(), (at_x, spacing * i)) for i in range(count)] +
                     mf.indicators())


# a panel a screen rolls on and off: resting on "idle" once it has rolled on, empty once it has rolled off. It is
# never hidden: the screens only play its labels, and the runtime runs no frame of a hidden sprite, so a hidden
# panel would never roll on again.
ROLLING = [(None, mf.STOP), ("rollOn", PLAY_ON), (None, PLAY_ON), ("idle", mf.STOP), ("rollOff", PLAY_ON),
           (None, PLAY_ON), (None, mf.STOP)]


def rolling(children):
    labels = [label for label, _ in ROLLING]
    actions = {frame: action for frame, (_, action) in enumerate(ROLLING, 1)}
    node = mf.sprite(labels, children, actions)
    node["children_at"] = (1, len(ROLLING))  # gone on the last frame, placed again by a roll back to "rollOn"
    return node


def picture(size):
    """A sprite whose material the program sets: a preview, a video or an objective's screenshot."""
    return mf.sprite(children=[mf.named("fill", mf.picture(size))])


def user_data_panel():
    names = ["txtName", "txtLocHeading", "txtId", "txtLocation", "txtRank", "txtClearance"]
    card = mf.sprite(children=[mf.named(n, text(20), (0, 26 * i)) for i, n in enumerate(names)])
    objective = mf.sprite(children=[mf.named("sel", mf.sprite()), mf.named("txtVal", text(20), (10, 0))])
    mission_info = mf.sprite(frames=3, children=[
        mf.named("obj0", objective, (0, 0)), mf.named("obj1", objective, (0, 28)),
        mf.named("txtDesc", text(18, True), (0, 60)), mf.named("txtObj", text(18), (0, 150)),
        mf.named("objImg", mf.sprite(children=[mf.named("img", picture((120, 68)))]), (440, 0))])
    audio = mf.sprite(children=[mf.named("txtOwner", text(20)), mf.named("options", rows(3), (0, 30))])
    return mf.named("info", mf.sprite(children=[
        mf.named("pdaData", card, (20, 20)),
        mf.named("missionInfo", rolling([mf.named("info", mission_info)]), (20, 200)),
        mf.named("audioFiles", rolling([mf.named("info", audio)]), (20, 380))]))


def email_panel():
    inbox = mf.sprite(children=[mf.named("heading", mf.sprite(children=[mf.named("txtOwner", text(20))])),
                                mf.named("options", rows(7), (0, 30)), mf.named("scrollbar", scrollbar(), (560, 30))])
    reading = mf.sprite(children=[
        mf.named("heading", mf.sprite(children=[mf.named("txtVal", text(24))])),
        mf.named("txtBody", text(20, True), (0, 40)), mf.named("scrollbar", scrollbar(), (560, 40))])
    return mf.named("info", mf.sprite(children=[mf.named("inbox", rolling([mf.named("info", inbox)]), (20, 20)),
                                                mf.named("email", rolling([mf.named("info", reading)]), (20, 20))]))


def video_panel():
    video_list = mf.sprite(children=[mf.named("options", rows(5)), mf.named("scrollbar", scrollbar(), (260, 0))])
    details = mf.sprite(children=[mf.named("video", mf.sprite(children=[mf.named("img", picture((256, 192)))])),
                                  mf.named("txtName", text(22), (0, 200)), mf.named("txtInfo", text(18), (0, 230))])
    return mf.named("info", mf.sprite(children=[mf.named("videoList", video_list, (20, 20)),
                                                mf.named("details", details, (300, 20))]))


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
        mf.named("list", mf.sprite(children=[mf.named("item%d" % i, button(), (0, 30 * i)) for i in range(15)] +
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
    ] + [screen(*SCREENS[0], extra=[user_data_panel()]), screen(*SCREENS[1], extra=[email_panel()]),
         screen(*SCREENS[2], extra=[video_panel()]), items])


# every name a test or the program binds, as python3-yaswfp lists it
EXPECTED = ["background", "_fullScreen", "navBar/options/option", "navBar/options/btnTabNext",
            "pda_persons/info/list/item14", "pda_persons/info/scrollbar", "prompts/joy1", "prompts/tab",
            "buttons/btnLeft", "menuData", "menuEmail", "menuVideo", "menuItems/info/options/item8",
            "menuItems/info/details/info/heading", "menuItems/info/dpad", "menuData/info/pdaData",
            "menuData/info/missionInfo/info/objImg/img", "menuData/info/audioFiles/info/options/item2",
            "menuEmail/info/inbox/info/options/item6", "menuEmail/info/inbox/info/heading/txtOwner",
            "menuEmail/info/email/info/scrollbar", "menuVideo/info/videoList/options/item4",
            "menuVideo/info/details/video/img"]


def check(data):
    listed = {}
    for line in mf.yaswfp_tree(data):
        path, rest = line.split(" frames=")
        listed[path] = rest.split("] children=[")[1].rstrip("]").split(",")
    for path in EXPECTED:
        parent, _, name = path.rpartition("/")
        assert name in listed[parent or "_root"], "%s missing" % path


# The player's own PDA, which a PDA given without a name of its own is: the owner card shows the player's name.
PERSONAL_PDA = """// The player's own PDA, and the relay's PDA with its video disk, written by tools/make_pda_movie.py.
pda personal { name "Personal PDA" fullname "Marine" id "0000" post "Vork Station" title "Marine" security "None" }
pda pda_station { name "Relay PDA" fullname "Relay Keeper" id "0002" post "Relay" title "Keeper" security "None"
	pda_video video_station }
video video_station { name "Station Briefing" info "The last message from the relay." preview textures/pda/preview_station
	video video/pda/station_briefing }
"""
# the shipped video disk's materials: its preview picture drawn in 2D and its cinematic
SHIPPED_VIDEO_MATERIALS = """// The shipped video disk's pictures, written by tools/make_pda_movie.py.
textures/pda/preview_station
{
	{
		map	textures/pda/preview_station.tga
	}
}
video/pda/station_briefing
{
	{
		videomap	loop	video/pda/station_briefing.roq
	}
}
"""

# The texts of a declaration of each PDA kind that the engine reads as "#str_<name>_<kind>_<keyword>" from the
# language files, not from the declaration itself.
DECL_TEXTS = {"pda": ("name", "fullname", "id", "post", "title", "security"), "email": ("subject", "to", "from", "date"),
              "video": ("name", "info"), "audio": ("info", "name")}
DECL_TOKEN = re.compile(r'"((?:[^"\\]|\\.)*)"|([{}])|([^\s{}"]+)')


def decl_texts(source):
    """[(key, text)] of every PDA, e-mail, video and audio declaration in source, a .pda file's text."""
    source = re.sub(r"//[^\n]*", "", source)
    tokens = [m.group(1) if m.group(1) is not None else m.group(2) or m.group(3) for m in DECL_TOKEN.finditer(source)]
    out = []
    i = 0
    while i + 2 < len(tokens):
        kind, name = tokens[i].lower(), tokens[i + 1]
        if tokens[i + 2] != "{":
            i += 1
            continue
        i += 3
        depth = 1
        while i < len(tokens) and depth > 0:
            token = tokens[i]
            depth += token == "{"
            depth -= token == "}"
            if depth == 1 and kind in DECL_TEXTS and token.lower() in DECL_TEXTS[kind] and i + 1 < len(tokens):
                out.append(("#str_%s_%s_%s" % (name, kind, token.lower()), tokens[i + 1]))
                i += 1
            i += 1
    return out


def texts(base):
    lines = ["// English texts of the PDA and of the shipped PDAs, e-mails, videos and audio logs, written by",
             "// tools/make_pda_movie.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, value) for key, value in TEXTS]
    sources = [PERSONAL_PDA] + [open(path, encoding="utf-8").read()
                                for path in sorted(glob.glob(os.path.join(base, "newpdas", "*.pda")))
                                if os.path.basename(path) != "personal.pda"]
    for source in sources:
        lines += ['\t"%s"\t"%s"' % (key, value) for key, value in decl_texts(source)]
    return ("\n".join(lines) + "\n}\n").encode()


# ---- the PDA tests' game files

FIXTURE_PDAS = """// The PDA tests' PDAs, written by tools/make_pda_movie.py.
pda pda_own { name "Own" fullname "Own Name" id "ID-000" post "Own post" title "Marine" security "Blue" }
pda pda_one { name "One" fullname "^2One Owner" id "ID-001" post "Cargo" title "Clerk" pda_audio log_a
	pda_email mail_a pda_video vid_a }
pda pda_many { name "Many" fullname "Many Owner" id "ID-002" post "Labs" title "Doctor" security "Red"
	pda_audio log_b pda_audio log_c pda_audio log_d pda_email mail_a pda_email mail_b pda_video vid_a pda_video vid_b }
pda pda_three { name "Three" fullname "Three Owner" pda_email mail_a pda_email mail_b pda_email mail_c }
pda pda_full { name "Full" fullname "Full Owner" %s %s %s }
%s%s%s"""


def fixture_pdas():
    logs = ["log_%s" % c for c in "abcdefgh"]
    mails = ["mail_%s" % c for c in "abcdefghi"]
    videos = ["vid_%s" % c for c in "abcdefg"]
    audio = "".join('audio %s { name "Log %s" audio snd_%s }\n' % (n, n[-1].upper(), n) for n in logs)
    email = ""
    for i, n in enumerate(mails):
        # the second has a body long enough to scroll the reading pane
        lines = " ".join('"line %d of %s\\n"' % (j, n) for j in range(40 if i == 1 else 2))
        email += 'email %s { from "Sender %d" subject "Subject %s" date "day %d" text { %s } }\n' % (
            n, i, n[-1].upper(), i, lines)
    video = "".join('video %s { name "Clip %s" info "About clip %s" preview textures/pda/preview_%s '
                    'video video/pda/%s audio snd_%s }\n' % (n, n[-1].upper(), n[-1].upper(), n[-1], n, n)
                    for n in videos)
    return FIXTURE_PDAS % (" ".join("pda_audio " + n for n in logs[3:8]), " ".join("pda_email " + n for n in mails),
                           " ".join("pda_video " + n for n in videos), audio, email, video)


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
LOG_SOUNDS = ["snd_log_%s" % c for c in "abcdefgh"]
# each video's preview colour; its one-second cinematic cycles through four colours of its own
VIDEO_COLOURS = {c: (40 + 30 * i, 200 - 20 * i, 90 + 20 * i) for i, c in enumerate("abcdefg")}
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


def roq_clip(seed, size=64, frames=30):
    """A one-second RoQ of size x size: four colours of a codebook, a quarter second each."""
    colours = [(80 + 40 * seed % 120, 60, 200), (200, 80, 60), (60, 200, 80), (230, 220, 60)]
    cells = b""
    for y, u, v in colours:
        cells += bytes([y, y, y, y, u, v])
    quads = b"".join(bytes([j] * 4) for j in range(4))
    book = rq.chunk(0x1002, cells + quads, 0x0404)
    blocks = (size // 8) * (size // 8)
    body = b"".join(rq.frame(rq.cells(blocks, min(3, i * 4 // frames))) for i in range(frames))
    return rq.header() + rq.info(size, size) + book + body


def fixture_files():
    files = {"newpdas/pda_test.pda": fixture_pdas().encode(), "def/pda_test.def": fixture_defs().encode()}
    shaders = ["// The PDA tests' sounds, written by tools/make_pda_movie.py."]
    shaders += ["sound %s { global sound/pda/tone.wav }" % name for name in MENU_SOUNDS]
    shaders += ["sound %s { sound/pda/tone.wav }" % name for name in LOG_SOUNDS]
    files["sound/pda_test.sndshd"] = ("\n".join(shaders) + "\n").encode()
    # a video's sound lasts as long as its cinematic
    shaders += ["sound snd_vid_%s { sound/pda/video_tone.wav }" % name for name in sorted(VIDEO_COLOURS)]
    files["sound/pda_test.sndshd"] = ("\n".join(shaders) + "\n").encode()
    files["sound/pda/tone.wav"] = tone_wave()
    files["sound/pda/video_tone.wav"] = tone_wave(seconds=1.0, frequency=440)
    materials = ["// The PDA tests' icons, written by tools/make_pda_movie.py."]
    for icon, colour in sorted(FIXTURE_ICONS.items()):
        materials.append("textures/pda/%s\n{\n\tdiffusemap\ttextures/pda/%s.tga\n}" % (icon, icon))
        files["textures/pda/%s.tga" % icon] = solid_tga(colour)
    for i, (name, colour) in enumerate(sorted(VIDEO_COLOURS.items())):
        # drawn in 2D: a plain stage, not a lit one
        materials.append("textures/pda/preview_%s\n{\n\t{\n\t\tmap\ttextures/pda/preview_%s.tga\n\t}\n}" % (name, name))
        files["textures/pda/preview_%s.tga" % name] = solid_tga(colour)
        materials.append("video/pda/vid_%s\n{\n\t{\n\t\tvideomap\tloop\tvideo/pda/vid_%s.roq\n\t}\n}" % (name, name))
        files["video/pda/vid_%s.roq" % name] = roq_clip(i)
    files["materials/pda_test.mtr"] = ("\n".join(materials) + "\n").encode()
    return files


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_pda_movie.py <base folder> [fixture folder]")
    data, _ = mf.movie(tree(), hm.MOVIE_FONT, STAGE)
    check(data)
    write_if_changed(os.path.join(sys.argv[1], "swf/pda.swf"), data)
    write_if_changed(os.path.join(sys.argv[1], "newpdas/personal.pda"), PERSONAL_PDA.encode())
    write_if_changed(os.path.join(sys.argv[1], "materials/pda_video.mtr"), SHIPPED_VIDEO_MATERIALS.encode())
    write_if_changed(os.path.join(sys.argv[1], "textures/pda/preview_station.tga"), solid_tga((60, 110, 170)))
    write_if_changed(os.path.join(sys.argv[1], "video/pda/station_briefing.roq"), roq_clip(3))
    write_if_changed(os.path.join(sys.argv[1], "strings/english_pda.lang"), texts(sys.argv[1]))
    if len(sys.argv) == 3:
        for name, contents in fixture_files().items():
            write_if_changed(os.path.join(sys.argv[2], name), contents)


if __name__ == "__main__":
    main()
