#!/usr/bin/env python3
"""Writes the test monsters of base/ on the test actor's body and animations (tools/make_actor_data.py): a
walking monster and its flying twin, monsters of a second team and rank, a ranged monster with its projectile
("projectile_test"), melee and damage definitions and a combat node ("def/monster_test.def"), their script object
("script/monster_test.script": the monster variables the game links, an idle and a killed state), monsters with
joint smoke, chatter and cinematics, a thrower with its crate, the fighters of the box map's scripted fights and
their script objects, their smoke ("particles/monster_test.prt"), their muzzle flash's light and the fighter's
skin ("materials/monster_test.mtr"), their chatter ("sound/monster_test.sndshd" and
its wave), the body's skin picture ("textures/actor_test/skin.tga", a flat rust red) and the fighter's body
("models/monster_test/fighter.md5mesh": the test body's skeleton with boxes that show from every side, standing
and as a fallen ragdoll) with its ragdoll ("af/monster_test_fighter.af", one that topples), and a two-legged
walker whose feet stand on the floor under each of them ("models/monster_test/legs.md5mesh" and its standing
pose "legs.md5anim", set up for walking inverse kinematics).

    tools/make_monster_data.py BASE     writes the files under BASE (base/ for the shipped data)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "models"))

import make_actor_data  # noqa: E402
import make_md5  # noqa: E402

DEFS = """// the test monsters: made by tools/make_monster_data.py
// the test actor's body with a stance during which the monster does not turn
model monster_test {
	inherit actor_test
	anim stand models/actor_test/idle.md5anim {
		ai_no_turn
	}
	// fires from the flash joint, which the stance holds still
	anim range_attack models/actor_test/idle.md5anim {
		frame 3 launch_missile flash
	}
}

entityDef monster_test {
	"spawnclass"		"kuAI"
	"model"				"monster_test"
	"scriptobject"		"monster_test"
	"mins"				"-16 -16 0"
	"maxs"				"16 16 68"
	"health"			"100"
	"use_aas"			"aas48"
	"turn_rate"			"360"
	"bone_leftEye"		"eye_l"
	"bone_rightEye"		"eye_r"
	"fov"				"90"
}

// moves by velocity: bobs, keeps its height and tilts
entityDef monster_test_flying {
	"inherit"			"monster_test"
	"fly_speed"			"200"
	"fly_bob_strength"	"50"
	"fly_offset"		"32"
	"fly_seek_scale"	"4"
}

// the other side: team 2, ranked above the default
entityDef monster_test_red {
	"inherit"			"monster_test"
	"team"				"2"
	"rank"				"2"
}

// fires the test projectile from the flash joint with a muzzle light
entityDef monster_test_ranged {
	"inherit"			"monster_test"
	"def_projectile"	"projectile_test"
	"attack_accuracy"	"0"
	"flashColor"		"1 0.8 0.4"
	"flashRadius"		"120"
	"flashTime"			"0.1"
	"mtr_flashShader"	"lights/monster_test_flash"
}

// smoke on its joints, a chatter sound and two cinematics
entityDef monster_test_effects {
	"inherit"			"monster_test"
	"smokeParticleSystem"	"monster_test/smoke-head"
	"smokeParticleSystem2"	"monster_test/smoke"
	"smokeParticleSystem3"	"monster_test/smoke-"
	"smoke_burnParticleSystem"	"monster_test/smoke-spine"
	"snd_chatter"		"monster_test_chatter"
	"chatter_min"		"2"
	"chatter_max"		"4"
	"snd_chatter_combat"	"monster_test_chatter"
	"chatter_combat_min"	"1"
	"chatter_combat_max"	"1"
}

entityDef monster_test_cinematic {
	"inherit"			"monster_test"
	"num_cinematics"	"2"
	"anim1"				"stand"
	"anim2"				"range_attack"
}

// hurls loose objects at its enemy
entityDef monster_test_thrower {
	"inherit"			"monster_test"
	"spawnclass"		"kuAI_Vessra"
}

// a loose crate to throw
entityDef moveable_test_crate {
	"spawnclass"		"kuMoveable"
	"mins"				"-8 -8 -8"
	"maxs"				"8 8 8"
	"density"			"0.5"
	"health"			"0"
}

