#!/usr/bin/python3
"""Writes a match's messages movie, swf/mp_messages.swf: the five chat lines "_left/mpChat/info0".."info4", each a
sprite holding its text "txtVal", and the spectator's texts "txtSpectating" and "txtFollow" at the bottom of the
screen. Nothing in it plays: the player fills and shows the lines. The movie is listed back with python3-yaswfp,
which must find every name.

Usage: make_messages_movie.py <base folder>. Output is the same on every run; the file is replaced only when its
bytes change."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_hud_movie as hm  # noqa: E402
import make_menu_fixtures as mf  # noqa: E402
from make_base_data import write_if_changed  # noqa: E402

STAGE = (1280, 720)
CHAT_LINES = 5
LINE_HEIGHT = 26


def text(height=22):
    node = mf.text()
    node["height"] = height * 20
    return node


def tree():
    lines = [mf.named("info%d" % i, mf.sprite(children=[mf.named("txtVal", text())]), (0, LINE_HEIGHT * i))
             for i in range(CHAT_LINES)]
    chat = mf.named("mpChat", mf.sprite(children=lines), (40, 420))
    return mf.sprite(children=[
        mf.named("_left", mf.sprite(children=[chat])),
        mf.named("txtSpectating", text(), (40, 620)),
        mf.named("txtFollow", text(), (40, 650)),
    ])


EXPECTED = ["_left/mpChat", "txtSpectating", "txtFollow"]
EXPECTED += ["_left/mpChat/info%d/txtVal" % i for i in range(CHAT_LINES)]


def check(data):
    listed = {}
    for line in mf.yaswfp_tree(data):
        path, rest = line.split(" frames=")
        listed[path] = rest.split("] children=[")[1].rstrip("]").split(",")
    for path in EXPECTED:
        parent, _, name = path.rpartition("/")
        assert name in listed[parent or "_root"], "%s missing" % path


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_messages_movie.py <base folder>")
    data, _ = mf.movie(tree(), hm.MOVIE_FONT, STAGE)
    check(data)
    write_if_changed(os.path.join(sys.argv[1], "swf/mp_messages.swf"), data)


if __name__ == "__main__":
    main()
