#!/usr/bin/python3
"""Writes the heads-up display's movie, swf/hud.swf, from its manifest (tools/hud/hud.manifest): every sprite
and text the HUD binds, with their frames and labels, over a few plain shapes that show the panels. The movie
is listed back with python3-yaswfp, which must find every name of the manifest with its frames and labels.

Usage: make_hud_movie.py <base folder>. Output is the same on every run; the file is replaced only when its
bytes change."""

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
            frames, labels, flags = 1, {}, set()
            if kind == "sprite":
                frames = int(rest.pop(0))
            for w in rest:
                if ":" in w:
                    frame, label = w.split(":")
                    labels[int(frame)] = label
                else:
                    flags.add(w)
            for i in range(count):
                entries.append((path % i if "%d" in path else path, kind, frames, labels, flags))
    return entries


def sprite_actions(frames, labels, flags):
    """A panel with "rollOn", or one that returns, is hidden on its idle frame and at "rollOff". The runtime runs
    a frame's actions after it has stepped on, so a panel holds on the frame after "rollOn"; one that returns
    plays on to its last frame and goes back to frame 1. Other sprites stop on frame 1 and at their labels."""
    label_of = {label: frame for frame, label in labels.items()}
    actions = {1: HIDE if "rollOn" in label_of or "returns" in flags else mf.STOP}
    for frame, label in labels.items():
        if label == "rollOff":
            actions[frame] = HIDE
        elif label == "rollOn":
            actions[frame] = NO_ACTION
            if "returns" not in flags:
                assert frame + 1 <= frames and frame + 1 not in labels, "no frame to hold after rollOn"
                actions[frame + 1] = mf.STOP
        else:
            actions[frame] = mf.STOP
    if "returns" in flags:
        actions[frames] = HIDE_AND_RETURN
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
    border = (200, 0, 0, 200)
    damage = nodes["_bottomLeft/playerInfo/info/healthBorder/damage"]
    for name, size, at in (("top", (1280, 24), (0, 0)), ("bottom", (1280, 24), (0, 696)),
                           ("left", (24, 720), (0, 0)), ("right", (24, 720), (1256, 0))):
        damage["children"].append(mf.named("border_" + name, mf.box(size, border), at))
    damage["children_at"] = (2, None)
    nodes["_bottomLeft/playerInfo/info/healthBorder"]["at"] = (-40, -560)
    for path, at in (("_bottomLeft/playerInfo/info/health", (0, 40)), ("_bottomLeft/playerInfo/info/armor", (120, 40))):
        nodes[path]["at"] = at
    add("_bottomLeft/playerInfo/info", "panel", mf.box((240, 90), (20, 24, 32, 160)))
    add("_bottomRight/ammoInfo", "panel", mf.box((240, 90), (20, 24, 32, 160)))
    add("_left/tip/info/backing", "panel", mf.box((400, 60), (20, 24, 32, 200)))
    add("_center/newWeapon", "panel", mf.box((200, 60), (40, 90, 40, 200)))
    add("_bottomLeft/pickupInfo", "panel", mf.box((300, 120), (20, 24, 32, 160)), (0, -140))
    for i in range(5):
        nodes["_bottomLeft/pickupInfo/item%d" % i]["at"] = (8, -136 + 24 * i)
    add("_left/newItem", "panel", mf.box((260, 70), (20, 24, 32, 200)))
    nodes["_bottomLeft/stamina"]["at"] = (0, 100)
    add("_bottomLeft/stamina", "bar", mf.box((240, 8), (220, 200, 60, 220)))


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


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_hud_movie.py <base folder>")
    entries = read_manifest()
    root, nodes = build_tree(entries)
    decorate(nodes)
    data, _ = mf.movie(root, MOVIE_FONT, STAGE)
    check(data, entries)
    write_if_changed(os.path.join(sys.argv[1], "swf/hud.swf"), data)


if __name__ == "__main__":
    main()
