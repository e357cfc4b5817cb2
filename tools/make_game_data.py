#!/usr/bin/env python3
"""Writes the game's own data into the game folder: the main script, the entity
definitions the game looks up by name, and two sample maps with their compiled
worlds (from make_world.py):

  script/vork_defs.script      the definitions every script compiles after: the script events
  script/vork_main.script      the main script: GAME_FPS and the per-map entry
  def/aas_types.def            the navigation types
  def/game.def                 world, start points, the test target, players, ammunition types and the
                               weapons the players' slots name
  models/player/vorkmarine.md5mesh  the players' body (tools/models/make_md5.py)
  def/maps.def                 the loading screen's names and descriptions of the maps
  the weapons' models, scripts, particles and lights   (make_weapon_data.py, which also gives each
                               weapon definition of game.def its keys beyond the slot table)
  materials/game.mtr           the materials the game looks up at every map load
  materials/world.mtr          the lit floor and wall materials of the sample worlds
                               (their pictures come from make_base_data.py)
  maps/game/testbox.map        a hollow box with a start point, a light, entities held back by skill
                               and mode, and pickups; testbox.script its script
  maps/game/mp/testdm.map      four deathmatch spots, two marked initial, two per team, two lamps that
                               clients follow (one breaks when triggered), the two flags and their teams'
                               capture triggers; testdm.script the flags' empty functions
  maps/game/rooms.map          the four-room sample world's start point and lights
  maps/game/*.proc             their compiled worlds (rooms.proc also plays in the demo)

  make_game_data.py <base folder>          the shipped data
  make_game_data.py --fuzz-seeds <folder>  map texts for the map-population fuzz target
  make_game_data.py --bench-map <file> N   a box with N entities for the benchmark

Output is the same on every run."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "models"))
import make_md5  # noqa: E402
import make_weapon_data  # noqa: E402

# the room make_world.py writes with --rooms 1 --width 512 --half 128
ROOM_MIN = (0, -128, -128)
ROOM_MAX = (512, 128, 128)
WALL = 16
MATERIAL = "_white"
# what the compiled worlds draw with: lit by the maps' lights
FLOOR = "textures/vork/floor"
WALL_MATERIAL = "textures/vork/wall"
HITBOX_MATERIAL = "textures/vork/player_hitbox"

# The events scripts call: name, argument format, return letter and parameter names, in the game's order.
# Argument letters: d integer, f float, v vector, s string, e entity, E entity or none; no return letter is void.
THREAD_EVENTS = [
    ("terminate", "d", "", "threadNumber"),
    ("pause", "", "", ""),
    ("wait", "f", "", "time"),
    ("waitFrame", "", "", ""),
    ("waitFor", "e", "", "mover"),
    ("waitForThread", "d", "", "threadNumber"),
    ("print", "s", "", "text"),
    ("println", "s", "", "text"),
    ("say", "s", "", "text"),
    ("assert", "f", "", "condition"),
    ("trigger", "e", "", "entityToTrigger"),
    ("setcvar", "ss", "", "name value"),
    ("getcvar", "s", "s", "name"),
    ("random", "f", "f", "range"),
    ("randomInt", "d", "d", "range"),
    ("getTime", "", "f", ""),
    ("killthread", "s", "", "threadName"),
    ("threadname", "s", "", "name"),
    ("getEntity", "s", "e", "name"),
    ("spawn", "s", "e", "classname"),
    ("copySpawnArgs", "e", "", "ent"),
    ("setSpawnArg", "ss", "", "key value"),
    ("SpawnString", "ss", "s", "key defaultValue"),
    ("SpawnFloat", "sf", "f", "key defaultValue"),
    ("SpawnVector", "sv", "v", "key defaultValue"),
    ("clearPersistantArgs", "", "", ""),
    ("setPersistantArg", "ss", "", "key value"),
    ("getPersistantString", "s", "s", "key"),
    ("getPersistantFloat", "s", "f", "key"),
    ("getPersistantVector", "s", "v", "key"),
    ("angToForward", "v", "v", "angles"),
    ("angToRight", "v", "v", "angles"),
    ("angToUp", "v", "v", "angles"),
    ("sin", "f", "f", "degrees"),
    ("cos", "f", "f", "degrees"),
    ("asin", "f", "f", "sine"),
    ("acos", "f", "f", "cosine"),
    ("sqrt", "f", "f", "square"),
    ("vecNormalize", "v", "v", "vec"),
    ("vecLength", "v", "f", "vec"),
    ("DotProduct", "vv", "f", "vec1 vec2"),
    ("CrossProduct", "vv", "v", "vec1 vec2"),
    ("VecToAngles", "v", "v", "vec"),
    ("VecToOrthoBasisAngles", "v", "v", "vec"),
    ("rotateVector", "vv", "v", "vec angles"),
    ("onSignal", "des", "", "signalNum ent functionName"),
    ("clearSignalThread", "de", "", "signalNum ent"),
    ("setCamera", "e", "", "cameraEnt"),
    ("firstPerson", "", "", ""),
    ("trace", "vvvvde", "f", "start end mins maxs contents_mask passEntity"),
    ("tracePoint", "vvde", "f", "start end contents_mask passEntity"),
    ("getTraceFraction", "", "f", ""),
    ("getTraceEndPos", "", "v", ""),
    ("getTraceNormal", "", "v", ""),
    ("getTraceEntity", "", "e", ""),
    ("getTraceJoint", "", "s", ""),
    ("getTraceBody", "", "s", ""),
    ("fadeIn", "vf", "", "color time"),
    ("fadeOut", "vf", "", "color time"),
    ("fadeTo", "vff", "", "color alpha time"),
    ("setShaderParm", "df", "", "parm value"),
    ("music", "s", "", "shaderName"),
    ("warning", "s", "", "text"),
    ("error", "s", "", "text"),
    ("strLength", "s", "d", "text"),
    ("strLeft", "sd", "s", "text num"),
    ("strRight", "sd", "s", "text num"),
    ("strSkip", "sd", "s", "text num"),
    ("strMid", "sdd", "s", "text start num"),
    ("strToFloat", "s", "f", "text"),
    ("radiusDamage", "vEEEsf", "", "origin inflictor attacker ignore damageDefName dmgPower"),
    ("isClient", "", "f", ""),
    ("isMultiplayer", "", "f", ""),
    ("getFrameTime", "", "f", ""),
    ("getTicsPerSecond", "", "f", ""),
    ("cacheSoundShader", "s", "", "shaderName"),
    ("debugLine", "vvvf", "", "color start end lifetime"),
    ("debugArrow", "vvvdf", "", "color start end size lifetime"),
    ("debugCircle", "vvvfdf", "", "color origin dir radius numSteps lifetime"),
    ("debugBounds", "vvvf", "", "color mins maxs lifetime"),
    ("drawText", "svfvdf", "", "text origin scale color align lifetime"),
    ("influenceActive", "", "d", ""),
]

ENTITY_EVENTS = [
    ("remove", "", "", ""),
    ("getName", "", "s", ""),
    ("setName", "s", "", "name"),
    ("activate", "e", "", "activator"),
    ("activateTargets", "e", "", "activator"),
    ("numTargets", "", "f", ""),
    ("getTarget", "f", "e", "num"),
    ("randomTarget", "s", "e", "ignoreName"),
    ("bind", "e", "", "master"),
    ("bindPosition", "e", "", "master"),
    ("bindToJoint", "esf", "", "master boneName rotateWithMaster"),
    ("unbind", "", "", ""),
    ("removeBinds", "", "", ""),
    ("setOwner", "e", "", "owner"),
    ("setModel", "s", "", "modelName"),
    ("setSkin", "s", "", "skinName"),
    ("getWorldOrigin", "", "v", ""),
    ("setWorldOrigin", "v", "", "origin"),
    ("getOrigin", "", "v", ""),
    ("setOrigin", "v", "", "origin"),
    ("getAngles", "", "v", ""),
    ("setAngles", "v", "", "angles"),
    ("getLinearVelocity", "", "v", ""),
    ("setLinearVelocity", "v", "", "velocity"),
    ("getAngularVelocity", "", "v", ""),
    ("setAngularVelocity", "v", "", "velocity"),
    ("getSize", "", "v", ""),
    ("setSize", "vv", "", "min max"),
    ("getMins", "", "v", ""),
    ("getMaxs", "", "v", ""),
    ("isHidden", "", "d", ""),
    ("hide", "", "", ""),
    ("show", "", "", ""),
    ("touches", "E", "d", "other"),
    ("clearSignal", "d", "", "signalNum"),
    ("getShaderParm", "d", "f", "parm"),
    ("setShaderParm", "df", "", "parm value"),
    ("setShaderParms", "ffff", "", "parm0 parm1 parm2 parm3"),
    ("setColor", "fff", "", "red green blue"),
    ("getColor", "", "v", ""),
    ("cacheSoundShader", "s", "", "shaderName"),
    ("startSoundShader", "sd", "f", "shaderName channel"),
    ("startSound", "sdd", "f", "sound channel netSync"),
    ("stopSound", "dd", "", "channel netSync"),
    ("fadeSound", "dff", "", "channel newLevel fadeTime"),
    ("setGuiParm", "ss", "", "key value"),
    ("setGuiFloat", "sf", "", "key value"),
    ("getNextKey", "ss", "s", "prefix lastMatch"),
    ("setKey", "ss", "", "key value"),
    ("getKey", "s", "s", "key"),
    ("getIntKey", "s", "f", "key"),
    ("getFloatKey", "s", "f", "key"),
    ("getVectorKey", "s", "v", "key"),
    ("getEntityKey", "s", "e", "key"),
    ("restorePosition", "", "", ""),
    ("distanceTo", "E", "f", "other"),
    ("distanceToPoint", "v", "f", "point"),
    ("startFx", "s", "", "fx"),
    ("hasFunction", "s", "d", "functionName"),
    ("callFunction", "s", "", "functionName"),
    ("setNeverDormant", "d", "", "enable"),
    ("setGui", "ds", "", "guiNum guiName"),
    ("precacheGui", "s", "", "guiName"),
    ("getGuiParm", "ds", "s", "guiNum key"),
    ("getGuiParmFloat", "ds", "f", "guiNum key"),
    ("motionBlurOn", "", "", ""),
    ("motionBlurOff", "", "", ""),
    ("guiNamedEvent", "ds", "", "guiNum event"),
    ("getJointHandle", "s", "d", "jointname"),
    ("clearAllJoints", "", "", ""),
    ("clearJoint", "d", "", "jointnum"),
    ("setJointPos", "ddv", "", "jointnum transform_type pos"),
    ("setJointAngle", "ddv", "", "jointnum transform_type angles"),
    ("getJointPos", "d", "v", "jointnum"),
    ("getJointAngle", "d", "v", "jointnum"),
]

# the speaker's switches
ENTITY_EVENTS += [
    ("On", "", "", ""),
    ("Off", "", "", ""),
]

# the self-driving vehicle's and the four-finger claw's events
ENTITY_EVENTS += [
    ("setVelocity", "f", "", "velocity"),
    ("setTorque", "f", "", "torque"),
    ("setSteeringSpeed", "f", "", "steeringSpeed"),
    ("setWaypoint", "e", "", "waypoint"),
    ("setFingerAngle", "f", "", "angle"),
    ("stopFingers", "", "", ""),
]

# the animated prop's events
ENTITY_EVENTS += [
    ("startRagdoll", "", "", ""),
    ("launchMissiles", "ssssdf", "", "projectilename sound launchbone targetbone numshots framedelay"),
    ("setAnimation", "s", "", "animName"),
    ("getAnimationLength", "", "f", ""),
]

# the player's events
ENTITY_EVENTS += [
    ("openPDA", "", "", ""),
]
ENTITY_EVENTS += [
    ("getButtons", "", "d", ""),
    ("getMove", "", "v", ""),
    ("getViewAngles", "", "v", ""),
    ("stopFxFov", "", "", ""),
    ("enableWeapon", "", "", ""),
    ("disableWeapon", "", "", ""),
    ("getCurrentWeapon", "", "s", ""),
    ("getPreviousWeapon", "", "s", ""),
    ("selectWeapon", "s", "", "weapon"),
    ("getWeaponEntity", "", "e", ""),
    ("inPDA", "", "d", ""),
    ("exitTeleporter", "", "", ""),
    ("stopAudioLog", "", "", ""),
    ("hideTip", "", "", ""),
    ("levelTrigger", "", "", ""),
    ("giveInventoryItem", "s", "", "item"),
    ("removeInventoryItem", "s", "", "item"),
    ("getIdealWeapon", "", "s", ""),
    ("setPowerupTime", "dd", "", "powerup time"),
    ("isPowerupActive", "d", "d", "powerup"),
    ("weaponAvailable", "s", "d", "name"),
    ("startWarp", "", "", ""),
    ("stopAbysstime", "d", "", "mode"),
    ("toggleBloom", "d", "", "on"),
    ("setBloomParms", "ff", "", "speed intensity"),
]

SCRIPT_TYPES = {"d": "float", "f": "float", "v": "vector", "s": "string", "e": "entity", "E": "entity", "": "void"}


def defs_script():
    lines = ["// Included before every script: the events of the game that scripts call, on \"sys\" (the thread)",
             "// or on an entity. Written by tools/make_game_data.py.", ""]
    seen = set()
    for title, table in (("the thread's", THREAD_EVENTS), ("the entities'", ENTITY_EVENTS)):
        lines.append("// " + title + " events")
        for name, args, ret, parms in table:
            if name in seen:
                continue
            seen.add(name)
            names = parms.split()
            assert len(names) == len(args), name
            decl = ", ".join(SCRIPT_TYPES[a] + " " + n for a, n in zip(args, names))
            lines.append("scriptEvent %s %s(%s);" % (SCRIPT_TYPES[ret], name, decl))
        lines.append("")
    return "\n".join(lines)


DEFS_SCRIPT = defs_script()

MAIN_SCRIPT = """// The main script. GAME_FPS is set by the game to the tick rate at every map start.
float GAME_FPS;