// the test body with one that shows: the fights' screenshots see it stand, walk and fall
model monster_test_fighter {
	inherit monster_test
	mesh models/monster_test/fighter.md5mesh
	// a mesh puts every joint back on the whole body: the legs carry the walk's motion again
	channel torso ( spine flash )
	channel legs ( origin hips )
	channel head ( head )
	channel eyelids ( eye_l eye_r )
}

// the scripted fight on the box map: wakes on sight, chatters only in combat, follows its enemy with its head,
// walks to an attack position, fires and falls into the test actor's ragdoll
entityDef monster_test_fighter {
	"inherit"			"monster_test_ranged"
	"model"				"monster_test_fighter"
	"scriptobject"		"monster_test_fighter"
	"def_projectile"	"projectile_test_hitting"
	"ragdoll"			"monster_test_fighter"
	"look_joint head"	"1 1 0"
	"no_idle_chatter"	"1"
	"snd_chatter_combat"	"monster_test_chatter"
	"chatter_combat_min"	"1"
	"chatter_combat_max"	"1"
}

// the test actor's head, which says when it blinks
model monster_test_headed_head {
	mesh models/actor_test/head.md5mesh
	channel eyelids ( eye_l eye_r lid )
	anim idle models/actor_test/head_idle.md5anim
	anim pain models/actor_test/head_pain.md5anim
	anim blink models/actor_test/head_blink.md5anim {
		frame 1 call monster_test_blinked
	}
}

// the fighter with a head that blinks: the box map's screenshots see it stand, play an animation on each channel,
// flinch and fall
entityDef monster_test_headed {
	"inherit"			"monster_test_fighter"
	"scriptobject"		"monster_test_headed"
	"def_head"			"monster_test_headed_head"
	"head_joint"		"head"
	"blink_min"			"0.2"
	"blink_max"			"0.4"
}

// hurls the nearest loose object it can at the enemy it sees
entityDef monster_test_hurler {
	"inherit"			"monster_test_thrower"
	"scriptobject"		"monster_test_hurler"
}

// the two sides of the duel on the box map: the first fires at the other
entityDef monster_test_duelist {
	"inherit"			"monster_test_ranged"
	"scriptobject"		"monster_test_duelist"
	"def_projectile"	"projectile_test_hitting"
}

// walks from the side-room map's lair to the player and then hides from it; the fail-safe tells it when it stands
// pressed against its enemy, which a walk to a body never reaches
entityDef monster_test_walker {
	"inherit"			"monster_test_fighter"
	"scriptobject"		"monster_test_walker"
	"neverDormant"		"1"
	"blockedRadius"		"8"
}

// on the side-room map: a monster of the other side that runs for cover behind a wall once a shot hits it
entityDef monster_test_hider {
	"inherit"			"monster_test_walker"
	"scriptobject"		"monster_test_hider"
	"team"				"2"
	"rank"				"2"
	"eye_height"		"60"
	"use_combat_bbox"	"1"
}

// hit within its bounds, its eyes where they end for its enemy to aim at: the test body's mesh is thin and its
// idle pose holds the eyes higher
entityDef monster_test_duelist_red {
	"inherit"			"monster_test_red"
	"scriptobject"		"monster_test_duelist_red"
	"eye_height"		"60"
	"use_combat_bbox"	"1"
}

// two legs with hips, knees, ankles and feet: its walking inverse kinematics sets each foot on the floor under it
model monster_test_legs {
	mesh models/monster_test/legs.md5mesh
	channel legs ( origin waist hip_L knee_L ankle_L foot_L hip_R knee_R ankle_R foot_R spine head )
	anim ik_pose models/monster_test/legs.md5anim
	anim idle models/monster_test/legs.md5anim
}

entityDef monster_test_legs {
	"spawnclass"		"kuAI"
	"model"				"monster_test_legs"
	"scriptobject"		"monster_test_legs"
	"mins"				"-16 -16 0"
	"maxs"				"16 16 68"
	"health"			"100"
	"use_aas"			"aas48"
	"neverDormant"		"1"
	"ik_numLegs"		"2"
	"ik_waist"			"waist"
	"ik_foot1"			"foot_L"
	"ik_ankle1"			"ankle_L"
	"ik_knee1"			"knee_L"
	"ik_hip1"			"hip_L"
	"ik_foot2"			"foot_R"
	"ik_ankle2"			"ankle_R"
	"ik_knee2"			"knee_R"
	"ik_hip2"			"hip_R"
}

