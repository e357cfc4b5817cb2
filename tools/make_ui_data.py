#!/usr/bin/python3
"""Writes the pictures and UI movies the engine names at start-up and map load, drawn with python3-pil
and Debian's DejaVu fonts (fonts-dejavu-core), movies through tools/swf_writer.py:

  ui/assets/guicursor_*.tga, scrollbar*.tga      the GUI's cursors and scroll-bar parts
  guis/assets/hud/controller/{pada,padb}/*.tga   the controller icons texts show for button tokens
  guis/assets/hud/controller/mouse1..3.tga       the mouse buttons
  guis/assets/loadscreens/*.tga                  the loading screen's pictures of the shipped maps
  guis/assets/mainmenu/vork*_cover.tga           the start screen's three game covers
  textures/vork/floor.tga, wall.tga              the sample worlds' lit surfaces
  swf/dialog.swf                                 the message dialog: title and message from its globals
  swf/save_indicator.swf                         the saving notice
  swf/loading/default.swf                        the loading screen: "bgImage", "overlay" and its texts
  swf/shell.swf, swf/pause.swf                   the front end and the in-game shell: every screen, frame, bar
                                                 and busy sprite the shell binds (tools/make_menu_fixtures.py)
  swf/vorkIntro.swf, mordIntro.swf, keldIntro.swf  the campaigns' intros: "info0".."info6" texts, "intro"/"img"
  strings/english_campaign.lang                  the texts of the intros, the new-game, difficulty and credits screens
  gui/intro/*.tga, gui/shell/planet_spin.tga     the intros' backgrounds and the front end's planet
  sound/shell.sndshd, sound/shell/*.wav          the menus' sounds: a music loop and short tones
  strings/english_options.lang                   the texts of the game, system, display and stereo options
  guis/assets/mainmenu/stereo_{left,right}.tga   the stereoscopic screen's eye previews (materials/menus.mtr)

Each movie holds a picture, so the engine packs its atlas ("generated/swf/<name>.tga", under the save
path) when it first reads it. Texts use the engine's shipped font by name.

Usage: make_ui_data.py <base folder>. Output is the same on every run, and files are replaced only when
their bytes change, so the build can run it every time."""

import copy
import math
import os
import re
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_campaign_maps  # noqa: E402
import make_menu_fixtures as mf  # noqa: E402
import swf_asm  # noqa: E402
import swf_writer as sw  # noqa: E402
from make_base_data import FONT_DIR, tga_bytes, write_if_changed  # noqa: E402

# the font the movies' texts name; the engine draws it from newfonts/
MOVIE_FONT = "Arial_Narrow"


def face(size, bold=False):
    return ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"), size)


# ---- GUI cursors and scroll bars

def arrow_cursor():
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    points = [(2, 1), (2, 25), (8, 19), (13, 29), (17, 27), (12, 18), (20, 18)]
    draw.polygon(points, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    return image


def hand_cursor(badge=None, colour=(255, 255, 255)):
    image = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    # a pointing finger over a fist
    draw.rounded_rectangle((9, 1, 15, 16), radius=3, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    draw.rounded_rectangle((6, 11, 26, 29), radius=5, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    for x in (15, 20):
        draw.line((x, 12, x, 18), fill=(0, 0, 0, 255))
    if badge:
        draw.ellipse((17, 17, 31, 31), fill=colour + (255,), outline=(0, 0, 0, 255))
        draw.text((24, 24), badge, font=face(10, True), fill=(0, 0, 0, 255), anchor="mm")
    return image


def scroll_part(kind):
    size = (16, 16)
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if kind == "h":
        draw.rectangle((0, 4, 15, 11), fill=(60, 64, 72, 200))
    elif kind == "v":
        draw.rectangle((4, 0, 11, 15), fill=(60, 64, 72, 200))
    elif kind == "thumb":
        draw.rounded_rectangle((1, 1, 14, 14), radius=3, fill=(170, 176, 190, 255), outline=(40, 40, 48, 255))
    else:
        draw.rounded_rectangle((0, 0, 15, 15), radius=3, fill=(110, 116, 130, 255))
        tri = {"up": [(8, 3), (13, 11), (3, 11)], "down": [(3, 5), (13, 5), (8, 13)],
               "left": [(3, 8), (11, 3), (11, 13)], "right": [(5, 3), (13, 8), (5, 13)]}[kind]
        draw.polygon(tri, fill=(235, 235, 240, 255))
    return image


# ---- controller icons: round face buttons, shoulder buttons and triggers, the mouse

PAD_A = {"a": (70, 180, 60), "b": (200, 50, 50), "x": (50, 90, 210), "y": (220, 190, 40)}
PAD_B = {"cross": (90, 130, 220), "circle": (220, 70, 70), "square": (210, 110, 190), "triangle": (60, 190, 150)}


def face_button(size, colour, label=None, symbol=None):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse((1, 1, size - 2, size - 2), fill=(30, 30, 34, 255), outline=colour + (255,), width=3)
    c = size / 2
    r = size * 0.22
    if label:
        draw.text((c, c), label.upper(), font=face(int(size * 0.55), True), fill=colour + (255,), anchor="mm")
    elif symbol == "cross":
        draw.line((c - r, c - r, c + r, c + r), fill=colour + (255,), width=3)
        draw.line((c - r, c + r, c + r, c - r), fill=colour + (255,), width=3)
    elif symbol == "circle":
        draw.ellipse((c - r, c - r, c + r, c + r), outline=colour + (255,), width=3)
    elif symbol == "square":
        draw.rectangle((c - r, c - r, c + r, c + r), outline=colour + (255,), width=3)
    elif symbol == "triangle":
        draw.polygon([(c, c - r * 1.1), (c + r, c + r * 0.8), (c - r, c + r * 0.8)], outline=colour + (255,),
                     width=3)
    return image


def shoulder_button(width, height, label, trigger):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    box = (1, 1, width - 2, height - 2)
    if trigger:
        draw.rounded_rectangle(box, radius=height // 3, fill=(30, 30, 34, 255), outline=(200, 200, 210, 255),
                               width=3)
    else:
        draw.rounded_rectangle(box, radius=6, fill=(30, 30, 34, 255), outline=(200, 200, 210, 255), width=3)
    draw.text((width / 2, height / 2), label, font=face(int(height * 0.45), True), fill=(235, 235, 240, 255),
              anchor="mm")
    return image


def mouse_icon(button):
    width, height = 64, 52
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    body = (18, 2, 46, 49)
    draw.rounded_rectangle(body, radius=13, fill=(40, 40, 46, 255), outline=(210, 210, 220, 255), width=2)
    draw.line((32, 3, 32, 20), fill=(210, 210, 220, 255), width=2)
    draw.line((19, 20, 45, 20), fill=(210, 210, 220, 255), width=2)
    lit = (230, 170, 40, 255)
    if button == 1:
        draw.rounded_rectangle((21, 5, 30, 18), radius=4, fill=lit)
    elif button == 2:
        draw.rounded_rectangle((34, 5, 43, 18), radius=4, fill=lit)
    else:
        draw.rounded_rectangle((29, 6, 35, 17), radius=2, fill=lit)
    return image


# ---- loading screens and world surfaces

def load_screen(title, hue):
    width, height = 1024, 512
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image, "RGBA")  # the grid blends over the sky
    for y in range(height):
        t = y / (height - 1)
        draw.line((0, y, width, y), fill=(int(hue[0] * (1 - t) + 6 * t), int(hue[1] * (1 - t) + 8 * t),
                                         int(hue[2] * (1 - t) + 12 * t), 255))
    # a floor grid running to the horizon
    horizon = height * 0.45
    for i in range(-12, 13):
        draw.line((width / 2 + i * 14, horizon, width / 2 + i * 120, height), fill=(255, 255, 255, 40), width=1)
    y = horizon
    step = 6.0
    while y < height:
        draw.line((0, y, width, y), fill=(255, 255, 255, 40), width=1)
        y += step
        step *= 1.3
    draw.text((width / 2, 140), title, font=face(64, True), fill=(235, 235, 240, 255), anchor="mm")
    return image


def game_cover(title, subtitle, hue):
    """A box cover of the start screen's carousel: a framed gradient with the game's name across it."""
    width, height = COVER_SIZE  # the slot it fills, so the picture maps one texel to a unit
    image = Image.new("RGBA", (width, height))
    draw = ImageDraw.Draw(image, "RGBA")
    for y in range(height):
        t = y / (height - 1)
        draw.line((0, y, width, y), fill=(int(hue[0] * (1 - t) + 10 * t), int(hue[1] * (1 - t) + 10 * t),
                                         int(hue[2] * (1 - t) + 14 * t), 255))
    draw.rectangle((6, 6, width - 7, height - 7), outline=(235, 235, 240, 255), width=4)
    draw.text((width / 2, 96), title, font=face(36, True), fill=(240, 240, 245, 255), anchor="mm")
    draw.text((width / 2, 170), subtitle, font=face(20), fill=(220, 220, 228, 255), anchor="mm")
    return image


GAME_COVERS = (("vork_cover", "VORK", "classic", (150, 40, 30)), ("vork3_cover", "VORK 3", "", (40, 90, 160)),
               ("vork2_cover", "VORK II", "classic", (60, 120, 50)))

# the renderer scales lit colour by r_lightScale (3): a texel of a third of full shows at full under a near light
LIT_SCALE = 0.36


def floor_texture():
    """Coloured tiles with dark grout, four a side."""
    size = 256
    image = Image.new("RGBA", (size, size), (8, 8, 10, 255))
    draw = ImageDraw.Draw(image)
    colours = [(196, 84, 60), (72, 142, 196), (220, 184, 80), (96, 176, 104)]
    cell = size // 4
    for r in range(4):
        for c in range(4):
            base = colours[(r + c) % 4]
            shade = 0.8 + 0.2 * ((r * 7 + c * 3) % 5) / 4
            fill = tuple(int(v * shade * LIT_SCALE) for v in base) + (255,)
            draw.rectangle((c * cell + 3, r * cell + 3, (c + 1) * cell - 4, (r + 1) * cell - 4), fill=fill)
    return image


def wall_texture():
    """Light bricks in offset rows."""
    size = 256
    image = Image.new("RGBA", (size, size), (25, 24, 22, 255))
    draw = ImageDraw.Draw(image)
    rows, cols = 8, 4
    bh, bw = size // rows, size // cols
    for r in range(rows):
        offset = (bw // 2) if r % 2 else 0
        for c in range(-1, cols + 1):
            x0 = c * bw + offset
            tone = (190 + ((r * 5 + c * 11) % 7) * 8) * LIT_SCALE
            draw.rectangle((x0 + 2, r * bh + 2, x0 + bw - 3, (r + 1) * bh - 3),
                           fill=(int(tone), int(tone * 0.86), int(tone * 0.72), 255))
    return image


# ---- movies

def rgba_rows(image):
    image = image.convert("RGBA")
    w, h = image.size
    data = list(image.getdata())
    return [data[y * w:(y + 1) * w] for y in range(h)]


def bitmap_tag(cid, image):
    w, h = image.size
    name, body, _ = sw.lossless(cid, 5, w, h, rgba_rows(image), True)
    return name, body


def picture_shape(cid, bitmap, image_size, x, y, width, height):
    """A rectangle of width x height pixels at x, y filled with the whole bitmap, stretched."""
    sx = int(width * 20 * 65536 / image_size[0])
    sy = int(height * 20 * 65536 / image_size[1])
    x0, y0, x1, y1 = x * 20, y * 20, (x + width) * 20, (y + height) * 20
    fills = [("bitmap", 1, bitmap, {"scale": (sx, sy), "translate": (x0, y0)})]
    records = sw.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill1=1)
    return sw.define_shape(cid, 3, (x0, x1, y0, y1), fills, [], records)


def solid_shape(cid, rgba, x, y, width, height):
    x0, y0, x1, y1 = x * 20, y * 20, (x + width) * 20, (y + height) * 20
    records = sw.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill1=1)
    return sw.define_shape(cid, 3, (x0, x1, y0, y1), [("solid", rgba)], [], records)


def font_tag(cid, name):
    """A font of no outlines: the engine draws its texts with its own font of that name."""
    w = sw.BitWriter()
    w.u16(cid)
    w.byte(0x08 | 0x04)  # wide offsets, wide codes, no layout
    w.byte(1)
    w.byte(len(name))
    w.raw(name.encode())
    w.u16(0)
    w.u32(4)  # the code table follows the one offset at once
    return "DefineFont2", w.data()


def edit_text(cid, font, width, height, size, rgba, variable="", text=None, align=0, multiline=False):
    """An edit text of width x height pixels, text size in pixels; bound to variable when one is given."""
    w = sw.BitWriter()
    w.u16(cid)
    w.rect(0, width * 20, 0, height * 20)
    w.align()
    flags = [text is not None, multiline, multiline, False, True, True, False, True, False, False, True, True, False,
             False, False, False]
    for b in flags:
        w.u(1, b)
    w.u16(font)
    w.u16(size * 20)
    w.byte(*rgba)
    w.byte(align)
    w.raw(struct.pack("<HHHh", 0, 0, 0, 0))
    w.raw(variable.encode() + b"\0")
    if text is not None:
        w.raw(text.encode("latin-1") + b"\0")
    return "DefineEditText", w.data()


def place(depth, character, name=None, x=0, y=0):
    w = sw.BitWriter()
    w.byte(2 | 4 | (32 if name else 0))
    w.u16(depth)
    w.u16(character)
    w.matrix(translate=(x * 20, y * 20))
    w.align()
    if name:
        w.raw(name.encode() + b"\0")
    return "PlaceObject2", w.data()


def frame_picture(width, height, colour):
    """A panel's picture: dark inside a light rim."""
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, width - 1, height - 1), radius=10, fill=(16, 18, 24, 235), outline=colour + (255,),
                           width=3)
    return image


