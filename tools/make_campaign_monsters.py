#!/usr/bin/env python3
"""Writes the campaign's three monsters into the game folder, on the test actor's skeleton and animations
(tools/make_actor_data.py) and the fighter's body of boxes (tools/make_monster_data.py):

  the grunt    walks to the player and strikes it at arm's length
  the gunner   keeps its distance, fires shots and runs for cover once hurt, then comes back
  the drone    flies at about the player's eye height, low enough to pass under the doorways, and fires

  def/monster_campaign.def              their models, definitions, shots and blows; every declaration a monster
                                        uses is named in a "def_" or "snd_" key, so that its spawn loads it
  script/monster_campaign.script        their script objects: wake on sight, walk, attack, pain and death into
                                        the ragdoll; each prints what it does ("campaign: <name> ...")
  sound/monster_campaign.sndshd         their sounds, and sound/monster_campaign/*.wav their tones, made with sox
  models/monster_campaign/<kind>.md5mesh  each kind's body, its boxes in its own colour
  materials/monster_campaign.mtr        those colours, and textures/monster_campaign/<kind>.tga their pictures

  make_campaign_monsters.py <base folder>   writes them; files are replaced only when their bytes change
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_game_data  # noqa: E402
import make_item_data  # noqa: E402
import make_monster_data  # noqa: E402

# kind: colour of its boxes (red, green, blue)
KINDS = {"grunt": (150, 110, 60), "gunner": (60, 120, 80), "drone": (140, 60, 150)}

DEFS = """// the campaign's monsters: made by tools/make_campaign_monsters.py
// each body on the fighter's skeleton and animations; a mesh puts every joint back on the whole body, so the
// channels follow it again
model monster_campaign_grunt {
	inherit monster_test_fighter
	mesh models/monster_campaign/grunt.md5mesh
	channel torso ( spine flash )
	channel legs ( origin hips )
	channel head ( head )
	channel eyelids ( eye_l eye_r )
}

model monster_campaign_gunner {
	inherit monster_test_fighter
	mesh models/monster_campaign/gunner.md5mesh
	channel torso ( spine flash )
	channel legs ( origin hips )
	channel head ( head )
	channel eyelids ( eye_l eye_r )
}

model monster_campaign_drone {
	inherit monster_test_fighter
	mesh models/monster_campaign/drone.md5mesh
	channel torso ( spine flash )
	channel legs ( origin hips )
	channel head ( head )
	channel eyelids ( eye_l eye_r )
}

// what all three share: sight, hearing, their ragdoll and their voice
entityDef monster_campaign_base {
	"spawnclass"		"kuAI"
	"mins"				"-16 -16 0"
	"maxs"				"16 16 68"
	"use_aas"			"aas48"
	"turn_rate"			"360"
	"bone_leftEye"		"eye_l"
	"bone_rightEye"		"eye_r"
	"eye_height"		"60"
	"use_combat_bbox"	"1"
	"fov"				"120"
	"ragdoll"			"monster_test_fighter"
	"neverDormant"		"1"
	"blockedRadius"		"8"
	"snd_sight"			"monster_campaign_sight"
	"snd_pain_small"	"monster_campaign_pain"
	"snd_pain_medium"	"monster_campaign_pain"
	"snd_pain_large"	"monster_campaign_pain"
	"snd_pain_huge"		"monster_campaign_pain"
	"snd_death"			"monster_campaign_death"
	"snd_attack"		"monster_campaign_attack"
}

// walks up to the player and strikes: five pistol shots put it down
entityDef monster_campaign_grunt {
	"inherit"			"monster_campaign_base"
	"model"				"monster_campaign_grunt"
	"scriptobject"		"monster_campaign_grunt"
	"health"			"60"
	"melee_range"		"48"
	"def_melee"			"melee_campaign_grunt"
}

// fires from the flash joint at a distance, and takes cover once hurt
entityDef monster_campaign_gunner {
	"inherit"			"monster_campaign_base"
	"model"				"monster_campaign_gunner"
	"scriptobject"		"monster_campaign_gunner"
	"health"			"45"
	"def_projectile"	"projectile_campaign_shot"
	"attack_cone"		"70"
	"attack_accuracy"	"4"
	"projectile_spread"	"0"
}