entityDef projectile_test {
	"spawnclass"		"kuProjectile"
	"mass"				"1"
	"mins"				"-2 -2 -2"
	"maxs"				"2 2 2"
	"velocity"			"600 0 0"
	"gravity"			"0"
	"def_damage"		"damage_test"
}

// goes off on the actor or wall it meets, where the plain one bounces off
entityDef projectile_test_hitting {
	"inherit"			"projectile_test"
	"detonate_on_actor"	"1"
	"detonate_on_world"	"1"
}

entityDef damage_test {
	"damage"			"20"
	"kickDir"			"1 0 0"
}

entityDef melee_test {
	"damage"			"15"
	"kickDir"			"1 0 0.5"
	"snd_hit"			"monster_test_hit"
	"snd_miss"			"monster_test_miss"
}

// a melee blow that kills any player
entityDef melee_test_lethal {
	"inherit"			"melee_test"
	"damage"			"1000"
}

entityDef combat_node_test {
	"spawnclass"		"kuCombatNode"
	"min"				"32"
	"max"				"512"
	"height"			"128"
	"fov"				"90"
}
"""

LINKS = ["AI_TALK", "AI_DAMAGE", "AI_PAIN", "AI_SPECIAL_DAMAGE", "AI_DEAD", "AI_ENEMY_VISIBLE", "AI_ENEMY_IN_FOV",
         "AI_ENEMY_DEAD", "AI_MOVE_DONE", "AI_ONGROUND", "AI_ACTIVATED", "AI_FORWARD", "AI_JUMP", "AI_BLOCKED",
         "AI_OBSTACLE_IN_PATH", "AI_DEST_UNREACHABLE", "AI_HIT_ENEMY", "AI_PUSHED"]


def script():
    fields = "".join("\t%s\t%s;\n" % ("float" if name == "AI_SPECIAL_DAMAGE" else "boolean", name)
                     for name in LINKS)
    return """// The test monsters' script object: made by tools/make_monster_data.py
scriptEvent void setState(string name);
scriptEvent float playCycle(float channel, string anim);

object monster_test {
%s
	float	idleRuns;
	float	killedRuns;

	void	init();
	void	state_idle();
	void	state_Killed();
	void	torso_stand();		// holds the stance that does not turn
	void	torso_turn();		// plays the turn animation
};

void monster_test::init() {
	setState("state_idle");
}

void monster_test::state_idle() {
	idleRuns = idleRuns + 1;
	if (AI_DEAD) {
		setState("state_Killed");
	}
}

void monster_test::state_Killed() {
	killedRuns = killedRuns + 1;
}

void monster_test::torso_stand() {
	playCycle(1, "stand");
}

void monster_test::torso_turn() {
	playCycle(1, "turn");
}

// asks and orders through the monster's events and keeps what they answered
scriptEvent float enemyRange();
scriptEvent entity getEnemy();
scriptEvent void setEnemy(entity enemy);
scriptEvent void clearEnemy();
scriptEvent float canSee(entity ent);
scriptEvent void setTurnRate(float rate);
scriptEvent float getTurnRate();
scriptEvent void setMoveType(float type);
scriptEvent float getMoveType();
scriptEvent float numSmokeEmitters();
scriptEvent void setAngles(vector angles);
scriptEvent vector getAngles();
scriptEvent void lookAt(entity ent, float seconds);
scriptEvent void setBoneMod(float allow);
scriptEvent entity getEmitter(string name);
scriptEvent void setHealth(float health);
scriptEvent float getHealth();
scriptEvent entity findActorsInBounds(vector mins, vector maxs);
object monster_test_events : monster_test {
	float	eventRuns;
	float	rangeWithout;
	float	rangeWith;
	float	sawNothing;
	float	turnRate;
	float	moveType;
	float	smokes;
	float	health;
	vector	angles;
	entity	enemyWithout;
	entity	enemyWith;
	entity	noEmitter;
	entity	found;
	entity	target;
	void	state_idle();		// runs the events once, then idles
	void	state_resting();
};
void monster_test_events::state_idle() {
	eventRuns = eventRuns + 1;
	enemyWithout = getEnemy();
	rangeWithout = enemyRange();
	sawNothing = canSee($null_entity);
	setEnemy(target);
	enemyWith = getEnemy();
	rangeWith = enemyRange();
	lookAt(target, 2);
	setBoneMod(0);
	setTurnRate(45);
	turnRate = getTurnRate();
	setMoveType(4);
	moveType = getMoveType();
	smokes = numSmokeEmitters();
	setAngles('0 30 0');
	angles = getAngles();
	noEmitter = getEmitter("none");
	setHealth(42);
	health = getHealth();
	found = findActorsInBounds('250 -50 -50', '350 50 100');
	clearEnemy();
	setState("state_resting");
}
void monster_test_events::state_resting() {
}

