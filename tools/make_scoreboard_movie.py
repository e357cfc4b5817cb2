#!/usr/bin/python3
"""Writes the match scoreboard's movie, swf/scoreboard.swf, and the English texts of its "#str_" keys and of the
HUD's match strip and chat line, strings/english_scoreboard.lang: the free-for-all screen "sbDefault" and the team
screen "sbTeam", each with eight player rows, headings, the match line, team scores and spectator texts, over
plain shapes that show the panels. The movie's opening takes the keys ("inhibitControl") and calls
"activateMenus" once it has played; after the handler has played "rollOff" on "background" it plays on and calls
"closeScoreboard". The movie is listed back with python3-yaswfp, which must find every name.

Usage: make_scoreboard_movie.py <base folder>. Output is the same on every run; files are replaced only when
their bytes change."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_hud_movie as hm  # noqa: E402
import make_menu_fixtures as mf  # noqa: E402
from make_base_data import write_if_changed  # noqa: E402

STAGE = (1280, 720)
PLAY_ON = bytes([0x00])
OPENING_FRAMES = 4
CLOSING_FRAMES = 4
ROWS = 8
BACKGROUND = (12, 16, 24, 200)
# the rows' colours: the free-for-all screen's, the red and the blue team's
ROW_COLOURS = {"sbDefault": [(60, 70, 90, 255)] * ROWS,
               "sbTeam": [(150, 40, 40, 255)] * 4 + [(40, 60, 160, 255)] * 4}

TEXTS = [
    ("#str_02618", "Scoreboard"), ("#str_02376", "Game Type"), ("#str_02181", "Name"), ("#str_04242", "Lives"),
    ("#str_11112", "Captures"), ("#str_04243", "Frags"), ("#str_02619", "Wins"), ("#str_02048", "Ping"),
    ("#str_swf_talk_all", "Say:"), ("#str_swf_talk_team", "Team say:"), ("#str_04251", "Warm-up"),
    ("#str_04252", "Sudden death"),
    # the information line's limits and the rows' status texts
    ("#str_01982", "Frag limit"), ("#str_01983", "Time limit"), ("#str_04264", "Lives"),
    ("#str_11108", "Capture limit %d"), ("#str_04246", "Spectating"), ("#str_04247", "Ready"), ("#str_06736", "Out"),
    ("#str_07003", " - not in line"), ("#str_07004", " - next in line"), ("#str_07005", " - second in line"),
    ("#str_07006", " - place %d in line"), ("#str_07007", "Out of lives"), ("#str_07008", "Following %s"),
]

# a label a screen is sent to plays on one frame before its action holds it: each is followed by its hold
SCREEN_LABELS = [None]
for label in ["rollOn", "rollOnFront", "rollOnBack", "rollOff", "rollOffBack", "rollOffFront"]:
    SCREEN_LABELS += [label, None]

INFO_TEXTS = ["txtScoreboard", "txtGameType", "txtNameHeading", "txtScore", "txtWins", "txtPing",
              "txtNameHeading2", "txtScore2", "txtWins2", "txtPing2", "txtGameInfo", "txtRedScore",
              "txtBlueScore", "txtSpectating", "txtFollow"]
# where the info texts stand in a screen
INFO_AT = {"txtScoreboard": (20, 10), "txtGameType": (20, 40), "txtGameInfo": (20, 70), "txtNameHeading": (20, 110),
           "txtScore": (420, 110), "txtWins": (560, 110), "txtPing": (680, 110), "txtRedScore": (820, 150),
           "txtBlueScore": (820, 290), "txtSpectating": (20, 480), "txtFollow": (20, 510)}


# where the player list stands in a screen, and the headings its columns stand under
LIST_AT = (20, 150)
COLUMN_AT = [INFO_AT[n][0] for n in ("txtNameHeading", "txtScore", "txtWins", "txtPing")]


def text(height=22):
    node = mf.text()
    node["height"] = height * 20
    return node


# the voice icon's picture on each frame after the first, which shows none (a match on this machine alone): no
# talk, talking, restricted, muted
VOICE_PICTURES = [("quiet", (240, 240, 240, 255)), ("talking", (60, 220, 60, 255)), ("restricted", (230, 170, 40, 255)),
                  ("muted", (220, 40, 40, 255))]


def voice_icon():
    """The five frames of a row's voice icon, one for each display state, each with its own picture."""
    pictures = []
    for frame, (name, colour) in enumerate(VOICE_PICTURES, 2):
        picture = mf.named(name, mf.sprite(children=[mf.named("fill", mf.box(16, colour))]))
        picture[1]["frames"] = {frame}
        pictures.append(picture)
    return mf.sprite(frames=5, children=pictures)


