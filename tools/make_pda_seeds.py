#!/usr/bin/python3
"""Writes the seeds of the PDA screens' fuzz target (fuzz/corpus/PdaScreens): each is a 16-bit length, a ".pda"
text (the PDA tests' own, or a small or damaged one) and a script of (operation, argument) byte pairs that walks
every screen: rows, tabs, scrolls, prompts, the pointer over the reading pane, silenced channels, objectives.

Usage: make_pda_seeds.py <fixture .pda file> <folder>. Output is the same on every run."""

import os
import struct
import sys

# operations of the target, by number
PDA_ROW, TAB_STEP, TAB_PRESS, SCROLL, AUDIO_ROW, EMAIL_ROW, VIDEO_ROW, PROMPT, HOVER, SILENCE, FRAMES, OBJECTIVE, \
    UPDATE = range(13)
UP, DOWN, UP_L, DOWN_L, UP_R, DOWN_R, TAB_NEXT, TAB_PREV = range(8)

SMALL = b"""pda own { name "Own" }
pda other { name "Other" fullname "^3Someone" pda_audio a1 pda_email e1 pda_email e2 pda_video v1 }
audio a1 { name "A1" audio snd_a1 }
email e1 { from "x" subject "s1" date "d" text { "body" } }
email e2 { from "y" subject "s2" text { "a\\nb\\nc\\nd\\ne\\nf\\ng\\nh\\ni\\nj\\nk\\nl" } }
video v1 { name "V1" info "about" preview p1 video m1 audio snd_v1 }
"""

# the test PDAs' shapes in few bytes, for inputs kept short: more e-mails than the inbox's seven rows, one that
# scrolls, more logs than the audio list's three rows and videos than the video list's five, a coloured name
COMPACT = (b"pda o{}\npda a{fullname \"^2A\" id \"I\" post \"P\" title \"T\" security \"S\" pda_audio l pda_email m " +
           b"pda_video v}\npda f{" +
           b"pda_audio l pda_audio k " * 2 + b"pda_email n pda_email m " * 4 + b"pda_video v pda_video w " * 3 +
           b"}\naudio l{name \"L\" audio s}\naudio k{name \"K\"}\n"
           b"email m{from \"F\" subject \"S\" date \"D\" text{\"a\"}}\nemail n{subject \"T\" text{\"" +
           b"x\\n" * 32 + b"\"}}\nvideo v{name \"V\" info \"I\" preview p video c audio s}\nvideo w{name \"W\"}\n")

DAMAGED = b"""pda broken { name "B" pda_email missing pda_audio missing pda_video missing
email bad { text "not braced" }
video v { preview }
"""


def seed(text, script):
    return struct.pack("<H", len(text)) + text + bytes([0, 1]) + bytes(b for pair in script for b in pair)


def walk():
    """Every screen in turn, with its rows, scrolls and prompts."""
    script = [(UPDATE, 1), (PDA_ROW, 1), (AUDIO_ROW, 0), (SCROLL, DOWN_R), (PROMPT, 0), (SILENCE, 0), (UPDATE, 1),
              (PDA_ROW, 2), (SCROLL, DOWN), (SCROLL, UP_L), (OBJECTIVE, 0), (OBJECTIVE, 2), (PDA_ROW, 0),
              (TAB_STEP, 0), (UPDATE, 1), (FRAMES, 7), (PDA_ROW, 4), (EMAIL_ROW, 1), (HOVER, 0), (SCROLL, DOWN),
              (HOVER, 1), (SCROLL, DOWN), (SCROLL, DOWN_R), (PROMPT, 1), (PROMPT, 0), (TAB_PRESS, 0), (TAB_STEP, 0),
              (UPDATE, 1), (VIDEO_ROW, 1), (UPDATE, 1), (PROMPT, 0), (SCROLL, DOWN), (VIDEO_ROW, 1), (SILENCE, 1),
              (UPDATE, 1), (TAB_STEP, 0), (UPDATE, 1), (SCROLL, TAB_NEXT), (UPDATE, 1), (PROMPT, 1), (UPDATE, 1),
              (FRAMES, 7), (UPDATE, 16), (UPDATE, 16), (FRAMES, 7), (UPDATE, 1)]
    return script


def scrolls(full_row):
    """The PDA at the given row (the one with the most e-mails) scrolled every way, not reading and reading."""
    return ([(PDA_ROW, full_row), (TAB_STEP, 0), (UPDATE, 1)] + [(SCROLL, d % 8) for d in range(40)] +
            [(EMAIL_ROW, 6)] + [(SCROLL, d % 6) for d in range(40)])


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_pda_seeds.py <fixture .pda file> <folder>")
    with open(sys.argv[1], "rb") as f:
        fixture = f.read()
    os.makedirs(sys.argv[2], exist_ok=True)
    seeds = {
        "fixture_walk": seed(fixture, walk()),
        "small_walk": seed(SMALL, walk()),
        "damaged_walk": seed(DAMAGED, walk()),
        "empty": seed(b"", [(UPDATE, 16), (UPDATE, 1)]),
        # the full PDA's nine e-mails scrolled every way, not reading and reading
        "scrolls": seed(fixture, scrolls(4)),
        "compact_walk": seed(COMPACT, walk()),
        "compact_scrolls": seed(COMPACT, scrolls(2)),
    }
    for name, data in seeds.items():
        with open(os.path.join(sys.argv[2], name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