// The fights on the box map: each monster prints what it does; the fighter waits after each step, and the
// thrower before its throw, until the cvar "fight_go" names that step, so that the one watching sees every
// step before the next.
scriptEvent void wait(float time);
scriptEvent void waitFrame();
scriptEvent float getTime();
scriptEvent void println(string text);
scriptEvent string getcvar(string name);
scriptEvent vector VecToAngles(vector vec);
scriptEvent float vecLength(vector vec);
scriptEvent string getName();
scriptEvent vector getOrigin();
scriptEvent void animState(float channel, string name, float blendFrames);
scriptEvent float idleAnim(float channel, string anim);
scriptEvent entity findEnemy(float useFOV);
scriptEvent entity findEnemyAI(float useFOV);
scriptEvent void faceEnemy();
scriptEvent float facingIdeal();
scriptEvent entity attackMissile(string joint);
scriptEvent void lookAtEnemy(float seconds);
scriptEvent void moveToAttackPosition(entity target, string anim);
scriptEvent float moveStatus();
scriptEvent void stopMove();
scriptEvent float becomeRagdoll();
scriptEvent float getCurrentYaw();
scriptEvent float getJointHandle(string name);
scriptEvent vector getJointAngle(float joint);
scriptEvent vector getJointPos(float joint);
scriptEvent entity vessra_ChooseObjectToThrow(vector mins, vector maxs, float speed, float minDist, float offset);
scriptEvent void vessra_ThrowObjectAtEnemy(entity ent, float speed);

object monster_test_fighter : monster_test {
	entity	foe;
	float	lastHealth;
	void	state_idle();
	void	state_combat();
	void	state_Killed();
	void	legs_idle();
	void	legs_walk();
	void	step(string name);
	void	watchHealth();
};

void monster_test_fighter::legs_idle() {
	idleAnim(2, "idle");
}

void monster_test_fighter::legs_walk() {
	playCycle(2, "walk");
}

void monster_test_fighter::step(string name) {
	sys.println("fight: " + getName() + " step " + name);
	while (sys.getcvar("fight_go") != name) {
		watchHealth();
		sys.waitFrame();
	}
}

void monster_test_fighter::watchHealth() {
	float health;

	health = getHealth();
	if (health < lastHealth) {
		sys.println("fight: " + getName() + " is hurt, health " + health);
	}
	lastHealth = health;
}

void monster_test_fighter::state_idle() {
	lastHealth = getHealth();
	animState(2, "legs_idle", 0);
	while (1) {
		foe = findEnemy(1);
		if (foe != $null_entity) {
			setEnemy(foe);
			sys.println("fight: " + getName() + " wakes on sight of " + foe.getName());
			step("wake");
			setState("state_combat");
		}
		sys.waitFrame();
	}
}

void monster_test_fighter::state_combat() {
	vector toFoe;
	vector angles;
	vector from;
	vector to;
	float walked;
	entity shot;

	// the head and eyes follow the enemy while the body keeps its facing
	lookAtEnemy(100);
	sys.wait(1.5);
	toFoe = sys.VecToAngles(foe.getOrigin() - getOrigin());
	angles = getJointAngle(getJointHandle("head"));
	sys.println("fight: " + getName() + " faces yaw " + getCurrentYaw() + ", turns its head to yaw " + angles_y +
	            ", toward " + foe.getName() + " at yaw " + toFoe_y);
	step("look");

	// walks there, for ten seconds at most
	from = getOrigin();
	moveToAttackPosition(foe, "range_attack");
	animState(2, "legs_walk", 4);
	walked = sys.getTime() + 10;
	while (!AI_MOVE_DONE && sys.getTime() < walked) {
		watchHealth();
		sys.waitFrame();
	}
	animState(2, "legs_idle", 4);
	to = getOrigin();
	sys.println("fight: " + getName() + " moved " + sys.vecLength(to - from) + " to its attack position, status " +
	            moveStatus());
	stopMove();
	step("move");

	faceEnemy();
	while (!facingIdeal()) {
		sys.waitFrame();
	}
	shot = attackMissile("flash");
	sys.println("fight: " + getName() + " fires " + shot.getName() + " at " + foe.getName());
	step("fire");

	while (1) {
		watchHealth();
		sys.waitFrame();
	}
}

