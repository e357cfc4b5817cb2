#!/usr/bin/env python3
"""Writes the world-entity test map and its definitions into the game folder:

  def/world.def               the definitions of the small world entities: activators, path corners,
                              breakables, explodables, springs, force fields, area markers and the portal sky;
                              speakers, static models, emitters, splats, shooters, smoke and text; radio
                              chatter, phantom objects, shockwaves, mounted objects and mounted weapons
  maps/game/worldtest.map     five rooms in a row inside one hollow box: a start that teleports in stages, a
                              teleporter, path corners, an activator inside a pickup and a door's volume, a
                              breakable with a count and cycling states, an explodable, a spring between two
                              crates, a force field under a third, a vacuum separator with its vacuum, a
                              switchable portal, a location per room with separators, a navigation obstacle and a
                              portal sky
  maps/game/worldtest.script  its script: report() prints what a test reads back
  maps/game/worldtest.proc    its world: five areas joined by four portals (make_world.py)
  maps/game/worldtest.aas48, 96  its navigation files (make_aas.py's row of rooms)
  maps/game/propstest.map     one room: a static crate, smoke, a label, a splat, a projectile shooter, two
                              speakers, an influence over the world's sounds and a particle emitter, with
                              its script, world and navigation files as the world map's
  sound/props.sndshd          the props map's steady tone (sound/props/drone.wav)
  maps/game/cameratest.map    one tall room: a sweeping security camera with its spotlight, whose alarm
                              switches a speaker on, with its script, world and navigation files

  make_world_map.py <base folder>

The portals are at x = 256, 512, 768 and 1024. Output is the same on every run."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_aas  # noqa: E402
import make_game_data as game  # noqa: E402
import make_item_data  # noqa: E402

ROOMS = 5
WIDTH = 256  # each room, along x
HALF = 96    # half its height and depth
FLOOR = -HALF
# a location for the rooms each starts: the hall spreads through the gate, the vault through its door
LOCATIONS = ((0, "Hall"), (2, "Store"), (3, "Vault"))
CUBE = "models/items/cube.ase"

WORLD_DEFS = """// small world entities: made by tools/make_world_map.py

entityDef func_spawnable {
	"spawnclass"	"kuSpawnableEntity"
}

entityDef func_activator {
	"spawnclass"	"kuActivator"
}

entityDef path_corner {
	"spawnclass"	"kuPathCorner"
}

entityDef func_damagable {
	"spawnclass"	"kuDamagable"
	"model"	"%(cube)s"
}

entityDef func_explodable {
	"spawnclass"	"kuExplodable"
	"model"	"%(cube)s"
}

entityDef func_spring {
	"spawnclass"	"kuSpring"
}

entityDef func_forcefield {
	"spawnclass"	"kuForceField"
}

entityDef info_vacuumSeparator {
	"spawnclass"	"kuVacuumSeparatorEntity"
}

entityDef info_vacuum {
	"spawnclass"	"kuVacuumEntity"
}

entityDef func_portal {
	"spawnclass"	"kuFuncPortal"
}

entityDef func_aas_portal {
	"spawnclass"	"kuFuncAASPortal"
}

entityDef func_aas_obstacle {
	"spawnclass"	"kuFuncAASObstacle"
}

entityDef info_portalSky {
	"spawnclass"	"kuPortalSky"
}

// a speaker: plays its "s_shader" at its place, toggled by activation, "On" and "Off"
entityDef speaker {
	"spawnclass"	"kuSound"
}

// a placed model; "solid", "hide" and "runGui" as its keys say
entityDef func_static {
	"spawnclass"	"kuStaticEntity"
}

// a placed particle system that activation stops and restarts
entityDef func_emitter {
	"spawnclass"	"kuFuncEmitter"
}
""" % {"cube": CUBE}

# the splats, shooters, smoke and text entities
MISC_DEFS = """
// a particle emitter that also projects one of its "mtr_splat" decals along its up axis after "splatDelay"
entityDef func_splat {
	"spawnclass"	"kuFuncSplat"
}

// launches "def_projectile" at its first target every "spawn_delay_ms" while switched on by activation
entityDef func_shootProjectile {
	"spawnclass"	"kuFuncShootProjectile"
}

// emits the particle declaration "smoke" through the game's smoke pool; activation ends it after the pass
entityDef func_smoke {
	"spawnclass"	"kuFuncSmoke"
}

// a debug label: "text" at its place in developer mode (or with "force"), with arrows to its targets
entityDef text {
	"spawnclass"	"kuTextEntity"
}