// The weapons' script objects (tools/make_weapon_data.py).
#include "script/weapons.script"

// The test monsters' script object (tools/make_monster_data.py).
#include "script/monster_test.script"

// The campaign's monsters (tools/make_campaign_monsters.py), on the test monsters' events.
#include "script/monster_campaign.script"

// The grabber's script object (tools/make_grabber_data.py).
#include "script/weapon_grabber.script"

// The player's condition variables: the game sets them each tick, the player's states read them.
object player_vorkmarine {
	boolean AI_FORWARD;
	boolean AI_BACKWARD;
	boolean AI_STRAFE_LEFT;
	boolean AI_STRAFE_RIGHT;
	boolean AI_ATTACK_HELD;
	boolean AI_WEAPON_FIRED;
	boolean AI_JUMP;
	boolean AI_DEAD;
	boolean AI_CROUCH;
	boolean AI_ONGROUND;
	boolean AI_ONLADDER;
	boolean AI_HARDLANDING;
	boolean AI_SOFTLANDING;
	boolean AI_RUN;
	boolean AI_PAIN;
	boolean AI_RELOAD;
	boolean AI_TELEPORT;
	boolean AI_TURN_LEFT;
	boolean AI_TURN_RIGHT;

	void init();
	void Legs_Death();
	void Torso_Death();
};