// flies with its body about its enemy's eye and fires from there: free of gravity ("animate_z"), which pulled it
// down to the floor from the height the map gives it; flying, its origin 24 under the eye would keep its top under
// a doorway's lintel (128 over the floor), where 24 over the eye would put it 32 above the lintel
entityDef monster_campaign_drone {
	"inherit"			"monster_campaign_base"
	"model"				"monster_campaign_drone"
	"scriptobject"		"monster_campaign_drone"
	"animate_z"			"1"
	"health"			"30"
	"fly_speed"			"160"
	"fly_bob_strength"	"20"
	"fly_offset"		"-24"
	"def_projectile"	"projectile_campaign_shot"
	"attack_cone"		"70"
	"attack_accuracy"	"4"
	"projectile_spread"	"0"
}

entityDef melee_campaign_grunt {
	"damage"			"8"
	"kickDir"			"1 0 0.5"
	"snd_hit"			"monster_campaign_attack"
}

// slow enough to side-step
entityDef projectile_campaign_shot {
	"spawnclass"		"kuProjectile"
	"mass"				"1"
	"mins"				"-2 -2 -2"
	"maxs"				"2 2 2"
	"velocity"			"420 0 0"
	"gravity"			"0"
	"detonate_on_actor"	"1"
	"detonate_on_world"	"1"
	"def_damage"		"damage_campaign_shot"
}

entityDef damage_campaign_shot {
	"damage"			"6"
	"kickDir"			"1 0 0"
}
"""

SCRIPT = """// The campaign's monsters: made by tools/make_campaign_monsters.py. Each waits until it sees an enemy, then
// walks (or flies) to it through the navigation areas and attacks it; each prints what it does, and a monster
// that comes no nearer for ten seconds says it is stuck.
scriptEvent void moveToEnemy();
scriptEvent void moveOutOfRange(entity ent, float range);
scriptEvent float testMeleeAttack();
scriptEvent float canHitEnemy();
scriptEvent void directDamage(entity target, string damageDef);

object monster_campaign : monster_test {
	entity	foe;
	float	nearest;
	float	nearestAt;
	float	stuck;
	void	prepare();
	void	state_idle();
	void	state_combat();
	void	state_Killed();
	void	legs_idle();
	void	legs_walk();
	void	wake();
	void	approach();
	void	watchProgress(float range);
	void	attack();
	void	tell(string what);
};

// what it does to its enemy and where it stands as it does it
void monster_campaign::tell(string what) {
	vector at;

	at = getOrigin();
	sys.println("campaign: " + getName() + " " + what + " " + foe.getName() + " from " + at_x + " " + at_y + " " + at_z);
}

void monster_campaign::legs_idle() {
	idleAnim(2, "idle");
}

void monster_campaign::legs_walk() {
	playCycle(2, "walk");
}

// what a kind does before it waits: an init's own lines never run, as the ancestor's init it first calls sets the
// state, which ends the call
void monster_campaign::prepare() {
}

void monster_campaign::state_idle() {
	prepare();
	animState(2, "legs_idle", 0);
	while (foe == $null_entity) {
		foe = findEnemy(1);
		sys.waitFrame();
	}
	wake();
	setState("state_combat");
}

void monster_campaign::wake() {
	setEnemy(foe);
	startSound("snd_sight", 2, 0);
	sys.println("campaign: " + getName() + " wakes on sight of " + foe.getName());
}

void monster_campaign::approach() {
	moveToEnemy();
	animState(2, "legs_walk", 4);
	nearest = enemyRange();
	nearestAt = sys.getTime();
	sys.println("campaign: " + getName() + " walks to " + foe.getName() + " from " + nearest + ", status " + moveStatus());
}