// asking for the ragdoll again only answers whether it is one; the body has fallen two seconds later
void monster_test_fighter::state_Killed() {
	vector head;

	sys.println("fight: " + getName() + " runs state_Killed, a ragdoll: " + becomeRagdoll());
	sys.wait(2);
	head = getJointPos(getJointHandle("head"));
	sys.println("fight: " + getName() + " lies with its head at height " + head_z);
}

// stands with its head, plays on each channel in turn, flinches once when hurt and falls as the fighter does
scriptEvent entity getHead();
scriptEvent float playAnim(float channel, string anim);

// its head's blink calls this
void monster_test_blinked() {
	sys.println("headed: a blink");
}

object monster_test_headed : monster_test_fighter {
	void	state_idle();
};

void monster_test_headed::state_idle() {
	entity head;
	float torso;
	float legs;
	float face;
	boolean flinched;

	head = getHead();
	sys.println("headed: " + getName() + " stands with its head " + head.getName());
	step("stand");
	torso = playAnim(1, "pain");
	legs = playAnim(2, "walk");
	face = playAnim(3, "pain");
	sys.println("headed: " + getName() + " plays torso " + torso + ", legs " + legs + ", head " + face);
	step("channels");
	while (1) {
		if (AI_PAIN && !flinched) {
			flinched = 1;
			sys.println("headed: " + getName() + " feels pain at health " + getHealth() + ", plays " +
			            playAnim(1, "pain"));
		}
		sys.waitFrame();
	}
}

// picks a loose object in reach that can fly at its enemy, and hurls it once "fight_go" is "throw"
object monster_test_hurler : monster_test {
	entity	foe;
	entity	thing;
	void	state_idle();
};

void monster_test_hurler::state_idle() {
	while (foe == $null_entity) {
		foe = findEnemy(0);
		sys.waitFrame();
	}
	setEnemy(foe);
	sys.println("fight: " + getName() + " sees " + foe.getName());
	while (thing == $null_entity) {
		thing = vessra_ChooseObjectToThrow('-160 -160 -64', '160 160 96', 800, 64, 16);
		sys.waitFrame();
	}
	sys.println("fight: " + getName() + " picks " + thing.getName());
	while (sys.getcvar("fight_go") != "throw") {
		sys.waitFrame();
	}
	vessra_ThrowObjectAtEnemy(thing, 800);
	sys.println("fight: " + getName() + " throws " + thing.getName() + " at " + foe.getName());
	while (1) {
		sys.waitFrame();
	}
}

// finds a monster of the other side and fires three shots at it
object monster_test_duelist : monster_test {
	entity	foe;
	float	shots;
	void	state_idle();
};

void monster_test_duelist::state_idle() {
	while (foe == $null_entity) {
		foe = findEnemyAI(0);
		sys.waitFrame();
	}
	setEnemy(foe);
	sys.println("duel: " + getName() + " finds " + foe.getName());
	faceEnemy();
	while (!facingIdeal()) {
		sys.waitFrame();
	}
	while (shots < 3) {
		attackMissile("flash");
		shots = shots + 1;
		sys.println("duel: " + getName() + " fires shot " + shots + " at " + foe.getName());
		sys.wait(0.75);
	}
	while (1) {
		sys.waitFrame();
	}
}

// finds its enemy and tells each hit it takes
object monster_test_duelist_red : monster_test {
	entity	foe;
	float	lastHealth;
	void	state_idle();
};