// The player's script thread starts here; its states come with the player's animation.
void player_vorkmarine::init() {
}

// The death states the game sets when the player dies; the body lies as its figure falls.
void player_vorkmarine::Legs_Death() {
}

void player_vorkmarine::Torso_Death() {
}

// Runs at every map start, before the map's entities spawn.
void vork_main() {
}
"""

AAS_TYPES = """// Navigation types: one navigation file per type and map.
entityDef aas_types {
	"type0"	"aas48"
	"type1"	"aas96"
}
"""

GAME_DEFS = """// The world and the points players start at.
entityDef worldspawn {
	"spawnclass"	"kuWorldspawn"
	"def_player"	"player_vorkmarine"
}

entityDef info_player_start {
	"spawnclass"	"kuPlayerStart"
}

entityDef info_player_deathmatch {
	"spawnclass"	"kuPlayerStart"
}

// The name of the part of the map around it, shown on the HUD; a separator on a portal ends it.
entityDef info_location {
	"spawnclass"	"kuLocationEntity"
}

entityDef info_locationSeparator {
	"spawnclass"	"kuLocationSeparatorEntity"
}

// A named point that others can target.
entityDef target_null {
	"spawnclass"	"kuTarget"
}

// A point light; "light" is its radius.
entityDef light {
	"spawnclass"	"kuLight"
}