// one end of a beam drawn to the beam it targets; activation shows and hides it
entityDef func_beam {
	"spawnclass"	"kuBeam"
}

// a liquid surface
entityDef func_liquid {
	"spawnclass"	"kuLiquid"
}

// swings its orientation by "shake" with "period"; activation stops and starts it
entityDef func_shaking {
	"spawnclass"	"kuShaking"
}

// plays "snd_quake", pushes what is near by the sound's shake and fires its targets every "wait" +- "random"
// seconds, or only when activated with "triggered"
entityDef func_earthquake {
	"spawnclass"	"kuEarthQuake"
}

// sweeps "sweepAngle" about its yaw, fires its targets when a player stays in its cone for "sightTime"
entityDef func_securitycamera {
	"spawnclass"	"kuSecurityCamera"
	"model"	"models/items/cube.ase"
}
"""

# radio chatter, phantom objects, shockwaves, mounted objects and weapons
MOUNTED_DEFS = """
// plays "snd_radiochatter" on the local player with the HUD's radio indicator lit, then fires its targets
entityDef func_radiochatter {
	"spawnclass"	"kuFuncRadioChatter"
}

// shakes its targets in turn and hurls them at the activator's eyes over "time" seconds
entityDef func_phantom_objects {
	"spawnclass"	"kuPhantomObjects"
}

// a box growing from "startsize" to "endsize" over "duration" ms that pushes what its front passes
entityDef func_shockwave {
	"spawnclass"	"kuShockwave"
}

// the player who touches it is bound to it, looking no further than "harc" and "varc" from its facing
entityDef func_mountedobject {
	"spawnclass"	"kuFuncMountedObject"
}

// a mounted object whose targeted turret follows the player's view and fires "def_projectile"
entityDef func_mountedweapon {
	"spawnclass"	"kuFuncMountedWeapon"
}
"""

MAP_SCRIPT = """// The world-entity test map's script: report() prints, one line each, what the entities show now.
scriptEvent entity randomPath();

void report() {
	entity pick;
	entity none;
	float i;

	sys.println("world: player at " + $player1.getWorldOrigin());
	sys.println("world: breakable hidden " + $breakable.isHidden());
	if (sys.getEntity("boom") == none) {
		sys.println("world: explodable removed");
	} else {
		sys.println("world: explodable hidden " + $boom.isHidden());
	}
	sys.println("world: crates apart " + $crate_a.distanceTo($crate_b));
	sys.println("world: lifted crate at " + $crate_lift.getWorldOrigin());
	sys.println("world: vault door at " + $vault_door.getWorldOrigin());
	for (i = 0; i < 6; i++) {
		pick = $corner1.randomPath();
		sys.println("world: random path " + pick.getName());
	}
}

// the breakable's visual state alone
void breakable() {
	sys.println("world: breakable state " + $breakable.getShaderParm(7));
}

// the pickup's touch signal (0) runs on the thread that asked for it, which stays to wait
void touched() {
	sys.println("world: the pickup was touched");
}

