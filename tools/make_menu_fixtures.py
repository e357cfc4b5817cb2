#!/usr/bin/python3
"""Fixture movies of the menu tests, from a small tree description.

    tools/make_menu_fixtures.py [game/menus/tests/data] [fuzz/support]

Each movie is a tree of named sprites and texts: sprites with the frame labels
the menu widgets play ("rollOn", "sel_down", "refreshCarousel" steps, ...),
edit texts in the font "fixed" (the tests give it 10-unit advances), "hitBox"
children and the screen buttons the shortcut table is bound to. They are
written through the test-movie writer (tools/swf_writer.py) and listed back
with python3-yaswfp, which must find every sprite with its labels and
children; the listing is written beside each movie (".tree"). The menu fuzz
target takes the same movie from a header of its bytes ("MenuMovie.h").
"""

import io
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swf_writer  # noqa: E402

FONT_ID = 1
FONT_HEIGHT = 960  # twips: 48 units, the engine font's own size

# frame actions: a stop, and a step end that stops and then calls the movie's "refreshCarousel",
# which may start the next step
STOP = bytes([0x07, 0x00])


def push(*values):
    body = b""
    for v in values:
        if isinstance(v, int):
            body += b"\x07" + struct.pack("<i", v)
        else:
            body += b"\x00" + v.encode() + b"\0"
    return b"\x96" + struct.pack("<H", len(body)) + body


REFRESH = bytes([0x07]) + push(0, "refreshCarousel") + bytes([0x3D, 0x17, 0x00])  # Stop, CallFunction, Pop, End


def sprite(labels=(), children=(), actions=None, frames=None):
    """A sprite of one frame a label (None: no label), stopping at each, with named children."""
    count = max(len(labels), frames or 1)
    return {"kind": "sprite", "labels": list(labels) + [None] * (count - len(labels)),
            "children": list(children), "actions": actions or {}}


def text(initial="", multiline=False):
    return {"kind": "text", "text": initial, "multiline": multiline}


def box(size, colour):
    """A solid square of size stage units (or a (width, height) rectangle) from the origin: what the screen test
    reads back and clicks."""
    return {"kind": "shape", "size": size, "colour": colour}


def picture(size):
    """A rectangle a sprite's material fills: a fill with no image of its own, so the replacing material's texture
    spans it (a solid fill would show only the material's corner texel)."""
    return {"kind": "shape", "size": size, "picture": True}


def named(name, node, at=(0, 0)):
    """A child by its instance name, placed at a stage offset in its parent."""
    node = dict(node)
    node["at"] = at
    return (name, node)


def label_text(name):
    return named(name, sprite(children=[named("txtVal", text())]))


BUTTON_LABELS = ["up", "over", "sel_over", "down", "sel_down", "release", "sel_release", "out", "sel_out",
                 "disabled", "selecting", "unselecting", "sel_up"]


def button(hit_box=True, selected_labels=True):
    labels = [b for b in BUTTON_LABELS if selected_labels or not b.startswith("sel_") or b == "sel_up"]
    children = [label_text("label0"), label_text("label1"), label_text("label2"),
                named("img", sprite()), named("imgTop", sprite()),
                named("focusIndicator", sprite([None, "show", "hide"]))]
    if hit_box:
        children.append(named("hitBox", sprite()))
    return sprite(labels, children)


SCREEN_BUTTONS = ["btnUp", "btnDown", "btnUp_LStick", "btnDown_LStick", "btnUp_RStick", "btnDown_RStick",
                  "btnPageUp", "btnPageDown", "btnHome", "btnEnd", "btnLeft", "btnRight", "btnLeft_LStick",
                  "btnRight_LStick", "btnLeft_RStick", "btnRight_RStick"]


SCREEN_LABELS = ["rollOn", "idle", "rollOnFront", "rollOnBack", "rollOff", "rollOffBack", "rollOffFront"]


def screen(name, extra=()):
    return named(name, sprite(SCREEN_LABELS, [named("options", sprite())] + list(extra)))


def shown_screen(name, extra=()):
    """A shell screen whose widgets are there from "rollOn" to its roll-off frames, stopped first on an empty
    frame, as the shipped shell's are: a screen not shown is no instances to build, draw and tear down."""
    labels = [None] + SCREEN_LABELS
    node = sprite(labels, [named("options", sprite())] + list(extra), {1: STOP})
    node["children_at"] = (labels.index("rollOn") + 1, labels.index("rollOff") + 1)
    return named(name, node)


