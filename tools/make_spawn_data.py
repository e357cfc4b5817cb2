#!/usr/bin/env python3
"""Writes two one-room single-player maps joined by a level change, with what
the player collects on the way:

  maps/game/spawn_a.map, .script, .proc   a start point, a teleporter with its
                                          destination, a level-trigger target
                                          naming spawn_b's door and the exit to
                                          spawn_b
  maps/game/spawn_b.map, .script, .proc   a start point and the door the level
                                          trigger opens (its script prints it)
  newpdas/spawn.pda                       a PDA, an e-mail and an audio log
  sound/spawn.sndshd                      the audio log and video sounds
  sound/spawn/log.wav, video.wav          half a second of tone each

Usage: make_spawn_data.py <base folder>. Files are replaced only when their
bytes change."""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_game_data  # noqa: E402

MAP_A = "spawn_a"
MAP_B = "spawn_b"


def map_a():
    return make_game_data.map_text([
        ([("classname", "worldspawn")], make_game_data.box_brushes()),
        ([("classname", "info_player_start"), ("name", "start_a"), ("origin", "64 0 -96"), ("angle", "0")], ()),
        ([("classname", "light"), ("name", "lamp_a"), ("origin", "288 0 -48"), ("light", "400")], ()),
        # activated, it takes the player to itself, facing back down the room
        ([("classname", "info_player_start"), ("name", "teleporter_a"), ("origin", "384 0 -96"),
          ("angle", "180")], ()),
        ([("classname", "target_leveltrigger"), ("name", "record_door"), ("origin", "96 0 -96"),
          ("levelName", MAP_B), ("triggerName", "door_b")], ()),
        ([("classname", "target_endlevel"), ("name", "exit_a"), ("origin", "448 0 -96"),
          ("nextMap", "game/" + MAP_B)], ()),
    ])


def map_b():
    return make_game_data.map_text([
        ([("classname", "worldspawn")], make_game_data.box_brushes()),
        ([("classname", "info_player_start"), ("name", "start_b"), ("origin", "64 0 -96"), ("angle", "0")], ()),
        ([("classname", "light"), ("name", "lamp_b"), ("origin", "288 0 -48"), ("light", "400")], ()),
        ([("classname", "trigger_multiple"), ("name", "door_b"), ("origin", "256 0 -96"), ("call", "door_b_opened"),
          ("wait", "-1")], ()),
    ])


SCRIPT_A = """// spawn_a: the player walks to the exit; nothing runs by itself.
void main() {
}
"""

SCRIPT_B = """// spawn_b: the door the level trigger recorded in spawn_a opens here; half a second in, the script tells
// which weapons the player arrived with.
void main() {
	sys.wait(0.5);
	sys.println("spawn_b: pistol " + $player1.weaponAvailable("weapon_pistol") + " shotgun " +
	            $player1.weaponAvailable("weapon_shotgun") + " rocketlauncher " +
	            $player1.weaponAvailable("weapon_rocketlauncher") + " machinegun " +
	            $player1.weaponAvailable("weapon_machinegun"));
}

void door_b_opened() {
	sys.println("spawn_b: door_b opened by the level trigger");
}
"""

PDAS = """// The spawn maps' PDA, e-mail and audio log: made by tools/make_spawn_data.py.
pda pdas/spawn { name "Spawn PDA" fullname "Test Walker" id "0001" post "Spawn room" title "Walker"
	pda_audio audios/spawn pda_email emails/spawn }
audio audios/spawn { name "Spawn log" info "A short tone" audio spawn_log }
email emails/spawn { from "Spawn room" subject "Welcome" date "01/01" text { "The door opens in the next room.\\n" } }
"""

SOUNDS = """// The spawn maps' audio log and video sound: made by tools/make_spawn_data.py.
sound spawn_log {
	sound/spawn/log.wav
}

sound spawn_video {
	sound/spawn/video.wav
}
"""


def tone_wav(freq, seconds=0.5, rate=22050):
    frames = int(rate * seconds)
    data = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * freq * i / rate))) for i in range(frames))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    maps = os.path.join(base, "maps", "game")
    make_game_data.write_if_changed(os.path.join(maps, MAP_A + ".map"), map_a())
    make_game_data.write_if_changed(os.path.join(maps, MAP_A + ".script"), SCRIPT_A)
    make_game_data.write_if_changed(os.path.join(maps, MAP_B + ".map"), map_b())
    make_game_data.write_if_changed(os.path.join(maps, MAP_B + ".script"), SCRIPT_B)
    make_game_data.write_world(os.path.join(maps, MAP_A + ".proc"))
    make_game_data.write_world(os.path.join(maps, MAP_B + ".proc"))
    make_game_data.write_if_changed(os.path.join(base, "newpdas", "spawn.pda"), PDAS)
    make_game_data.write_if_changed(os.path.join(base, "sound", "spawn.sndshd"), SOUNDS)
    make_game_data.write_bytes_if_changed(os.path.join(base, "sound", "spawn", "log.wav"), tone_wav(440))
    make_game_data.write_bytes_if_changed(os.path.join(base, "sound", "spawn", "video.wav"), tone_wav(660))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
