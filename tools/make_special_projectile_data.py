#!/usr/bin/env python3
"""Writes the definitions of the self-steering missiles and the beam
projectile, with their damage, and an actor to aim them at:

    def/projectiles_special.def   the guided, homing and rune-cube missiles, the QVZ projectile, their damage,
                                  and "target_dummy", a test actor of the other team

All of it is our own data. Run by make_weapon_data.py, or alone:

    make_special_projectile_data.py <base folder>"""
import os
import sys

SPECIAL_DEFS = """// The self-steering missiles and the beam projectile: made by tools/make_special_projectile_data.py
// a rocket that turns towards what its player aims at, with a little wobble
entityDef projectile_guided {
	"spawnclass"	"kuGuidedProjectile"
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

// a test actor of the other team for the missiles to aim at
entityDef target_dummy {
	"inherit"	"actor_test"
	"health"	"100"
	"team"	"1"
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


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