// A point light whose levels travel in snapshots, so clients follow its switching and breaking.
entityDef light_networked {
	"spawnclass"	"kuLight"
	"networkSync"	"1"
}

// Ammunition: the number of each name, and the name a pickup of it shows.
entityDef ammo_types {
	"ammo_none"	"0"
	"ammo_bullets"	"1"
	"ammo_shells"	"2"
	"ammo_clip"	"3"
	"ammo_grenades"	"4"
	"ammo_cells"	"5"
	"ammo_rockets"	"6"
	"ammo_belt"	"7"
	"ammo_runes"	"8"
}

entityDef ammo_names {
	"ammo_bullets"	"Bullets"
	"ammo_shells"	"Shells"
	"ammo_clip"	"Rifle Clips"
	"ammo_grenades"	"Grenades"
	"ammo_cells"	"Cells"
	"ammo_rockets"	"Rockets"
	"ammo_belt"	"Belts"
	"ammo_runes"	"Runes"
}

// The weapons of the players' slots: the ammunition each takes per shot and its clip.
""" + "".join("""entityDef %s {
	"spawnclass"	"kuWeapon"
	"ammoType"	"%s"
	"ammoRequired"	"%d"
	"clipSize"	"%d"
	"minclipsize"	"%d"
%s}

""" % (w + (make_weapon_data.weapon_keys(w[0]),)) for w in [
    ("weapon_fists", "", 0, 0, 0),
    ("weapon_pistol", "ammo_bullets", 1, 12, 0),
    ("weapon_shotgun", "ammo_shells", 1, 8, 0),
    ("weapon_machinegun", "ammo_clip", 1, 60, 0),
    ("weapon_chaingun", "ammo_belt", 1, 0, 0),
    ("weapon_handgrenade", "ammo_grenades", 1, 0, 0),
    ("weapon_plasmagun", "ammo_cells", 1, 50, 0),
    ("weapon_rocketlauncher", "ammo_rockets", 1, 5, 1),
    ("weapon_flashlight", "", 0, 0, 0),
    ("weapon_flashlight_new", "", 0, 0, 0),
    ("weapon_pda", "", 0, 0, 0),
]) + """// The players: one body, its joints, the weapons of its slots (those the PDA's inventory shows marked visible)
// and how it moves. The body's model names
// its joints, which the weapons in its hand and the flashlight on its chest hang from. Every player travels in
// the host's snapshots: a client learns there where its own player spawned.
model player_vorkmarine_body {
	mesh	models/player/vorkmarine.md5mesh
}