void monster_test_duelist_red::state_idle() {
	float health;

	lastHealth = getHealth();
	while (foe == $null_entity) {
		foe = findEnemyAI(0);
		sys.waitFrame();
	}
	setEnemy(foe);
	sys.println("duel: " + getName() + " finds " + foe.getName());
	while (1) {
		health = getHealth();
		if (health < lastHealth) {
			sys.println("duel: " + getName() + " is hit, health " + health);
		}
		lastHealth = health;
		sys.waitFrame();
	}
}
// On the side-room map: asked to walk to the player while the lair's door is locked, it is refused; once the cvar
// "walk_go" says "hide" it hides from the player, and once it says "walk" it walks to the player. It prints where
// each move ends and how.
scriptEvent entity getEntity(string name);
scriptEvent void moveToEntity(entity ent);
scriptEvent void moveToCover();

object monster_test_walker : monster_test {
	entity	player;
	void	state_idle();
	void	legs_idle();
	void	legs_walk();
	void	walk(string what);
	void	holdUntil(string step);
};

void monster_test_walker::legs_idle() {
	idleAnim(2, "idle");
}

void monster_test_walker::legs_walk() {
	playCycle(2, "walk");
}

void monster_test_walker::holdUntil(string step) {
	sys.println("walk: " + getName() + " waits for " + step);
	while (sys.getcvar("walk_go") != step) {
		sys.waitFrame();
	}
}

// walks until the move ends, finds no way or stands blocked, for forty-five seconds at most
void monster_test_walker::walk(string what) {
	float until;
	vector at;
	string blocked;

	animState(2, "legs_walk", 4);
	until = sys.getTime() + 45;
	while (!AI_MOVE_DONE && !AI_DEST_UNREACHABLE && !AI_BLOCKED && sys.getTime() < until) {
		sys.waitFrame();
	}
	blocked = "0";
	if (AI_BLOCKED) {
		blocked = "1";
	}
	animState(2, "legs_idle", 4);
	at = getOrigin();
	sys.println("walk: " + getName() + " " + what + " ends at " + at_x + " " + at_y + ", status " + moveStatus() +
	            ", blocked " + blocked + ", sees " + player.getName() + " " + canSee(player));
}

void monster_test_walker::state_idle() {
	string unreachable;

	animState(2, "legs_idle", 0);
	player = sys.getEntity("player1");
	moveToEntity(player);
	sys.waitFrame();
	unreachable = "0";
	if (AI_DEST_UNREACHABLE) {
		unreachable = "1";
	}
	sys.println("walk: " + getName() + " to " + player.getName() + " through the locked door: status " +
	            moveStatus() + ", unreachable " + unreachable);
	holdUntil("hide");
	setEnemy(player);
	moveToCover();
	walk("hide from " + player.getName());
	stopMove();
	holdUntil("walk");
	moveToEntity(player);
	walk("walk to " + player.getName());
	stopMove();
	while (1) {
		sys.waitFrame();
	}
}
// The two-legged walker stands in its pose; its legs follow the floor by themselves.
object monster_test_legs : monster_test {
	void	state_idle();
	void	legs_idle();
};

void monster_test_legs::legs_idle() {
	idleAnim(2, "idle");
}

void monster_test_legs::state_idle() {
	animState(2, "legs_idle", 0);
	while (1) {
		sys.waitFrame();
	}
}

// finds a monster of the other side and, once a shot of it hits, hides from it and tells where it ends, how
// hurt, and whether it still sees it; it tells each hit it takes
object monster_test_hider : monster_test_walker {
	entity	foe;
	float	lastHealth;
	void	state_idle();
	void	watchHealth();
};

void monster_test_hider::watchHealth() {
	float health;

	health = getHealth();
	if (health < lastHealth) {
		sys.println("duel: " + getName() + " is hit, health " + health);
	}
	lastHealth = health;
}

void monster_test_hider::state_idle() {
	float start;
	float until;
	float status;
	vector at;

	animState(2, "legs_idle", 0);
	start = getHealth();
	lastHealth = start;
	while (foe == $null_entity) {
		foe = findEnemyAI(0);
		sys.waitFrame();
	}
	setEnemy(foe);
	sys.println("duel: " + getName() + " finds " + foe.getName());
	while (getHealth() >= start) {
		sys.waitFrame();
	}
	watchHealth();
	moveToCover();
	animState(2, "legs_walk", 4);
	until = sys.getTime() + 30;
	while (!AI_MOVE_DONE && !AI_DEST_UNREACHABLE && sys.getTime() < until) {
		watchHealth();
		sys.waitFrame();
	}
	animState(2, "legs_idle", 4);
	status = moveStatus();
	stopMove();
	at = getOrigin();
	sys.println("duel: " + getName() + " takes cover at " + at_x + " " + at_y + ", status " + status +
	            ", health " + getHealth() + ", sees " + foe.getName() + " " + canSee(foe));
	while (1) {
		watchHealth();
		sys.waitFrame();
	}
}
""" % fields


PARTICLES = """// the test monsters' smoke: made by tools/make_monster_data.py
particle monster_test/smoke {
	{
		count 4
		time 1
		cycles 1
	}
}
"""


MATERIALS = """// the test monsters' lights and the fighter's body: made by tools/make_monster_data.py
lights/monster_test_flash
{
	{
		map	_white
		colored
	}
}

