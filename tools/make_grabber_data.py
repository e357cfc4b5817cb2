#!/usr/bin/env python3
"""Writes the grabber's data into the game folder: the grabber weapon's definition and its script object, a
crate to carry, a small ragdoll, two test actors (one of the small monsters the grabber may hold alive, one it
may not) and a long room to throw in.

    def/grabber.def              weapon_grabber, item_weapon_grabber, moveable_grabber_crate, ragdoll_grabber_small,
                                 monster_beast_mite (held alive), monster_grabber_big (not)
    script/weapon_grabber.script the grabber's script object (included by the main script)
    sound/grabber.sndshd, sound/grabber/*.wav  the throw's and the drop's sounds (sox)
    maps/game/grabbertest.map    a room 1536 long with the start at one end facing down it, and before it a
                                 stand with a crate on it at eye height, a second crate beside it
    maps/game/grabbertest.proc   its world (make_world.py), as testbox's
    maps/game/grabbertest.script where_<crate>(n) prints "where <n>: <origin>" for the console to ask;
                                 place_crate_drop() puts the second crate on the stand, take_grabber()
                                 the grabber picked up at the start in the player's hands

The weapon's models are the pistol's (tools/make_weapon_data.py); the actors' body is the test monster's
(tools/make_monster_data.py); the ragdoll's figure is the animation tests' (tools/make_af_data.py).

    make_grabber_data.py <base folder>
    make_grabber_data.py --fuzz-seeds <folder>   the grabber-restore fuzz target's seeds

Output is the same on every run."""

import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_game_data  # noqa: E402
import make_moveable_data  # noqa: E402
import make_weapon_data  # noqa: E402

DEFS = """// The grabber and what it carries: made by tools/make_grabber_data.py

entityDef weapon_grabber {
	"spawnclass"	"kuWeapon"
	"ammoType"	""
	"ammoRequired"	"0"
	"clipSize"	"0"
	"minclipsize"	"0"
	"weapon_scriptobject"	"weapon_grabber"
	"model_view"	"weapon_pistol_view"
	"model_world"	"weapon_pistol_world"
	"joint_attach"	"Hand_L"
	"display_name"	"Grabber"
	"inv_desc"	"Pulls small objects in front of you; let go close to throw them."
	"hide_time"	"0.3"
	"hide_distance"	"-15"
}

// the grabber as a pickup, lying at the grabber room's start
entityDef item_weapon_grabber {
	"spawnclass"	"kuItem"
	"size"	"32"
	"inv_weapon"	"weapon_grabber"
	"inv_name"	"Grabber"
}

// 32 units across and light enough to throw far
entityDef moveable_grabber_crate {
	"inherit"	"moveable_crate"
	"mass"	"20"
	"health"	"0"
}

// a figure small enough to hold, lying at rest until it is woken
entityDef ragdoll_grabber_small {
	"inherit"	"ragdoll_anim_body"
	"sleep"	"1"
}

// a small monster: held while alive, killed when let go
entityDef monster_beast_mite {
	"inherit"	"monster_test"
	"mins"	"-8 -8 0"
	"maxs"	"8 8 24"
	"health"	"20"
}

// a monster the grabber does not hold while it lives
entityDef monster_grabber_big {
	"inherit"	"monster_test"
}
"""

GRABBER = {"name": "weapon_grabber"}
SCRIPT = ("""// The grabber's script object: made by tools/make_grabber_data.py. The grabber works while the weapon is
// up; the engine picks up, holds and throws with the attack button.

object weapon_grabber {
""" + make_weapon_data.WEAPON_FIELDS + """
	void init();
	void Raise();
	void Idle();
	void Lower();
	void Holstered();
	void OwnerDied();
	void WeaponStolen();
	void EnterCinematic();
	void ExitCinematic();
	void NetCatchup();
	void UpdateSkin();
};

""" + make_weapon_data.WEAPON_RAISE % GRABBER + """
void weapon_grabber::Idle() {
	weaponReady();
	grabber(1);
	grabberGrabDistance(384);
	playCycle(0, "idle");
	while (1) {
		if (WEAPON_LOWERWEAPON) {
			grabber(0);
			weaponState("Lower", 4);
		}
		sys.waitFrame();
	}
}

""" + make_weapon_data.WEAPON_LOWER % GRABBER + """
void weapon_grabber::OwnerDied() {
	grabber(0);
}

void weapon_grabber::WeaponStolen() {
}

void weapon_grabber::EnterCinematic() {
	grabber(0);
}

""" + make_weapon_data.WEAPON_CATCHUP % GRABBER)

MAP_SCRIPT = """// The grabber room's script: made by tools/make_grabber_data.py. The console asks where a crate is.

void where_crate_throw(float n) {
	sys.println("where " + n + ": " + $crate_throw.getWorldOrigin());
}

void where_crate_drop(float n) {
	sys.println("where " + n + ": " + $crate_drop.getWorldOrigin());
}

scriptEvent void selectWeapon(string weaponName);

// the grabber in the player's hands
void take_grabber() {
	$player1.selectWeapon("weapon_grabber");
}

// the second crate onto the stand, once the first has left it
void place_crate_drop() {
	$crate_drop.setOrigin('176 0 -59');
}

void main() {
}
"""