def dialog_movie():
    m = sw.Movie(1280, 720)
    panel = frame_picture(350, 140, (200, 170, 90))  # half the drawn size: the rim stays sharp
    m.add(*bitmap_tag(1, panel), long_form=True)
    m.add(*picture_shape(2, 1, panel.size, 290, 220, 700, 280), long_form=True)
    m.add(*font_tag(3, MOVIE_FONT))
    m.add(*edit_text(4, 3, 640, 40, 30, (235, 205, 120, 255), variable="titleVal", align=2))
    m.add(*edit_text(5, 3, 640, 180, 24, (235, 235, 240, 255), variable="messageInfo", align=2, multiline=True))
    m.add(*edit_text(6, 3, 160, 36, 24, (235, 205, 120, 255), variable="answer1", align=2))
    m.add(*edit_text(7, 3, 160, 36, 24, (235, 205, 120, 255), variable="answer2", align=2))
    m.add(*edit_text(8, 3, 160, 36, 24, (235, 205, 120, 255), variable="answer3", align=2))
    m.add(*edit_text(9, 3, 160, 36, 24, (235, 205, 120, 255), variable="answer4", align=2))
    m.add(*place(1, 2))
    m.add(*place(2, 4, "txtTitle", 320, 240))
    m.add(*place(3, 5, "txtMessage", 320, 300))
    for i in range(4):
        m.add(*place(4 + i, 6 + i, "txtAnswer%d" % (i + 1), 320 + 160 * i, 440))
    # the two frames loop, each naming the answers of the dialog shown now
    m.add("DoAction", swf_asm.assemble(DIALOG_KEYS + "\n" + DIALOG_ANSWERS), long_form=True)
    m.show_frame()
    m.add("DoAction", swf_asm.assemble(DIALOG_ANSWERS), long_form=True)
    m.show_frame()
    return m


# The answers a dialog of each type offers, by the engine's dialog types: accept, continue, accept and cancel,
# yes and no, cancel, the two waits (none), wait with cancel, dynamic (its own labels), quick save (none), the
# timed revert's keep and cancel, crawl save (none), continue large and the benchmark's accept.
DIALOG_TYPE_ANSWERS = {0: ["#STR_SWF_ACCEPT"], 1: ["#str_swf_continue"], 2: ["#STR_SWF_ACCEPT", "#STR_SWF_CANCEL"],
                       3: ["#str_swf_yes", "#str_swf_no"], 4: ["#STR_SWF_CANCEL"], 7: ["#STR_SWF_CANCEL"],
                       10: ["#STR_SWF_ACCEPT", "#STR_SWF_CANCEL"], 12: ["#str_swf_continue"], 13: ["#STR_SWF_ACCEPT"]}


def dialog_answers():
    """answer1..answer4: the labels the engine gave ("opt1Txt".."opt4Txt") where it gave one, else the type's own."""
    # on the globals, where the answers' texts read them
    lines = ['Push "_global"\nGetVariable\nPush "answer%d", ""\nSetMember' % n for n in range(1, 5)]
    for kind, answers in DIALOG_TYPE_ANSWERS.items():
        lines += ['Push "Infotype"', "GetVariable", "Push %d" % kind, "Equals2", "Not", "If type%d" % kind]
        lines += ['Push "_global"\nGetVariable\nPush "answer%d", "%s"\nSetMember' % (n, a)
                  for n, a in enumerate(answers, 1)]
        lines += ["type%d:" % kind]
    for n in range(1, 5):
        lines += ['Push "opt%dTxt"' % n, "GetVariable", "StringLength", "Push 0", "Greater", "Not", "If given%d" % n,
                  'Push "_global"', "GetVariable", 'Push "answer%d", "opt%dTxt"' % (n, n), "GetVariable", "SetMember",
                  "given%d:" % n]
    return "\n".join(lines)


# The dialog takes keys: Enter or the pad's first button runs the accept answer (a dynamic dialog's first
# button), Escape, Backspace or the second button the cancel answer.
DIALOG_KEYS = "\n".join(
    ['Push 1, 1, "inhibitControl"', "CallFunction", "Pop"] +
    sum([['Push "shortcutKeys"', "GetVariable", 'Push "%s"' % key, "DefineFunction () {", 'Push 0, "%s"' % answer,
           "CallFunction", "Pop", "}", "SetMember"]
         for key, answer in (("ENTER", "acceptCallBack"), ("JOY1", "acceptCallBack"), ("ESCAPE", "cancelCallBack"),
                             ("BACKSPACE", "cancelCallBack"), ("JOY2", "cancelCallBack"))], []))
DIALOG_ANSWERS = dialog_answers()


def save_indicator_movie():
    m = sw.Movie(1280, 720)
    ring = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(ring)
    for i in range(8):
        a = i * math.pi / 4
        cx, cy = 32 + math.cos(a) * 22, 32 + math.sin(a) * 22
        draw.ellipse((cx - 5, cy - 5, cx + 5, cy + 5), fill=(230, 230, 235, 255 - i * 28))
    m.add(*bitmap_tag(1, ring), long_form=True)
    m.add(*picture_shape(2, 1, ring.size, 1180, 620, 64, 64), long_form=True)
    m.add(*font_tag(3, MOVIE_FONT))
    m.add(*edit_text(4, 3, 300, 32, 22, (235, 235, 240, 255), text="#str_dlg_pc_saving", align=1))
    m.add(*place(1, 2))
    m.add(*place(2, 4, "txtSaving", 870, 636))
    m.show_frame()
    return m