// the skin's colour; its boxes cast no shadow, which would fill the software-drawn screen for nothing
textures/monster_test/fighter
{
	noShadows
	diffusemap	textures/actor_test/skin
}
"""

SOUNDS = """// the test monsters' sounds: made by tools/make_monster_data.py
sound monster_test_chatter {
	sound/monster_test/chatter.wav
}
"""


def chatter_wav():
    """A tenth of a second of a square wave, 16-bit mono at 22050 Hz."""
    rate, n = 22050, 2205
    samples = b"".join(struct.pack("<h", 6000 if (i // 25) % 2 == 0 else -6000) for i in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def skin_tga():
    """An uncompressed 24-bit 8 x 8 TGA of one colour."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8, 8, 24, 0)
    return header + bytes([40, 60, 170]) * 64  # blue, green, red


def fighter_mesh():
    """The test body's joints, the legs, hips, spine and head each carrying a closed box that shows from every side,
    standing and as a fallen ragdoll."""
    joints = make_actor_data.BODY
    out = ["MD5Version 10", 'commandline "made by make_monster_data.py"', "", "numJoints %d" % len(joints),
           "numMeshes 1", "", "joints {"]
    for name, parent, pos in joints:
        out.append('\t"%s"\t%d ( %g %g %g ) ( 0 0 0 )' % ((name, parent) + pos))
    out += ["}", ""]
    handle = {name: j for j, (name, _, _) in enumerate(joints)}
    verts, tris, weights = make_md5.boxes([(handle["origin"], (-5, -5, 0), (5, 5, 28)),
                                           (handle["hips"], (-7, -7, -4), (7, 7, 8)),
                                           (handle["spine"], (-8, -8, -8), (8, 8, 8)),
                                           (handle["head"], (-5, -5, -4), (5, 5, 6))])
    out += make_md5.mesh_text("textures/monster_test/fighter", verts, tris, weights, None)
    return "\n".join(out) + "\n"


# The walker's skeleton: name, parent, position in the model (identity orientations). It stands on its feet at the
# origin with the knees bent forward, its legs 6 to either side: hip to knee and knee to ankle are 16.1 long, so a
# foot reaches 16 below the other with the waist lowered by as much.
LEGS = [
    ("origin", -1, (0, 0, 0)),
    ("waist", 0, (0, 0, 40)),
    ("hip_L", 1, (0, 6, 36)),
    ("knee_L", 2, (2, 6, 20)),
    ("ankle_L", 3, (0, 6, 4)),
    ("foot_L", 4, (4, 6, 0)),
    ("hip_R", 1, (0, -6, 36)),
    ("knee_R", 6, (2, -6, 20)),
    ("ankle_R", 7, (0, -6, 4)),
    ("foot_R", 8, (4, -6, 0)),
    ("spine", 1, (0, 0, 52)),
    ("head", 10, (0, 0, 64)),
]


def legs_mesh():
    """The walker's skeleton with a box on each bone that moves with it, the thigh on the hip, the shin on the
    knee, the foot on the ankle."""
    out = ["MD5Version 10", 'commandline "made by make_monster_data.py"', "", "numJoints %d" % len(LEGS),
           "numMeshes 1", "", "joints {"]
    for name, parent, pos in LEGS:
        out.append('\t"%s"\t%d ( %g %g %g ) ( 0 0 0 )' % ((name, parent) + pos))
    out += ["}", ""]
    handle = {name: j for j, (name, _, _) in enumerate(LEGS)}
    parts = [(handle["waist"], (-5, -9, -6), (5, 9, 12)), (handle["spine"], (-6, -8, 0), (6, 8, 10)),
             (handle["head"], (-4, -4, 0), (4, 4, 8))]
    for side in ("L", "R"):
        parts += [(handle["hip_" + side], (-2, -2, -16), (3, 2, 0)),
                  (handle["knee_" + side], (-2, -2, -16), (2, 2, 0)),
                  (handle["ankle_" + side], (-2, -2, -4), (5, 2, 0))]
    verts, tris, weights = make_md5.boxes(parts)
    out += make_md5.mesh_text("textures/monster_test/fighter", verts, tris, weights, None)
    return "\n".join(out) + "\n"


