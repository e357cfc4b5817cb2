#!/usr/bin/env python3
"""The asteroid-shooter test GUI, ui/tests/data/guis/ssd.gui: two levels, two weapons, named events
"begin", "reset", "continue" and "refresh" whose scripts set the game's variables, and each named
event of the game setting a state key of its own name ("ev_" + event).

Run from the project root: python3 tools/make_ssd_fixtures.py
"""
import os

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


if __name__ == "__main__":
    main()