def option_panel(rows):
    """A screen's "info" panel: its heading and the gradient beside it, an option list whose rows (the slots its
    list binds, right under "options") run 26 units apart under the screen's panel, the help tooltip and a back
    button."""
    return named("info", sprite(children=[
        named("txtHeading", text()), named("gradient", sprite()),
        named("helpTooltip", sprite([None, "show", None, "shown", "hide", None, "hidden"],
                                    [named("txtOption", sprite(children=[named("txtValue", text())]))])),
        named("options", sprite(children=[named("item%d" % i, button(), at=(360, 436 + 26 * i))
                                          for i in range(rows)] + indicators())),
        named("btnBack", button(), at=(0, 300))]))


PROMPT_COLOURS = {"joy1": (255, 0, 0, 255), "joy2": (0, 255, 0, 255), "joy3": (0, 0, 255, 255),
                  "joy4": (255, 255, 0, 255), "joy10": (255, 0, 255, 255), "tab": (0, 255, 255, 255)}


def prompt(name):
    # the icon is a 20-unit square of the prompt's own colour, the label beside it
    icon = sprite(frames=3, children=[named("box", box(20, PROMPT_COLOURS[name]))])
    return sprite(children=[named("txt_info", text(), at=(25, 0)), named("img", icon)])


def carousel(buttons=False):
    """Five slots; with buttons, each slot is a button whose state frames the carousel plays."""
    # each step animation is two frames: its label, then the call back into the game
    labels, actions = ["idle"], {1: STOP}
    for step in ["left", "right", "leftFast", "rightFast"]:
        labels += [step, None]
        actions[len(labels)] = REFRESH
    items = [named("item%d" % i, button() if buttons else
                   sprite(children=[named("img", sprite()), named("imgTop", sprite())])) for i in range(5)]
    return sprite(labels, items, actions)


def indicators():
    return [named("upIndicator", sprite()), named("downIndicator", sprite())]


def bar_button():
    """An entry of the menu bar or the tab bar: a label, the bars stretched under it, a hit box and a backing."""
    return sprite(BUTTON_LABELS, [named("txtVal", text()), named("sel", sprite(children=[named("bar", sprite())])),
                                  named("hover", sprite(children=[named("bar", sprite())])),
                                  named("hitBox", sprite()), named("backing", sprite())])


def lobby_row():
    return sprite(BUTTON_LABELS, [label_text("itemName"), label_text("label0"), named("chaticon", sprite(frames=5)),
                                  named("hitBox", sprite())])


LISTS = [
    # ten slots 24 units apart down the left, with a white square a test may move beside a row; a scroll bar
    # whose track runs from stage y 100 to 300, its node's knob centred on the node
    named("optList", sprite(children=[named("item%d" % i, button(), at=(40, 80 + 24 * i)) for i in range(10)] +
                            indicators() + [named("cursor", sprite(children=[named("square", box(16, (255, 255, 255, 255)))]), at=(16, 82))])),
    named("scrollbar", sprite(children=[named("top", sprite()), named("bottom", sprite(), at=(0, 200)),
                                        named("node", sprite(children=[
                                            named("knob", box(20, (255, 128, 0, 255)), at=(-10, -10))]))]),
          at=(600, 100)),
    named("browser", sprite(children=[named("item%d" % i, button()) for i in range(4)] + indicators())),
    named("lobby", sprite(children=[named("heading0", text()), named("heading1", text())] +
                          [named("item%d" % i, lobby_row()) for i in range(4)])),
    named("menuBar", sprite(children=[named("btn%d" % i, bar_button()) for i in range(4)] +
                            [named("backing", sprite())])),
    named("tabBar", sprite(children=[named("optionLeft%d" % i, bar_button()) for i in range(3)] +
                           [named("option", bar_button())] +
                           [named("optionRight%d" % i, bar_button()) for i in range(3)])),
    named("infoBox", sprite(children=[named("info", sprite(children=[
        named("heading", sprite(children=[named("txtVal", text())])), named("txtBody", text(multiline=True))]))])),
    named("panel", sprite(children=[named("info", sprite(children=[named("list", sprite(children=[
        named("item%d" % i, button()) for i in range(3)]))]))])),
]