// the closest it has come: ten seconds without coming nearer while it still has a way is being stuck
void monster_campaign::watchProgress(float range) {
	float now;
	vector at;

	now = sys.getTime();
	if (range < nearest - 8) {
		nearest = range;
		nearestAt = now;
	}
	if (!stuck && now > nearestAt + 10) {
		stuck = 1;
		at = getOrigin();
		sys.println("campaign: " + getName() + " is stuck at range " + range + " at " + at_x + " " + at_y + " " + at_z +
		            ", status " + moveStatus());
	}
}

void monster_campaign::attack() {
}

void monster_campaign::state_combat() {
	approach();
	while (1) {
		if (AI_ENEMY_DEAD) {
			stopMove();
			animState(2, "legs_idle", 4);
			while (1) {
				sys.waitFrame();
			}
		}
		attack();
		sys.waitFrame();
	}
}

void monster_campaign::state_Killed() {
	sys.println("campaign: " + getName() + " dies, a ragdoll: " + becomeRagdoll());
}

// walks up to its enemy and strikes it once a second while it stands within reach
object monster_campaign_grunt : monster_campaign {
	float	nextBlow;
	float	reached;
	void	attack();
};

void monster_campaign_grunt::attack() {
	float range;

	range = enemyRange();
	// within 72 of its enemy's origin it strikes: its body pressed against the enemy's stands 32 away
	if (range <= 72 && canSee(foe)) {
		if (!reached) {
			reached = 1;
			stopMove();
			animState(2, "legs_idle", 4);
			tell("reaches");
		}
		nearestAt = sys.getTime();
		faceEnemy();
		if (sys.getTime() >= nextBlow) {
			nextBlow = sys.getTime() + 1;
			directDamage(foe, "melee_campaign_grunt");
			startSound("snd_attack", 1, 0);
			tell("strikes");
		}
		return;
	}
	if (reached) {
		if (range < 104) {
			return;
		}
		// it stepped away: after it again
		reached = 0;
		approach();
	}
	if (AI_MOVE_DONE || AI_DEST_UNREACHABLE) {
		moveToEnemy();
	}
	watchProgress(range);
}

// comes near enough to see its enemy, fires every second and a half, and once hurt runs for cover, waits there
// and comes back
object monster_campaign_gunner : monster_campaign {
	float	backing;
	float	backUntil;
	float	nextBackOff;
	float	nextShot;
	float	reached;
	float	health;
	float	covered;
	void	attack();
	void	fire();
	void	takeCover();
	void	fireOrApproach(float reach, float stand);
};

void monster_campaign_gunner::fire() {
	entity shot;

	if (sys.getTime() < nextShot || !canSee(foe)) {
		return;
	}
	nextShot = sys.getTime() + 1.5;
	faceEnemy();
	shot = attackMissile("flash");
	startSound("snd_attack", 1, 0);
	if (shot != $null_entity) {
		tell("fires at");
	}
}

void monster_campaign_gunner::takeCover() {
	float until;

	covered = 1;
	moveToCover();
	animState(2, "legs_walk", 4);
	until = sys.getTime() + 4;
	while (!AI_MOVE_DONE && !AI_DEST_UNREACHABLE && sys.getTime() < until) {
		sys.waitFrame();
	}
	stopMove();
	animState(2, "legs_idle", 4);
	sys.println("campaign: " + getName() + " takes cover, health " + getHealth());
	sys.wait(1.5);
	reached = 0;
	approach();
}

void monster_campaign_gunner::attack() {
	float range;

	if (health == 0) {
		health = getHealth();
	}
	if (!covered && getHealth() < health) {
		takeCover();
		return;
	}
	range = enemyRange();
	// too near: it backs off to fire from farther, for two seconds at most (a body or a wall in its way may hold
	// it where it is), and not again for four
	if (range < 128 && !backing && sys.getTime() >= nextBackOff) {
		backing = 1;
		backUntil = sys.getTime() + 2;
		moveOutOfRange(foe, 224);
		animState(2, "legs_walk", 4);
		tell("backs off from");
		return;
	}
	if (backing) {
		if (!AI_MOVE_DONE && !AI_DEST_UNREACHABLE && range < 224 && sys.getTime() < backUntil) {
			nearestAt = sys.getTime();
			return;
		}
		backing = 0;
		nextBackOff = sys.getTime() + 4;
		nearestAt = sys.getTime();
		stopMove();
		animState(2, "legs_idle", 4);
	}
	fireOrApproach(320, 1);
}