def loading_movie():
    m = sw.Movie(1280, 720)
    # the background clip, whose picture the engine replaces by the map's
    backdrop = load_screen("", (40, 44, 56))
    small = backdrop.resize((128, 64))
    m.add(*bitmap_tag(1, small), long_form=True)
    m.add(*picture_shape(2, 1, small.size, 0, 0, 1280, 720), long_form=True)
    clip = sw.Sprite()
    clip.add(*place(1, 2))
    clip.show_frame()
    m.define_sprite(3, clip)
    # a dark band under the texts
    m.add(*solid_shape(4, (0, 0, 0, 150), 0, 520, 1280, 200), long_form=True)
    band = sw.Sprite()
    band.add(*place(1, 4))
    band.show_frame()
    m.define_sprite(5, band)
    m.add(*font_tag(6, MOVIE_FONT))
    m.add(*edit_text(7, 6, 600, 40, 28, (200, 200, 210, 255)))
    m.add(*edit_text(8, 6, 1000, 60, 48, (240, 240, 245, 255)))
    m.add(*edit_text(9, 6, 1000, 60, 48, (240, 120, 80, 255)))
    m.add(*edit_text(10, 6, 1000, 36, 28, (210, 210, 220, 255)))
    m.add(*edit_text(11, 6, 1100, 90, 24, (190, 190, 200, 255), multiline=True))
    m.add(*place(1, 3, "bgImage"))
    m.add(*place(2, 5, "overlay"))
    m.add(*place(3, 7, "txtRegLoad", 60, 40))
    m.add(*place(4, 8, "txtName", 60, 530))
    m.add(*place(5, 9, "txtabyssName", 60, 530))
    m.add(*place(6, 10, "txtSub", 60, 590))
    m.add(*place(7, 11, "txtDesc", 60, 625))
    m.show_frame()
    return m


# ---- the shell movies: the shell's sprite tree over plain shapes

SCREEN_LABELS = [None, "rollOn", "idle", "rollOnFront", "rollOnBack", "rollOff", "rollOffBack", "rollOffFront"]

# each screen's panel colour; the root and pause panels are what a first look at either shell shows
SCREEN_PANELS = {"menuStart": (200, 120, 40), "menuMain": (60, 110, 170), "menuPause": (60, 110, 170)}


# the carousel's five slots: the centre first, then the two to its right, then the two to its left
COVER_SLOTS = [(540, 60), (800, 60), (1060, 60), (280, 60), (20, 60)]
COVER_SIZE = (200, 280)


def start_extras():
    """The fixture's start panel with pictures to show: each slot's "img" a box the cover's material fills,
    the backing a strip behind them."""
    extras = copy.deepcopy(mf.SHELL_SCREEN_EXTRAS["menuStart"])
    for name, node in extras:
        if name == "backing":
            node["children"] = [mf.named("fill", mf.box((1280, 320), (20, 24, 34, 255)))]
            node["at"] = (0, 40)
        for child_name, child in node["children"] if name == "info" else []:
            if child_name != "options":
                continue
            for i, (item_name, item) in enumerate(child["children"]):
                item["at"] = COVER_SLOTS[i]
                # a stopping frame past the last label: playing on from "sel_up" stops there instead of wrapping to
                # the first frame, which would place the cover's picture sprite anew without its material
                item["labels"] = item["labels"] + [None]
                item["actions"] = dict(item["actions"])
                item["actions"][len(item["labels"])] = mf.STOP
                for part_name, part in item["children"]:
                    if part_name == "img":
                        part["children"] = [mf.named("fill", mf.picture(COVER_SIZE))]
    # the backing first, so the covers draw over it
    return sorted(extras, key=lambda c: c[0] != "backing")


def shell_screen(name, heading):
    """A screen whose panel, heading and widgets are there from "rollOn" to its roll-off frames, stopped first
    on a real screen's empty frame, so a screen not shown draws nothing."""
    panel = mf.sprite(children=[mf.named("fill", mf.box((600, 160), SCREEN_PANELS.get(name, (70, 80, 100)) + (255,)))])
    # the credits' lines roll across their panel, which their own heading names
    if name != "menuCredits":
        panel["children"].append(mf.named("txtHeading", mf.text(heading), (30, 40)))
    children = [mf.named("panel", panel, (340, 420 if name == "menuStart" else 260)), mf.named("options", mf.sprite())]
    extras = start_extras() if name == "menuStart" else copy.deepcopy(mf.SHELL_SCREEN_EXTRAS.get(name, []))
    if name in CAMPAIGN_SCREENS:
        extras = CAMPAIGN_SCREENS[name]()
    if name in SETTINGS_SCREENS:
        extras = SETTINGS_SCREENS[name]()
    if name in MP_SCREENS:
        # the party lobby's members are the screen's own "options"
        children, extras = children[:1], MP_SCREENS[name]()
    mark_focused_rows(extras)
    keep_in_narrow_screens(extras)
    node = mf.sprite(SCREEN_LABELS, children + extras, {1: mf.STOP})
    node["children_at"] = (SCREEN_LABELS.index("rollOn") + 1, SCREEN_LABELS.index("rollOff") + 1)
    return mf.named(name, node)


# Where an option panel's heading, help line and back button stand: inside the middle 900 units that a 5:4
# screen shows of the 1280-unit stage (960 on a 4:3 one), the heading and help line below the menu bar and
# above the screen's panel, the back button left of that panel.
NARROW_PLACES = {"txtHeading": (200, 64), "helpTooltip": (200, 100), "btnBack": (200, 0)}


def keep_in_narrow_screens(extras):
    for name, node in extras:
        if name != "info" or node.get("at", (0, 0)) != (0, 0):
            continue  # the credits' panel stands inside already
        for part_name, part in node["children"]:
            x, y = part.get("at", (0, 0))
            if part_name in NARROW_PLACES and x == 0:
                # the back button keeps its height beside the screen's panel
                part["at"] = (NARROW_PLACES[part_name][0], y if part_name == "btnBack" else NARROW_PLACES[part_name][1])


# the bar behind the focused row of an option list
ROW_HIGHLIGHT = (150, 100, 20, 255)


def hold_states(button):
    """Two frames for each of a button's state labels, the label's and a held one that stops; the labels."""
    labels = [label for label in button["labels"] if label is not None]
    button["labels"] = [frame for label in labels for frame in (label, None)]
    button["actions"] = {frame: mf.STOP if frame % 2 == 0 else bytes([0x00])  # an empty action list
                         for frame in range(1, 2 * len(labels) + 1)}
    return labels


def mark_focused_rows(extras):
    """Gives each option row of a screen's "info" panel two frames a state, its label's and a held one that stops:
    a played label runs on one frame before the stop, so a one-frame state would show the next label's look. The
    highlight bar lies under the row's texts on its focused states ("selecting" and the "sel_" ones)."""
    for name, node in extras:
        for part_name, part in node["children"] if name == "info" else []:
            for row_name, row in part["children"] if part_name == "options" else []:
                if not row_name.startswith("item") or "sel_up" not in row["labels"]:
                    continue  # not a button row: the credits' lines
                labels = hold_states(row)
                frames = {2 * i + k for i, label in enumerate(labels, 1) for k in (-1, 0)
                          if label.startswith("sel_") or label == "selecting"}
                highlight = mf.named("highlight", mf.box((300, 24), ROW_HIGHLIGHT), (-6, -1))
                highlight[1]["frames"] = frames
                row["children"] = [highlight] + list(row["children"])


def mark_focused_entry(entry, labels):
    """A menu bar entry's "sel" bar, which the bar fits under the entry's text (centred on its origin, 300 units
    wide at full size), shows on its focused states."""
    for part_name, part in entry["children"]:
        if part_name == "sel":
            part["frames"] = {2 * i + k for i, label in enumerate(labels, 1) for k in (-1, 0)
                              if label.startswith("sel_") or label == "selecting"}
            for bar_name, bar in part["children"]:
                if bar_name == "bar":
                    bar["children"] = [mf.named("fill", mf.box((300, 4), ROW_HIGHLIGHT), (-150, 28))]


SCREEN_HEADINGS = {"menuStart": "#str_swf_press_start", "menuMain": "VORK 3", "menuPause": "#str_swf_paused",
                   "menuCampaign": "#str_swf_campaign", "menuNewGame": "#str_swf_new_game",
                   "menuDifficulty": "#str_swf_difficulty", "menuLoad": "#str_swf_load",
                   "menuSave": "#str_swf_save", "menuCredits": "#str_swf_credits",
                   "menuSettings": "#str_swf_settings"}


def text_height(node, units):
    """Every text of the tree in units high, where the tests' fixture uses the engine font's own 48."""
    if node.get("kind") == "text":
        node["height"] = node.get("units", units) * 20
    for child in [c for _, c in node.get("children", [])]:
        text_height(child, units)
    return node


# stop, then call the movie's "closeMenu" and drop its result
CLOSE_MENU = bytes([0x07]) + mf.push(0, "closeMenu") + bytes([0x3D, 0x17, 0x00])


def shell_tree(in_game):
    """The fixture's tree of the shell, with a backdrop under it and a panel on each screen."""
    backdrop = mf.named("backdrop", mf.sprite(children=[
        mf.named("fill", mf.box((1280, 720), (12, 14, 22, 160 if in_game else 255)))]))
    children = [backdrop] + [shell_screen(name, SCREEN_HEADINGS[name]) for name in mf.SHELL_SCREENS]
    children += [shell_screen(name, SCREEN_HEADINGS[name]) for name in SETTINGS_SCREENS]
    children += [shell_screen(name, SCREEN_HEADINGS[name]) for name in MP_SCREENS]
    children += [c for c in copy.deepcopy(mf.SHELL["children"]) if not c[0].startswith("menu")]
    for name, node in children:
        if name == "prompts":
            # the first prompt's text starts where the panels' headings do, inside what a 5:4 screen shows
            node["at"] = (140, 660)
        elif name == "pcBar":
            node["at"] = (0, 24)
            for entry_name, entry in node["children"]:
                if entry_name.startswith("btn"):
                    mark_focused_entry(entry, hold_states(entry))
        elif name == "pacifier":
            # the shell names what it waits for in this global; the text shows it
            node["at"] = (560, 620)
            for entry_name, entry in node["children"]:
                if entry_name == "txtVal":
                    entry["variable"] = "paciferMessage"
        elif name == "pause_bg" and in_game:
            # the backdrop rolls off as the game resumes, and then closes the pause menu
            node["actions"] = {3: CLOSE_MENU}
    return text_height(mf.sprite(children=children), 22)


