#!/usr/bin/env python3
"""Writes the definitions of the self-steering missiles and the beam
projectile, with their damage, and an actor to aim them at:

    def/projectiles_special.def   the guided, homing and rune-cube missiles, the QVZ projectile, their damage,
                                  and "target_dummy", a test actor of the other team
    maps/game/guidedtest.map      a long room with the start at one end facing down it and the dummy at the
                                  other (written when run alone)
    maps/game/guidedtest.proc     its world (make_world.py)
    maps/game/guidedtest.aas48, 96  its navigation files (make_aas.py): the room's floor as one area
    maps/game/guidedtest.script   fire_guided(stopTick) launches a guided missile
                                  from the player's eye, off to its left, at the dummy and prints where it is
                                  each tick and where it ends

All of it is our own data. The definitions are written by make_weapon_data.py too; the room only alone:

    make_special_projectile_data.py <base folder>"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402

SPECIAL_DEFS = """// The self-steering missiles and the beam projectile: made by tools/make_special_projectile_data.py
// a rocket that turns towards what its player aims at, with a little wobble; the rocket's body and explosion
entityDef projectile_guided {
	"spawnclass"	"kuGuidedProjectile"
	"model"	"models/weapons/rocket.ase"
	"mins"	"-2 -2 -2"
	"maxs"	"2 2 2"
	"mass"	"5"
	"velocity"	"600 0 0"
	"fuse"	"6"
	"detonate_on_fuse"	"1"
	"detonate_on_world"	"1"
	"detonate_on_actor"	"1"
	"contact_friction"	"0"
	"random"	"4 4 0"
	"turn_max"	"180"
	"clamp_dist"	"256"
	"def_damage"	"damage_guided"
	"def_splash_damage"	"damage_guided_splash"
	"mtr_light_shader"	"lights/weapon_flash"
	"light_radius"	"48"
	"light_color"	"0.6 0.8 1"
	"mtr_explode_light_shader"	"lights/weapon_flash"
	"explode_light_radius"	"240"
	"explode_light_color"	"0.6 0.8 1"
	"explode_light_fadetime"	"0.8"
	"model_detonate"	"rocketexplosion.prt"
	"smoke_fly"	"projectiles/rocket_trail"
	"snd_fly"	"projectile_rocket_fly"
	"snd_explode"	"projectile_explode"
	"snd_impact"	"projectile_impact"
	"mtr_detonate"	"textures/decals/scorch"
	"decal_size"	"32"
}

// the same, ending in a straight burst
entityDef projectile_guided_burst {
	"inherit"	"projectile_guided"
	"burstMode"	"1"
	"burstDist"	"96"
	"burstVelocity"	"1.5"
}

entityDef damage_guided {
	"damage"	"60"
	"kickDir"	"1 0 0"
}

entityDef damage_guided_splash {
	"damage"	"40"
	"radius"	"96"
	"push"	"3000"
}

// a monster's missile; the monster sets where it steers
entityDef projectile_homing {
	"spawnclass"	"kuHomingProjectile"
	"mass"	"5"
	"velocity"	"350 0 0"
	"fuse"	"8"
	"detonate_on_fuse"	"1"
	"detonate_on_world"	"1"
	"detonate_on_actor"	"1"
	"contact_friction"	"0"
	"turn_max"	"120"
	"clamp_dist"	"384"
	"def_damage"	"damage_homing"
	"def_splash_damage"	"damage_homing_splash"
	"snd_fly"	"projectile_rocket_fly"
	"snd_explode"	"projectile_explode"
	"snd_impact"	"projectile_impact"
}

entityDef damage_homing {
	"damage"	"30"
	"kickDir"	"1 0 0"
}

entityDef damage_homing_splash {
	"damage"	"20"
	"radius"	"64"
	"push"	"1000"
}

// the rune cube's missile: through everything to its target, and back
entityDef projectile_zevuriro {
	"spawnclass"	"kuZevuRiroMissile"
	"mass"	"1"
	"velocity"	"15 0 0"
	"fuse"	"20"
	"contact_friction"	"0"
	"random"	"0 0 0"
	"turn_max"	"540"
	"clamp_dist"	"256"
	"launchDist"	"0"
	"launchOffset"	"0 0 -4"
	"startingVelocity"	"15 0 0"
	"endingVelocity"	"1500 0 0"
	"accelTime"	"5"
	"def_damage"	"damage_zevuriro"
	"smoke_fly"	"projectiles/rocket_trail"
	"smoke_kill"	"projectiles/rocket_trail"
	"snd_fly"	"projectile_rocket_fly"
	"snd_explode"	"projectile_explode"
	"snd_return"	"projectile_impact"
}

entityDef damage_zevuriro {
	"damage"	"10000"
}

// the QVZ projectile: slow, spinning, beaming at the actors near its launch
entityDef projectile_qvz {
	"spawnclass"	"kuQVZProjectile"
	"mass"	"10"
	"velocity"	"350 0 0"
	"fuse"	"8"
	"detonate_on_fuse"	"1"
	"detonate_on_world"	"1"
	"detonate_on_actor"	"1"
	"contact_friction"	"0"
	"damageRadius"	"512"
	"beam_WidthFly"	"2"
	"beam_WidthExplode"	"12"
	"def_damageFreq"	"damage_qvz_freq"
	"def_damage"	"damage_qvz"
	"def_splash_damage"	"damage_qvz_splash"
	"mtr_light_shader"	"lights/weapon_flash"
	"light_radius"	"160"
	"light_color"	"0.4 1 0.4"
	"snd_fly"	"projectile_rocket_fly"
	"snd_beam"	"projectile_impact"
	"snd_explode"	"projectile_explode"
}