void main() {
	sys.onSignal(0, $pickup, "touched");
	sys.wait(3600);
}
"""


def box_brushes():
    """Six walls around the row, the game map's wall thickness apart."""
    lo, hi = (0, -HALF, -HALF), (ROOMS * WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def box(half_x, half_y, half_z):
    return [("mins", "%g %g %g" % (-half_x, -half_y, -half_z)), ("maxs", "%g %g %g" % (half_x, half_y, half_z))]


def ent(*pairs):
    return (list(pairs), ())


def map_text():
    ents = [([("classname", "worldspawn")], box_brushes()),
            # the start: its own activation brings the player back in three staged steps
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % FLOOR), ("angle", "0"),
                ("visualFx", "1"), ("teleportDelay", "0.25"))]
    for room, name in LOCATIONS:
        ents.append(ent(("classname", "info_location"), ("name", "location%d" % room), ("location", name),
                        ("origin", "%d 0 0" % (room * WIDTH + WIDTH // 2))))
    for i in range(ROOMS):
        ents.append(ent(("classname", "light"), ("name", "lamp%d" % i),
                        ("origin", "%d 0 -40" % (i * WIDTH + WIDTH // 2)), ("light", "300")))
    # the first portal can be shut; the second separates locations; the third keeps the vault's vacuum in until
    # activated
    ents += [ent(("classname", "func_portal"), ("name", "gate"), ("origin", "256 0 0"), *box(2, 8, 8)),
             ent(("classname", "info_locationSeparator"), ("name", "separator"), ("origin", "512 0 0")),
             ent(("classname", "info_vacuumSeparator"), ("name", "window"), ("origin", "768 0 0")),
             ent(("classname", "info_vacuum"), ("name", "vacuum"), ("origin", "1152 0 0"))]
    # in the hall, seen from the start: a breakable that cycles two states three times, and an explodable
    ents += [ent(("classname", "func_damagable"), ("name", "breakable"), ("origin", "384 -40 %d" % (FLOOR + 24)),
                 ("count", "3"), ("cycle", "1"), ("numstates", "2"), ("wait", "0.05"), ("broken", CUBE),
                 *box(16, 16, 16)),
             ent(("classname", "func_explodable"), ("name", "boom"), ("origin", "384 40 %d" % (FLOOR + 24)))]
    # path corners in the hall: the first targets the other two and a plain target
    ents += [ent(("classname", "path_corner"), ("name", "corner1"), ("origin", "320 0 %d" % FLOOR),
                 ("target", "corner2"), ("target1", "corner3"), ("target2", "plain")),
             ent(("classname", "path_corner"), ("name", "corner2"), ("origin", "448 -64 %d" % FLOOR)),
             ent(("classname", "path_corner"), ("name", "corner3"), ("origin", "448 64 %d" % FLOOR)),
             ent(("classname", "target_null"), ("name", "plain"), ("origin", "320 64 0"))]
    # in the store: two crates on a spring, a third over a force field that lifts it while on, and the teleporter
    ents += [ent(("classname", "moveable_crate"), ("name", "crate_a"), ("origin", "560 -64 %d" % (FLOOR + 40))),
             ent(("classname", "moveable_crate"), ("name", "crate_b"), ("origin", "560 64 %d" % (FLOOR + 40))),
             ent(("classname", "func_spring"), ("name", "spring"), ("ent1", "crate_a"), ("ent2", "crate_b"),
                 ("constant", "40"), ("damping", "2"), ("origin", "560 0 0")),
             ent(("classname", "moveable_crate"), ("name", "crate_lift"), ("origin", "700 0 %d" % (FLOOR + 40))),
             ent(("classname", "func_forcefield"), ("name", "lift"), ("origin", "700 0 %d" % (FLOOR + 32)),
                 ("uniform", "0 0 200"), *box(32, 32, 32)),
             ent(("classname", "func_teleporter"), ("name", "teleporter"), ("origin", "640 0 %d" % FLOOR),
                 ("angle", "180"))]
    # the vault: a pickup that the activator inside it touches once switched on, together with the volume of a
    # door beside it, which opens for good; an obstacle and the sky
    ents += [ent(("classname", "item_medkit"), ("name", "pickup"), ("origin", "1100 0 -72")),
             ent(("classname", "func_activator"), ("name", "opener"), ("origin", "1100 0 -72"), ("start_off", "1")),
             ent(("classname", "func_door"), ("name", "vault_door"), ("origin", "1100 48 -56"), ("movedir", "-1"),
                 ("speed", "400"), ("wait", "-1"), *box(32, 4, 32)),
             ent(("classname", "func_aas_obstacle"), ("name", "rubble"), ("origin", "1152 -48 %d" % (FLOOR + 16)),
                 *box(16, 16, 16)),
             ent(("classname", "info_portalSky"), ("name", "sky"), ("origin", "1152 0 64"))]
    return game.map_text(ents)


# ---- the props test map: one room with a static model, a splat, a shooter, smoke, a label and a speaker

PROPS_WIDTH = 512
PROPS_SCRIPT = """// The props test map's script: report() prints what a test reads back.
void report() {
	sys.println("props: prop hidden " + $prop.isHidden());
	// a line across the crate, at its middle's height: stopped by it while it is solid
	sys.println("props: prop stops " + sys.tracePoint('256 90 -80', '256 0 -80', 1, $lamp));
}

void main() {
}
"""


PROPS_SOUNDS = """// The props test map's own sounds: made by tools/make_world_map.py
sound props_drone {
	sound/props/drone.wav
}
"""


def props_box_brushes():
    lo, hi = (0, -HALF, -HALF), (PROPS_WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def props_map_text():
    eye = FLOOR + 68
    ents = [([("classname", "worldspawn")], props_box_brushes()),
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % FLOOR), ("angle", "0")),
            ent(("classname", "light"), ("name", "lamp"), ("origin", "256 0 40"), ("light", "400")),
            # ahead of the start, left of the view's middle: a solid crate that activation hides and shows
            ent(("classname", "func_static"), ("name", "prop"), ("model", CUBE), ("solid", "1"), ("hide", "0"),
                ("origin", "256 48 %d" % (FLOOR + 16))),
            # smoke in the middle of the view, and a label right of it that points at the crate
            ent(("classname", "func_smoke"), ("name", "fog"), ("smoke", "projectiles/rocket_trail"),
                ("origin", "200 0 %d" % eye)),
            ent(("classname", "text"), ("name", "label"), ("text", "PROPS"), ("target", "prop"),
                ("origin", "200 -40 %d" % eye)),
            # right of the view's middle, over a crate on the floor: a scorch mark on the crate's top after its
            # delay, with the splat's sound (decals go onto models)
            ent(("classname", "func_static"), ("name", "pad"), ("model", CUBE), ("origin", "180 -40 %d" % (FLOOR + 16))),
            ent(("classname", "func_splat"), ("name", "splat"), ("mtr_splat1", "textures/decals/scorch"),
                ("splatSize", "48"), ("splatDistance", "32"), ("splatAngle", "1"), ("snd_splat", "projectile_impact"),
                ("origin", "180 -40 %d" % (FLOOR + 40))),
            # a rocket at the far wall every half second once switched on
            ent(("classname", "func_shootProjectile"), ("name", "gun"), ("def_projectile", "projectile_rocket"),
                ("speed", "600"), ("spawn_delay_ms", "500"), ("target", "gun_aim"), ("origin", "120 -80 40")),
            ent(("classname", "target_null"), ("name", "gun_aim"), ("origin", "500 -80 40")),
            # a speaker that repeats its sound every 0.6 to 1.8 seconds while its timer runs
            ent(("classname", "speaker"), ("name", "hum"), ("s_shader", "door_open"), ("wait", "1.2"),
                ("random", "0.6"), ("origin", "64 80 0")),
            # a steady tone that waits for its activation, and an influence that fades the world's sounds out over
            # a second, holds them for three and fades them back over half a second, its own sound at its start
            ent(("classname", "speaker"), ("name", "drone"), ("s_shader", "props_drone"), ("s_looping", "1"),
                ("s_waitfortrigger", "1"), ("origin", "64 -80 0")),
            ent(("classname", "target_setinfluence"), ("name", "spell"), ("fadeWorldSounds", "1"), ("time", "3"),
                ("snd_influence", "door_close"), ("origin", "400 0 0")),
            # high in the middle of the view: a particle emitter that activation stops and starts again
            ent(("classname", "func_emitter"), ("name", "jet"), ("model", "projectiles/rocket_trail.prt"),
                ("origin", "200 0 30"))]
    return game.map_text(ents)


def write_props_map(base):
    folder = os.path.join(base, "maps", "game")
    text = props_map_text()
    game.write_if_changed(os.path.join(folder, "propstest.map"), text)
    game.write_if_changed(os.path.join(folder, "propstest.script"), PROPS_SCRIPT)
    game.write_if_changed(os.path.join(base, "sound", "props.sndshd"), PROPS_SOUNDS)
    make_item_data.write_tone(os.path.join(base, "sound", "props", "drone.wav"), ["0.5", "sine", "330"])
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        nav = make_aas.nav_world(1, PROPS_WIDTH, HALF).text(crc=crc, extension=extension, bbox=bbox)
        make_aas.write_if_changed(os.path.join(folder, "propstest." + extension), nav)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "propstest.proc"),
                    "--rooms", "1", "--width", str(PROPS_WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)


# ---- the camera test map: one tall room, a security camera on the far wall, a speaker its alarm switches on

CAMERA_WIDTH = 768
CAMERA_HALF = 256
CAMERA_FLOOR = -CAMERA_HALF
CAMERA_AT = (700, 0, CAMERA_FLOOR + 96)
CAMERA_SCRIPT = """// The camera test map's script: main() prints each change of the camera's alert mode with the game time
// and its yaw; the other functions move the player (in noclip) and print what a test reads back.
float mode;

float yaw() {
	vector angles = $cam.getAngles();
	return angles_y;
}

// The player's origin d units from the camera along its view turned by a degrees.
void place(float a, float d) {
	vector angles = $cam.getAngles();
	angles_y = angles_y + a;
	angles_x = 0;
	angles_z = 0;
	$player1.setWorldOrigin($cam.getWorldOrigin() + sys.angToForward(angles) * d);
}

// Inside the cone's edge (half of "scanFov" 60 off the view), ahead of the sweep's turn towards smaller yaw.
void to_edge() {
	place(-28, 120);
	sys.println("camera: player at the edge");
}

// Straight ahead, just inside "scanDist" 200.
void to_reach() {
	place(0, 198);
	sys.println("camera: player at the reach");
}

void away() {
	$player1.setWorldOrigin('64 0 %(floor)d');
	sys.println("camera: player away");
}

void report() {
	sys.println("camera: origin " + $cam.getWorldOrigin());
}

// The keys of the spotlight the camera spawned for itself.
void spotlight() {
	entity e;
	float i;
	for (i = 8; i < 256; i++) {
		e = sys.getEntity("kuLight__" + i);
		if (e) {
			sys.println("camera: light_target " + e.getKey("light_target"));
			sys.println("camera: light_right " + e.getKey("light_right"));
			sys.println("camera: light_up " + e.getKey("light_up"));
			sys.println("camera: light origin " + e.getKey("origin"));
		}
	}
}

void main() {
	float now;
	mode = 0;
	while (1) {
		now = $cam.getShaderParm(7);
		if (now != mode) {
			mode = now;
			sys.println("camera: mode " + mode + " at " + sys.getTime() + " yaw " + yaw());
		}
		sys.waitFrame();
	}
}
""" % {"floor": CAMERA_FLOOR}


def camera_box_brushes():
    lo, hi = (0, -CAMERA_HALF, -CAMERA_HALF), (CAMERA_WIDTH, CAMERA_HALF, CAMERA_HALF)
    return game.walls_around(lo, hi, game.WALL)


def camera_map_text():
    ents = [([("classname", "worldspawn")], camera_box_brushes()),
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % CAMERA_FLOOR),
                ("angle", "0")),
            ent(("classname", "light"), ("name", "lamp"), ("origin", "384 0 0"), ("light", "600")),
            # facing the start from the far wall, out of its reach: a 60 degree sweep over 2 s, a 60 degree cone
            # 200 deep, an alarm after a second in view that lasts 2 s, and a spotlight over the cone
            ent(("classname", "func_securitycamera"), ("name", "cam"), ("origin", "%d %d %d" % CAMERA_AT),
                ("angle", "180"), ("sweepAngle", "60"), ("sweepSpeed", "2"), ("sweepWait", "0.5"),
                ("scanFov", "60"), ("scanDist", "200"), ("sightTime", "1"), ("sightResume", "1"), ("wait", "2"),
                ("health", "5"), ("spotLight", "1"), ("lightOffset", "0 0 -8"), ("target", "alarm"),
                ("snd_sight", "door_unlocked"), ("snd_activate", "door_locked")),
            # the alarm: off until the camera switches it on
            ent(("classname", "speaker"), ("name", "alarm"), ("s_shader", "door_open"), ("s_waitfortrigger", "1"),
                ("origin", "700 -64 0"))]
    return game.map_text(ents)


def write_camera_map(base):
    folder = os.path.join(base, "maps", "game")
    text = camera_map_text()
    game.write_if_changed(os.path.join(folder, "cameratest.map"), text)
    game.write_if_changed(os.path.join(folder, "cameratest.script"), CAMERA_SCRIPT)
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        nav = make_aas.nav_world(1, CAMERA_WIDTH, CAMERA_HALF).text(crc=crc, extension=extension, bbox=bbox)
        make_aas.write_if_changed(os.path.join(folder, "cameratest." + extension), nav)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "cameratest.proc"),
                    "--rooms", "1", "--width", str(CAMERA_WIDTH), "--half", str(CAMERA_HALF), "--material",
                    game.FLOOR, "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    folder = os.path.join(base, "maps", "game")
    game.write_if_changed(os.path.join(base, "def", "world.def"), WORLD_DEFS + MISC_DEFS + MOUNTED_DEFS)
    game.write_if_changed(os.path.join(folder, "worldtest.map"), map_text())
    game.write_if_changed(os.path.join(folder, "worldtest.script"), MAP_SCRIPT)
    text = map_text()
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        nav = make_aas.nav_world(ROOMS, WIDTH, HALF).text(crc=crc, extension=extension, bbox=bbox)
        make_aas.write_if_changed(os.path.join(folder, "worldtest." + extension), nav)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "worldtest.proc"),
                    "--rooms", str(ROOMS), "--width", str(WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)
    write_props_map(base)
    write_camera_map(base)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