MENU = sprite(children=[
    screen("screenA"),
    screen("screenB"),
    named("buttons", sprite(children=[named(b, sprite()) for b in SCREEN_BUTTONS])),
    named("navBar", sprite(children=[named("options", sprite(children=[
        named("btnTabNext", sprite(frames=3)), named("btnTabPrev", sprite(frames=3))]))])),
    named("list", sprite(children=[named("item%d" % i, button()) for i in range(4)])),
    named("plain", button(hit_box=False, selected_labels=False)),
    named("control", sprite(children=[
        named("type", sprite(frames=5, children=[label_text("label0"),
                                                   named("sliderBar", sprite(frames=11)),
                                                   label_text("sliderText")])),
        named("btnLess", sprite()), named("btnMore", sprite()), named("hitBox", sprite())])),
    named("row", sprite(children=[label_text("itemName"), label_text("label0"), label_text("label1"),
                                  named("chaticon", sprite(frames=5)), named("hitBox", sprite())])),
    named("cmdBar", sprite(children=[named(n, prompt(n)) for n in ["joy1", "joy2", "joy3", "joy4", "joy10", "tab"]]),
          at=(0, 400)),
    named("helpTooltip", sprite([None, "show", None, "shown", "hide", None, "hidden"],
                                [named("txtOption", sprite(children=[named("txtValue", text())]))])),
    named("carousel", carousel()),
    # item assignment: the pad with a frame for each selected slot, and four slots of two frames with pictures
    named("slots", sprite(children=[named("dpad", sprite(frames=5))] + [
        named("item%d" % i, sprite(frames=2, children=[named("img", sprite()), named("imgTop", sprite())]))
        for i in range(4)])),
] + LISTS)


# a frame action that hides its sprite (setProperty "", _visible, 0) and stops: the pacifier shows only while on
HIDE = push("", 7, 0) + bytes([0x23]) + STOP


def roll():
    """A decoration the shell rolls on and off; its first frame is neither."""
    return sprite([None, "rollOn", "rollOff"])


# the shell handler's movie: the frames and logo it rolls, the pacifier, the menu bar and the command bar
SHELL_SCREENS = ["menuStart", "menuMain", "menuPause", "menuCampaign", "menuNewGame", "menuDifficulty", "menuLoad",
                 "menuSave", "menuCredits", "menuSettings"]
# the screens with option lists; the developer list lives on the settings screen's sprite
# the start screen: the game carousel and the start button in its "info" panel, a backing behind them
START_PANEL = [named("info", sprite(children=[named("options", carousel(True)), named("btnStart", button())])),
               named("backing", sprite())]
SHELL_SCREEN_EXTRAS = {"menuSettings": [option_panel(8)], "menuCampaign": [option_panel(8)],
                       "menuMain": [option_panel(6)], "menuStart": START_PANEL}


def save_panel():
    """A save list screen's "info": the option panel with ten rows, the description of the focused save
    beside it and a delete button."""
    name, node = option_panel(10)
    node = dict(node)
    node["children"] = list(node["children"]) + [
        named("details", sprite(children=[named("txtDesc", dict(text(multiline=True), bounds=(0, 8000, 0, 3000))),
                                          named("img", sprite())]),
              at=(420, 40)),
        named("btnDelete", button(), at=(200, 360))]
    return (name, node)


# the load and save screens' lists and the pause menu's options
SHELL_SCREEN_EXTRAS.update({"menuLoad": [save_panel()], "menuSave": [save_panel()], "menuPause": [option_panel(6)]})

SHELL = sprite(children=[shown_screen(name, SHELL_SCREEN_EXTRAS.get(name, ())) for name in SHELL_SCREENS] + [
    named("background", roll()),
    named("logoInfo", roll()),
    named("smallFrame", roll()),
    named("smallFrameMP", roll()),
    named("colony", sprite(children=[named("planet", sprite())])),
    named("pause_bg", roll()),
    named("_fullscreen", roll()),
    named("pcBar", sprite(children=[named("btn%d" % i, bar_button()) for i in range(6)] +
                          [named("backing", sprite())])),
    named("prompts", sprite(children=[named(n, prompt(n)) for n in ["joy1", "joy2", "joy3", "joy4", "joy10", "tab"]]),
          at=(0, 400)),
    named("pacifier", sprite([None, "rollOn", "idle", "rollOff"], [named("txtVal", text())], {1: HIDE, 4: HIDE})),
    # the arrow keys' buttons, which each screen binds to its scrolling
    named("buttons", sprite(children=[named(b, sprite()) for b in SCREEN_BUTTONS])),
])


