#!/usr/bin/python3
"""Writes the heads-up display's movie, swf/hud.swf, from its manifest (tools/hud/hud.manifest): every sprite
and text the HUD binds, with their frames and labels, over a few plain shapes that show the panels. The movie
is listed back with python3-yaswfp, which must find every name of the manifest with its frames and labels.

With a fixture folder (game/menus/tests/data) it also writes the HUD tests' hud_texts.swf there: the security
notice alone, holding a second text "txtNote" of its own in front of "info", so that the texts the notice makes
again when it goes back to frame 1 come out of the movie's pool in each other's slots.

Usage: make_hud_movie.py <base folder> [fixture folder]. Output is the same on every run; files are replaced
only when their bytes change."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_menu_fixtures as mf  # noqa: E402
from make_base_data import write_if_changed  # noqa: E402

MANIFEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hud", "hud.manifest")
MOVIE_FONT = b"Arial_Narrow"
STAGE = (1280, 720)

# where the screen's anchors sit on the stage
ANCHORS = {"_left": (40, 240), "_right": (960, 240), "_top": (440, 20), "_bottom": (440, 600),
           "_center": (540, 300), "_bottomLeft": (40, 560), "_bottomRight": (960, 560)}

# frame actions: hide the sprite and stop (setProperty "", _visible, 0), and the same going back to frame 1
HIDE = mf.push("", 7, 0) + bytes([0x23]) + mf.STOP
HIDE_AND_RETURN = mf.push("", 7, 0) + bytes([0x23, 0x81, 0x02, 0x00, 0x00, 0x00]) + mf.STOP
# a labelled frame that plays on (the writer stops at a label otherwise)
NO_ACTION = bytes([0x00])
# labels that play on from their frame
PLAYS_ON = ("rollOn", "hit", "loop")


def goto(frame, play):
    """GotoFrame, then Play or Stop."""
    return bytes([0x81, 0x02, 0x00]) + struct.pack("<H", frame - 1) + bytes([0x06 if play else 0x07, 0x00])


def call(function, argument):
    """function(argument), its result dropped."""
    return mf.push(argument, 1, function) + bytes([0x3D, 0x17])


def set_text(path, variable):
    """The text at a dotted path under the sprite takes the value of a movie variable."""
    first, *rest = path.split(".")
    code = mf.push(first) + bytes([0x1C])
    for name in rest:
        code += mf.push(name) + bytes([0x4E])
    return code + mf.push("text", variable) + bytes([0x1C, 0x4F])


def read_manifest(path=MANIFEST):
    """[(path, kind, frames, {frame: label}, flags)] with "%d" paths expanded."""
    entries = []
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            path, kind, rest = words[0], words[1], words[2:]
            count = 1
            for w in list(rest):
                if w.startswith("*"):
                    count = int(w[1:])
                    rest.remove(w)
            frames, labels, flags, scripts = 1, {}, set(), {}
            if kind == "sprite":
                frames = int(rest.pop(0))
            for w in rest:
                if w[0] in "@$" or ":>" in w:
                    frame, what = w.lstrip("@$").split(":", 1)
                    scripts.setdefault(int(frame), []).append(w[0] + what if w[0] in "@$" else what)
                elif ":" in w:
                    frame, label = w.split(":")
                    labels[int(frame)] = label
                else:
                    flags.add(w)
            if scripts:
                flags = flags | {("scripts", tuple(sorted((f, tuple(v)) for f, v in scripts.items())))}
            for i in range(count):
                entries.append((path % i if "%d" in path else path, kind, frames, labels, flags))
    return entries


def sprite_actions(frames, labels, flags):
    """A panel with "rollOn", one that returns, or one marked hidden is hidden on its idle frame, and at
    "rollOff". The runtime runs a frame's actions after it has stepped on, so a panel holds on the frame after
    "rollOn"; one that returns plays on to its last frame and goes back to frame 1. "hit" and "loop" play on.
    Other sprites stop on frame 1 and at their labels. A frame's scripts come before its own action: ">N" goes
    to frame N and stops there, ">>N" plays from it, "@" calls a movie function with one argument, "$" writes a
    movie variable into a text."""
    label_of = {label: frame for frame, label in labels.items()}
    hidden = "rollOn" in label_of or "returns" in flags or "hidden" in flags
    actions = {1: HIDE if hidden else mf.STOP}
    for frame, label in labels.items():
        if label == "rollOff":
            actions[frame] = HIDE
        elif label in PLAYS_ON:
            actions[frame] = NO_ACTION
            if label == "rollOn" and "returns" not in flags:
                assert frame + 1 <= frames and frame + 1 not in labels, "no frame to hold after rollOn"
                actions[frame + 1] = mf.STOP
        else:
            actions[frame] = mf.STOP
    if "returns" in flags:
        actions[frames] = HIDE_AND_RETURN
    scripts = dict(next((f[1] for f in flags if isinstance(f, tuple)), ()))
    for frame, steps in scripts.items():
        code = b""
        for step in steps:
            if step.startswith(">>"):
                actions[frame] = goto(int(step[2:]), True)
            elif step.startswith(">"):
                actions[frame] = goto(int(step[1:]), False)
            elif step.startswith("@"):
                function, argument = step[1:].rstrip(")").split("(")
                code += call(function, int(argument))
            else:
                path, variable = step[1:].split("=")
                code += set_text(path, variable)
        actions[frame] = code + actions.get(frame, NO_ACTION)
    return actions


def build_tree(entries):
    root = mf.sprite()
    nodes = {"": root}

    def node_at(path):
        if path in nodes:
            return nodes[path]
        parent_path, _, name = path.rpartition("/")
        parent = node_at(parent_path)
        node = mf.sprite()
        parent["children"].append((name, node))
        nodes[path] = node
        return node

    for path, kind, frames, labels, flags in entries:
        parent_path, _, name = path.rpartition("/")
        parent = node_at(parent_path)
        if kind == "text":
            node = mf.text(multiline="multiline" in flags)
            node["height"] = 22 * 20
            if "multiline" in flags:
                node["bounds"] = (0, 400 * 20, 0, 160 * 20)
        else:
            node = mf.sprite([labels.get(f) for f in range(1, frames + 1)], (), sprite_actions(frames, labels, flags),
                             frames)
        if path in nodes:
            # a parent met before its own line keeps its children
            node["children"] = nodes[path]["children"]
            for i, (child_name, _) in enumerate(parent["children"]):
                if child_name == name:
                    parent["children"][i] = (name, node)
        else:
            parent["children"].append((name, node))
        nodes[path] = node
    return root, nodes


def decorate(nodes):
    """Plain shapes that show the panels: boxes behind texts, the damage border from its second frame."""
    def add(path, name, shape, at=(0, 0)):
        nodes[path]["children"].insert(0, mf.named(name, shape, at))

    for anchor, at in ANCHORS.items():
        nodes[anchor]["at"] = at
    # the damage border's frame is 101 - health: from frame 2 it deepens in steps of ten frames, a faint ring when
    # the player is scratched, whole below health 60, and frame 1 (full health) shows none
    damage = nodes["_bottomLeft/playerInfo/info/healthBorder/damage"]
    for step in range(10):
        frames = set(range(2 + step * 10, 12 + step * 10))
        border = (200, 0, 0, min(200, 40 * (step + 1)))
        for name, size, at in (("top", (1280, 24), (0, 0)), ("bottom", (1280, 24), (0, 696)),
                               ("left", (24, 720), (0, 0)), ("right", (24, 720), (1256, 0))):
            box = mf.named("border%d_%s" % (step, name), mf.box(size, border), at)
            box[1]["frames"] = frames
            damage["children"].append(box)
    nodes["_bottomLeft/playerInfo/info/healthBorder"]["at"] = (-40, -560)
    for path, at in (("_bottomLeft/playerInfo/info/health", (0, 40)), ("_bottomLeft/playerInfo/info/armor", (120, 40))):
        nodes[path]["at"] = at
    add("_bottomLeft/playerInfo/info", "panel", mf.box((240, 90), (20, 24, 32, 160)))
    add("_bottomRight/ammoInfo", "panel", mf.box((240, 90), (20, 24, 32, 160)))
    # the clip's count on the left of the panel, the reserve (or a clipless weapon's total) on its right
    nodes["_bottomRight/ammoInfo/info/clip"]["at"] = (20, 30)
    for path in ("_bottomRight/ammoInfo/info/ammoCount", "_bottomRight/ammoInfo/info/txtVal"):
        nodes[path]["at"] = (140, 30)
    add("_left/tip/info/backing", "panel", mf.box((400, 60), (20, 24, 32, 200)))
    add("_center/newWeapon", "panel", mf.box((200, 60), (40, 90, 40, 200)))
    add("_bottomLeft/pickupInfo", "panel", mf.box((300, 120), (20, 24, 32, 160)), (0, -140))
    for i in range(5):
        nodes["_bottomLeft/pickupInfo/item%d" % i]["at"] = (8, -136 + 24 * i)
    add("_left/newItem", "panel", mf.box((260, 70), (20, 24, 32, 200)))
    nodes["_bottomLeft/stamina"]["at"] = (0, 100)
    add("_bottomLeft/stamina", "bar", mf.box((240, 8), (220, 200, 60, 220)))
    # the crosshairs at the middle of the stage, the hit name under them
    middle = (STAGE[0] // 2 - ANCHORS["_center"][0], STAGE[1] // 2 - ANCHORS["_center"][1])
    for name, colour in (("crosshairCombat", (240, 240, 240, 230)), ("crosshairGrabber", (90, 200, 240, 230)),
                         ("crosshairTalk", (240, 200, 90, 230))):
        nodes["_center/" + name]["at"] = middle
        add("_center/" + name, "mark", mf.box(8, colour), (-4, -4))
    nodes["_center/crosshairTalk/info/txtAction"]["at"] = (12, -30)
    nodes["_center/crosshairTalk/info/txtFocus"]["at"] = (12, 10)
    add("_bottom/hitInfo/bgColor", "panel", mf.box((240, 30), (20, 24, 32, 160)))
    # the location name, and the bars of an audio log and a radio message beside the vitals
    nodes["_bottomLeft/location"]["at"] = (260, 120)
    for panel, count, at in (("_bottomLeft/audioLog/bar", 13, (260, 0)),
                             ("_bottomLeft/communication/info/bar", 16, (380, 0))):
        nodes[panel.rsplit("/", 2)[0] if panel.endswith("info/bar") else panel.rsplit("/", 1)[0]]["at"] = at
        for i in range(count):
            nodes["%s/node%d" % (panel, i)]["at"] = (7 * i, 0)
            add("%s/node%d" % (panel, i), "bar", mf.box((5, 40), (120, 220, 120, 220)))
    for path in ("_center/pdaDownload", "_center/videoDownload", "_center/security"):
        add(path, "panel", mf.box((260, 60), (20, 40, 60, 200)))
    # the PDA's heading over its name
    nodes["_center/pdaDownload/info/txtHeading"]["at"] = (8, 2)
    nodes["_center/pdaDownload/info/txtName"]["at"] = (8, 30)
    nodes["_center/security"]["at"] = (0, 80)
    for path in ("_right/objective", "_right/objectiveComplete"):
        add(path, "panel", mf.box((300, 120), (20, 24, 32, 180)))
    nodes["_right/objectiveComplete"]["at"] = (0, 140)
    # the match strip: the red score at its left end, the blue at its right, the clock between them and the
    # warm-up or sudden-death message on a line of its own under the scores
    for path, at in (("_top/mp_info/redTeam", (0, 0)), ("_top/mp_info/txtTime", (170, 0)),
                     ("_top/mp_info/blueTeam", (370, 0)), ("_top/mp_info/txtInfo", (110, 30))):
        nodes[path]["at"] = at
    add("_bottomLeft/newPDA", "mark", mf.box(16, (240, 200, 90, 230)), (250, -40))
    add("_bottomLeft/newVideo", "mark", mf.box(16, (90, 200, 240, 230)), (270, -40))


def check(data, entries):
    """Every manifest sprite with its frames and labels, and every text by name, in python3-yaswfp's listing."""
    listed = {}
    for line in mf.yaswfp_tree(data):
        path, rest = line.split(" frames=")
        frames, rest = rest.split(" labels=[")
        labels, children = rest.split("] children=[")
        listed[path] = (int(frames), labels, children.rstrip("]").split(","))
    for path, kind, frames, labels, _ in entries:
        parent, _, name = path.rpartition("/")
        assert name in listed[parent or "_root"][2], "%s missing" % path
        if kind == "sprite":
            want = ",".join("%d:%s" % (f, l) for f, l in sorted(labels.items()))
            assert listed[path][:2] == (frames, want), "%s: %s, not %s" % (path, listed[path][:2], (frames, want))


def texts_fixture():
    """The shipped security notice with a text "txtNote" placed in front of its "info"."""
    entries = [e for e in read_manifest() if e[0].startswith("_center/security")]
    at = next(i for i, e in enumerate(entries) if e[0].startswith("_center/security/info"))
    entries.insert(at, ("_center/security/txtNote", "text", 1, {}, set()))
    root, _ = build_tree(entries)
    data, _ = mf.movie(root, MOVIE_FONT, STAGE)
    check(data, entries)
    return data


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_hud_movie.py <base folder> [fixture folder]")
    entries = read_manifest()
    root, nodes = build_tree(entries)
    decorate(nodes)
    data, _ = mf.movie(root, MOVIE_FONT, STAGE)
    check(data, entries)
    write_if_changed(os.path.join(sys.argv[1], "swf/hud.swf"), data)
    if len(sys.argv) == 3:
        write_if_changed(os.path.join(sys.argv[2], "hud_texts.swf"), texts_fixture())


if __name__ == "__main__":
    main()
