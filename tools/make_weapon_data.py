#!/usr/bin/env python3
"""Writes the weapons' data into the game folder: the view and world models with their joints and five
animations (tools/models/make_md5.py's mesh writer, make_anim_seeds.py's animation writer), their model
definitions, the weapons' script objects, the muzzle smoke particle, the muzzle-flash light materials and the
definitions the weapons name (projectiles, melee damage).

    script/weapons.script          the script objects of every weapon of the players' slots but the
                                   grabber, which has its own (included by the main script)
    models/weapons/view.md5mesh    the view model: origin, barrel, flash, eject, guiLight, ventLight, and the
                                   screen on its back that shows the weapon's GUI
    models/weapons/world.md5mesh   the world model: origin, muzzle, flash, eject
    models/weapons/flashlight_view.md5mesh  the flashlight's view model: the view model's joints, its flash
                                   joint turned back from the flashlight's hold
    models/weapons/*_<anim>.md5anim  raise, idle, fire, reload and putaway of each
    models/weapons/rocket.ase      the rocket's body, a long box
    def/weapons.def                the model definitions and the definitions the weapons name
    particles/weapons.prt          the muzzle smoke
    materials/weapons.mtr          the view models' surface and screen, the muzzle-flash and flashlight lights
                                   and the weapons' HUD icons
    guis/weapons/clip.gui          the screen of every weapon with a clip: the clip, the reserve, red when low
    def/projectiles.def            the pistol's shot, the rocket, their damage, debris, shrapnel and brass
    particles/projectiles.prt      the rocket's trail and explosion
    materials/projectiles.mtr      the impact marks and the smoke
    sound/projectiles.sndshd, sound/projectiles/*.wav  impact, explosion, flight and bounce sounds

tools/make_game_data.py adds weapon_keys(name) to each weapon definition of game.def.

    make_weapon_data.py <base folder>
    make_weapon_data.py --fuzz-seeds <folder>   the weapon-load fuzz target's seeds

Output is the same on every run."""

import math
import os
import subprocess
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "models"))

import make_anim_seeds  # noqa: E402

# name, parent, position: a view model held in front of the eye, its muzzle forward along x
VIEW_JOINTS = [
    ("origin", -1, (0.0, 0.0, 0.0)),
    ("barrel", 0, (16.0, 0.0, 2.0)),
    ("flash", 1, (20.0, 0.0, 2.0)),
    ("eject", 0, (8.0, -2.0, 3.0)),
    ("guiLight", 0, (6.0, 0.0, 4.0)),
    ("ventLight", 0, (10.0, 0.0, 4.0)),
]
# the view model's box sits low and to the right of the eye, as a gun held in the right hand is seen
VIEW_BOX_AT = (6.0, -5.0, -6.0)
WORLD_JOINTS = [
    ("origin", -1, (0.0, 0.0, 0.0)),
    ("muzzle", 0, (12.0, 0.0, 1.0)),
    ("flash", 1, (14.0, 0.0, 1.0)),
    ("eject", 0, (6.0, -1.0, 2.0)),
]

# name -> (animated component bits of the root, frames, rate); at 24 frames a second
ANIMS = {
    "raise": (4, 7, 24),       # 250 ms
    "idle": (0, 5, 24),
    "fire": (1, 4, 24),        # 125 ms
    "reload": (2, 13, 24),     # 500 ms
    "putaway": (4, 7, 24),     # 250 ms
}

SURFACE = "models/weapons/surface"

# The screen on the view model, standing up on the box's top and facing the eye, 4:3 as a GUI's
# 640 x 480: its corners top left, top right, bottom right, bottom left as the player sees them (forward is x,
# left y, up z), with the GUI's texture corners.
SCREEN = "models/weapons/clipscreen"
SCREEN_CORNERS = [((12.0, -3.4, -2.2), (0, 0)), ((12.0, -5.8, -2.2), (1, 0)), ((12.0, -5.8, -4.0), (1, 1)),
                  ((12.0, -3.4, -4.0), (0, 1))]
CLIP_GUI = "guis/weapons/clip.gui"