def font(name=b"fixed"):
    """A DefineFont2 without glyphs named "fixed": the engine font of that name draws and measures its texts."""
    body = struct.pack("<HBBB", FONT_ID, 0, 1, len(name)) + name + struct.pack("<HH", 0, 2)
    return "DefineFont2", body


class Writer:
    def __init__(self):
        self.next_id = FONT_ID + 1
        self.definitions = []  # (code, body) in the order they must appear
        self.listing = []

    def define(self, node, path):
        cid = self.next_id
        self.next_id += 1
        if node["kind"] == "shape":
            w, h = node["size"] if isinstance(node["size"], tuple) else (node["size"], node["size"])
            w, h = w * 20, h * 20
            records = swf_writer.polygon([(0, 0), (w, 0), (w, h), (0, h)], fill1=1)
            fill = ("bitmap", 1, 0xFFFF, {}) if node.get("picture") else ("solid", node["colour"])
            self.definitions.append(swf_writer.define_shape(cid, 3, (0, w, 0, h), [fill], [], records))
            return cid
        if node["kind"] == "text":
            flags = ("multiline", "wordwrap", "noselect", "readonly") if node.get("multiline") else (
                "autosize", "noselect", "readonly")
            code, body = swf_writer.define_edit_text(cid, text=node["text"], font=(FONT_ID, node.get("height", FONT_HEIGHT)),
                                                     flags=flags, bounds=node.get("bounds", (0, 2000, 0, 400)),
                                                     variable=node.get("variable", ""))
            self.definitions.append((code, body))
            return cid
        placed = [(name, self.define(child, path + [name]), child) for name, child in node["children"]]
        # the children are placed on the first frame, or from one frame until another; a child with "frames" is
        # there on those frames only
        place_at, remove_at = node.get("children_at", (1, None))
        timeline = swf_writer.Sprite()
        for frame, label in enumerate(node["labels"], 1):
            for depth, (name, child_id, child) in enumerate(placed, 1):
                frames = child.get("frames")
                if frames is None:
                    placing, removing = frame == place_at, frame == remove_at
                else:
                    placing = frame in frames and frame - 1 not in frames
                    removing = frame not in frames and frame - 1 in frames
                if removing:
                    timeline.add("RemoveObject2", struct.pack("<H", depth))
                # a child with "shown_from" is there from its first frame, scaled to nothing until that frame
                shown_from = child.get("shown_from")
                if placing:
                    timeline.add("PlaceObject2", place(depth, child_id, name, child.get("at", (0, 0)),
                                                       hidden=shown_from is not None and frame < shown_from))
                elif shown_from == frame:
                    timeline.add("PlaceObject2", move(depth, child.get("at", (0, 0))))
            if label is not None:
                timeline.label(label)
            action = node["actions"].get(frame, STOP if label is not None else None)
            if action is not None:
                timeline.add("DoAction", action)
            timeline.show_frame()
        self.definitions.append(("DefineSprite", struct.pack("<H", cid) + timeline.timeline()))
        self.listing.append(describe(path, node))
        return cid


def placement_matrix(w, at, hidden=False):
    if hidden:
        w.u(1, 1)  # a scale of zero on both axes
        w.u(5, 2)
        w.s(2, 0)
        w.s(2, 0)
    else:
        w.u(1, 0)  # no scale
    w.u(1, 0)  # no rotation
    w.u(5, 16)  # translation in twips
    w.s(16, at[0] * 20)
    w.s(16, at[1] * 20)
    w.align()


def place(depth, character, name, at=(0, 0), hidden=False):
    w = swf_writer.BitWriter()
    w.byte(0x20 | 0x04 | 0x02)  # name, matrix, character
    w.u16(depth)
    w.u16(character)
    placement_matrix(w, at, hidden)
    w.raw(name.encode() + b"\0")
    return w.data()


def move(depth, at):
    """The character at depth given its plain matrix again."""
    w = swf_writer.BitWriter()
    w.byte(0x04 | 0x01)  # matrix, move
    w.u16(depth)
    placement_matrix(w, at)
    return w.data()