entityDef damage_qvz_freq {
	"damage"	"8"
}

entityDef damage_qvz {
	"damage"	"120"
	"kickDir"	"1 0 0"
}

entityDef damage_qvz_splash {
	"damage"	"100"
	"radius"	"256"
	"push"	"6000"
}

// a test actor of the other team for the missiles to aim at: the test monster, which only stands; the test
// body's mesh is thin, so it is hit within its bounds, with its eyes inside them for a missile to steer at
entityDef target_dummy {
	"inherit"	"monster_test"
	"health"	"100"
	"team"	"1"
	"use_combat_bbox"	"1"
	"eye_height"	"60"
}
"""


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as f:
        f.write(text)


def write(base):
    write_if_changed(os.path.join(base, "def", "projectiles_special.def"), SPECIAL_DEFS)


ROOM_MIN = (0, -192, -192)
ROOM_MAX = (1024, 192, 192)
# the dummy stands on the floor down the room, straight ahead of the start
DUMMY = (704, 0, ROOM_MIN[2] + 2)

MAP_SCRIPT = """// The guided missile's room: made by tools/make_special_projectile_data.py.
scriptEvent void projectileCreateProjectile(entity owner, vector start, vector dir);
scriptEvent void projectileLaunchProjectile(vector start, vector dir, vector pushVelocity);
scriptEvent void setEnemy(entity enemy);
scriptEvent float getProjectileState();

// A guided missile from about the player's eye, launched 30 degrees to the left of the dummy straight ahead, with the
// dummy as its enemy: it turns onto it. Prints "guided <tick>: <origin>" each tick while it flies, then the
// state and place it ends in, and "guided gone". With a stopTick above 0, time stops (g_stopTime) at that tick of
// the flight and again at its end, each in the tick it comes: a shot taken then sees the missile, or the
// explosion's light before it fades, however late the one who asked looks.
void fire_guided(float stopTick) {
	entity missile;
	vector start, dir;
	float tick;

	start = $player1.getWorldOrigin() + '16 0 60';
	dir = '0.866 0.5 0';
	missile = sys.spawn("projectile_guided");
	missile.projectileCreateProjectile($player1, start, dir);
	missile.projectileLaunchProjectile(start, dir, '0 0 0');
	missile.setEnemy($dummy);
	sys.println("guided launched at " + start);
	for (tick = 0; tick < 600; tick++) {
		if (!missile) {
			break;
		}
		if (missile.getProjectileState() != 2) {
			break;
		}
		sys.println("guided " + tick + ": " + missile.getWorldOrigin());
		if (stopTick > 0 && tick == stopTick) {
			sys.setcvar("g_stopTime", "1");
		}
		sys.waitFrame();
	}
	if (stopTick > 0) {
		sys.setcvar("g_stopTime", "1");
	}
	if (missile) {
		sys.println("guided ends in state " + missile.getProjectileState() + " at " + missile.getWorldOrigin());
	}
	sys.println("guided gone");
}

void main() {
	sys.println("guidedtest: the script starts");
}
"""


def guided_map():
    return make_game_data.map_text([
        ([("classname", "worldspawn")], make_game_data.walls_around(ROOM_MIN, ROOM_MAX, make_game_data.WALL)),
        ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % (ROOM_MIN[2] + 32)),
          ("angle", "0")], ()),
        ([("classname", "target_dummy"), ("name", "dummy"), ("origin", "%d %d %d" % DUMMY), ("angle", "180")], ()),
        ([("classname", "light"), ("name", "lamp_near"), ("origin", "256 0 128"), ("light", "700")], ()),
        ([("classname", "light"), ("name", "lamp_far"), ("origin", "768 0 128"), ("light", "700")], ()),
    ])


def write_map(base):
    maps = os.path.join(base, "maps", "game")
    text = guided_map()
    write_if_changed(os.path.join(maps, "guidedtest.map"), text)
    crc = make_aas.geometry_crc(text)
    nav = make_aas.nav_world(1, ROOM_MAX[0], ROOM_MAX[1])
    make_aas.write_if_changed(os.path.join(maps, "guidedtest.aas48"), nav.text(crc=crc))
    make_aas.write_if_changed(os.path.join(maps, "guidedtest.aas96"),
                              nav.text(crc=crc, extension="aas96", bbox="(-24 -24 0)-(24 24 82)"))
    write_if_changed(os.path.join(maps, "guidedtest.script"), MAP_SCRIPT)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(maps, "guidedtest.proc"),
                    "--rooms", "1", "--width", str(ROOM_MAX[0]), "--half", str(ROOM_MAX[1]), "--material",
                    make_game_data.FLOOR, "--end-walls", make_game_data.WALL_MATERIAL, "--side-walls",
                    make_game_data.WALL_MATERIAL], check=True)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write(argv[1])
    write_map(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