# ---- the campaigns' intros and the texts of the new-game, difficulty, intro and credits screens

def action_string(code, text):
    body = text.encode() + b"\0"
    return bytes([code]) + struct.pack("<H", len(body)) + body


# the root's first frame (run as the movie is activated) starts the first text (setTarget "info0", gotoLabel
# "active"); its second starts the base game's voice-over through the movie's "playVo", then the root stops
def intro_movie(tree, voice):
    w = mf.Writer()
    code, body = mf.font(MOVIE_FONT.encode())
    m = sw.Movie(1280, 720)
    m.add(code, body)
    top = [(name, w.define(child, [name]), child) for name, child in tree["children"]]
    for code, body in w.definitions:
        m.add(code, body, long_form=code == "DefineSprite")
    for depth, (name, cid, child) in enumerate(top, 1):
        m.add("PlaceObject2", mf.place(depth, cid, name, child.get("at", (0, 0))))
    m.add("DoAction", action_string(0x8B, "info0") + action_string(0x8C, "active") + action_string(0x8B, "") +
          bytes([0x00]))
    m.show_frame()
    m.add("DoAction", (mf.push(0, "playVo") + bytes([0x3D, 0x17]) if voice else b"") + mf.STOP)
    m.show_frame()
    return m.data()


# sprite count, where each text stands (the base game's climb from the bottom), background, voice-over
INTROS = {"vorkIntro": (7, lambda i: (360, 690), True, True),
          "mordIntro": (6, lambda i: (360, 280 + 90 * (i % 2)), True, False),
          "keldIntro": (1, lambda i: (360, 280), False, False)}


def intro_tree(name):
    count, at, with_image, _ = INTROS[name]
    children = []
    for i in range(count):
        text = mf.text(multiline=True)
        text["bounds"] = (0, 1040 * 20, 0, 160 * 20)
        # the text is there for the shell to fill from the start, and shows once its turn comes ("active")
        info = mf.named("txtInfo", mf.sprite(children=[mf.named("txtVal", text)]))
        info[1]["shown_from"] = 2
        children.append(mf.named("info%d" % i, mf.sprite([None, "active"], [info], {1: mf.STOP}), at(i)))
    if with_image:
        # the shell gives "img" its background at the sprite's own size: the stage
        img = mf.sprite(children=[mf.named("fill", mf.box((1280, 720), (0, 0, 0, 255)))])
        children.insert(0, mf.named("intro", mf.sprite(children=[mf.named("img", img)])))
    # an opaque stage under it all, so that the menu the intro was started from is gone
    children.insert(0, mf.named("backdrop", mf.box((1280, 720), (0, 0, 0, 255))))
    return text_height(mf.sprite(children=children), 22)


def credits_panel():
    """The credits' "info" panel: heading, back button and the sixteen lines of the roll. A ticker among the
    lines asks for the next line each time its loop ends; "roll" is the list's one still frame, so that playing it
    again keeps the lines' texts."""
    step = mf.push(0, "updateCredits") + bytes([0x3D, 0x17])
    items = [mf.named("item%d" % k, mf.sprite(children=[
        mf.named(field, mf.text(), (x, 0)) for field, x in (("heading", 0), ("subHeading", 0), ("title", 0),
                                                             ("entry", 40))]), (0, 30 * k)) for k in range(16)]
    ticker = mf.sprite(frames=6, actions={6: step})
    # one frame: played on a last frame, a sprite loops back to its first and places its lines anew, empty
    options = mf.sprite(["roll"], items + [mf.named("ticker", ticker)], {1: mf.STOP})
    return [mf.named("info", mf.sprite(children=[mf.named("txtHeading", mf.text()), mf.named("btnBack", mf.button(),
                                                                                            (0, 560)),
                                                 mf.named("options", options, (0, 60))]), (340, 60))]


# their panels' own colours, which the program's front-end test tells apart
SCREEN_PANELS.update({"menuNewGame": (90, 60, 120), "menuDifficulty": (120, 60, 80), "menuCredits": (40, 100, 80)})

CAMPAIGN_SCREENS = {"menuNewGame": lambda: [mf.option_panel(8)], "menuDifficulty": lambda: [mf.option_panel(8)],
                    "menuCredits": credits_panel}

CAMPAIGN_TEXTS = [
    ("#str_swf_continue_game", "Continue Game"), ("#str_swf_continue_desc", "Go on from your last save."),
    ("#str_01866", "New Game"), ("#str_02209", "Start the campaign from its first map."),
    ("#str_01867", "Load Game"),
    ("#str_02207", "New Game"), ("#str_04088", "Difficulty"), ("#str_02218", "Credits"), ("#str_02305", "Back"),
    ("#str_swf_vork3", "VORK 3"), ("#str_swf_mordant", "Mordant Deep"), ("#str_swf_keldar_tales", "Keldar Tales"),
    ("#str_04089", "Recruit"), ("#str_02358", "For newcomers: enemies hit softly and rarely."),
    ("#str_04091", "Marine"), ("#str_02360", "The intended challenge."),
    ("#str_04093", "Veteran"), ("#str_02362", "Enemies hit hard and often."),
    ("#str_02357", "Nightmare"), ("#str_02364", "Finish the campaign to unlock. Health drains away."),
    ("#str_04052", "Year 2151."), ("#str_04053", "The relay on Vork Station has gone silent."),
    ("#str_04054", "Its crew of four hundred"), ("#str_04055", "sent no word for nine days."),
    ("#str_03012", "You are the only one sent."),
    ("#str_04056", "The shuttle leaves you at the lower dock."),
    ("#str_04057", "The lights are still on."),
    ("#str_04058", "Something moves"), ("#str_04059", "behind the bulkheads."),
    ("#str_04060", "Find the crew."), ("#str_04061", "Find out why."),
    ("#str_00100870", "Two years after Vork Station."),
    ("#str_00100854", "A survey ship finds a second signal."),
    ("#str_00100879", "It comes from deep under the ice."),
    ("#str_00100855", "The survey team went down a week ago."),
    ("#str_00100890", "Their beacon still answers."),
    ("#str_00100856", "Nothing else does."),
    ("#str_00200071", "The Keldar colony was the last to fall."),
    ("#str_00200072", "Its archive holds what the others lost."),
    ("#str_00200073", "Go in, take it back, get out."),
]


