#!/usr/bin/env python3
"""Writes the weapons' data into the game folder: the view and world models with their joints and five
animations (tools/models/make_md5.py's mesh writer, make_anim_seeds.py's animation writer), their model
definitions, the weapons' script objects, the muzzle smoke particle, the muzzle-flash light materials and the
definitions the weapons name (projectiles, melee damage).

    script/weapons.script          the script objects of the fists, the pistol, the rocket launcher and the
                                   flashlight (included by the main script)
    models/weapons/view.md5mesh    the view model: origin, barrel, flash, eject, guiLight, ventLight
    models/weapons/world.md5mesh   the world model: origin, muzzle, flash, eject
    models/weapons/*_<anim>.md5anim  raise, idle, fire, reload and putaway of both
    def/weapons.def                the model definitions and the definitions the weapons name
    particles/weapons.prt          the muzzle smoke
    materials/weapons.mtr          the view models' surface and the muzzle-flash and flashlight lights

tools/make_game_data.py adds weapon_keys(name) to each weapon definition of game.def.

    make_weapon_data.py <base folder>
    make_weapon_data.py --fuzz-seeds <folder>   the weapon-load fuzz target's seeds

Output is the same on every run."""

import os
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


def mesh_text(joints, size, at=(0.0, 0.0, 0.0)):
    """An md5mesh of the joints and one box from at along x, centred on at across, all of it bound to the origin
    joint."""
    out = ["MD5Version 10", 'commandline "made by make_weapon_data.py"', "",
           "numJoints %d" % len(joints), "numMeshes 1", "", "joints {"]
    for name, parent, pos in joints:
        out.append('\t"%s"\t%d ( %g %g %g ) ( 0 0 0 )' % ((name, parent) + pos))
    out += ["}", ""]
    x, y, z = size
    ax, ay, az = at
    corners = [(ax + cx, ay + cy, az + cz) for cz in (-z, z) for cy in (-y, y) for cx in (0, x)]
    faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    out += ["mesh {", '\tshader "%s"' % SURFACE, "", "\tnumverts %d" % len(corners)]
    for i in range(len(corners)):
        out.append("\tvert %d ( %g %g ) %d 1" % (i, i % 2, (i // 2) % 2, i))
    tris = []
    for a, b, c, d in faces:
        tris += [(a, b, c), (a, c, d)]
    out += ["", "\tnumtris %d" % len(tris)]
    for i, (a, b, c) in enumerate(tris):
        out.append("\ttri %d %d %d %d" % (i, a, b, c))
    out += ["", "\tnumweights %d" % len(corners)]
    for i, (cx, cy, cz) in enumerate(corners):
        out.append("\tweight %d 0 1 ( %g %g %g )" % (i, cx, cy, cz))
    out += ["}", ""]
    return "\n".join(out)


def anim_text(joints, bits, frames, rate):
    return make_anim_seeds.anim_text([(name, parent, bits if parent < 0 else 0) for name, parent, _ in joints],
                                     frames, rate)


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

# The states of every weapon; %(name)s is the object, %(fire)s what one shot does, %(light)s the light calls.
SCRIPT_OBJECT = """
object %(name)s {
	boolean WEAPON_ATTACK;
	boolean WEAPON_RELOAD;
	boolean WEAPON_NETRELOAD;
	boolean WEAPON_NETENDRELOAD;
	boolean WEAPON_NETFIRING;
	boolean WEAPON_RAISEWEAPON;
	boolean WEAPON_LOWERWEAPON;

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

void %(name)s::init() {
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

void %(name)s::Lower() {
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

void %(name)s::OwnerDied() {
	stopWeaponSmoke();
}

void %(name)s::WeaponStolen() {
}

void %(name)s::EnterCinematic() {
	stopWeaponSmoke();
}

void %(name)s::ExitCinematic() {
	weaponState("Raise", 0);
}

void %(name)s::NetCatchup() {
	weaponState("Idle", 0);
}

void %(name)s::UpdateSkin() {
}

void %(name)s::TurnOn() {
%(lightOn)s}

void %(name)s::TurnOff() {
%(lightOff)s}
"""

# weapon -> (what one shot does, the light's on and off calls)
SCRIPTS = {
    "weapon_fists": ("\tmelee();\n", "", ""),
    "weapon_pistol": ("\tlaunchProjectiles(1, 0, 0, 1, 1);\n\tstartWeaponParticle(\"spark\");\n", "", ""),
    "weapon_rocketlauncher": ("\tlaunchProjectiles(1, 0, 0, 1, 1);\n\tstartWeaponLight(\"vent\");\n", "", ""),
    "weapon_flashlight": ("", "\tflashlight(1);\n", "\tflashlight(0);\n"),
}

# weapon -> its keys beyond the slot table of make_game_data.py
WEAPON_KEYS = {
    "weapon_fists": [
        ("weapon_scriptobject", "weapon_fists"),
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
        ("model_view", "weapon_pistol_view"),
        ("model_world", "weapon_pistol_world"),
        ("joint_attach", "Hand_L"),
        ("icon", "guis/assets/hud/icons/pistol"),
        ("display_name", "Pistol"),
        ("inv_desc", "A hand gun whose shots hit at once."),
        ("lowAmmo", "3"),
        ("def_projectile", "projectile_bullet_pistol"),
        ("mtr_flashShader", "lights/weapon_flash"),
        ("flashColor", "1 0.8 0.4"),
        ("flashRadius", "120"),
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
    "weapon_flashlight": [
        ("weapon_scriptobject", "weapon_flashlight"),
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
# the player's own flashlight, carried beside the weapon in its hands
WEAPON_KEYS["weapon_flashlight_new"] = WEAPON_KEYS["weapon_flashlight"]


def weapon_keys(name):
    """The extra key lines of a weapon definition of game.def, tab-indented, each ending in a newline."""
    return "".join('\t"%s"\t"%s"\n' % kv for kv in WEAPON_KEYS.get(name, []))


def script_text():
    out = [SCRIPT_HEAD]
    for name, (fire, on, off) in SCRIPTS.items():
        out.append(SCRIPT_OBJECT % {"name": name, "fire": fire, "lightOn": on, "lightOff": off})
    return "".join(out)


def model_defs():
    out = ["// The weapons' models and what the weapons name: made by tools/make_weapon_data.py", ""]
    for name in SCRIPTS:
        for kind in ("view", "world"):
            if kind == "world" and name == "weapon_fists":
                continue
            out.append("model %s_%s {" % (name, kind))
            out.append("\tmesh models/weapons/%s.md5mesh" % kind)
            for anim in ANIMS:
                out.append("\tanim %s models/weapons/%s_%s.md5anim" % (anim, kind, anim))
            out += ["}", ""]
    out += [
        "// the pistol's shots hit at once; the rocket flies",
        "entityDef projectile_bullet_pistol {",
        '\t"spawnclass"\t"kuProjectile"',
        "}",
        "",
        "entityDef projectile_rocket {",
        '\t"spawnclass"\t"kuProjectile"',
        "}",
        "",
        "entityDef damage_fists {",
        '\t"damage"\t"20"',
        "}",
        "",
    ]
    return "\n".join(out)


PARTICLES = """// The weapons' particles: made by tools/make_weapon_data.py
particle weapons/muzzle_smoke {
	{
		count 6
		time 0.6
	}
}
"""

MATERIALS = """// The weapons' surfaces and lights: made by tools/make_weapon_data.py
models/weapons/surface
{
	diffusemap	_white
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
                     mesh_text(VIEW_JOINTS, (12, 2, 2), VIEW_BOX_AT))
    write_if_changed(os.path.join(base, "models", "weapons", "world.md5mesh"), mesh_text(WORLD_JOINTS, (10, 1, 1)))
    for anim, (bits, frames, rate) in ANIMS.items():
        for kind, joints in (("view", VIEW_JOINTS), ("world", WORLD_JOINTS)):
            write_if_changed(os.path.join(base, "models", "weapons", "%s_%s.md5anim" % (kind, anim)),
                             anim_text(joints, bits, frames, rate))
    write_if_changed(os.path.join(base, "def", "weapons.def"), model_defs())
    write_if_changed(os.path.join(base, "particles", "weapons.prt"), PARTICLES)
    write_if_changed(os.path.join(base, "materials", "weapons.mtr"), MATERIALS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