SOUND_SHADERS = """// The grabber's sounds: made by tools/make_grabber_data.py.
sound grabber_release {
	sound/grabber/release.wav
}

sound grabber_maindrop {
	sound/grabber/maindrop.wav
}
"""

# name: sox synthesis arguments after "synth"
TONES = {
    "release": ["0.2", "sine", "300-900", "fade", "0", "0.2", "0.15"],
    "maindrop": ["0.15", "sine", "400-150", "fade", "0", "0.15", "0.1"],
}

ROOM_MIN = (0, -128, -128)
ROOM_MAX = (1536, 128, 128)


def room_brushes():
    """Six walls around the long room."""
    lo, hi, wall = ROOM_MIN, ROOM_MAX, make_game_data.WALL
    return make_game_data.walls_around(lo, hi, wall)


# a stand before the start whose top holds a crate at eye height: the eye is 68 above the floor
STAND_MIN = (160, -16, ROOM_MIN[2])
STAND_MAX = (192, 16, ROOM_MIN[2] + 68 - 16)


def grabber_map():
    return make_game_data.map_text([
        ([("classname", "worldspawn")], room_brushes() + [make_game_data.brush(STAND_MIN, STAND_MAX)]),
        ([("classname", "moveable_grabber_crate"), ("name", "crate_throw"),
          ("origin", "176 0 %d" % (STAND_MAX[2] + 17))], ()),
        ([("classname", "moveable_grabber_crate"), ("name", "crate_drop"), ("origin", "176 96 -111")], ()),
        ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 -96"), ("angle", "0")], ()),
        ([("classname", "item_weapon_grabber"), ("name", "grabber_pickup"), ("origin", "64 0 -112")], ()),
        ([("classname", "light"), ("name", "lamp_near"), ("origin", "256 0 64"), ("light", "600")], ()),
        ([("classname", "light"), ("name", "lamp_far"), ("origin", "1024 0 64"), ("light", "600")], ()),
    ])


def grabber_record(held=0, owner=0, end_time=0, last_fired=-1000, trace=384.0, beams=(0, 0), warp=-1,
                   holding_af=False, damping=0.5):
    """The grabber's own record as the save writes it: object references are indices (0 none), numbers are
    big-endian, booleans one byte."""
    def i(v):
        return struct.pack(">i", v)

    def f(v):
        return struct.pack(">f", v)

    def v3(x, y, z):
        return f(x) + f(y) + f(z)

    out = i(held)
    out += f(damping) + v3(100, 0, 60) + f(12.5) + i(0)  # the drag force: damping, goal, distance, body
    out += v3(0, 0, -1066) + i(0) + v3(72, 0, 0) + i(owner)
    out += bytes([holding_af, 1])
    out += i(end_time) + i(last_fired) + i(40) + i(16) + f(trace) + i(1) + i(0x521)
    out += i(beams[0]) + i(beams[1]) + i(warp)
    return out


def fuzz_seed(state):
    """A fuzz input: the string file's length (none) and the state file, which opens with its object list."""
    return struct.pack("<I", 0) + struct.pack(">i", 0) + state


def write_seeds(folder):
    seeds = {
        "idle.bin": grabber_record(),
        "holding.bin": grabber_record(end_time=3000, last_fired=-1000, warp=1),
        "cooling.bin": grabber_record(last_fired=2000000000),
        "figure.bin": grabber_record(holding_af=True, trace=-1.0, damping=2.0),
        "dangling.bin": grabber_record(held=3, owner=1, beams=(2, 5)),
        "short.bin": grabber_record()[:30],
    }
    for name, state in seeds.items():
        path = os.path.join(folder, name)
        os.makedirs(folder, exist_ok=True)
        data = fuzz_seed(state)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as out:
                out.write(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-seeds":
        write_seeds(argv[2])
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    make_game_data.write_if_changed(os.path.join(base, "def", "grabber.def"), DEFS)
    make_game_data.write_if_changed(os.path.join(base, "script", "weapon_grabber.script"), SCRIPT)
    make_game_data.write_if_changed(os.path.join(base, "sound", "grabber.sndshd"), SOUND_SHADERS)
    for name, synth in TONES.items():
        make_moveable_data.write_tone(os.path.join(base, "sound", "grabber", name + ".wav"), synth)
    make_game_data.write_if_changed(os.path.join(base, "maps", "game", "grabbertest.map"), grabber_map())
    make_game_data.write_if_changed(os.path.join(base, "maps", "game", "grabbertest.script"), MAP_SCRIPT)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"),
                    os.path.join(base, "maps", "game", "grabbertest.proc"), "--rooms", "1", "--width",
                    str(ROOM_MAX[0]), "--half", "128", "--material", make_game_data.FLOOR, "--end-walls",
                    make_game_data.WALL_MATERIAL, "--side-walls", make_game_data.WALL_MATERIAL], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