def legs_anim():
    """The standing pose over two frames: every joint at its place in the skeleton, the origin's x animated at 0."""
    out = ["MD5Version 10", 'commandline "made by make_monster_data.py"', "", "numFrames 2",
           "numJoints %d" % len(LEGS), "frameRate 24", "numAnimatedComponents 1", "", "hierarchy {"]
    for j, (name, parent, _) in enumerate(LEGS):
        out.append('\t"%s"\t%d %d 0' % (name, parent, 1 if j == 0 else 0))
    out += ["}", "", "bounds {", "\t( -16 -16 0 ) ( 16 16 68 )", "\t( -16 -16 0 ) ( 16 16 68 )", "}", "",
            "baseframe {"]
    for name, parent, pos in LEGS:
        base = LEGS[parent][2] if parent >= 0 else (0, 0, 0)
        out.append("\t( %g %g %g ) ( 0 0 0 )" % tuple(pos[k] - base[k] for k in range(3)))
    out.append("}")
    for f in range(2):
        out += ["", "frame %d {" % f, "\t0", "}"]
    return "\n".join(out) + "\n"


# The fighter's ragdoll: the test actor's, but with a narrow pelvis and the torso and head leaning out over the
# front of it, so that the figure topples rather than standing as a stack of blocks.
FIGHTER_AF = """// the fighter's ragdoll: made by tools/make_monster_data.py
articulatedFigure monster_test_fighter {
	settings {
		model "monster_test_fighter"
		friction 0.01, 0.01, 0.8
		totalMass 60
		contents corpse
		clipMask solid, corpse
		selfCollision 0
	}
	body "pelvis" {
		joint "origin"
		mod orientation
		model box( ( -3, -8, -8 ), ( 3, 8, 8 ) )
		origin joint( "hips" )
		density 0.2
		contents corpse
		clipMask solid, corpse
		containedjoints "origin hips"
	}
	body "torso" {
		joint "spine"
		mod orientation
		model box( ( 0, -6, -8 ), ( 16, 6, 8 ) )
		origin joint( "spine" )
		density 0.4
		contents corpse
		clipMask solid, corpse
		containedjoints "spine flash"
	}
	body "head" {
		joint "head"
		mod orientation
		model box( ( 4, -4, -4 ), ( 12, 4, 4 ) )
		origin joint( "head" )
		density 0.4
		contents corpse
		clipMask solid, corpse
		containedjoints "*head"
	}
	ballAndSocketJoint "waist" {
		body1 "torso"
		body2 "pelvis"
		anchor joint( "spine" )
		conelimit ( 0, 0, 1 ), 30, ( 0, 0, 1 )
		friction 0.1
	}
	ballAndSocketJoint "neck" {
		body1 "head"
		body2 "torso"
		anchor joint( "head" )
		conelimit ( 0, 0, 1 ), 30, ( 0, 0, 1 )
		friction 0.1
	}
}
"""


def write(base, rel, text):
    path = os.path.join(base, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    base = sys.argv[1]
    write(base, "def/monster_test.def", DEFS)
    write(base, "script/monster_test.script", script())
    write(base, "particles/monster_test.prt", PARTICLES)
    write(base, "materials/monster_test.mtr", MATERIALS)
    write(base, "sound/monster_test.sndshd", SOUNDS)
    write(base, "models/monster_test/fighter.md5mesh", fighter_mesh())
    write(base, "af/monster_test_fighter.af", FIGHTER_AF)
    write(base, "models/monster_test/legs.md5mesh", legs_mesh())
    write(base, "models/monster_test/legs.md5anim", legs_anim())
    path = os.path.join(base, "sound", "monster_test", "chatter.wav")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(chatter_wav())
    path = os.path.join(base, "textures", "actor_test", "skin.tga")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(skin_tga())
    return 0


if __name__ == "__main__":
    sys.exit(main())