def mesh_text(joints, size, at=(0.0, 0.0, 0.0), turned=None, screen=False, boxes=None, surface=SURFACE):
    """An md5mesh of the joints and one box from at along x, centred on at across (or the boxes given, each as
    its two corners), all of it bound to the origin joint; turned names joints with an orientation of their own;
    screen adds the GUI's screen as a second mesh."""
    turned = turned or {}
    out = ["MD5Version 10", 'commandline "made by make_weapon_data.py"', "",
           "numJoints %d" % len(joints), "numMeshes %d" % (2 if screen else 1), "", "joints {"]
    for name, parent, pos in joints:
        out.append('\t"%s"\t%d ( %g %g %g ) ( %s )' % ((name, parent) + pos + (turned.get(name, "0 0 0"),)))
    out += ["}", ""]
    if boxes is None:
        x, y, z = size
        ax, ay, az = at
        boxes = [((ax, ay - y, az - z), (ax + x, ay + y, az + z))]
    faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    corners, tris = [], []
    for lo, hi in boxes:
        first = len(corners)
        corners += [(cx, cy, cz) for cz in (lo[2], hi[2]) for cy in (lo[1], hi[1]) for cx in (lo[0], hi[0])]
        for a, b, c, d in faces:
            tris += [(first + a, first + b, first + c), (first + a, first + c, first + d)]
    out += ["mesh {", '\tshader "%s"' % surface, "", "\tnumverts %d" % len(corners)]
    for i in range(len(corners)):
        out.append("\tvert %d ( %g %g ) %d 1" % (i, i % 2, (i // 2) % 2, i))
    out += ["", "\tnumtris %d" % len(tris)]
    for i, (a, b, c) in enumerate(tris):
        out.append("\ttri %d %d %d %d" % (i, a, b, c))
    out += ["", "\tnumweights %d" % len(corners)]
    for i, (cx, cy, cz) in enumerate(corners):
        out.append("\tweight %d 0 1 ( %g %g %g )" % (i, cx, cy, cz))
    out += ["}", ""]
    if screen:
        out += ["mesh {", '\tshader "%s"' % SCREEN, "", "\tnumverts 4"]
        for i, (_, (s, t)) in enumerate(SCREEN_CORNERS):
            out.append("\tvert %d ( %g %g ) %d 1" % (i, s, t, i))
        out += ["", "\tnumtris 2", "\ttri 0 0 1 2", "\ttri 1 0 2 3", "", "\tnumweights 4"]
        for i, ((x, y, z), _) in enumerate(SCREEN_CORNERS):
            out.append("\tweight %d 0 1 ( %g %g %g )" % (i, x, y, z))
        out += ["}", ""]
    return "\n".join(out)


def box(x0, x1, y, z, hy, hz):
    """A box from x0 to x1 along the view, centred on y and z across, hy and hz its half sizes."""
    return ((x0, y - hy, z - hz), (x1, y + hy, z + hz))


# Each weapon's view model as the player sees it held low and to the right (forward x, left y, up z), its
# boxes' colour (red, green, blue): the fists two fists, the guns a barrel with a grip, a stock, a magazine or a
# drum as each has, the grenade a ball in the hand, the flashlight a tube with its head.
VIEW_SHAPES = {
    "weapon_fists": ((200, 150, 120), [box(8, 13, 7, -8, 2.5, 2.5), box(8, 13, -7, -8, 2.5, 2.5),
                                      box(0, 8, 7, -9, 1.5, 1.5), box(0, 8, -7, -9, 1.5, 1.5)]),
    "weapon_pistol": ((90, 90, 100), [box(6, 16, -5, -5, 1, 1.2), box(6, 9, -5, -8, 0.9, 2.2)]),
    "weapon_shotgun": ((120, 80, 50), [box(4, 24, -5, -5, 1, 1), box(8, 18, -5, -6.6, 1.1, 0.7),
                                      box(-2, 6, -5, -6.5, 1.3, 2)]),
    "weapon_machinegun": ((70, 80, 70), [box(4, 22, -5, -5, 0.8, 0.8), box(2, 12, -5, -5.5, 1.5, 1.8),
                                        box(7, 10, -5, -9, 1, 2)]),
    "weapon_chaingun": ((80, 80, 90), [box(6, 22, -4, -4.5, 0.6, 0.6), box(6, 22, -6, -4.5, 0.6, 0.6),
                                      box(6, 22, -5, -6, 0.6, 0.6), box(0, 8, -5, -5.5, 2.5, 2.5)]),
    "weapon_handgrenade": ((70, 110, 60), [box(8, 12, -5, -7, 2, 2), box(9, 11, -5, -4.5, 0.5, 0.5)]),
    "weapon_plasmagun": ((60, 90, 160), [box(4, 20, -5, -5, 1.4, 1.4), box(8, 16, -5, -3, 0.8, 0.6),
                                        box(6, 9, -5, -8, 0.9, 2)]),
    "weapon_rocketlauncher": ((90, 100, 60), [box(0, 24, -6, -4, 2.5, 2.5), box(8, 11, -6, -8, 0.9, 2)]),
    "weapon_flashlight": ((60, 60, 70), [box(4, 16, -5, -6, 1, 1), box(16, 19, -5, -6, 1.6, 1.6)]),
}


def view_surface(name):
    return "models/weapons/" + name[len("weapon_"):]


def view_materials():
    out = []
    for name in VIEW_SHAPES:
        out.append("\n%s\n{\n\tdiffusemap\t%s\n}\n" % (view_surface(name), view_surface(name)))
    return "".join(out)


def view_picture(colour):
    """An uncompressed 24-bit 8 x 8 TGA of one colour."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8, 8, 24, 0)
    r, g, b = colour
    return header + bytes([b, g, r]) * 64


def view_mesh(name):
    """The weapon's view model: the view joints (the flashlight's turned), its shape and the clip screen."""
    _, boxes = VIEW_SHAPES[name]
    if name == "weapon_flashlight":
        return mesh_text(VIEW_JOINTS, None, turned=FLASHLIGHT_TURNED, boxes=boxes, surface=view_surface(name))
    return mesh_text(VIEW_JOINTS, None, screen=True, boxes=boxes, surface=view_surface(name))


def anim_text(joints, bits, frames, rate, turned=None):
    """The animation of the root alone; turned names joints whose base frame has an orientation of its own."""
    text = make_anim_seeds.anim_text([(name, parent, bits if parent < 0 else 0) for name, parent, _ in joints],
                                     frames, rate)
    for name, quat in (turned or {}).items():
        j = [n for n, _, _ in joints].index(name)
        base = "\t( 0 0 %d ) ( 0 0 0 )" % (10 * j)
        assert text.count(base) == 1
        text = text.replace(base, "\t( 0 0 %d ) ( %s )" % (10 * j, quat))
    return text


# The game holds the flashlight's view model turned by these angles (pitch, yaw) from the view, as a lamp held
# low and pointing down; its flash joint is turned back, so that the light it carries shines along the view.
FLASHLIGHT_HOLD = (88.0, 10.0)


def turned_back(pitch, yaw):
    """The orientation (x y z of a quaternion whose w is positive) of a joint that undoes a hold turned by pitch
    and yaw: its axis is the transpose of the hold's."""
    sp, cp = math.sin(math.radians(pitch)), math.cos(math.radians(pitch))
    sy, cy = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
    hold = ((cp * cy, cp * sy, -sp), (-sy, cy, 0.0), (sp * cy, sp * sy, cp))
    m = [[hold[c][r] for c in range(3)] for r in range(3)]
    w = math.sqrt(1.0 + m[0][0] + m[1][1] + m[2][2]) / 2.0
    q = ((m[2][1] - m[1][2]) / (4 * w), (m[0][2] - m[2][0]) / (4 * w), (m[1][0] - m[0][1]) / (4 * w))
    return " ".join("%.6f" % v for v in q)


FLASHLIGHT_TURNED = {"flash": turned_back(*FLASHLIGHT_HOLD)}


SCRIPT_HEAD = """// The weapons' script objects: made by tools/make_weapon_data.py. Each function is a state the weapon
// entity runs on its own thread; the engine asks through the seven WEAPON_ variables and the script answers
// through the weapon's events.

scriptEvent entity getOwner();
scriptEvent void nextWeapon();
scriptEvent void weaponState(string stateFunction, float blendFrames);
scriptEvent void useAmmo(float amount);
scriptEvent void addToClip(float amount);
scriptEvent float ammoInClip();
scriptEvent float ammoAvailable();
scriptEvent float totalAmmoCount();
scriptEvent float clipSize();
scriptEvent void weaponOutOfAmmo();
scriptEvent void weaponReady();
scriptEvent void weaponReloading();
scriptEvent void weaponHolstered();
scriptEvent void weaponRising();
scriptEvent void weaponLowering();
scriptEvent void flashlight(float enable);
scriptEvent void launchProjectiles(float numProjectiles, float spread, float fuseOffset, float launchPower,
                                   float dmgPower);
scriptEvent entity createProjectile();
scriptEvent void ejectBrass();
scriptEvent float melee();
scriptEvent entity getWorldModel();
scriptEvent void allowDrop(float allow);
scriptEvent float autoReload();
scriptEvent void netReload();
scriptEvent float isInvisible();
scriptEvent void netEndReload();
scriptEvent float grabberHasTarget();
scriptEvent void grabber(float enable);
scriptEvent void grabberGrabDistance(float distance);
scriptEvent void launchProjectilesEllipse(float numProjectiles, float spreada, float spreadb, float fuseOffset,
                                          float power);
scriptEvent void launchPowerup(string powerup, float duration, float useAmmo);
scriptEvent void startWeaponSmoke();
scriptEvent void stopWeaponSmoke();
scriptEvent void startWeaponParticle(string name);
scriptEvent void stopWeaponParticle(string name);
scriptEvent void startWeaponLight(string name);
scriptEvent void stopWeaponLight(string name);
scriptEvent float playAnim(float channel, string animName);
scriptEvent float playCycle(float channel, string animName);
scriptEvent void setBlendFrames(float channel, float blendFrames);
scriptEvent float getBlendFrames(float channel);
scriptEvent float animDone(float channel, float blendFrames);
scriptEvent float getLightParm(float parm);
scriptEvent void setLightParm(float parm, float value);
scriptEvent void setLightParms(float parm0, float parm1, float parm2, float parm3);
"""

# The pieces every weapon script object shares: the state flags the weapon binds, and the raise, lower and
# holster states and the cinematic and catch-up calls, with %(name)s the object.
WEAPON_FIELDS = """	boolean WEAPON_ATTACK;
	boolean WEAPON_RELOAD;
	boolean WEAPON_NETRELOAD;
	boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING;
	boolean WEAPON_RAISEWEAPON;
	boolean WEAPON_LOWERWEAPON;
"""

WEAPON_RAISE = """void %(name)s::init() {
	weaponState("Raise", 0);
}

void %(name)s::Raise() {
	weaponRising();
	playAnim(0, "raise");
	while (!animDone(0, 2)) {
		sys.waitFrame();
	}
	weaponState("Idle", 2);
}
"""

WEAPON_LOWER = """void %(name)s::Lower() {
	weaponLowering();
	playAnim(0, "putaway");
	while (!animDone(0, 0)) {
		sys.waitFrame();
	}
	weaponState("Holstered", 0);
}

void %(name)s::Holstered() {
	weaponHolstered();
	while (1) {
		if (WEAPON_RAISEWEAPON) {
			weaponState("Raise", 0);
		}
		sys.waitFrame();
	}
}
"""

WEAPON_CATCHUP = """void %(name)s::ExitCinematic() {
	weaponState("Raise", 0);
}

void %(name)s::NetCatchup() {
	weaponState("Idle", 0);
}

void %(name)s::UpdateSkin() {
}
"""

# The states of every weapon; %(name)s is the object, %(fire)s what one shot does, %(light)s the light calls.
SCRIPT_OBJECT = ("""
object %(name)s {
""" + WEAPON_FIELDS + """
	void init();
	void Raise();
	void Idle();
	void Fire();
	void Reload();
	void Lower();
	void Holstered();
	void OwnerDied();
	void WeaponStolen();
	void EnterCinematic();
	void ExitCinematic();
	void NetCatchup();
	void UpdateSkin();
	void TurnOn();
	void TurnOff();
};

""" + WEAPON_RAISE + """
void %(name)s::Idle() {
	if (ammoInClip() == 0 && ammoAvailable() == 0) {
		weaponOutOfAmmo();
	} else {
		weaponReady();
	}
	playCycle(0, "idle");
	while (1) {
		if (WEAPON_LOWERWEAPON) {
			weaponState("Lower", 4);
		}
		if (WEAPON_ATTACK && (clipSize() == 0 || ammoInClip() > 0)) {
			weaponState("Fire", 0);
		}
		if (WEAPON_RELOAD && ammoInClip() < clipSize() && ammoAvailable() > ammoInClip()) {
			weaponState("Reload", 4);
		}
		sys.waitFrame();
	}
}

void %(name)s::Fire() {
%(fire)s	playAnim(0, "fire");
	while (!animDone(0, 0)) {
		sys.waitFrame();
	}
	weaponState("Idle", 0);
}

void %(name)s::Reload() {
	weaponReloading();
	playAnim(0, "reload");
	while (!animDone(0, 4)) {
		sys.waitFrame();
	}
	addToClip(clipSize());
	weaponState("Idle", 4);
}

""" + WEAPON_LOWER + """
void %(name)s::OwnerDied() {
	stopWeaponSmoke();
}

void %(name)s::WeaponStolen() {
}

void %(name)s::EnterCinematic() {
	stopWeaponSmoke();
}

""" + WEAPON_CATCHUP + """
void %(name)s::TurnOn() {
%(lightOn)s}

void %(name)s::TurnOff() {
%(lightOff)s}
""")

# weapon -> (what one shot does, the light's on and off calls)
SCRIPTS = {
    "weapon_fists": ("\tmelee();\n", "", ""),
    "weapon_pistol": ("\tlaunchProjectiles(1, 0, 0, 1, 1);\n\tstartWeaponParticle(\"spark\");\n", "", ""),
    "weapon_rocketlauncher": ("\tlaunchProjectiles(1, 0, 0, 1, 1);\n\tstartWeaponLight(\"vent\");\n", "", ""),
    "weapon_shotgun": ("\tlaunchProjectiles(8, 6, 0, 1, 1);\n\tejectBrass();\n", "", ""),
    "weapon_machinegun": ("\tlaunchProjectiles(1, 2, 0, 1, 1);\n\tejectBrass();\n", "", ""),
    "weapon_chaingun": ("\tlaunchProjectiles(1, 4, 0, 1, 1);\n\tejectBrass();\n", "", ""),
    "weapon_handgrenade": ("\tlaunchProjectiles(1, 0, 0, 1, 1);\n", "", ""),
    "weapon_plasmagun": ("\tlaunchProjectiles(1, 0, 0, 1, 1);\n\tstartWeaponLight(\"vent\");\n", "", ""),
    "weapon_flashlight": ("", "\tflashlight(1);\n", "\tflashlight(0);\n"),
}

# The PDA's weapon: raised, it opens its owner's PDA and holds it open; once the PDA has been shut (by its own keys,
# the PDA key again, or an equip that asked for another weapon), it hands back to the weapon held before, unless
# another has been asked for meanwhile.
PDA = {"name": "weapon_pda"}
PDA_SCRIPT = ("""
object weapon_pda {
""" + WEAPON_FIELDS + """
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
	void TurnOn();
	void TurnOff();
};

""" + WEAPON_RAISE % PDA + """
void weapon_pda::Idle() {
	entity owner;

	weaponReady();
	playCycle(0, "idle");
	owner = getOwner();
	if (!owner.inPDA()) {
		owner.openPDA();
	}
	while (1) {
		if (WEAPON_LOWERWEAPON) {
			weaponState("Lower", 4);
		}
		if (!owner.inPDA() && owner.getIdealWeapon() == "weapon_pda") {
			owner.selectWeapon(owner.getPreviousWeapon());
		}
		sys.waitFrame();
	}
}

""" + WEAPON_LOWER % PDA + """
void weapon_pda::OwnerDied() {
}

void weapon_pda::WeaponStolen() {
}

void weapon_pda::EnterCinematic() {
}

""" + WEAPON_CATCHUP % PDA + """
void weapon_pda::TurnOn() {
}

void weapon_pda::TurnOff() {
}
""")

# weapon -> its keys beyond the slot table of make_game_data.py
WEAPON_KEYS = {
    "weapon_fists": [
        ("weapon_scriptobject", "weapon_fists"),
        ("hudIcon", "guis/assets/hud/icons/fists"),
        ("model_view", "weapon_fists_view"),
        ("hide_time", "0.2"),
        ("hide_distance", "-20"),
        ("melee_distance", "48"),
        ("def_melee", "damage_fists"),
        ("zoomFov", "90"),
        ("display_name", "Fists"),
    ],
    "weapon_pistol": [
        ("weapon_scriptobject", "weapon_pistol"),
        ("hudIcon", "guis/assets/hud/icons/pistol"),
        ("model_view", "weapon_pistol_view"),
        ("model_world", "weapon_pistol_world"),
        ("joint_attach", "Hand_L"),
        ("icon", "guis/assets/hud/icons/pistol"),
        ("display_name", "Pistol"),
        ("inv_desc", "A hand gun whose shots hit at once."),
        ("lowAmmo", "3"),
        ("def_projectile", "projectile_bullet_pistol"),
        ("mtr_flashShader", "lights/weapon_flash"),
        # projected: the owner's own flash lights what is ahead (a point light only lights the gun in its view)
        ("flashPointLight", "0"),
        ("flashColor", "1 0.8 0.4"),
        ("flashRadius", "120"),
        ("flashTarget", "600 0 0"),
        ("flashUp", "0 0 300"),
        ("flashRight", "0 -300 0"),
        ("flashTime", "0.1"),
        ("muzzle_kick_time", "0.05"),
        ("muzzle_kick_maxtime", "0.3"),
        ("muzzle_kick_angles", "-2 0 0"),
        ("muzzle_kick_offset", "1 0 0.5"),
        ("smoke_muzzle", "weapons/muzzle_smoke"),
        ("smoke_joint", "barrel"),
        ("weapon_particle1", "spark"),
        ("spark_joint", "flash"),
        ("spark_smoke", "1"),
        ("spark_particle", "weapons/muzzle_smoke"),
    ],
    "weapon_rocketlauncher": [
        ("weapon_scriptobject", "weapon_rocketlauncher"),
        ("hudIcon", "guis/assets/hud/icons/rocketlauncher"),
        ("model_view", "weapon_rocketlauncher_view"),
        ("model_world", "weapon_rocketlauncher_world"),
        ("joint_attach", "Hand_L"),
        ("icon", "guis/assets/hud/icons/rocketlauncher"),
        ("display_name", "Rocket Launcher"),
        ("inv_desc", "Fires rockets that fly and explode."),
        ("lowAmmo", "1"),
        ("def_projectile", "projectile_rocket"),
        ("mtr_flashShader", "lights/weapon_flash"),
        ("flashColor", "1 0.5 0.2"),
        ("flashRadius", "200"),
        ("silent_fire", "0"),
        ("hide_time", "0.4"),
        ("zoomFov", "60"),
        ("weapon_light1", "vent"),
        ("vent_joint", "ventLight"),
        ("vent_shader", "lights/weapon_flash"),
        ("vent_radius", "24"),
    ],
    "weapon_shotgun": [
        ("weapon_scriptobject", "weapon_shotgun"),
        ("hudIcon", "guis/assets/hud/icons/shotgun"),
        ("model_view", "weapon_shotgun_view"),
        ("model_world", "weapon_shotgun_world"),
        ("joint_attach", "Hand_L"),
        ("display_name", "Shotgun"),
        ("inv_desc", "Throws eight shots at once in a spread."),
        ("lowAmmo", "2"),
        ("def_projectile", "projectile_bullet_pistol"),
        ("mtr_flashShader", "lights/weapon_flash"),
        ("flashColor", "1 0.8 0.4"),
        ("flashRadius", "120"),
        ("def_ejectBrass", "debris_brass"),
    ],
    "weapon_machinegun": [
        ("weapon_scriptobject", "weapon_machinegun"),
        ("hudIcon", "guis/assets/hud/icons/machinegun"),
        ("model_view", "weapon_machinegun_view"),
        ("model_world", "weapon_machinegun_world"),
        ("joint_attach", "Hand_L"),
        ("display_name", "Machine Gun"),
        ("inv_desc", "Fires its clip shot after shot."),
        ("lowAmmo", "10"),
        ("def_projectile", "projectile_bullet_pistol"),
        ("mtr_flashShader", "lights/weapon_flash"),
        ("flashColor", "1 0.8 0.4"),
        ("flashRadius", "120"),
        ("def_ejectBrass", "debris_brass"),
    ],
    "weapon_chaingun": [
        ("weapon_scriptobject", "weapon_chaingun"),
        ("hudIcon", "guis/assets/hud/icons/chaingun"),
        ("model_view", "weapon_chaingun_view"),
        ("model_world", "weapon_chaingun_world"),
        ("joint_attach", "Hand_L"),
        ("display_name", "Chaingun"),
        ("inv_desc", "Fires from its belt without reloading."),
        ("lowAmmo", "20"),
        ("def_projectile", "projectile_bullet_pistol"),
        ("mtr_flashShader", "lights/weapon_flash"),
        ("flashColor", "1 0.8 0.4"),
        ("flashRadius", "120"),
        ("def_ejectBrass", "debris_brass"),
    ],
    "weapon_handgrenade": [
        ("weapon_scriptobject", "weapon_handgrenade"),
        ("hudIcon", "guis/assets/hud/icons/handgrenade"),
        ("model_view", "weapon_handgrenade_view"),
        ("model_world", "weapon_handgrenade_world"),
        ("joint_attach", "Hand_L"),
        ("display_name", "Hand Grenade"),
        ("inv_desc", "Thrown, it explodes after its fuse."),
        ("lowAmmo", "1"),
        ("def_projectile", "projectile_rocket"),
    ],
    "weapon_plasmagun": [
        ("weapon_scriptobject", "weapon_plasmagun"),
        ("hudIcon", "guis/assets/hud/icons/plasmagun"),
        ("model_view", "weapon_plasmagun_view"),
        ("model_world", "weapon_plasmagun_world"),
        ("joint_attach", "Hand_L"),
        ("display_name", "Plasma Gun"),
        ("inv_desc", "Fires shots of plasma from its cells."),
        ("lowAmmo", "10"),
        ("def_projectile", "projectile_bullet_pistol"),
        ("mtr_flashShader", "lights/weapon_flash"),
        ("flashColor", "1 0.8 0.4"),
        ("flashRadius", "120"),
        ("weapon_light1", "vent"),
        ("vent_joint", "ventLight"),
        ("vent_shader", "lights/weapon_flash"),
        ("vent_radius", "24"),
    ],
    "weapon_flashlight": [
        ("weapon_scriptobject", "weapon_flashlight"),
        ("hudIcon", "guis/assets/hud/icons/flashlight"),
        ("model_view", "weapon_flashlight_view"),
        ("model_world", "weapon_flashlight_world"),
        ("joint_attach", "Hand_L"),
        ("display_name", "Flashlight"),
        ("mtr_flashShader", "lights/flashlight"),
        ("flashPointLight", "0"),
        ("flashColor", "1 1 1"),
        ("flashRadius", "400"),
        ("flashTarget", "600 0 0"),
        ("flashUp", "0 0 200"),
        ("flashRight", "0 -200 0"),
    ],
}
WEAPON_KEYS["weapon_pda"] = [
    ("weapon_scriptobject", "weapon_pda"),
    ("hudIcon", "guis/assets/hud/icons/pda"),
    ("model_view", "weapon_pda_view"),
    ("display_name", "PDA"),
]
# the weapons with a clip (the clip sizes of make_game_data.py) show it on the screen of their view model
for _name in ("weapon_pistol", "weapon_shotgun", "weapon_machinegun", "weapon_plasmagun", "weapon_rocketlauncher"):
    WEAPON_KEYS[_name].append(("gui", CLIP_GUI))
# the player's own flashlight, carried beside the weapon in its hands
WEAPON_KEYS["weapon_flashlight_new"] = WEAPON_KEYS["weapon_flashlight"]


def weapon_keys(name):
    """The extra key lines of a weapon definition of game.def, tab-indented, each ending in a newline."""
    return "".join('\t"%s"\t"%s"\n' % kv for kv in WEAPON_KEYS.get(name, []))


def script_text():
    out = [SCRIPT_HEAD]
    for name, (fire, on, off) in SCRIPTS.items():
        out.append(SCRIPT_OBJECT % {"name": name, "fire": fire, "lightOn": on, "lightOff": off})
    out.append(PDA_SCRIPT)
    return "".join(out)


# each weapon's icon, which the HUD shows when the weapon is given and while it is held: a tint of its own
ICON_TINTS = {
    "fists": (0.9, 0.6, 0.4),
    "pistol": (0.3, 0.6, 0.9),
    "shotgun": (0.4, 0.8, 0.4),
    "machinegun": (0.8, 0.8, 0.3),
    "chaingun": (0.9, 0.5, 0.2),
    "handgrenade": (0.5, 0.7, 0.3),
    "plasmagun": (0.4, 0.4, 1.0),
    "rocketlauncher": (0.9, 0.3, 0.3),
    "flashlight": (1.0, 1.0, 0.8),
    "pda": (0.4, 0.9, 0.8),
}


def icon_materials():
    out = []
    for name, (r, g, b) in ICON_TINTS.items():
        out.append("\nguis/assets/hud/icons/%s\n{\n\t{\n\t\tblend\tblend\n\t\tmap\t_white\n"
                   "\t\tcolor\t%g, %g, %g, 1\n\t}\n}\n" % (name, r, g, b))
    return "".join(out)


def model_defs():
    out = ["// The weapons' models and what the weapons name: made by tools/make_weapon_data.py", ""]
    for name in list(SCRIPTS) + ["weapon_pda"]:
        for kind in ("view", "world"):
            if kind == "world" and name in ("weapon_fists", "weapon_pda"):
                continue
            # the flashlight's own view model: the light's joint turned back along the view
            files = "flashlight_view" if (name, kind) == ("weapon_flashlight", "view") else kind
            mesh = "%s_view" % name[len("weapon_"):] if kind == "view" and name in VIEW_SHAPES else files
            out.append("model %s_%s {" % (name, kind))
            out.append("\tmesh models/weapons/%s.md5mesh" % mesh)
            for anim in ANIMS:
                out.append("\tanim %s models/weapons/%s_%s.md5anim" % (anim, files, anim))
            out += ["}", ""]
    out += [
        "entityDef damage_fists {",
        '\t"damage"\t"20"',
        "}",
        "",
    ]
    return "\n".join(out)


# The screen of a weapon with a clip: the rounds in the clip large, what the reserve holds below, the whole
# screen red once the clip is down to the weapon's low count.
CLIP_GUI_TEXT = """// A weapon's clip screen: made by tools/make_weapon_data.py.
windowDef Desktop {
	rect 0, 0, 640, 480
	backcolor 0.05, 0.25, 0.1, 1
	windowDef low {
		rect 0, 0, 640, 480
		backcolor 0.7, 0.05, 0.05, 1
		visible "gui::player_clip_low"
	}
	windowDef clip {
		rect 0, 10, 640, 300
		text "gui::player_ammo"
		textscale 5
		textalign 1
		forecolor 1, 1, 1, 1
	}
	windowDef reserve {
		rect 0, 320, 640, 150
		text "gui::player_totalammo"
		textscale 2.5
		textalign 1
		forecolor 0.8, 1, 0.8, 1
	}
}
"""

PARTICLES = """// The weapons' particles: made by tools/make_weapon_data.py
particle weapons/muzzle_smoke {
	{
		count 6
		time 0.6
	}
}
"""

MATERIALS = """// The weapons' surfaces, lights and HUD icons: made by tools/make_weapon_data.py
models/weapons/surface
{
	diffusemap	_white
}

// the view model's screen: its weapon's GUI
models/weapons/clipscreen
{
	guisurf	entity
}

lights/weapon_flash
{
	{
		map	_white
		colored
	}
}

lights/flashlight
{
	{
		map	_white
		colored
	}
}

// the laser sight's beam, drawn in stereo views only
stereoRenderLaserSight
{
	{
		blend	add
		map		_white
		colored
	}
}
"""


# The projectiles and what they throw and deal: the pistol's shot hits at once and leaves its mark, the rocket flies with a light and
# smoke and explodes with splash damage, debris and shrapnel; the brass the weapons eject.
PROJECTILE_DEFS = """// The weapons' projectiles, their damage, debris and brass: made by tools/make_weapon_data.py
entityDef projectile_bullet_pistol {
	"spawnclass"	"kuProjectile"
	"mass"	"0.1"
	"velocity"	"4000 0 0"
	"contact_friction"	"0"
	"detonate_on_world"	"1"
	"detonate_on_actor"	"1"
	"net_instanthit"	"1"
	"def_damage"	"damage_bullet_pistol"
	"push"	"400"
	"impact_damage_effect"	"1"
	"mtr_detonate"	"textures/decals/bulletmark"
	"decal_size"	"6"
	"snd_impact"	"projectile_impact"
	"snd_flesh"	"projectile_impact_flesh"
	"remove_time"	"500"
}

entityDef projectile_rocket {
	"spawnclass"	"kuProjectile"
	"model"	"models/weapons/rocket.ase"
	"mins"	"-2 -2 -2"
	"maxs"	"2 2 2"
	"mass"	"5"
	"velocity"	"900 0 0"
	"fuse"	"4"
	"detonate_on_fuse"	"1"
	"detonate_on_world"	"1"
	"detonate_on_actor"	"1"
	"contact_friction"	"0"
	"def_damage"	"damage_rocket"
	"def_splash_damage"	"damage_rocket_splash"
	"push"	"2000"
	"mtr_light_shader"	"lights/weapon_flash"
	"light_radius"	"64"
	"light_color"	"1 0.6 0.3"
	"mtr_explode_light_shader"	"lights/weapon_flash"
	"explode_light_radius"	"240"
	"explode_light_color"	"1 0.6 0.2"
	"explode_light_fadetime"	"0.8"
	"model_detonate"	"rocketexplosion.prt"
	"smoke_fly"	"projectiles/rocket_trail"
	"mtr_detonate"	"textures/decals/scorch"
	"decal_size"	"48"
	"snd_fly"	"projectile_rocket_fly"
	"snd_explode"	"projectile_explode"
	"snd_impact"	"projectile_impact"
	"debris_count"	"4"
}

entityDef damage_bullet_pistol {
	"damage"	"14"
	"kickDir"	"1 0 0"
	"push"	"400"
}

entityDef damage_rocket {
	"damage"	"100"
	"kickDir"	"1 0 0"
}

entityDef damage_rocket_splash {
	"damage"	"80"
	"radius"	"128"
	"push"	"5000"
}

// what an explosion throws out; gone after its fuse
entityDef projectile_debris {
	"spawnclass"	"kuDebris"
	"mass"	"2"
	"velocity"	"300 0 0"
	"random_velocity"	"1"
	"angular_velocity"	"180 90 45"
	"bounce"	"0.4"
	"contact_friction"	"0.6"
	"linear_friction"	"0.1"
	"angular_friction"	"0.1"
	"gravity"	"1066"
	"fuse"	"1.5"
	"smoke_fly"	"projectiles/rocket_trail"
	"snd_bounce"	"projectile_debris_bounce"
}

entityDef projectile_shrapnel {
	"spawnclass"	"kuDebris"
	"mass"	"0.5"
	"velocity"	"500 0 0"
	"random_velocity"	"1"
	"bounce"	"0.2"
	"contact_friction"	"0.6"
	"gravity"	"1066"
	"fuse"	"0.8"
}

entityDef debris_brass {
	"spawnclass"	"kuDebris"
	"mass"	"0.1"
	"bounce"	"0.5"
	"contact_friction"	"0.6"
	"gravity"	"1066"
	"fuse"	"2"
	"snd_bounce"	"projectile_brass_bounce"
}
"""

PROJECTILE_PARTICLES = """// The projectiles' particles: made by tools/make_weapon_data.py
particle projectiles/rocket_trail {
	{
		material	textures/particles/projectile_smoke
		count	8
		time	0.8
		distribution	sphere 2 2 2
		speed	8 to 16
		size	4 to 12
		fadeOut	0.6
		color	0.6 0.6 0.6 1
	}
}

particle rocketexplosion.prt {
	{
		material	textures/particles/projectile_smoke
		count	40
		time	0.7
		cycles	1
		distribution	sphere 12 12 12
		direction	outward 0
		speed	120 to 260
		size	8 to 40
		fadeOut	0.7
		color	1 0.7 0.3 1
	}
}
"""

PROJECTILE_MATERIALS = """// The projectiles' marks and smoke: made by tools/make_weapon_data.py
textures/decals/bulletmark
{
	{
		blend	filter
		map		_black
		zeroClamp
	}
}

textures/decals/scorch
{
	{
		blend	filter
		map		_black
		zeroClamp
	}
}

// blood on the view weapon
textures/decals/tamselsplatgun
{
	{
		blend	filter
		map		_white
		colored
		zeroClamp
	}
}

textures/particles/projectile_smoke
{
	{
		blend	add
		map		_white
		vertexColor
	}
}
"""

PROJECTILE_SOUNDS = """// The projectiles' sounds: made by tools/make_weapon_data.py
sound projectile_impact {
	sound/projectiles/impact.wav
}

sound projectile_impact_flesh {
	sound/projectiles/impact_flesh.wav
}

sound projectile_explode {
	sound/projectiles/explode.wav
}

sound projectile_rocket_fly {
	looping
	sound/projectiles/rocket_fly.wav
}

sound projectile_debris_bounce {
	sound/projectiles/debris_bounce.wav
}

sound projectile_brass_bounce {
	sound/projectiles/brass_bounce.wav
}
"""

# name -> the synthesiser's arguments
PROJECTILE_TONES = {
    "impact": ["0.08", "brownnoise", "fade", "0", "0.08", "0.07"],
    "impact_flesh": ["0.1", "pinknoise", "lowpass", "600", "fade", "0", "0.1", "0.09"],
    "explode": ["0.9", "brownnoise", "fade", "0", "0.9", "0.8"],
    "rocket_fly": ["0.5", "pinknoise", "lowpass", "900"],
    "debris_bounce": ["0.06", "sine", "180", "fade", "0", "0.06", "0.05"],
    "brass_bounce": ["0.05", "sine", "2400", "fade", "0", "0.05", "0.045"],
}


def write_tone(path, synth):
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # no dither and no header comment: the same bytes on every machine
    subprocess.run(["sox", "-R", "-D", "-n", "--comment", "", "-r", "22050", "-b", "16", "-c", "1", path, "synth"]
                   + synth, check=True)


def rocket_ase():
    """The rocket's body, drawn only (it collides as a small box): the pickups' cube drawn out along its flight,
    12 long and 4 across. A shot with a model flies on a client that predicts it; one without is never stepped
    there."""
    import make_item_data  # here: it takes its writers from make_game_data, which imports this module
    corners = [(x * 0.75, y * 0.25, z * 0.25) for (x, y, z) in make_item_data.CORNERS]
    return make_item_data.cube_ase(corners)


def write_projectile_data(base):
    write_if_changed(os.path.join(base, "def", "projectiles.def"), PROJECTILE_DEFS)
    write_if_changed(os.path.join(base, "models", "weapons", "rocket.ase"), rocket_ase())
    write_if_changed(os.path.join(base, "particles", "projectiles.prt"), PROJECTILE_PARTICLES)
    write_if_changed(os.path.join(base, "materials", "projectiles.mtr"), PROJECTILE_MATERIALS)
    write_if_changed(os.path.join(base, "sound", "projectiles.sndshd"), PROJECTILE_SOUNDS)
    for name, synth in PROJECTILE_TONES.items():
        write_tone(os.path.join(base, "sound", "projectiles", name + ".wav"), synth)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as f:
        f.write(text)


# The weapon-load fuzz target's seeds: the clip argument, then a definition's body. The shipped weapons with
# the target's script object, and a few of the load's own faults.
FUZZ_SEEDS = {
    "bare.txt": "-1\n\"weapon_scriptobject\" \"weapon_fuzz\"\n",
    "no_script.txt": "0\n\"clipSize\" \"5\"\n",
    "short_script.txt": "-1\n\"weapon_scriptobject\" \"weapon_short\"\n",
    "no_constructor.txt": "-1\n\"weapon_scriptobject\" \"weapon_noinit\"\n",
    "bad_melee.txt": "-1\n\"weapon_scriptobject\" \"weapon_fuzz\"\n\"def_melee\" \"nosuch\"\n",
    "records.txt": "3\n\"weapon_scriptobject\" \"weapon_fuzz\"\n\"weapon_particle1\" \"spark\"\n"
                   "\"spark_particle\" \"%s\"\n\"weapon_particle2\" \"%s\"\n\"weapon_light1\" \"vent\"\n"
                   "\"vent_radius\" \"8\"\n\"weapon_light2\" \"%s\"\n\"def_projectile\" \"projectile_fuzz\"\n"
                   "\"def_ejectBrass\" \"damage_fuzz\"\n\"ammoType\" \"ammo_bad\"\n\"clipSize\" \"99\"\n"
                   % ("p" * 130, "r" * 70, "l" * 64),
}


def fuzz_seeds(out):
    for name in SCRIPTS:
        keys = [("spawnclass", "kuWeapon")] + [kv for kv in WEAPON_KEYS[name] if kv[0] != "weapon_scriptobject"]
        keys.append(("weapon_scriptobject", "weapon_fuzz"))
        write_if_changed(os.path.join(out, name + ".txt"), "-1\n" + "".join('"%s" "%s"\n' % kv for kv in keys))
    for name, text in FUZZ_SEEDS.items():
        write_if_changed(os.path.join(out, name), text)


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-seeds":
        fuzz_seeds(argv[2])
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    write_if_changed(os.path.join(base, "script", "weapons.script"), script_text())
    write_if_changed(os.path.join(base, "models", "weapons", "view.md5mesh"),
                     mesh_text(VIEW_JOINTS, (12, 2, 2), VIEW_BOX_AT, screen=True))
    write_if_changed(os.path.join(base, CLIP_GUI), CLIP_GUI_TEXT)
    write_if_changed(os.path.join(base, "models", "weapons", "world.md5mesh"), mesh_text(WORLD_JOINTS, (10, 1, 1)))
    write_if_changed(os.path.join(base, "models", "weapons", "flashlight_view.md5mesh"),
                     mesh_text(VIEW_JOINTS, (12, 2, 2), VIEW_BOX_AT, FLASHLIGHT_TURNED))
    for anim, (bits, frames, rate) in ANIMS.items():
        for kind, joints, turned in (("view", VIEW_JOINTS, None), ("world", WORLD_JOINTS, None),
                                     ("flashlight_view", VIEW_JOINTS, FLASHLIGHT_TURNED)):
            write_if_changed(os.path.join(base, "models", "weapons", "%s_%s.md5anim" % (kind, anim)),
                             anim_text(joints, bits, frames, rate, turned))
    for name, (colour, _) in VIEW_SHAPES.items():
        stem = name[len("weapon_"):]
        write_if_changed(os.path.join(base, "models", "weapons", stem + "_view.md5mesh"), view_mesh(name))
        picture = os.path.join(base, view_surface(name) + ".tga")
        if not os.path.exists(picture) or open(picture, "rb").read() != view_picture(colour):
            with open(picture, "wb") as f:
                f.write(view_picture(colour))
    write_if_changed(os.path.join(base, "def", "weapons.def"), model_defs())
    write_if_changed(os.path.join(base, "particles", "weapons.prt"), PARTICLES)
    write_if_changed(os.path.join(base, "materials", "weapons.mtr"), MATERIALS + view_materials() + icon_materials())
    write_projectile_data(base)
    # the self-steering missiles and the beam projectile
    import make_special_projectile_data
    make_special_projectile_data.write(base)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