def row(colour):
    """A player row: the button frames, a text per column, the voice icon of five frames and a hit box."""
    columns = [mf.named("label%d" % i, mf.sprite(children=[mf.named("txtVal", text())]), (x - LIST_AT[0], 4))
               for i, x in enumerate(COLUMN_AT)]
    return mf.sprite(mf.BUTTON_LABELS, [mf.named("panel", mf.box((800, 30), colour))] + columns + [
        mf.named("chaticon", voice_icon(), (760, 6)),
        mf.named("hitBox", mf.sprite())])


# the team screen's second headings stand over the blue rows, the bottom half of its list
SECOND_HEADINGS = {"txtNameHeading2": "txtNameHeading", "txtScore2": "txtScore", "txtWins2": "txtWins",
                   "txtPing2": "txtPing"}


def screen_texts(name):
    """The free-for-all screen has one list of players, and so one set of headings."""
    return [n for n in INFO_TEXTS if name == "sbTeam" or n not in SECOND_HEADINGS]


def info_at(name, text_name):
    if text_name in SECOND_HEADINGS:
        return (INFO_AT[SECOND_HEADINGS[text_name]][0], LIST_AT[1] + 34 * (ROWS // 2) - 28)
    return INFO_AT.get(text_name, (20, 140))


def screen(name):
    """Hidden on its idle first frame and at every roll-off; shown and held at every roll-on."""
    actions = {1: hm.HIDE}
    for frame, label in enumerate(SCREEN_LABELS, 1):
        if label is not None:
            actions[frame] = actions[frame + 1] = hm.HIDE if label.startswith("rollOff") else mf.STOP
    rows = [mf.named("item%d" % i, row(ROW_COLOURS[name][i]), (0, 34 * i)) for i in range(ROWS)]
    info = [mf.named(n, text(), info_at(name, n)) for n in screen_texts(name)]
    info.append(mf.named("playerList", mf.sprite(children=rows + mf.indicators()), LIST_AT))
    node = mf.sprite(SCREEN_LABELS, [mf.named("info", mf.sprite(children=info))], actions)
    return mf.named(name, node, (160, 60))


def tree():
    # the movie takes the keys from its first frame and hands over to the menus once its opening has played
    opening = [(None, hm.call("inhibitControl", 1) + PLAY_ON)] + [(None, None)] * (OPENING_FRAMES - 2)
    opening += [("open", hm.call("activateMenus", 0) + mf.STOP)]
    closing = [(None, mf.STOP), ("rollOff", PLAY_ON)] + [(None, None)] * (CLOSING_FRAMES - 2)
    closing += [(None, hm.call("closeScoreboard", 0) + mf.STOP)]

    def panel(frames, children):
        labels = [label for label, _ in frames]
        actions = {f: a for f, (_, a) in enumerate(frames, 1) if a is not None}
        return mf.sprite(labels, children, actions)

    return mf.sprite(children=[
        mf.named("background", panel(closing, [mf.named("fill", mf.box((960, 600), BACKGROUND))]), (160, 60)),
        mf.named("opening", panel(opening, [])),
        screen("sbDefault"),
        screen("sbTeam"),
        mf.named("prompts", mf.sprite(children=[mf.named(n, mf.prompt(n), (150 * i, 0)) for i, n in enumerate(
            ["joy1", "joy2", "joy3", "joy4", "joy10", "tab"])]), (180, 670)),
        mf.named("buttons", mf.sprite(children=[mf.named(b, mf.sprite()) for b in mf.SCREEN_BUTTONS])),
    ])


# every name the program binds, as python3-yaswfp lists it
EXPECTED = ["background", "opening", "prompts/joy1", "prompts/tab", "buttons/btnUp", "buttons/btnDown"]
for _screen in ("sbDefault", "sbTeam"):
    EXPECTED += ["%s/info/%s" % (_screen, n) for n in screen_texts(_screen)]
    EXPECTED += ["%s/info/playerList/item%d/%s" % (_screen, i, c) for i in range(ROWS)
                 for c in ["label0", "label1", "label2", "label3", "chaticon", "hitBox"]]


def check(data):
    listed = {}
    for line in mf.yaswfp_tree(data):
        path, rest = line.split(" frames=")
        listed[path] = rest.split("] children=[")[1].rstrip("]").split(",")
    for path in EXPECTED:
        parent, _, name = path.rpartition("/")
        assert name in listed[parent or "_root"], "%s missing" % path


def texts():
    lines = ["// English texts of the match scoreboard and the HUD's match strip, written by "
             "tools/make_scoreboard_movie.py.", "{"]
    lines += ['\t"%s"\t"%s"' % (key, value) for key, value in TEXTS]
    return ("\n".join(lines) + "\n}\n").encode()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_scoreboard_movie.py <base folder>")
    data, _ = mf.movie(tree(), hm.MOVIE_FONT, STAGE)
    check(data)
    write_if_changed(os.path.join(sys.argv[1], "swf/scoreboard.swf"), data)
    write_if_changed(os.path.join(sys.argv[1], "strings/english_scoreboard.lang"), texts())


if __name__ == "__main__":
    main()