def describe(path, node):
    labels = ",".join("%d:%s" % (i, l) for i, l in enumerate(node["labels"], 1) if l is not None)
    children = ",".join(name for name, _ in node["children"])
    return "%s frames=%d labels=[%s] children=[%s]" % ("/".join(path) or "_root", len(node["labels"]), labels,
                                                        children)


# the root's first frame of a movie that takes input: inhibitControl(true), then a stop
TAKE_INPUT = push(1, 1, "inhibitControl") + bytes([0x3D, 0x17]) + STOP


def movie(tree, font_name=b"fixed", stage=(640, 480), root_action=STOP):
    w = Writer()
    code, body = font(font_name)
    m = swf_writer.Movie(*stage)
    m.add(code, body)
    top = [(name, w.define(child, [name]), child) for name, child in tree["children"]]
    for code, body in w.definitions:
        m.add(code, body, long_form=code == "DefineSprite")
    for depth, (name, cid, child) in enumerate(top, 1):
        m.add("PlaceObject2", place(depth, cid, name, child.get("at", (0, 0))))
    m.add("DoAction", root_action)
    m.show_frame()
    w.listing.append(describe([], tree))
    return m.data(), sorted(w.listing)


def yaswfp_tree(data):
    """The same listing, read back by python3-yaswfp: sprites by their placed names, labels and children."""
    from yaswfp import swfparser
    tags = swfparser.SWFParser(io.BytesIO(data)).tags
    sprites = {}
    for t in tags:
        if t.name == "DefineSprite":
            sprites[t.CharacterID] = t

    def walk(path, frame_count, control):
        labels, children, frame = [], [], 1
        for c in control:
            if c.name == "ShowFrame":
                frame += 1
            elif c.name == "FrameLabel":
                labels.append("%d:%s" % (frame, c.Name))
            elif c.name == "PlaceObject2" and c.Name not in [n for n, _ in children]:  # a child placed again
                children.append((c.Name, c.CharacterId))
        out = ["%s frames=%d labels=[%s] children=[%s]" % ("/".join(path) or "_root", frame_count, ",".join(labels),
                                                           ",".join(n for n, _ in children))]
        for name, cid in children:
            if cid in sprites:
                s = sprites[cid]
                out += walk(path + [name], s.FrameCount, s.ControlTags)
        return out

    root_frames = sum(1 for t in tags if t.name == "ShowFrame")
    return sorted(walk([], root_frames, [t for t in tags if t.name in ("ShowFrame", "FrameLabel", "PlaceObject2")]))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "game/menus/tests/data"
    os.makedirs(out_dir, exist_ok=True)
    data, listing = movie(MENU)
    listed = yaswfp_tree(data)
    assert listed == listing, "\n".join(sorted(set(listed) ^ set(listing)))
    with open(os.path.join(out_dir, "menu.swf"), "wb") as f:
        f.write(data)
    with open(os.path.join(out_dir, "menu.tree"), "w") as f:
        f.write("\n".join(listing) + "\n")
    data, listing = movie(SHELL)
    listed = yaswfp_tree(data)
    assert listed == listing, "\n".join(sorted(set(listed) ^ set(listing)))
    with open(os.path.join(out_dir, "shell.swf"), "wb") as f:
        f.write(data)
    with open(os.path.join(out_dir, "shell.tree"), "w") as f:
        f.write("\n".join(listing) + "\n")
    shell_data = data
    data, _ = movie(MENU)
    fuzz_dir = sys.argv[2] if len(sys.argv) > 2 else "fuzz/support"
    write_header(os.path.join(fuzz_dir, "MenuMovie.h"), data)
    write_header(os.path.join(fuzz_dir, "ShellMovie.h"), shell_data, "SHELLMOVIE", "kuShellFixtureMovie",
                 "The shell tests' fixture movie")


def write_header(path, data, guard="MENUMOVIE", name="kuMenuFixtureMovie", what="The menu tests' fixture movie"):
    lines = ["#ifndef FUZZ_SUPPORT_%s_H" % guard, "#define FUZZ_SUPPORT_%s_H" % guard, "",
             "// %s, written by tools/make_menu_fixtures.py." % what, "",
             "#include <cstdint>", "", "// clang-format off", "inline const uint8_t %s[] = {" % name]
    for i in range(0, len(data), 16):
        lines.append("    " + " ".join("0x%02x," % b for b in data[i:i + 16]))
    lines += ["};", "// clang-format on", "", "#endif", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
