#!/usr/bin/env python3
"""Writes the shipped vehicle test map into base/ (the vehicles of tools/make_vehicle_data.py):

  maps/game/vehicletest.map     one room: a self-driving vehicle on a path of two waypoints whose script
                                functions print when it reaches them, a car on suspension wheels, four- and
                                six-wheel vehicles, a steam pipe and a four-finger claw
  maps/game/vehicletest.script  its script: each waypoint's function prints "vehicles: at <name>"; b's sends
                                the vehicle on to c, and the claw's fingers close at the start
  maps/game/vehicletest.proc    its world (make_world.py), and its navigation files (make_aas.py)

  make_vehicle_map.py <base folder>

Output is the same on every run."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_aas  # noqa: E402
import make_game_data as game  # noqa: E402

WIDTH = 1024  # along x
HALF = 160    # half the room's height and depth
FLOOR = -HALF

SCRIPT = """// The vehicle test map's script: the waypoints' functions print as the self-driving vehicle reaches them.
void vehicle_at_a() {
	sys.println("vehicles: at a");
}

// b ends the path; the script sends the vehicle on to c
void vehicle_at_b() {
	sys.println("vehicles: at b");
	$bot.setWaypoint($wp_c);
}

void vehicle_at_c() {
	sys.println("vehicles: at c");
}

void main() {
	$claw.setFingerAngle(20);
}
"""


def ent(*pairs):
    return (list(pairs), ())


def room_brushes():
    lo, hi = (0, -HALF, -HALF), (WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def map_text():
    at = lambda x, y, z=0: "%d %d %d" % (x, y, FLOOR + z)  # noqa: E731
    ents = [([("classname", "worldspawn")], room_brushes()),
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", at(40, -120)), ("angle", "0")),
            ent(("classname", "light"), ("name", "lamp"), ("origin", "512 0 60"), ("light", "600")),
            # the self-driving vehicle down the middle of the room to a, then on to b, where its path ends
            ent(("classname", "vehicle_automated"), ("name", "bot"), ("origin", at(120, 0)), ("target", "wp_a")),
            ent(("classname", "target_null"), ("name", "wp_a"), ("origin", at(450, 0)), ("call", "vehicle_at_a"),
                ("target", "wp_b")),
            ent(("classname", "target_null"), ("name", "wp_b"), ("origin", at(800, 0)), ("call", "vehicle_at_b")),
            ent(("classname", "target_null"), ("name", "wp_c"), ("origin", at(800, -100)), ("call", "vehicle_at_c")),
            # the driven kinds along the left wall, the steam pipe and the claw along the right
            ent(("classname", "vehicle_simple"), ("name", "cart"), ("origin", at(200, 110))),
            ent(("classname", "vehicle_four_wheels"), ("name", "car"), ("origin", at(500, 110))),
            ent(("classname", "vehicle_six_wheels"), ("name", "truck"), ("origin", at(800, 110))),
            ent(("classname", "vehicle_steampipe"), ("name", "pipe"), ("origin", at(300, -110, 40))),
            ent(("classname", "vehicle_claw"), ("name", "claw"), ("origin", at(600, -110, 40)))]
    return game.map_text(ents)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], "maps", "game")
    text = map_text()
    game.write_if_changed(os.path.join(folder, "vehicletest.map"), text)
    game.write_if_changed(os.path.join(folder, "vehicletest.script"), SCRIPT)
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        nav = make_aas.nav_world(1, WIDTH, HALF).text(crc=crc, extension=extension, bbox=bbox)
        make_aas.write_if_changed(os.path.join(folder, "vehicletest." + extension), nav)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "vehicletest.proc"),
                    "--rooms", "1", "--width", str(WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
