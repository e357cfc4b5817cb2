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


def text(initial=""):
    return {"kind": "text", "text": initial}


def box(size, colour):
    """A solid square of size stage units from the origin: what the screen test reads back and clicks."""
    return {"kind": "shape", "size": size, "colour": colour}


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


def screen(name):
    return named(name, sprite(["rollOn", "idle", "rollOnFront", "rollOnBack", "rollOff", "rollOffBack",
                               "rollOffFront"], [named("options", sprite())]))


PROMPT_COLOURS = {"joy1": (255, 0, 0, 255), "joy2": (0, 255, 0, 255), "joy3": (0, 0, 255, 255),
                  "joy4": (255, 255, 0, 255), "joy10": (255, 0, 255, 255), "tab": (0, 255, 255, 255)}


def prompt(name):
    # the icon is a 20-unit square of the prompt's own colour, the label beside it
    icon = sprite(frames=3, children=[named("box", box(20, PROMPT_COLOURS[name]))])
    return sprite(children=[named("txt_info", text(), at=(25, 0)), named("img", icon)])


def carousel():
    # each step animation is two frames: its label, then the call back into the game
    labels, actions = ["idle"], {1: STOP}
    for step in ["left", "right", "leftFast", "rightFast"]:
        labels += [step, None]
        actions[len(labels)] = REFRESH
    items = [named("item%d" % i, sprite(children=[named("img", sprite()), named("imgTop", sprite())]))
             for i in range(5)]
    return sprite(labels, items, actions)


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
])


def font():
    """A DefineFont2 without glyphs named "fixed": the engine font of that name draws and measures its texts."""
    name = b"fixed"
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
            side = node["size"] * 20
            records = swf_writer.polygon(swf_writer.square(0, 0, side), fill1=1)
            self.definitions.append(swf_writer.define_shape(cid, 3, (0, side, 0, side), [("solid", node["colour"])],
                                                            [], records))
            return cid
        if node["kind"] == "text":
            code, body = swf_writer.define_edit_text(cid, text=node["text"], font=(FONT_ID, FONT_HEIGHT),
                                                     flags=("autosize", "noselect", "readonly"))
            self.definitions.append((code, body))
            return cid
        placed = [(name, self.define(child, path + [name]), child) for name, child in node["children"]]
        timeline = swf_writer.Sprite()
        for frame, label in enumerate(node["labels"], 1):
            if frame == 1:
                for depth, (name, child_id, child) in enumerate(placed, 1):
                    timeline.add("PlaceObject2", place(depth, child_id, name, child.get("at", (0, 0))))
            if label is not None:
                timeline.label(label)
            action = node["actions"].get(frame, STOP if label is not None else None)
            if action is not None:
                timeline.add("DoAction", action)
            timeline.show_frame()
        self.definitions.append(("DefineSprite", struct.pack("<H", cid) + timeline.timeline()))
        self.listing.append(describe(path, node))
        return cid


def place(depth, character, name, at=(0, 0)):
    w = swf_writer.BitWriter()
    w.byte(0x20 | 0x04 | 0x02)  # name, matrix, character
    w.u16(depth)
    w.u16(character)
    w.u(1, 0)  # no scale
    w.u(1, 0)  # no rotation
    w.u(5, 16)  # translation in twips
    w.s(16, at[0] * 20)
    w.s(16, at[1] * 20)
    w.align()
    w.raw(name.encode() + b"\0")
    return w.data()


def describe(path, node):
    labels = ",".join("%d:%s" % (i, l) for i, l in enumerate(node["labels"], 1) if l is not None)
    children = ",".join(name for name, _ in node["children"])
    return "%s frames=%d labels=[%s] children=[%s]" % ("/".join(path) or "_root", len(node["labels"]), labels,
                                                        children)


def movie(tree):
    w = Writer()
    code, body = font()
    m = swf_writer.Movie(640, 480)
    m.add(code, body)
    top = [(name, w.define(child, [name]), child) for name, child in tree["children"]]
    for code, body in w.definitions:
        m.add(code, body, long_form=code == "DefineSprite")
    for depth, (name, cid, child) in enumerate(top, 1):
        m.add("PlaceObject2", place(depth, cid, name, child.get("at", (0, 0))))
    m.add("DoAction", STOP)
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
            elif c.name == "PlaceObject2":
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
    fuzz_dir = sys.argv[2] if len(sys.argv) > 2 else "fuzz/support"
    write_header(os.path.join(fuzz_dir, "MenuMovie.h"), data)


def write_header(path, data):
    lines = ["#ifndef FUZZ_SUPPORT_MENUMOVIE_H", "#define FUZZ_SUPPORT_MENUMOVIE_H", "",
             "// The menu tests' fixture movie, written by tools/make_menu_fixtures.py.", "",
             "#include <cstdint>", "", "// clang-format off", "inline const uint8_t kuMenuFixtureMovie[] = {"]
    for i in range(0, len(data), 16):
        lines.append("    " + " ".join("0x%02x," % b for b in data[i:i + 16]))
    lines += ["};", "// clang-format on", "", "#endif", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
