#!/usr/bin/env python3
"""Writes the HUD's test map into the game folder: the box map grown to two rooms in a row, each its own
location, with a separator on the portal between them, a start point in the first and a lamp in each, and in
the far corner of the second a PDA to pick up, whose one audio log is a tone long enough to watch its bars.

  maps/game/hudrooms.map   the entities, and one hollow box around both rooms for the player to stand in
  maps/game/hudrooms.proc  the compiled world: two areas joined by one portal (make_world.py)
  newpdas/hudrooms.pda     the PDA and its audio log
  strings/english_hudrooms.lang   their texts, which the game reads by their "#str_" keys
  sound/hudrooms.sndshd    the log's sound
  sound/hudrooms/log.wav   its tone: LOG_SECONDS of a sine at LOG_HZ, 16-bit mono

  make_hud_map.py <base folder>

Output is the same on every run."""

import math
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_game_data as game  # noqa: E402

ROOMS = 2
WIDTH = 512  # each room, along x
HALF = 128   # half its height and depth
LOCATIONS = ("Cargo Hold", "Engine Room")
# where the PDA lies: the second room's far corner, away from where the other runs stand
PDA_AT = (960, 64, -120)
LOG_SECONDS = 6
LOG_HZ = 440
LOG_RATE = 22050

# the PDA's and its log's texts: the declarations hold them, the game reads them by "#str_" key from the language file
PDA_TEXTS = [("name", "Hold PDA"), ("fullname", "Hold Keeper"), ("id", "0108"), ("post", "Cargo Hold"),
             ("title", "Keeper")]
LOG_TEXTS = [("name", "Hold log"), ("info", "A long tone")]


def pdas():
    fields = " ".join('%s "%s"' % pair for pair in PDA_TEXTS)
    log = " ".join('%s "%s"' % pair for pair in LOG_TEXTS)
    return ("// The PDA on the HUD's test map and its audio log: made by tools/make_hud_map.py.\n"
            "pda pda_hudrooms { %s pda_audio audio_hudrooms }\n"
            "audio audio_hudrooms { %s audio hudrooms_log }\n" % (fields, log))


def texts():
    lines = ["// English texts of the PDA on the HUD's test map, written by tools/make_hud_map.py.", "{"]
    lines += ['\t"#str_pda_hudrooms_pda_%s"\t"%s"' % pair for pair in PDA_TEXTS]
    lines += ['\t"#str_audio_hudrooms_audio_%s"\t"%s"' % pair for pair in LOG_TEXTS]
    return "\n".join(lines + ["}"]) + "\n"


SOUNDS = """// The audio log's sound on the HUD's test map: made by tools/make_hud_map.py.
sound hudrooms_log {
	sound/hudrooms/log.wav
}
"""


def box_brushes():
    """Six walls around both rooms, the game map's wall thickness apart."""
    lo, hi = (0, -HALF, -HALF), (ROOMS * WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def map_text():
    ents = [([("classname", "worldspawn")], box_brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 -96"), ("angle", "0")], ())]
    for i, name in enumerate(LOCATIONS):
        middle = i * WIDTH + WIDTH // 2
        ents.append(([("classname", "info_location"), ("name", "location%d" % i), ("location", name),
                      ("origin", "%d 0 0" % middle)], ()))
        ents.append(([("classname", "light"), ("name", "lamp%d" % i), ("origin", "%d 0 -48" % middle),
                      ("light", "400")], ()))
    for i in range(1, ROOMS):
        ents.append(([("classname", "info_locationSeparator"), ("name", "separator%d" % i),
                      ("origin", "%d 0 0" % (i * WIDTH))], ()))
    ents.append(([("classname", "item_pda_lab"), ("name", "pda_hudrooms"), ("origin", "%d %d %d" % PDA_AT),
                  ("pda_name", "pda_hudrooms"), ("inv_name", "Hold PDA")], ()))
    return game.map_text(ents)


def log_wave():
    """The tone, faded in and out over 10 ms so that it starts and ends without a click."""
    count = LOG_SECONDS * LOG_RATE
    fade = LOG_RATE // 100
    samples = (int(round(8000 * min(1.0, i / fade, (count - 1 - i) / fade) *
                         math.sin(2 * math.pi * LOG_HZ * i / LOG_RATE))) for i in range(count))
    body = struct.pack("<%dh" % count, *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, LOG_RATE, LOG_RATE * 2, 2, 16)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], "maps", "game")
    game.write_if_changed(os.path.join(folder, "hudrooms.map"), map_text())
    game.write_if_changed(os.path.join(argv[1], "newpdas", "hudrooms.pda"), pdas())
    game.write_if_changed(os.path.join(argv[1], "strings", "english_hudrooms.lang"), texts())
    game.write_if_changed(os.path.join(argv[1], "sound", "hudrooms.sndshd"), SOUNDS)
    game.write_bytes_if_changed(os.path.join(argv[1], "sound", "hudrooms", "log.wav"), log_wave())
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "hudrooms.proc"),
                    "--rooms", str(ROOMS), "--width", str(WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