entityDef player_vorkmarine {
	"spawnclass"	"kuPlayer"
	"networkSync"	"1"
	"scriptobject"	"player_vorkmarine"
	"model"	"player_vorkmarine_body"
	"bone_hips"	"hips"
	"bone_chest"	"spine"
	"bone_head"	"head"
	"mass"	"100"
	"maxhealth"	"100"
	"armor"	"0"
	"maxarmor"	"125"
	"player_expansion"	"v3"
	"def_weapon0"	"weapon_fists"
	"def_weapon1"	"weapon_pistol"
	"def_weapon2"	"weapon_shotgun"
	"def_weapon3"	"weapon_machinegun"
	"def_weapon4"	"weapon_chaingun"
	"def_weapon5"	"weapon_handgrenade"
	"def_weapon6"	"weapon_plasmagun"
	"def_weapon7"	"weapon_rocketlauncher"
	"def_weapon11"	"weapon_flashlight"
	"def_weapon12"	"weapon_grabber"
	"def_weapon13"	"weapon_pda"
	"weapon0_visible"	"1"
	"weapon1_visible"	"1"
	"weapon2_visible"	"1"
	"weapon3_visible"	"1"
	"weapon4_visible"	"1"
	"weapon5_visible"	"1"
	"weapon6_visible"	"1"
	"weapon7_visible"	"1"
	"weapon0_cycle"	"1"
	"weapon1_cycle"	"1"
	"weapon2_cycle"	"1"
	"weapon3_cycle"	"1"
	"weapon4_cycle"	"1"
	"weapon5_cycle"	"1"
	"weapon6_cycle"	"1"
	"weapon7_cycle"	"1"
	"weapon12_cycle"	"1"
	"weapon"	"weapon_fists,weapon_pistol,weapon_flashlight"
	"current_weapon"	"1"
	"weapontoggle1"	"1 0"
	"weapontoggle2"	"2 3"
	"max_ammo_bullets"	"120"
	"max_ammo_shells"	"50"
	"max_ammo_clip"	"300"
	"max_ammo_grenades"	"20"
	"max_ammo_cells"	"400"
	"max_ammo_rockets"	"50"
	"max_ammo_belt"	"300"
	"max_ammo_runes"	"4"
	"ammo_bullets"	"48"
	"ammorecharge_ammo_runes"	"60"
	"pm_walkspeed"	"140"
	"pm_runspeed"	"220"
	"pm_jumpheight"	"48"
	"snd_heartbeat"	"player_heartbeat"
}

entityDef player_vorkmarine_mp {
	"inherit"	"player_vorkmarine"
	"ammo_bullets"	"24"
}

entityDef player_vorkmarine_ctf {
	"inherit"	"player_vorkmarine_mp"
}
"""

GAME_MATERIALS = """// Materials the game looks up by name at every map load.

// The shell drawn over an item the player can pick up.
itemHighlightShell
{
	{
		blend	add
		map		_white
	}
}
"""

WORLD_MATERIALS = """// The sample worlds' surfaces, lit by their maps' lights.

// What shots hit of a player's body: drawn so that it stays in the posed model, adding nothing to the picture and
// casting no shadow.
textures/vork/player_hitbox
{
	collision
	noShadows
	{
		blend	gl_zero, gl_one
		map		_white
	}
}

textures/vork/floor
{
	diffusemap	textures/vork/floor
}

