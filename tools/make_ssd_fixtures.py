#!/usr/bin/env python3
"""The asteroid-shooter test GUI and the seeds of its fuzz targets (fuzz/corpus/GuiSSDSave,
fuzz/corpus/GuiSSDData). The GUI, ui/tests/data/guis/ssd.gui, has two levels, two weapons, named events
"begin", "reset", "continue" and "refresh" whose scripts set the game's variables, and each named
event of the game setting a state key of its own name ("ev_" + event).

Run from the project root: python3 tools/make_ssd_fixtures.py
"""
import os
import struct

OUT = os.path.join("ui", "tests", "data", "guis", "ssd.gui")

EVENTS = ["gameOver", "levelComplete", "gameComplete", "playerDamage", "nuke", "rescueAll",
          "startSuperBlaster", "stopSuperBlaster"]

# level 1: astronauts fast enough to arrive in about a second, asteroids rare
LEVELS = [
    {"level": "10 2", "asteroid": "100 300 50 150 0.1 0.5 4000 6000 2 10 50",
     "astronaut": "3000 3200 0.1 0.2 300 500 1 100 -50", "powerup": "100 200 0.1 0.3 60000 60000"},
    {"level": "20 1", "asteroid": "200 400 60 160 -0.5 0.5 3000 5000 3 20 75",
     "astronaut": "2900 3000 0.2 0.4 800 900 2 150 -100", "powerup": "150 250 0.2 0.4 60000 60000"},
]

WEAPONS = ["1000 1 16", "2000 5 32"]


def main():
    lines = ["// the asteroid shooter of the game tests", "windowDef Desktop {", "\trect 0, 0, 640, 480"]
    for e in EVENTS:
        lines.append('\tonNamedEvent %s { set "gui::ev_%s" "1" ; }' % (e, e))
    for name, var in (("begin", "beginLevel"), ("reset", "resetGame"), ("continue", "continueGame"),
                      ("refresh", "refreshGuiData")):
        lines.append('\tonNamedEvent %s { set "ssd::%s" "1" ; }' % (name, var))
    lines.append("\tgameSSDDef ssd {")
    lines.append("\t\trect 0, 0, 640, 480")
    lines.append("\t\tlevelcount %d" % len(LEVELS))
    for n, lv in enumerate(LEVELS, 1):
        lines.append('\t\tlevelData%02d "%s"' % (n, lv["level"]))
        lines.append('\t\tasteroidData%02d "%s"' % (n, lv["asteroid"]))
        lines.append('\t\tastronautData%02d "%s"' % (n, lv["astronaut"]))
        lines.append('\t\tpowerupData%02d "%s"' % (n, lv["powerup"]))
    lines.append("\t\tweaponCount %d" % len(WEAPONS))
    for n, w in enumerate(WEAPONS, 1):
        lines.append('\t\tweaponData%02d "%s"' % (n, w))
    lines.append("\t}")
    lines.append("}")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


def seeds():
    save = os.path.join("fuzz", "corpus", "GuiSSDSave")
    os.makedirs(save, exist_ok=True)

    def cut(name, at, where, overlay=b""):
        with open(os.path.join(save, name), "wb") as f:
            f.write(struct.pack("<II", at, where) + overlay)

    # a cut point and an overlay, both taken modulo the record's size by the target
    cut("intact.bin", 0, 0)
    for at in (60, 500, 1500, 3000, 0xFFFFFFF0):
        cut("cut-%x.bin" % at, at, 0)
    for where in (400, 900, 1700, 2600):
        cut("minus-%d.bin" % where, 0, where, b"\xff" * 4)
        cut("huge-%d.bin" % where, 0, where, b"\xff\xff\xff\x7f")
        cut("kind-%d.bin" % where, 0, where, struct.pack("<i", 9))
    with open(os.path.join(save, "raw-short.bin"), "wb") as f:
        f.write(b"\xff" + struct.pack("<i", 3) + b"abc")

    data = os.path.join("fuzz", "corpus", "GuiSSDData")
    os.makedirs(data, exist_ok=True)
    # the first byte is the kind: level, asteroid, astronaut, power-up, weapon
    texts = [(0, "10 2"), (0, "1.5 2.7"), (0, "5"), (1, LEVELS[0]["asteroid"]), (1, "1 2 3"),
             (2, LEVELS[1]["astronaut"]), (2, "-5 - x 0"), (3, LEVELS[0]["powerup"]), (3, "1 x 3 4 5 6"),
             (4, WEAPONS[0]), (4, "1e40 -2.7 0x10"), (4, '"quoted" // comment')]
    for n, (kind, text) in enumerate(texts):
        with open(os.path.join(data, "text-%02d.bin" % n), "wb") as f:
            f.write(bytes([kind]) + text.encode())


if __name__ == "__main__":
    main()
    seeds()