def campaign_texts():
    lines = ["// English texts of the new-game, difficulty and credits screens and the intros,",
             "// written by tools/make_ui_data.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, text) for key, text in CAMPAIGN_TEXTS]
    return ("\n".join(lines) + "\n}\n").encode()


# ---- the settings screens: controls, key bindings, game pad and the pad's layout diagram

def slider_bar():
    """A slider's 101 frames, one for each percent: ten segments, each shown from its tenth on."""
    segments = []
    for k in range(10):
        segment = mf.named("segment%d" % k, mf.box((10, 14), (235, 205, 120, 255)), (12 * k, 0))
        segment[1]["frames"] = set(range(10 * k + 2, 102))
        segments.append(segment)
    return mf.sprite(frames=101, children=segments)


def control_row():
    """A settings row: its label and the value's sprite of each option type, with the arrows that adjust it."""
    row = mf.button()
    row["children"] = row["children"] + [
        # the label, then the value between the arrows: a bar for a slider, else its text; a frame for each option
        # type, stopped on the first (a text's, which the row never stops at: played on, the frames looped and
        # placed the texts anew, empty)
        mf.named("type", mf.sprite(frames=5, actions={1: mf.STOP},
                                   children=[mf.label_text("label0"), mf.named("sliderBar", slider_bar(), (300, 4)),
                                             mf.named("sliderText", mf.label_text("sliderText")[1], (300, 0))])),
        mf.named("btnLess", mf.sprite(), (280, 0)), mf.named("btnMore", mf.sprite(), (420, 0))]
    return row


def settings_panel(rows, control):
    name, panel = mf.option_panel(rows)
    if control:
        # the rows lie right under "options", beside its scroll indicators
        for child_name, child in panel["children"]:
            if child_name != "options":
                continue
            child["children"] = [mf.named(item_name, control_row(), item["at"]) if item_name.startswith("item")
                                 else (item_name, item) for item_name, item in child["children"]]
    return name, panel


def bindings_panel():
    """The bindings' panel: fourteen rows, the restore button, the prompt that asks for a key and the highlight
    stopped on the row being bound."""
    name, panel = mf.option_panel(14)
    for child_name, child in panel["children"]:
        if child_name != "options":
            continue
        # the fourteen rows fit the screen's height in smaller texts: the action, its keys in the next column
        for item_name, item in child["children"]:
            if item_name.startswith("item"):
                row = int(item_name[4:])
                item["at"] = (360, BINDING_TOP + BINDING_STEP * row)
                for part_name, part in item["children"]:
                    if part_name in BINDING_COLUMNS:
                        part["at"] = (BINDING_COLUMNS[part_name], 0)
                        small_texts(part)
    blinder = []
    for row in range(14):
        fill = mf.named("fill%d" % row, mf.box((560, BINDING_STEP), (90, 90, 40, 160)),
                        (354, BINDING_TOP + BINDING_STEP * row))
        fill[1]["frames"] = {row + 1}
        blinder.append(fill)
    panel["children"] = panel["children"] + [
        mf.named("btnRestore", mf.button(), (200, 350)),
        mf.named("rebind", mf.sprite(children=[mf.named("txtPrompt", mf.text("#str_swf_press_key"))]), (200, 226)),
        mf.named("blinder", mf.sprite(frames=14, children=blinder))]
    return [(name, panel)]


# the bindings' rows: where the first stands, how far apart they run, and where each column starts in a row
BINDING_TOP = 436
BINDING_STEP = 18
BINDING_COLUMNS = {"label0": 0, "label1": 220, "label2": 400}


def small_texts(node):
    """Every text of the tree 15 units high, where the rest of the shell's are 22."""
    if node.get("kind") == "text":
        node["units"] = 15
    for _, child in node.get("children", []):
        small_texts(child)


LAYOUT_TEXTS = ["txtJoy1", "txtJoy2", "txtJoy3", "txtJoy4", "txtDpad", "txtStart", "txtBack", "txtLClick",
                "txtRClick", "txtLBumper", "txtRBumper", "txtLStick", "txtRStick", "txtLTrigger", "txtRTrigger"]


def layout_panel():
    """The layout screen's panel: its one row and the two pad diagrams, each with a text per button."""
    def diagram(frames):
        return mf.sprite(frames=frames, children=[mf.named(t, mf.text(), (0, 24 * i))
                                                  for i, t in enumerate(LAYOUT_TEXTS)])
    # the list binds its row right under "options", as every option list does
    row_list = mf.named("options", mf.sprite(children=[mf.named("item0", control_row())]))
    control_info = mf.sprite(children=[row_list, mf.named("layoutpada", diagram(4), (0, 60)),
                                       mf.named("layoutPADB", diagram(4), (0, 60))])
    return [mf.named("info", mf.sprite(children=[
        mf.named("txtHeading", mf.text()), mf.named("gradient", mf.sprite()),
        mf.named("controlInfo", control_info, (200, 110)), mf.named("btnBack", mf.button(), (0, 640))]))]


# the controls and the bindings apart from the hub, so that a screenshot tells which is up
SCREEN_PANELS.update({"menuControls": (30, 70, 120), "menuBindings": (120, 110, 70)})
SETTINGS_SCREENS = {"menuControls": lambda: [settings_panel(8, True)],
                    "menuBindings": bindings_panel,
                    "menuGamepad": lambda: [settings_panel(8, True)],
                    "menuControllerLayout": layout_panel}
SCREEN_HEADINGS.update({"menuControls": "#str_04158", "menuBindings": "#str_swf_controls_keyboard",
                        "menuGamepad": "#str_swf_gamepad_heading", "menuControllerLayout": "#str_swf_controller_layout"})

SETTINGS_TEXTS = [
    ("#str_04158", "Controls"), ("#str_02401", "Game Options"),
    ("#str_04160", "System"), ("#str_swf_stereoscopics", "Stereoscopic 3D"),
    ("#str_02166", "Keys, mouse and game pad."), ("#str_02168", "Aiming, weapons and game play."),
    ("#str_02170", "Video and audio."), ("#str_swf_customize_3d", "Set up stereoscopic 3D."),
    ("#str_swf_pause_menu", "Pause Menu"), ("#str_00395", "Back"), ("#str_SWF_SELECT", "Select"),
    ("#str_swf_keyboard", "Key Bindings"), ("#str_swf_binding_desc", "Choose the keys for each action."),
    ("#str_swf_gamepad", "Game Pad"), ("#str_swf_gamepad_desc", "Game pad settings and layout."),
    ("#str_swf_gamepad_enabled", "Use Game Pad"), ("#str_swf_invert_mouse", "Invert Mouse"),
    ("#str_swf_mouse_sens", "Mouse Sensitivity"), 
    ("#str_swf_controls_keyboard", "Key Bindings"), ("#str_swf_restore_defaults", "Restore Defaults"),
    ("#str_swf_press_key", "Press a key, or Escape to cancel"),
    ("#str_dlg_bind_restore", "Restore every key to its default?"),
    ("#str_dlg_pc_bind_exists", "That key runs another action. Bind it here instead?"),
    ("#str_02090", "Movement"), ("#str_02100", "Forward"), ("#str_02101", "Back"),
    ("#str_02102", "Move Left"), ("#str_02103", "Move Right"), ("#str_02104", "Jump"),
    ("#str_02105", "Crouch"), ("#str_02106", "Turn Left"), ("#str_02107", "Turn Right"), ("#str_02109", "Run"),
    ("#str_02095", "Actions"), ("#str_02112", "Attack"), ("#str_02114", "Next Weapon"),
    ("#str_02113", "Previous Weapon"), ("#str_02115", "Reload"), ("#str_swf_action_use", "Use"),
    ("#str_02116", "Look Up"), ("#str_02117", "Look Down"), ("#str_02121", "Flashlight"),
    ("#str_02093", "Weapons"), ("#str_00100177", "Fists"), ("#str_00100178", "Pistol"),
    ("#str_00100179", "Shotgun"), ("#str_00100180", "Machine Gun"), ("#str_00100181", "Chain Gun"),
    ("#str_00100182", "Grenades"), ("#str_00100183", "Plasma Gun"), ("#str_00100184", "Rockets"),
    ("#str_00100185", "Beam Rifle"), ("#str_swf_zevuriro_artifact", "Artifact"),
    ("#str_00100187", "Heavy Shotgun"), ("#str_04065", "Other"), ("#str_04067", "Quick Save"),
    ("#str_04068", "Quick Load"), ("#str_04069", "Screenshot"), ("#str_02068", "Chat"),
    ("#str_02122", "Team Chat"),
    ("#str_swf_gamepad_heading", "Game Pad"), ("#str_swf_gamepad_config", "Controller Layout"),
    ("#str_swf_config_desc", "Choose what each button does."), ("#str_swf_lefty_flip", "Left Handed"),
    ("#str_swf_invert_gamepad", "Invert Look"), ("#str_swf_vibration", "Vibration"),
    ("#str_swf_hor_sens", "Horizontal Sensitivity"), ("#str_swf_vert_sens", "Vertical Sensitivity"),
    ("#str_swf_joy_gammaLook", "Curved Look"), ("#str_swf_joy_mergedThreshold", "Merged Thresholds"),
    ("#str_swf_controller_layout", "Controller Layout"), ("#str_swf_config_pada_0", "Layout 1"),
    ("#str_swf_config_pada_1", "Layout 2"),
]
# the layout diagram's texts: "#str_swf_action" followed by the bound command
SETTINGS_TEXTS += [("#str_swf_action" + bind, label) for bind, label in (
    ("_forward", "Forward"), ("_back", "Back"), ("_moveLeft", "Move Left"), ("_moveRight", "Move Right"),
    ("_moveUp", "Jump"), ("_moveDown", "Crouch"), ("_left", "Turn Left"), ("_right", "Turn Right"),
    ("_speed", "Run"), ("_attack", "Attack"), ("_impulse14", "Next Weapon"), ("_impulse15", "Previous Weapon"),
    ("_impulse13", "Reload"), ("_use", "Use"), ("_lookUp", "Look Up"), ("_lookDown", "Look Down"),
    ("_impulse19", "Flashlight"), ("_impulse0", "Fists"), ("_impulse2", "Pistol"), ("_impulse3", "Shotgun"),
    ("_impulse5", "Machine Gun"), ("_impulse6", "Chain Gun"), ("_impulse7", "Grenades"),
    ("_impulse8", "Plasma Gun"), ("_impulse9", "Rockets"), ("_impulse10", "Beam Rifle"),
    ("_impulse12", "Artifact"), ("_impulse16", "Heavy Shotgun"), ("_pause", "Pause"),
    ("_impulse11", "Last Weapon"), ("_impulse18", "PDA"), ("_impulse20", "Scores"), ("_zoom", "Zoom"))]


# ---- the multiplayer screens: mode select and the party lobby

def party_lobby_panel():
    """The party lobby: its option panel, the members' rows as the screen's own "options", the privacy line
    and the wait time it hides."""
    members = mf.named("options", mf.sprite(children=[mf.named("heading0", mf.text()), mf.named("heading1", mf.text())] +
                                            [mf.named("item%d" % i, mf.lobby_row(), (0, 40 + 30 * i))
                                             for i in range(8)]), (700, 40))
    privacy = mf.named("matchInfo", mf.sprite(children=[mf.named("txtPrivacy", mf.text())]), (700, 320))
    wait = mf.named("waitTime", mf.sprite(children=[mf.named("txtVal", mf.text())]), (700, 360))
    return [mf.option_panel(8), members, privacy, wait]


MP_SCREENS = {"menuModeSelect": lambda: [mf.option_panel(8)], "menuPartyLobby": party_lobby_panel}
SCREEN_HEADINGS.update({"menuModeSelect": "#str_swf_find_match_heading", "menuPartyLobby": "#str_swf_multiplayer"})
SCREEN_PANELS.update({"menuModeSelect": (50, 120, 90), "menuPartyLobby": (130, 70, 40)})

MP_TEXTS = [
    ("#str_04260", "Deathmatch"), ("#str_04261", "Tourney"), ("#str_04262", "Team Deathmatch"),
    ("#str_04263", "Last Man Standing"), ("#str_swf_mode_ctf", "Capture the Flag"),
    # the modes' descriptions are in strings/english.lang
    ("#str_swf_find_match_heading", "Find Match"),
    ("#str_swf_join_public", "Quick Match"), ("#str_swf_quick_desc", "Join a public match of any mode."),
    ("#str_swf_find_match", "Find Match"), ("#str_swf_find_desc", "Choose a mode, then join a public match."),
    ("#str_swf_create_private", "Create Private Match"),
    ("#str_swf_create_desc", "Start a match for your party and choose its settings."),
    ("#str_swf_pwf", "Server Browser"), ("#str_swf_pwf_desc", "Find a server on the network."),
    ("#str_swf_leaderboards", "Leaderboards"), ("#str_swf_leaderboards_desc", "See the best players."),
    ("#str_swf_invite_only", "Invite Only"),
    ("#str_swf_toggle_privacy_desc", "Open the party to everyone, or to invited players only."),
    ("#str_swf_invite_friends", "Invite Friends"), ("#str_swf_invite_platform_party", "Invite Party"),
    ("#str_swf_kick", "Kick"), ("#str_swf_view_profile", "View Profile"),
    ("#str_swf_privacy_open", "Open party"), ("#str_swf_privacy_closed", "Invite only"),
    ("#str_online_join_error_full", "The party is full."),
    ("#str_dlg_pc_leave_lobby_ret_main", "Leave the party and return to the main menu?"),
    ("#str_dlg_pc_online_signing_request_leaderboards", "Sign in with a profile to see the leaderboards."),
    ("#str_map_arena_dm", "Arena"), ("#str_map_arena_tourney", "Duel Arena"),
    ("#str_map_arena_mixed", "Open Arena"),
    # the chat lines of capture the flag: takes, drops, returns, captures and the score after each capture
    ("#str_11101", "%s took the enemy flag"), ("#str_11102", "%s took your flag"),
    ("#str_11103", "The enemy flag is down"), ("#str_11104", "Your flag is down"),
    ("#str_11105", "The %s flag is home"), ("#str_11107", "Red %i, Blue %i"),
    ("#str_11110", "Blue"), ("#str_11111", "Red"),
    ("#str_11120", "%s returned the enemy flag"), ("#str_11121", "%s returned your flag"),
    ("#str_11122", "%s captured the enemy flag"), ("#str_11123", "%s captured your flag"),
    # the match's chat lines: deaths, joining a team or the spectators, leaving, the lead and the limits
    ("#str_04289", "%s died"), ("#str_04290", "%s was telefragged by %s"), ("#str_04291", "%s was team-killed by %s"),
    ("#str_04292", "%s was killed by %s"), ("#str_04293", "%s suicided"), ("#str_04280", "%s joined %s"),
    ("#str_04285", "%s spectates"), ("#str_11604", "%s left"), ("#str_02499", "Red"), ("#str_02500", "Blue"),
    ("#str_06732", "The leader lost the lead"), ("#str_04287", "Sudden death"), ("#str_04284", "Time is up"),
    ("#str_04281", "%s wins"), ("#str_04282", "%s team wins"), ("#str_04283", "%s is the last one standing"),
    ("#str_11100", "%s team captured the most"), ("#str_07177", "%s entered the game"),
    ("#str_06747", "Spectating is not allowed on this server"),
]


# ---- the game lobby and the match settings

def game_lobby_panel():
    """The game lobby: its option panel, the players' rows as the screen's own "options", the match's map, mode
    and privacy, and the countdown's text."""
    players = mf.named("options", mf.sprite(children=[mf.named("item%d" % i, mf.lobby_row(), (0, 40 + 30 * i))
                                                      for i in range(8)]), (700, 40))
    info = mf.named("matchInfo", mf.sprite(children=[mf.named(n, mf.text(), (0, 30 * i)) for i, n in
                                                     enumerate(("txtMapName", "txtModeName", "txtPrivacy"))]),
                    (700, 300))
    wait = mf.named("waitTime", mf.sprite(children=[mf.named("txtVal", mf.text())]), (700, 400))
    return [mf.option_panel(8), players, info, wait]


MP_SCREENS.update({"menuGameLobby": game_lobby_panel, "menuMatchSettings": lambda: [settings_panel(8, True)]})
SCREEN_HEADINGS.update({"menuGameLobby": "#str_swf_multiplayer", "menuMatchSettings": "#str_swf_match_settings_heading"})
SCREEN_PANELS.update({"menuGameLobby": (40, 90, 130), "menuMatchSettings": (90, 60, 110)})

MP_TEXTS += [
    ("#str_swf_start_match", "Start Match"), ("#str_swf_quick_start_desc", "Start the match now."),
    ("#str_swf_match_settings", "Match Settings"),
    ("#str_swf_match_setting_desc", "Choose the mode, map and limits of the match."),
    ("#str_online_game_starts_in_second", "The match starts in <DNT_VAL> second"),
    ("#str_online_game_starts_in_seconds", "The match starts in <DNT_VAL> seconds"),
    ("#str_dlg_pc_leave_lobby_ret_new_party", "Leave the match and return to your party?"),
    ("#str_swf_match_settings_heading", "Match Settings"), ("#str_swf_mode", "Mode"), ("#str_02049", "Map"),
    ("#str_02183", "Time Limit"), ("#str_00100917", "Frag Limit"), ("#str_02844", "None"),
    ("#str_swf_filter_random", "Random"),
]



# ---- the server browser and the leaderboards

def browser_panel():
    """The server browser: the option panel with ten server rows; the help tooltip shows the focused server's
    players, map and mode."""
    return [mf.option_panel(10)]


def leaderboard_row():
    """A page row: rank, player name and score side by side."""
    row = mf.button()
    columns = {"label0": 0, "label1": 80, "label2": 420}
    row["children"] = [mf.named(n, c, (columns[n], 0)) if n in columns else (n, c) for n, c in row["children"]]
    return row


def leaderboard_button():
    """A page or board button with the controller icon it shows off the PC (a frame for each platform)."""
    button = mf.button()
    button["children"] = list(button["children"]) + [mf.named("btnImg", mf.sprite(frames=4))]
    return button


def leaderboards_panel():
    """The leaderboards: the board's name, sixteen rows, the next and previous board and page buttons, and the
    message panel with its spinner frame (1) and its still frame (2) that stands over the list."""
    rows = [mf.named("item%d" % i, leaderboard_row(), (360, 150 + 24 * i)) for i in range(16)]
    spinner = mf.named("spin", mf.box(24, (230, 200, 90, 255)))
    spinner[1]["frames"] = {1}
    graphic = mf.sprite(frames=2, children=[spinner])
    pacifier = mf.sprite(children=[mf.named("message", mf.text(), (40, 0)), mf.named("graphic", graphic)])
    buttons = [mf.named(name, leaderboard_button(), at) for name, at in
               (("btnPrevious", (360, 110)), ("btnNext", (800, 110)), ("btnPageUp", (900, 150)),
                ("btnPageDwn", (900, 500)))]
    return [mf.named("info", mf.sprite(children=[
        mf.named("txtHeading", mf.text()), mf.named("gradient", mf.sprite()),
        mf.named("helpTooltip", mf.sprite([None, "show", None, "shown", "hide", None, "hidden"],
                                          [mf.named("txtOption", mf.sprite(children=[mf.named("txtValue", mf.text())]))])),
        mf.named("txtLbType", mf.text(), (480, 110)),
        mf.named("options", mf.sprite(children=rows + mf.indicators())),
        mf.named("btnBack", mf.button(), (0, 300)),
        mf.named("pacifier", pacifier, (460, 300))] + buttons))]


MP_SCREENS.update({"menuPWF": browser_panel, "menuLeaderboards": leaderboards_panel})
SCREEN_HEADINGS.update({"menuPWF": "#str_swf_pwf_heading", "menuLeaderboards": "#str_swf_leaderboards_global_heading"})
SCREEN_PANELS.update({"menuPWF": (60, 100, 60), "menuLeaderboards": (110, 90, 40)})

BROWSER_BOUND_NAMES = (["menuPWF/info/options/item%d/label0/txtVal" % i for i in range(10)] +
                       ["menuLeaderboards/info/options/item%d/label%d/txtVal" % (i, c) for i in range(16)
                        for c in range(3)] +
                       ["menuLeaderboards/info/%s" % n for n in ("txtLbType", "pacifier", "btnNext", "btnPrevious",
                                                                 "btnPageDwn", "btnPageUp")] +
                       ["menuLeaderboards/info/%s/btnImg" % n for n in ("btnNext", "btnPrevious", "btnPageDwn",
                                                                        "btnPageUp")] +
                       ["menuLeaderboards/info/pacifier/%s" % n for n in ("message", "graphic")])

MP_TEXTS += [
    ("#str_swf_pwf_heading", "Server Browser"), ("#str_swf_no_servers_found", "No servers found."),
    ("#str_online_in_lobby", "In lobby"), ("#str_02396", "Players:"), ("#str_02045", "Map:"),
    ("#str_02044", "Mode:"), ("#str_02276", "Refresh"),
    ("#str_swf_party_lobby", "Party Lobby"), ("#str_swf_next", "Next"), ("#str_swf_prev", "Previous"),
    ("#str_swf_next_page", "Next Page"), ("#str_swf_prev_page", "Previous Page"),
    ("#str_online_leaderboards_toggle_filter", "Change Filter"), ("#str_online_loading", "Loading..."),
    ("#str_online_leaderboards_error_failed", "The leaderboard could not be read."),
    ("#str_online_leaderboards_error_not_ranked", "You have no rank on this leaderboard."),
    ("#str_online_leaderboards_no_data", "This leaderboard has no entries."),
    ("#str_swf_leaderboards_global_heading", "Leaderboards"),
    ("#str_swf_leaderboards_global_self_heading", "Leaderboards: Around You"),
    ("#str_swf_leaderboards_friends_heading", "Leaderboards: Friends"),
]

def mp_texts():
    lines = ["// English texts of the multiplayer screens and arenas, written by tools/make_ui_data.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, text) for key, text in MP_TEXTS]
    return ("\n".join(lines) + "\n}\n").encode()


def mp_bound_names():
    """Every sprite and text the mode-select and party lobby screens bind, by path from the root."""
    names = []
    for screen in MP_SCREENS:
        names += ["%s/info/%s" % (screen, n) for n in ("txtHeading", "gradient", "helpTooltip", "btnBack")]
        names += ["%s/info/options/item%d" % (screen, i) for i in range(8)]
    names += ["menuPartyLobby/options/item%d/%s" % (i, n) for i in range(8) for n in ("itemName", "chaticon")]
    names += ["menuGameLobby/options/item%d/%s" % (i, n) for i in range(8) for n in ("itemName", "chaticon")]
    names += ["menuGameLobby/matchInfo/%s" % n for n in ("txtMapName", "txtModeName", "txtPrivacy")]
    names += ["menuGameLobby/waitTime/txtVal"]
    names += ["menuMatchSettings/info/options/item%d/type/sliderText" % i for i in range(4)]
    names += BROWSER_BOUND_NAMES
    return names + ["menuPartyLobby/matchInfo/txtPrivacy", "menuPartyLobby/waitTime"]


def check_mp_names(data):
    """python3-yaswfp, reading the shell movie back, finds every name the multiplayer screens bind."""
    children = {}
    for line in mf.yaswfp_tree(data):
        path, rest = line.split(" frames=")
        children[path] = rest.split("] children=[")[1].rstrip("]").split(",")
    for name in mp_bound_names():
        parent, _, leaf = name.rpartition("/")
        assert leaf in children.get(parent, []), "the shell movie lacks %s" % name


# ---- the game options, system options, resolution and stereoscopic screens

def stereo_panel():
    """The stereoscopic screen's panel: four rows and the two eyes' previews beside them."""
    name, panel = settings_panel(4, True)
    panel["children"] = panel["children"] + [mf.named("leftEye", mf.sprite(), (760, 420)),
                                             mf.named("rightEye", mf.sprite(), (900, 420))]
    return [(name, panel)]


def eye_picture(left):
    """A preview of one eye: the same box seen from a little to its side, tinted for that eye."""
    tint = (150, 40, 40) if left else (40, 120, 150)
    image = Image.new("RGBA", (128, 128), tint + (255,))
    draw = ImageDraw.Draw(image)
    shift = -6 if left else 6
    draw.rectangle((34 + shift, 34, 94 + shift, 94), fill=(230, 230, 230, 255))
    draw.rectangle((48 - shift, 48, 80 - shift, 80), fill=(60, 60, 60, 255))
    return image


# each its own panel colour, so that a screenshot tells them apart
SCREEN_PANELS.update({"menuGameOptions": (60, 100, 70), "menuSystemOptions": (90, 60, 110),
                      "menuResolution": (110, 90, 50), "menuStereoscopics": (100, 50, 60)})
SETTINGS_SCREENS.update({"menuGameOptions": lambda: [settings_panel(8, True)],
                         "menuSystemOptions": lambda: [settings_panel(8, True)],
                         "menuResolution": lambda: [settings_panel(7, False)],
                         "menuStereoscopics": stereo_panel})
SCREEN_HEADINGS.update({"menuGameOptions": "#str_02129", "menuSystemOptions": "#str_00183",
                        "menuResolution": "#str_02154", "menuStereoscopics": "#str_swf_stereoscopics_heading"})

OPTIONS_TEXTS = [
    ("#str_02129", "Game Options"), ("#str_swf_fov", "Field of View"),
    ("#str_swf_checkpoints", "Checkpoints"), ("#str_02135", "Auto Weapon Switch"),
    ("#str_02134", "Auto Weapon Reload"), ("#str_swf_aim_assist", "Aim Assist"), ("#str_04102", "Always Run"),
    ("#str_swf_flashlight_shadows", "Weapon Shadows"),
    ("#str_00183", "System Options"), ("#str_02154", "Display Mode"), ("#str_swf_framerate", "Frame Rate"),
    ("#str_04126", "Vertical Sync"), ("#str_swf_smart", "Smart"), ("#str_04128", "Antialiasing"),
    ("#str_swf_motionblur", "Motion Blur"), ("#str_swf_lodbias", "Texture Detail"), ("#str_02155", "Brightness"),
    ("#str_02163", "Volume"), ("#str_swf_monitor", "Monitor"),
    ("#str_dlg_confirm_display_changes", "Keep these display settings?"),
    ("#str_time_remaining", "Reverting in <DNT_VAL> seconds"),
    ("#str_dlg_game_restart_required", "The change takes effect when the game starts again."),
    ("#str_00100113", "Later"), ("#str_02487", "Restart Now"),
    ("#str_swf_stereoscopics_heading", "Stereoscopic 3D"), ("#str_swf_stereoscopic_rendering", "3D Mode"),
    ("#str_swf_stereo_seperation", "Eye Separation"), ("#str_swf_stereo_eye_swap", "Swap Eyes"),
    ("#str_00641", "Off"), ("#str_swf_stereo_side_by_side", "Side by Side"),
    ("#str_swf_stereo_top_and_bottom", "Top and Bottom"), ("#str_swf_stereo_side_by_side_full", "Full Side by Side"),
    ("#str_swf_stereo_interlaced", "Interlaced"), ("#str_swf_stereo_quad", "Quad Buffer"),
]


def options_texts():
    lines = ["// English texts of the game, system, display and stereoscopic options, written by",
             "// tools/make_ui_data.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, text) for key, text in OPTIONS_TEXTS]
    return ("\n".join(lines) + "\n}\n").encode()


def key_name_texts():
    """The English names of the keys whose names the key input system localises: the names it writes."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "framework", "console", "KeyInput.cpp")
    with open(path) as f:
        return re.findall(r'\{K_\w+, "([^"]+)", "(#str_\d+)"\}', f.read())


def settings_texts():
    lines = ["// English texts of the settings screens and the key names, written by tools/make_ui_data.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, text) for key, text in SETTINGS_TEXTS]
    lines += ['\t"%s"\t"%s"' % (key, name) for name, key in key_name_texts()]
    return ("\n".join(lines) + "\n}\n").encode()


def planet_picture(size, hue):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse((2, 2, size - 3, size - 3), fill=hue + (255,))
    draw.ellipse((size // 4, size // 5, size // 2, size // 3), fill=tuple(min(255, c + 60) for c in hue) + (255,))
    return image


# ---- the menus' sounds: sine tones, mono 16-bit at 22050 Hz

RATE = 22050


def wave_bytes(samples):
    body = struct.pack("<%dh" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def tones(notes, seconds, level=0.3):
    """Each frequency of notes for seconds, faded in and out so that no note clicks."""
    out = []
    count = int(seconds * RATE)
    fade = min(count // 4, RATE // 100)
    for frequency in notes:
        for i in range(count):
            envelope = min(1.0, i / fade, (count - 1 - i) / fade) if fade else 1.0
            out.append(int(32767 * level * envelope * math.sin(2 * math.pi * frequency * i / RATE)))
    return out


# shader name, file, flags, notes in Hz, seconds a note
MENU_SOUNDS = [
    ("gui/menu_music", "menu_music", "looping global", (220, 277, 330, 277, 247, 294, 370, 294), 0.5),
    ("abyss_music_credits", "credits_music", "looping global", (196, 247, 294, 247), 0.75),
    ("gui/list_scroll", "list_scroll", "global", (880,), 0.04),
    ("gui/btn_PDA_advance", "advance", "global", (660, 990), 0.05),
    ("gui/btn_PDA_back", "back", "global", (990, 660), 0.05),
    ("gui/menu_build_on", "build_on", "global", (440, 660), 0.06),
    ("gui/pda_next_tab", "next_tab", "global", (660, 440), 0.06),
    ("gui/pda_prev_tab", "prev_tab", "global", (440, 660), 0.06),
    ("gui/btn_set_focus", "focus", "global", (1320,), 0.03),
    ("gui/btn_roll_over", "roll_over", "global", (1100,), 0.03),
    ("gui/btn_roll_out", "roll_out", "global", (990,), 0.03),
    ("gui/teletype/print_text", "print_text", "global", (2000,), 0.02),
    ("gui/vorkintro", "intro_voice", "global", (150, 180, 150), 0.4),
]


def sound_shaders():
    lines = ["// The menus' sounds, written by tools/make_ui_data.py."]
    for name, stem, flags, _, _ in MENU_SOUNDS:
        lines.append("sound %s { %s sound/shell/%s.wav }" % (name, flags, stem))
    return ("\n".join(lines) + "\n").encode()


# ---- the English texts of the load, save and pause screens, loaded beside strings/english.lang

SAVE_SCREEN_TEXTS = [
    ("#str_no_saves_found", "No saved games"),
    ("#str_swf_corrupt_file", "Damaged saved game"),
    ("#str_swf_wrong_version", "Saved by a newer version"),
    ("#str_swf_damaged", "This saved game is damaged."),
    ("#str_swf_new_save_game", "New saved game"),
    # difficulty, play time, game title
    ("#str_swf_save_info_format", "%s difficulty, played %s, %s"),
    ("#str_swf_vork3", "VORK 3"),
    ("#str_swf_mordant", "Mordant"),
    ("#str_swf_keldar_tales", "Keldar Tales"),
    ("#str_savegame_title", "Saved game"),
    ("#str_04089", "Recruit"),
    ("#str_04091", "Marine"),
    ("#str_04093", "Veteran"),
    ("#str_02357", "Nightmare"),
    ("#str_swf_pause_menu", "Pause menu"),
    ("#str_02179", "Save game"),
    ("#str_02211", "Keep your progress in a saved game."),
    ("#str_02213", "Go on from a saved game."),
    ("#str_02315", "Delete"),
    ("#STR_SWF_CANCEL", "Cancel"),
    ("#str_00395", "Back"),
    ("#str_SWF_SELECT", "Select"),
    ("#str_04106", "Resume"),
    ("#str_swf_resume_desc", "Back to the game."),
    ("#str_swf_restart_map", "Restart map"),
    ("#str_swf_exit_game", "Exit game"),
    ("#str_swf_exit_game_desc", "Leave this game for the main menu."),
    ("#str_swf_leave_game", "Leave game"),
    ("#str_swf_invite_friends_upper", "INVITE FRIENDS"),
    ("#str_swf_invite_desc", "Ask your friends to join this game."),
    ("#str_dlg_restart_progress_lost", "Restart the map? Progress since your last save will be lost."),
    ("#str_04271", "Restart"),
    ("#str_online_confirm_quit_generic", "Leave this game?"),
    ("#str_online_confirm_quit_game", "Leave this game? Its results will not count."),
]


def save_screen_texts():
    lines = ["// English texts of the load, save and pause screens; written by tools/make_ui_data.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, text) for key, text in SAVE_SCREEN_TEXTS]
    return ("\n".join(lines + ["}", ""])).encode()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_ui_data.py <base folder>")
    base = sys.argv[1]

    def put(rel, image):
        write_if_changed(os.path.join(base, rel), tga_bytes(image))

    put("ui/assets/guicursor_arrow.tga", arrow_cursor())
    put("ui/assets/guicursor_hand.tga", hand_cursor())
    for key, colour in (("a", PAD_A["a"]), ("b", PAD_A["b"]), ("x", PAD_A["x"]), ("y", PAD_A["y"])):
        put("ui/assets/guicursor_hand_%s.tga" % key, hand_cursor(key.upper(), colour))
    for name, kind in (("scrollbarh", "h"), ("scrollbarv", "v"), ("scrollbar_thumb", "thumb"),
                       ("scrollbar_right", "right"), ("scrollbar_left", "left"), ("scrollbar_up", "up"),
                       ("scrollbar_down", "down")):
        put("ui/assets/%s.tga" % name, scroll_part(kind))

    controller = "guis/assets/hud/controller/"
    for key, colour in PAD_A.items():
        put(controller + "pada/%s.tga" % key, face_button(37, colour, label=key))
    for key, colour in PAD_B.items():
        put(controller + "padb/%s.tga" % key, face_button(37, colour, symbol=key))
    for family, names in (("pada", (("rt", "RT"), ("lt", "LT"), ("lb", "LB"), ("rb", "RB"))),
                          ("padb", (("r2", "R2"), ("l2", "L2"), ("l1", "L1"), ("r1", "R1")))):
        for key, label in names:
            trigger = label[1] in "T2"
            size = (64, 52) if trigger else (52, 32)
            put(controller + "%s/%s.tga" % (family, key), shoulder_button(size[0], size[1], label, trigger))
    for button in (1, 2, 3):
        put(controller + "mouse%d.tga" % button, mouse_icon(button))

    for name, title, hue in (("default", "VORK 3", (40, 44, 56)), ("testbox", "Test Box", (70, 50, 40)),
                             ("rooms", "Four Rooms", (40, 60, 70)), ("testdm", "Test Arena", (70, 36, 40)),
                             ("navtest", "Navigation Test", (44, 64, 48)), ("movertest", "Mover Test", (64, 56, 36))):
        put("guis/assets/loadscreens/%s.tga" % name, load_screen(title, hue))
    # the camera test map's (tools/make_camera_data.py)
    put("guis/assets/loadscreens/camtest.tga", load_screen("Camera Test", (48, 40, 70)))
    # the door test map's (tools/make_door_map.py)
    put("guis/assets/loadscreens/doortest.tga", load_screen("Door Test", (56, 44, 64)))
    # the elevator test map's (tools/make_elevator_map.py)
    put("guis/assets/loadscreens/elevatortest.tga", load_screen("Elevator Test", (40, 56, 64)))
    # the side-room test map's (tools/make_sideroom_map.py)
    put("guis/assets/loadscreens/sideroom.tga", load_screen("Side Room", (60, 44, 52)))
    # the trigger test map's (tools/make_trigger_map.py)
    put("guis/assets/loadscreens/triggertest.tga", load_screen("Trigger Test", (64, 48, 40)))
    # the world-entity test map's (tools/make_world_map.py)
    put("guis/assets/loadscreens/worldtest.tga", load_screen("World Test", (44, 60, 56)))
    # the movement test map's (tools/make_move_map.py)
    put("guis/assets/loadscreens/testmove.tga", load_screen("Movement Test", (52, 52, 60)))
    # the props test map's (tools/make_world_map.py)
    put("guis/assets/loadscreens/propstest.tga", load_screen("Props Test", (60, 52, 44)))
    # the camera test map's (tools/make_world_map.py)
    put("guis/assets/loadscreens/cameratest.tga", load_screen("Camera Test", (40, 48, 60)))
    # the figure test map's (tools/make_af_data.py)
    put("guis/assets/loadscreens/figuretest.tga", load_screen("Figure Test", (44, 56, 64)))
    # the grabber room's (tools/make_grabber_data.py)
    put("guis/assets/loadscreens/grabbertest.tga", load_screen("Grabber Test", (60, 44, 52)))
    # the vehicle test map's (tools/make_vehicle_map.py)
    put("guis/assets/loadscreens/vehicletest.tga", load_screen("Vehicle Test", (52, 60, 44)))
    # the glass test map's (tools/make_glass_data.py)
    put("guis/assets/loadscreens/glasstest.tga", load_screen("Glass Test", (44, 56, 68)))
    # the airless room's (tools/make_damage_data.py)
    put("guis/assets/loadscreens/airless.tga", load_screen("Airless Room", (40, 52, 68)))
    # the guided missile's test map's (tools/make_special_projectile_data.py)
    put("guis/assets/loadscreens/guidedtest.tga", load_screen("Guided Test", (64, 44, 40)))
    # the HUD's two rooms (tools/make_hud_map.py)
    put("guis/assets/loadscreens/hudrooms.tga", load_screen("HUD Rooms", (48, 60, 52)))
    # the two spawn test maps' (tools/make_spawn_data.py)
    put("guis/assets/loadscreens/spawn_a.tga", load_screen("Spawn A", (56, 48, 64)))
    put("guis/assets/loadscreens/spawn_b.tga", load_screen("Spawn B", (64, 56, 48)))
    # the levels the front end names, smaller: the loading screen stretches them to fit
    for name, title, _, _, _, _, colour in make_campaign_maps.all_maps():
        hue = tuple(int(float(c) * 64) for c in colour.split())
        put("guis/assets/loadscreens/%s.tga" % name.split("/")[-1], load_screen(title, hue).resize((256, 128)))

    for stem, title, subtitle, hue in GAME_COVERS:
        put("guis/assets/mainmenu/%s.tga" % stem, game_cover(title, subtitle, hue))

    put("textures/vork/floor.tga", floor_texture())
    put("textures/vork/wall.tga", wall_texture())

    write_if_changed(os.path.join(base, "swf/dialog.swf"), dialog_movie().data())
    write_if_changed(os.path.join(base, "swf/save_indicator.swf"), save_indicator_movie().data())
    write_if_changed(os.path.join(base, "swf/loading/default.swf"), loading_movie().data())

    font = MOVIE_FONT.encode()
    stage = (1280, 720)
    # the shells take keys and the pointer only once their script asks for them
    shell_movie = mf.movie(shell_tree(False), font, stage, mf.TAKE_INPUT)[0]
    check_mp_names(shell_movie)
    write_if_changed(os.path.join(base, "swf/shell.swf"), shell_movie)
    write_if_changed(os.path.join(base, "swf/pause.swf"), mf.movie(shell_tree(True), font, stage, mf.TAKE_INPUT)[0])
    for name in INTROS:
        write_if_changed(os.path.join(base, "swf/%s.swf" % name),
                         intro_movie(intro_tree(name), INTROS[name][3]))
    write_if_changed(os.path.join(base, "strings/english_campaign.lang"), campaign_texts())
    write_if_changed(os.path.join(base, "strings/english_settings.lang"), settings_texts())
    put("gui/intro/introloop.tga", load_screen("", (24, 28, 44)).resize((256, 128)))
    put("gui/intro/colonyflyby.tga", load_screen("", (44, 34, 28)).resize((256, 128)))
    put("gui/shell/planet_spin.tga", planet_picture(128, (70, 120, 160)))
    for _, stem, _, notes, seconds in MENU_SOUNDS:
        write_if_changed(os.path.join(base, "sound/shell/%s.wav" % stem), wave_bytes(tones(notes, seconds)))
    write_if_changed(os.path.join(base, "sound/shell.sndshd"), sound_shaders())
    write_if_changed(os.path.join(base, "strings/english_saves.lang"), save_screen_texts())
    # the multiplayer screens and arenas (tools/make_mp_maps.py)
    write_if_changed(os.path.join(base, "strings/english_multiplayer.lang"), mp_texts())
    for stem, title, hue in (("arena_dm", "Arena", (70, 40, 36)), ("arena_tourney", "Duel Arena", (60, 36, 60)),
                             ("arena_mixed", "Open Arena", (36, 60, 56))):
        put("guis/assets/loadscreens/%s.tga" % stem, load_screen(title, hue))
    write_if_changed(os.path.join(base, "strings/english_options.lang"), options_texts())
    put("guis/assets/mainmenu/stereo_left.tga", eye_picture(True))
    put("guis/assets/mainmenu/stereo_right.tga", eye_picture(False))


if __name__ == "__main__":
    main()