textures/vork/wall
{
	diffusemap	textures/vork/wall
}
"""

MAP_DEFS = """// What the loading screen shows for each map.

mapDef game/testbox {
	"name"	"#str_map_testbox"
	"desc"	"#str_map_testbox_desc"
}

mapDef game/rooms {
	"name"	"#str_map_rooms"
	"desc"	"#str_map_rooms_desc"
}

mapDef game/mp/testdm {
	"name"	"#str_map_testdm"
}
"""

BOX_SCRIPT = """// The box map's script: main runs on the first tick, setup through the world's "call" key.
// main tells the time, waits a second, measures the floor below the lamp with a trace and draws a red line
// across the far end of the room, under the ceiling, for an hour.
void main() {
	float fraction;

	sys.println("testbox: the script starts at " + sys.getTime());
	sys.wait(1);
	// the trace passes through the lamp, not the world
	fraction = sys.tracePoint('288 0 0', '288 0 -256', 1, $lamp);
	sys.println("testbox: at " + sys.getTime() + " the floor is " + fraction * 256 + " below the room's middle");
	sys.debugLine('1 0 0', '300 -100 100', '300 100 100', 3600);
}

void setup() {
}
"""


def fmt(v):
    text = "%.6g" % v
    return "0" if text == "-0" else text


def brush(mins, maxs, material=MATERIAL):
    """An axis-aligned box as six outward planes (normal, distance) with the default texture matrix."""
    lines = [" {", "  brushDef3", "  {"]
    for axis in range(3):
        for sign, value in ((1, maxs[axis]), (-1, mins[axis])):
            n = [0, 0, 0]
            n[axis] = sign
            d = -sign * value
            lines.append('   ( %s %s %s %s ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) "%s" 0 0 0' %
                         (fmt(n[0]), fmt(n[1]), fmt(n[2]), fmt(d), material))
    lines += ["  }", " }"]
    return lines


def box_corners(lo, hi, wall=WALL):
    """The corners (mins, maxs) of the six walls, wall thick, closing the box from lo to hi: floor, ceiling and the
    four sides."""
    out = []
    for axis in range(3):
        for side in (0, 1):
            mins = [lo[i] - wall for i in range(3)]
            maxs = [hi[i] + wall for i in range(3)]
            if side == 0:
                maxs[axis] = lo[axis]
            else:
                mins[axis] = hi[axis]
            out.append((mins, maxs))
    return out


def walls_around(lo, hi, wall=WALL):
    """Six walls, wall thick, closing the box from lo to hi: floor, ceiling and the four sides."""
    return [brush(mins, maxs) for mins, maxs in box_corners(lo, hi, wall)]


def box_brushes():
    """Six walls around the room, WALL thick."""
    lo, hi = ROOM_MIN, ROOM_MAX
    return walls_around(lo, hi, WALL)


def entity(num, pairs, primitives=()):
    lines = ["// entity %d" % num, "{"]
    lines += ['"%s" "%s"' % kv for kv in pairs]
    for i, prim in enumerate(primitives):
        lines.append("// primitive %d" % i)
        lines += prim
    lines.append("}")
    return lines


def map_text(ents):
    lines = ["Version 2"]
    for i, (pairs, prims) in enumerate(ents):
        lines += entity(i, pairs, prims)
    return "\n".join(lines) + "\n"


def box_map():
    return map_text([
        ([("classname", "worldspawn"), ("call", "setup")], box_brushes()),
        ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 -96"), ("angle", "0")], ()),
        ([("classname", "light"), ("name", "lamp"), ("origin", "288 0 -48"), ("light", "400")], ()),
        ([("classname", "target_null"), ("name", "easy_only"), ("origin", "64 0 0"), ("not_medium", "1"),
          ("not_hard", "1")], ()),
        ([("classname", "target_null"), ("name", "not_on_easy"), ("origin", "128 0 0"), ("not_easy", "1"),
          ("target", "start")], ()),
        ([("classname", "target_null"), ("name", "single_player_only"), ("origin", "192 0 0"),
          ("not_multiplayer", "1"), ("target", "start")], ()),
        ([("classname", "target_null"), ("name", "not_on_nightmare"), ("origin", "320 0 0"),
          ("not_nightmare", "1")], ()),
        # pickups behind the start, out of its first view (make_item_data.py): two that spin and a crate that
        # falls to the floor
        ([("classname", "item_medkit"), ("name", "pickup_medkit"), ("origin", "24 -64 -112")], ()),
        ([("classname", "item_armor_shard"), ("name", "pickup_shard"), ("origin", "24 64 -112")], ()),
        ([("classname", "moveable_item_medkit"), ("name", "pickup_crate"), ("origin", "24 0 -64")], ()),
        # props behind the start too, out of its first view (make_moveable_data.py): a crate, a rolling barrel and
        # two exploding barrels close enough for one to set off the other
        ([("classname", "moveable_crate"), ("name", "prop_crate"), ("origin", "24 32 -96")], ()),
        ([("classname", "moveable_barrel"), ("name", "prop_barrel"), ("origin", "24 108 -100")], ()),
        ([("classname", "moveable_explodingbarrel"), ("name", "boom1"), ("origin", "24 -108 -100")], ()),
        ([("classname", "moveable_explodingbarrel"), ("name", "boom2"), ("origin", "24 -32 -100")], ()),
        # within the first barrel's splash: a crate that its explosion breaks
        ([("classname", "moveable_crate"), ("name", "prop_target"), ("origin", "40 -72 -96"), ("health", "20"),
          ("explode", "1")], ()),
        # an objective with its screenshot beside the map (make_item_data.py) and its completion, for a trigger
        # to activate
        ([("classname", "target_objective"), ("name", "objective_lab"), ("origin", "96 0 -96"),
          ("inv_objective", "1"), ("objectivetitle", "Visit the lab"),
          ("objectivetext", "Walk to the far end of the room."), ("screenshot", "objective_lab.tga")], ()),
        ([("classname", "target_objective_complete"), ("name", "objective_lab_done"), ("origin", "448 0 -96"),
          ("inv_objective", "1"), ("objectivetitle", "Visit the lab")], ()),
    ])


def dm_map(flags=True, added=()):
    """The deathmatch room; the added entities (their pairs) go after its own."""
    spots = [("64 -64 -96", "0", "1"), ("448 64 -96", "1", "1"), ("64 64 -96", "0", None), ("448 -64 -96", "1", None)]
    ents = [([("classname", "worldspawn")], box_brushes())]
    for i, (origin, team, initial) in enumerate(spots):
        pairs = [("classname", "info_player_deathmatch"), ("name", "dm%d" % (i + 1)), ("origin", origin), ("team", team)]
        if initial:
            pairs.append(("initial", initial))
        ents.append((pairs, ()))
    ents.append(([("classname", "info_player_start"), ("name", "start"), ("origin", "256 0 -96")], ()))
    ents.append(([("classname", "light"), ("name", "lamp"), ("origin", "256 0 -48"), ("light", "400")], ()))
    # two faint lamps high in the corners behind the start, for clients to follow: one breaks when triggered,
    # the other switches
    for name, y, extra in (("lamp_fragile", "-112", [("break", "1")]), ("lamp_switched", "112", [])):
        ents.append(([("classname", "light_networked"), ("name", name), ("origin", "16 %s 112" % y), ("light", "32"),
                      ("_color", "0.2 0.2 0.2")] + extra, ()))
    # a panel that triggering hides and shows again, for clients to follow by its snapshot state
    ents.append(([("classname", "func_static"), ("name", "panel"), ("origin", "16 0 112"), ("hide", "0"),
                  ("networkSync", "1")], ()))
    # the flags of capture the flag at either end, behind their team's spots (make_item_data.py)
    if flags:
        ents.append(([("classname", "team_CTF_redflag"), ("name", "flag_red"), ("origin", "24 0 -112")], ()))
        ents.append(([("classname", "team_CTF_blueflag"), ("name", "flag_blue"), ("origin", "488 0 -112")], ()))
        # each team's base in front of its flag: a player of that team who brings the enemy flag there while his
        # own stands at home captures it
        for name, team, x in (("base_red", "0", "48"), ("base_blue", "1", "464")):
            ents.append(([("classname", "trigger_flag"), ("name", name), ("origin", "%s 0 -96" % x), ("team", team),
                          ("player", "1"), ("eventflag", "flagcapture"), ("mins", "-32 -32 -32"),
                          ("maxs", "32 32 32")], ()))
    ents += [(pairs, ()) for pairs in added]
    return map_text(ents)


DM_SCRIPT = """// The deathmatch map's script: the flags name a function for each change; the map does nothing on them.
void flag_taken() {
}