// fires once within reach of its sight (standing still there when it stands on legs), else comes nearer
void monster_campaign_gunner::fireOrApproach(float reach, float stand) {
	float range;

	range = enemyRange();
	if (range < reach && canSee(foe)) {
		if (!reached) {
			reached = 1;
			stopMove();
			if (stand) {
				animState(2, "legs_idle", 4);
			}
			tell("reaches");
		}
		nearestAt = sys.getTime();
		fire();
		return;
	}
	if (reached) {
		if (range < 400 && canSee(foe)) {
			fire();
			return;
		}
		reached = 0;
		approach();
	}
	if (AI_MOVE_DONE || AI_DEST_UNREACHABLE) {
		moveToEnemy();
	}
	watchProgress(range);
}

// flies to its enemy and fires once within reach of its sight
object monster_campaign_drone : monster_campaign_gunner {
	void	prepare();
	void	attack();
};

void monster_campaign_drone::prepare() {
	setMoveType(3);  // flies
}

void monster_campaign_drone::attack() {
	fireOrApproach(256, 0);
}
"""

SOUND_SHADERS = """// The campaign's monsters' sounds: made by tools/make_campaign_monsters.py
sound monster_campaign_sight {
	sound/monster_campaign/sight.wav
}

sound monster_campaign_pain {
	sound/monster_campaign/pain.wav
}

sound monster_campaign_death {
	sound/monster_campaign/death.wav
}

sound monster_campaign_attack {
	sound/monster_campaign/attack.wav
}
"""

TONES = {
    "sight": ["0.3", "sawtooth", "220-330", "fade", "0", "0.3", "0.1"],
    "pain": ["0.2", "square", "330-180", "fade", "0", "0.2", "0.05"],
    "death": ["0.6", "sawtooth", "300-60", "fade", "0", "0.6", "0.3"],
    "attack": ["0.15", "pinknoise", "fade", "0", "0.15", "0.05"],
}

MATERIALS_HEAD = "// the campaign's monsters' bodies: made by tools/make_campaign_monsters.py\n"


def material(kind):
    return "textures/monster_campaign/" + kind


def materials():
    out = [MATERIALS_HEAD]
    for kind in KINDS:
        out.append("// its boxes cast no shadow, which would fill the software-drawn screen for nothing\n"
                   "%s\n{\n\tnoShadows\n\tdiffusemap\t%s\n}\n" % (material(kind), material(kind)))
    return "\n".join(out)


def picture(colour):
    """An uncompressed 24-bit 8 x 8 TGA of one colour."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8, 8, 24, 0)
    r, g, b = colour
    return header + bytes([b, g, r]) * 64


def write_bytes_if_changed(path, data):
    if os.path.exists(path) and open(path, "rb").read() == data:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    write = make_game_data.write_if_changed
    write(os.path.join(base, "def", "monster_campaign.def"), DEFS)
    write(os.path.join(base, "script", "monster_campaign.script"), SCRIPT)
    write(os.path.join(base, "sound", "monster_campaign.sndshd"), SOUND_SHADERS)
    write(os.path.join(base, "materials", "monster_campaign.mtr"), materials())
    body = make_monster_data.fighter_mesh()
    assert '"textures/monster_test/fighter"' in body
    for kind, colour in KINDS.items():
        write(os.path.join(base, "models", "monster_campaign", kind + ".md5mesh"),
              body.replace("textures/monster_test/fighter", material(kind)))
        write_bytes_if_changed(os.path.join(base, "textures", "monster_campaign", kind + ".tga"), picture(colour))
    for name, synth in TONES.items():
        make_item_data.write_tone(os.path.join(base, "sound", "monster_campaign", name + ".wav"), synth)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
