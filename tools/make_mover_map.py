#!/usr/bin/env python3
"""Writes the mover test map and what it needs into the game folder:

  def/movers.def                  the scripted mover and the spline path entity definitions, and the damage a
                                  blocked mover deals (the console's "damage" deals it too)
  maps/game/movertest.map         the box room of testbox with a scripted mover for each set of keys, a spline path
                                  and a mover in view of the start that runs its own curve when triggered
  maps/game/movertest.script      a map script that sends every mover its events once the map runs and waits
                                  for their ends
  maps/game/movertest.proc        its world (make_world.py), as testbox's
  maps/game/movertest.aas48, 96   its navigation files (make_aas.py's room), as testbox's

Usage: make_mover_map.py <base folder>. Files are replaced only when their bytes change."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402

MOVER_DEFS = """// scripted movers: made by tools/make_mover_map.py

entityDef mover_scripted {
	"spawnclass"	"kuMover"
	"model"	"models/items/cube.ase"
	"mins"	"-8 -8 -8"
	"maxs"	"8 8 8"
}

entityDef path_spline {
	"spawnclass"	"kuSplinePath"
}

// what a blocked mover deals its blocker each time
entityDef damage_moverCrush {
	"damage"	"5"
}
"""

# name, origin, keys: one mover for each set of keys the movers read
MOVERS = [
    ("lift", "64 0 -112", [("move_time", "2"), ("accel_time", "0.5"), ("decel_time", "0.5")]),
    ("pusher", "128 -64 -112", [("move_speed", "64")]),
    ("ramp_up", "128 64 -112", [("accel_time", "1"), ("move_time", "1")]),
    ("ramp_down", "192 -64 -112", [("decel_time", "1"), ("move_time", "1")]),
    ("spinner", "192 64 -64", [("move_time", "1")]),
    ("turner", "256 -64 -64", [("move_time", "0.5"), ("accel_time", "0.1"), ("decel_time", "0.1")]),
    ("bobber", "256 64 -64", []),
    ("swayer", "320 -64 -64", []),
    ("rider", "320 64 -64", [("move_time", "4"), ("accel_time", "1"), ("decel_time", "1")]),
    ("crusher", "384 -64 -112", [("damage", "5"), ("solid", "1"), ("nopush", "1")]),
    ("ghost", "384 64 -112", [("solid", "0"), ("health", "10"), ("target", "lift")]),
]

# in view of the start, off to its right: "trigger display" at the console runs it up its own curve
DISPLAY = ("display", "480 -100 0", "2 ( ( 480 -100 0 ) ( 480 -100 96 ) )")

PATH = ("route", "3 ( ( 320 64 -64 ) ( 384 0 -32 ) ( 448 64 -64 ) )")

# the mover events the map script calls, declared as the movers define them
MOVER_EVENTS = """scriptEvent void stopMoving();
scriptEvent void stopRotating();
scriptEvent void speed(float speed);
scriptEvent void time(float time);
scriptEvent void accelTime(float time);
scriptEvent void decelTime(float time);
scriptEvent void moveTo(entity targetEntity);
scriptEvent void moveToPos(vector pos);
scriptEvent void move(float angle, float distance);
scriptEvent void accelTo(float speed, float time);
scriptEvent void decelTo(float speed, float time);
scriptEvent void rotateDownTo(float axis, float angle);
scriptEvent void rotateUpTo(float axis, float angle);
scriptEvent void rotateTo(vector angles);
scriptEvent void rotate(vector angleSpeed);
scriptEvent void rotateOnce(vector angles);
scriptEvent void bob(float speed, float phase, vector distance);
scriptEvent void sway(float speed, float phase, vector angles);
scriptEvent void openPortal();
scriptEvent void closePortal();
scriptEvent void accelSound(string sound);
scriptEvent void decelSound(string sound);
scriptEvent void moveSound(string sound);
scriptEvent void enableSplineAngles();
scriptEvent void disableSplineAngles();
scriptEvent void removeInitialSplineAngles();
scriptEvent void startSpline(entity spline);
scriptEvent void stopSpline();
scriptEvent float isMoving();
scriptEvent float isRotating();
"""


MAP_SCRIPT = """// The mover test map's script: every mover event, sent once the map runs; then the script's threads wait for
// the moves and turns to end and tell the game time in ms when they resume.
""" + MOVER_EVENTS + """
void tell(string what) {
	sys.println("movertest: " + what + " at " + sys.getTime() * 1000);
}

void waitPusher() {
	sys.waitFor($pusher);
	tell("'pusher' arrived");
}

void main() {
	float pushing;

	tell("started");
	$lift.time(2);
	$lift.accelTime(0.5);
	$lift.decelTime(0.5);
	$lift.moveSound("");
	$lift.accelSound("");
	$lift.decelSound("");
	$lift.moveToPos('64 0 0');
	$pusher.speed(64);
	$pusher.move(90, 64);
	$ramp_up.moveTo($lift);
	$ramp_down.move(-1, 32);
	$spinner.rotate('0 90 0');
	$turner.rotateOnce('0 45 0');
	$turner.rotateTo('0 90 0');
	$turner.rotateUpTo(1, 180);
	$turner.rotateDownTo(1, -90);
	$bobber.bob(2, 0, '0 0 8');
	$swayer.sway(2, 0, '0 0 10');
	$rider.disableSplineAngles();
	$rider.enableSplineAngles();
	$rider.startSpline($route);
	$rider.removeInitialSplineAngles();
	$crusher.move(-5, 16);
	$crusher.accelTo(32, 0.5);
	$crusher.decelTo(8, 0.5);
	$crusher.openPortal();
	$crusher.closePortal();
	$ghost.activate($lift);
	$ghost.stopSpline();
	if ($lift.isMoving() && $spinner.isRotating()) {
		$ghost.stopMoving();
		$ghost.stopRotating();
	}

	pushing = thread waitPusher();
	sys.waitFor($turner);
	tell("'turner' turned");
	sys.waitFor($lift);
	tell("'lift' arrived");
	// that move has ended: a second wait returns at once
	sys.waitFor($lift);
	tell("'lift' still");
	sys.waitForThread(pushing);
	sys.waitFrame();
	sys.wait(0.5);
	tell("done");
}
"""

def mover_map():
    ents = [([("classname", "worldspawn")], make_game_data.box_brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "32 0 -96"), ("angle", "0")], ()),
            ([("classname", "light"), ("name", "lamp"), ("origin", "288 0 -48"), ("light", "400")], ())]
    for name, origin, keys in MOVERS:
        ents.append(([("classname", "mover_scripted"), ("name", name), ("origin", origin)] + keys, ()))
    ents.append(([("classname", "mover_scripted"), ("name", DISPLAY[0]), ("origin", DISPLAY[1]), ("move_time", "1"),
                  ("curve_CatmullRomSpline", DISPLAY[2])], ()))
    ents.append(([("classname", "path_spline"), ("name", PATH[0]), ("origin", "384 0 -64"),
                  ("curve_CatmullRomSpline", PATH[1])], ()))
    return make_game_data.map_text(ents)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    folder = os.path.join(base, "maps", "game")
    make_game_data.write_if_changed(os.path.join(base, "def", "movers.def"), MOVER_DEFS)
    make_game_data.write_if_changed(os.path.join(folder, "movertest.map"), mover_map())
    make_game_data.write_if_changed(os.path.join(folder, "movertest.script"), MAP_SCRIPT)
    make_game_data.write_world(os.path.join(folder, "movertest.proc"))
    make_aas.write_one_room_navigation(os.path.join(folder, "movertest"), mover_map())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