void flag_dropped() {
}

void flag_returned() {
}

void flag_captured() {
}
"""


def rooms_map():
    """The four-room world of make_world.py's defaults: a start in the first room looking down the row, and the
    render demo's two lights."""
    return map_text([
        ([("classname", "worldspawn")], ()),
        ([("classname", "info_player_start"), ("name", "start"), ("origin", "24 0 -96"), ("angle", "0")], ()),
        ([("classname", "light"), ("name", "lamp1"), ("origin", "160 0 -40"), ("light", "400")], ()),
        ([("classname", "light"), ("name", "lamp2"), ("origin", "672 0 -40"), ("light", "400")], ()),
    ])


def bench_map(count):
    ents = [([("classname", "worldspawn")], box_brushes()),
            ([("classname", "info_player_start"), ("origin", "256 0 -96")], ())]
    for i in range(count):
        ents.append(([("classname", "target_null"), ("name", "t%d" % i),
                      ("origin", "%d %d 0" % (i % 500, (i // 500) % 250 - 125)),
                      ("target", "t%d" % ((i + 1) % count))], ()))
    return map_text(ents)


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "r", encoding="ascii") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(data)


def write_bytes_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_world(path):
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), path, "--rooms", "1", "--width", "512",
                    "--half", "128", "--material", FLOOR, "--end-walls", WALL_MATERIAL, "--side-walls",
                    WALL_MATERIAL], check=True)


