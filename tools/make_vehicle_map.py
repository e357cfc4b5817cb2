#!/usr/bin/env python3
"""Writes the shipped vehicle test map into base/ (the vehicles of tools/make_vehicle_data.py):

  maps/game/vehicletest.map     one room: a self-driving vehicle on a path of two waypoints whose script
                                functions print when it reaches them, a car on suspension wheels, four- and
                                six-wheel vehicles, a steam pipe and a four-finger claw; a ramp up to a
                                landing ahead of the four-wheel vehicle, and the player's start behind it,
                                looking down at its body from where it can get in
  maps/game/vehicletest.script  its script: each waypoint's function prints "vehicles: at <name>"; b's sends
                                the vehicle on to c, and the claw's fingers close at the start
  maps/game/vehicletest.proc    its world (make_world.py's one room, the ramp drawn with its walls), and its
                                navigation files (make_aas.py)

  make_vehicle_map.py <base folder>

Output is the same on every run."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_aas  # noqa: E402
import make_game_data as game  # noqa: E402
import make_world  # noqa: E402
from make_move_map import face_surface  # noqa: E402

WIDTH = 1024  # along x
HALF = 160    # half the room's height and depth
FLOOR = -HALF

# the ramp ahead of the four-wheel vehicle: up along x from X0 to a landing RAMP_HEIGHT high at X1, which
# runs on to the end wall; across y from RAMP_Y0 to the side wall
RAMP_X0, RAMP_X1, RAMP_X2 = 480, 800, WIDTH
RAMP_HEIGHT = 40
RAMP_Y0 = 40
CAR_X, CAR_Y = 300, 110
# the player stands behind the car, its eye 68 over the floor, looking down at the car's body 40 under the eye:
# the view meets the body's top 44 ahead, within the 80 a player reaches
START_X = 240
START_PITCH = 42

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


def planes_brush(planes):
    """A brush of (normal, point on the plane) pairs, normals out of the brush."""
    lines = [" {", "  brushDef3", "  {"]
    for n, p in planes:
        length = math.sqrt(sum(c * c for c in n))
        n = [c / length for c in n]
        d = -sum(a * b for a, b in zip(n, p))
        lines.append('   ( %s %s %s %s ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) "%s" 0 0 0' %
                     (game.fmt(n[0]), game.fmt(n[1]), game.fmt(n[2]), game.fmt(d), game.MATERIAL))
    lines += ["  }", " }"]
    return lines


def ramp_brush():
    top = FLOOR + RAMP_HEIGHT
    return planes_brush([((0, 0, -1), (RAMP_X0, RAMP_Y0, FLOOR)),
                         ((-RAMP_HEIGHT, 0, RAMP_X1 - RAMP_X0), (RAMP_X0, RAMP_Y0, FLOOR)),
                         ((0, 0, 1), (RAMP_X1, RAMP_Y0, top)),
                         ((1, 0, 0), (RAMP_X2, RAMP_Y0, FLOOR)),
                         ((0, 1, 0), (RAMP_X0, HALF, FLOOR)),
                         ((0, -1, 0), (RAMP_X0, RAMP_Y0, FLOOR))])


def ramp_faces():
    """The ramp's faces that can be seen, as (corners, outward normal): the walls hide its far end and side."""
    top = FLOOR + RAMP_HEIGHT
    y0, y1 = RAMP_Y0, HALF
    slope = math.sqrt(RAMP_HEIGHT ** 2 + (RAMP_X1 - RAMP_X0) ** 2)
    return [([(RAMP_X0, y0, FLOOR), (RAMP_X1, y0, top), (RAMP_X1, y1, top), (RAMP_X0, y1, FLOOR)],
             (-RAMP_HEIGHT / slope, 0.0, (RAMP_X1 - RAMP_X0) / slope)),
            ([(RAMP_X1, y0, top), (RAMP_X2, y0, top), (RAMP_X2, y1, top), (RAMP_X1, y1, top)], (0.0, 0.0, 1.0)),
            ([(RAMP_X0, y0, FLOOR), (RAMP_X1, y0, top), (RAMP_X2, y0, top), (RAMP_X2, y0, FLOOR)],
             (0.0, -1.0, 0.0))]


class RampWorld(make_world.World):
    """make_world.py's one room, the ramp drawn with its side walls."""

    def __init__(self):
        super().__init__(1, WIDTH, HALF, 48.0, 2)

    def side_walls(self, i):
        return super().side_walls(i) + [face_surface(corners, normal) for corners, normal in ramp_faces()]


def room_brushes():
    lo, hi = (0, -HALF, -HALF), (WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL) + [ramp_brush()]


def start_rotation():
    """The start's axis looking START_PITCH down along x, its rows forward, left and up."""
    p = math.radians(START_PITCH)
    rows = ((math.cos(p), 0.0, -math.sin(p)), (0.0, 1.0, 0.0), (math.sin(p), 0.0, math.cos(p)))
    return " ".join("%.6f" % c for row in rows for c in row)


def map_text():
    at = lambda x, y, z=0: "%d %d %d" % (x, y, FLOOR + z)  # noqa: E731
    ents = [([("classname", "worldspawn")], room_brushes()),
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", at(START_X, CAR_Y)),
                ("rotation", start_rotation())),
            ent(("classname", "light"), ("name", "lamp"), ("origin", "512 0 60"), ("light", "600")),
            # the self-driving vehicle down the middle of the room to a, then on to b, where its path ends
            ent(("classname", "vehicle_automated"), ("name", "bot"), ("origin", at(120, 0)), ("target", "wp_a")),
            ent(("classname", "target_null"), ("name", "wp_a"), ("origin", at(450, 0)), ("call", "vehicle_at_a"),
                ("target", "wp_b")),
            ent(("classname", "target_null"), ("name", "wp_b"), ("origin", at(800, 0)), ("call", "vehicle_at_b")),
            ent(("classname", "target_null"), ("name", "wp_c"), ("origin", at(800, -100)), ("call", "vehicle_at_c")),
            # the simple and the four-wheel vehicle along the left wall, the second before the ramp; the
            # six-wheel one, the steam pipe and the claw along the right
            ent(("classname", "vehicle_simple"), ("name", "cart"), ("origin", at(110, 110))),
            ent(("classname", "vehicle_four_wheels"), ("name", "car"), ("origin", at(CAR_X, CAR_Y))),
            ent(("classname", "vehicle_six_wheels"), ("name", "truck"), ("origin", at(150, -110))),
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
    world = make_world.world_text(RampWorld(), material=game.FLOOR, end_walls=game.WALL_MATERIAL,
                                  side_walls=game.WALL_MATERIAL)
    game.write_if_changed(os.path.join(folder, "vehicletest.proc"), world)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