def write_rooms(path):
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), path, "--rooms", "4", "--inline",
                    "--tris-per-room", "8", "--material", FLOOR, "--end-walls", WALL_MATERIAL, "--side-walls",
                    WALL_MATERIAL], check=True)


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-seeds":
        out = argv[2]
        write_if_changed(os.path.join(out, "testbox.map"), box_map())
        write_if_changed(os.path.join(out, "testdm.map"), dm_map())
        write_if_changed(os.path.join(out, "no_entities.map"), "Version 2\n")
        write_if_changed(os.path.join(out, "bad_world.map"), map_text([([("classname", "target_null")], ())]))
        return 0
    if len(argv) == 4 and argv[1] == "--bench-map":
        write_if_changed(argv[2], bench_map(int(argv[3])))
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    write_if_changed(os.path.join(base, "script", "vork_defs.script"), DEFS_SCRIPT)
    write_if_changed(os.path.join(base, "script", "vork_main.script"), MAIN_SCRIPT)
    write_if_changed(os.path.join(base, "def", "aas_types.def"), AAS_TYPES)
    write_if_changed(os.path.join(base, "def", "game.def"), GAME_DEFS)
    make_weapon_data.main(["make_weapon_data.py", base])
    write_if_changed(os.path.join(base, "def", "maps.def"), MAP_DEFS)
    write_if_changed(os.path.join(base, "models", "player", "vorkmarine.md5mesh"),
                     player_mesh())
    write_if_changed(os.path.join(base, "materials", "game.mtr"), GAME_MATERIALS)
    write_if_changed(os.path.join(base, "materials", "world.mtr"), WORLD_MATERIALS)
    write_if_changed(os.path.join(base, "maps", "game", "testbox.map"), box_map())
    write_if_changed(os.path.join(base, "maps", "game", "testbox.script"), BOX_SCRIPT)
    write_if_changed(os.path.join(base, "maps", "game", "mp", "testdm.map"), dm_map())
    write_if_changed(os.path.join(base, "maps", "game", "mp", "testdm.script"), DM_SCRIPT)
    write_world(os.path.join(base, "maps", "game", "testbox.proc"))
    write_world(os.path.join(base, "maps", "game", "mp", "testdm.proc"))
    write_if_changed(os.path.join(base, "maps", "game", "rooms.map"), rooms_map())
    write_rooms(os.path.join(base, "maps", "game", "rooms.proc"))
    return 0


def player_mesh():
    """The players' body: the md5 generator's model in the world's materials, with a chest joint for the
    flashlight, and a box standing on the origin joint that shots hit in its stead (the model's own surfaces are
    a crumpled sheet a shot mostly passes)."""
    text = make_md5.model_text().replace("textures/test/lit", WALL_MATERIAL).replace("textures/test/second", FLOOR)
    hand = '\t"Hand_L"\t1 ( 12 0 40 ) ( 0.1 0.2 0.3 )'
    assert hand in text and "numJoints 5" in text and "numMeshes 2" in text
    text = text.replace("numJoints 5", "numJoints 6").replace(hand, hand + '\n\t"Chest"\t2 ( 4 0 50 ) ( 0 0 0 )')
    verts, tris, weights = make_md5.boxes([(0, (-12, -12, 2), (12, 12, 68))])
    hitbox = "\n".join(make_md5.mesh_text(HITBOX_MATERIAL, verts, tris, weights, None)) + "\n"
    return text.replace("numMeshes 2", "numMeshes 3") + "\n" + hitbox


if __name__ == "__main__":
    sys.exit(main(sys.argv))
