#!/usr/bin/env python3
"""Writes the test actor of base/: a skinned body with head, eye and flash joints and a separate head
(md5mesh, through tools/models/make_md5.py's mesh writer), their animations (idle, walk, pain, blink, a turn,
a sideways walk synced with the walk, pains by damage group), the model and entity definitions
("def/actor_test.def", with a fully set-up actor: head, copied joints, attachments, damage zones, pain sounds),
its ragdoll ("af/actor_test.af") and a script
object with states ("script/actor_test.script": states that switch on every run and one state per animation
channel).

    tools/make_actor_data.py BASE     writes the files under BASE (base/ for the shipped data)
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "models"))

import make_anim_seeds  # noqa: E402
import make_md5  # noqa: E402

# name, parent, position (identity orientations)
BODY = [
    ("origin", -1, (0, 0, 0)),
    ("hips", 0, (0, 0, 32)),
    ("spine", 1, (0, 0, 48)),
    ("head", 2, (0, 0, 64)),
    ("eye_l", 3, (4, 2, 68)),
    ("eye_r", 3, (4, -2, 68)),
    ("flash", 2, (16, 0, 48)),
]
HEAD = [
    ("neck", -1, (0, 0, 0)),
    ("eye_l", 0, (4, 2, 4)),
    ("eye_r", 0, (4, -2, 4)),
    ("lid", 0, (4, 0, 6)),
]

# name -> (component bits per joint, frames, rate); 24 frames a second: 5 frames last 166 ms
BODY_ANIMS = {
    "idle": ([0, 32, 0, 16, 0, 0, 0], 5, 24),
    "walk": ([1 | 32, 32, 8, 0, 0, 0, 8], 10, 24),
    "pain": ([0, 8, 8, 8, 0, 0, 0], 6, 24),
    "blink": ([0, 0, 0, 0, 16, 16, 0], 3, 24),
    "turn": ([32, 0, 0, 0, 0, 0, 0], 8, 24),
    # as long as the walk, moving sideways: the two play synced
    "strafe": ([2 | 32, 32, 8, 0, 0, 0, 8], 10, 24),
}
HEAD_ANIMS = {
    "head_idle": ([0, 0, 0, 16], 5, 24),
    "head_pain": ([8, 0, 0, 0], 6, 24),
    "head_blink": ([0, 16, 16, 16], 3, 24),
}


def mesh(joints):
    out = ["MD5Version 10", 'commandline "made by make_actor_data.py"', "", "numJoints %d" % len(joints),
           "numMeshes 1", "", "joints {"]
    for name, parent, pos in joints:
        out.append('\t"%s"\t%d ( %g %g %g ) ( 0 0 0 )' % ((name, parent) + pos))
    out += ["}", ""]
    # one triangle per joint, each corner on that joint
    verts, tris, weights = [], [], []
    for j in range(len(joints)):
        for k, off in enumerate([(0, 0, 0), (2, 0, 0), (0, 2, 0)]):
            verts.append((k * 0.5, j / len(joints)))
            weights.append([(j, 1.0, off)])
        tris.append((3 * j, 3 * j + 2, 3 * j + 1))
    out += make_md5.mesh_text("textures/actor_test/skin", verts, tris, weights, None)
    return "\n".join(out) + "\n"


# What any test body hangs on one joint, in the joint's own space: the test actor's triangles and the fighter's
# boxes (tools/make_monster_data.py) both lie within it.
JOINT_REACH = ((-8, -8, -8), (8, 8, 28))


def quat_axes(x, y, z):
    """The joint's rotation as the game builds it from a stored quaternion: columns are the turned axes."""
    w = math.sqrt(abs(1.0 - (x * x + y * y + z * z)))
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
         [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
         [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
    return [[r[c][row] for c in range(3)] for row in range(3)]


def posed_bounds(text):
    """Each frame's bounds of the animation text: every joint posed as the game poses it, with its reach around
    it. The game culls and traces an animated body by these, so they must hold the whole body."""
    lines = text.split("\n")
    hier, base, frames = [], [], []
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        if line == "hierarchy {":
            i += 1
            while lines[i].strip() != "}":
                _, parent, bits, first = lines[i].split()
                hier.append((int(parent), int(bits), int(first)))
                i += 1
        elif line == "baseframe {":
            i += 1
            while lines[i].strip() != "}":
                nums = lines[i].replace("(", " ").replace(")", " ").split()
                base.append([float(v) for v in nums])
                i += 1
        elif line.startswith("frame ") and line.endswith("{"):
            frames.append([float(v) for v in lines[i + 1].split()])
            i += 1
        i += 1
    out = []
    for values in frames:
        mats = []
        lo, hi = [1e30] * 3, [-1e30] * 3
        for j, (parent, bits, first) in enumerate(hier):
            comp = list(base[j])
            k = first
            for c in range(6):
                if bits & (1 << c):
                    comp[c] = values[k]
                    k += 1
            rot, pos = quat_axes(*comp[3:6]), comp[0:3]
            if parent >= 0:
                prot, ppos = mats[parent]
                pos = [sum(prot[r][c] * pos[c] for c in range(3)) + ppos[r] for r in range(3)]
                rot = [[sum(prot[r][m] * rot[m][c] for m in range(3)) for c in range(3)] for r in range(3)]
            mats.append((rot, pos))
            for n in range(8):
                corner = [JOINT_REACH[(n >> a) & 1][a] for a in range(3)]
                for r in range(3):
                    v = sum(rot[r][c] * corner[c] for c in range(3)) + pos[r]
                    lo[r], hi[r] = min(lo[r], v), max(hi[r], v)
        out.append("\t( %s ) ( %s )" % (" ".join("%g" % math.floor(v) for v in lo),
                                         " ".join("%g" % math.ceil(v) for v in hi)))
    return out


def anim(joints, bits, frames, rate):
    text = make_anim_seeds.anim_text([(name, parent, bits[i]) for i, (name, parent, _) in enumerate(joints)],
                                     frames, rate)
    head, rest = text.split("bounds {\n", 1)
    return head + "bounds {\n" + "\n".join(posed_bounds(text)) + "\n}\n" + rest.split("}\n", 1)[1]


DEFS = """// the test actor: made by tools/make_actor_data.py
model actor_test {
	mesh models/actor_test/body.md5mesh
	channel torso ( spine flash )
	channel legs ( origin hips )
	channel head ( head )
	channel eyelids ( eye_l eye_r )
	anim idle models/actor_test/idle.md5anim
	anim walk models/actor_test/walk.md5anim
	anim pain models/actor_test/pain.md5anim {
		prevent_idle_override
	}
	anim blink models/actor_test/blink.md5anim
	anim turn models/actor_test/turn.md5anim {
		anim_turn
	}
	anim hurt_walk models/actor_test/turn.md5anim
	anim walk_strafe models/actor_test/walk.md5anim, models/actor_test/strafe.md5anim
	anim pain_head models/actor_test/pain.md5anim
	anim af_pose models/actor_test/idle.md5anim
	anim hurt_pain models/actor_test/pain.md5anim
	anim hurt_pain_chest models/actor_test/pain.md5anim
}

model actor_test_head {
	mesh models/actor_test/head.md5mesh
	channel eyelids ( eye_l eye_r lid )
	anim idle models/actor_test/head_idle.md5anim
	anim pain models/actor_test/head_pain.md5anim
	anim blink models/actor_test/head_blink.md5anim
}

entityDef actor_test {
	"spawnclass"		"kuActor"
	"model"				"actor_test"
	"scriptobject"		"actor_test"
	"bone_leftEye"		"eye_l"
	"bone_rightEye"		"eye_r"
	"fov"				"90"
	"blink_min"			"0.5"
	"blink_max"			"8"
	"snd_footstep"		"actor_test_step"
	"snd_footstep_metal"	"actor_test_step_metal"
}

entityDef actor_test_head {
	"spawnclass"		"kuAFAttachment"
	"model"				"actor_test_head"
}

// the whole set-up: head with copied joints, two attachments, damage zones, pain sounds and a ragdoll
entityDef actor_test_full {
	"inherit"			"actor_test"
	"def_head"			"actor_test_head"
	"head_joint"		"head"
	"copy_joint head"	"neck"
	"copy_joint_world eye_l"	"eye_l"
	"copy_joint spine"	""
	"def_attach"		"actor_test_gun"
	"def_attach_badge"	"actor_test_badge"
	"damage_zone head"	"*head"
	"damage_zone chest"	"spine flash"
	"damage_zone legs"	"origin hips"
	"damage_scale head"	"1.25"
	"damage_scale legs"	"0.5"
	"snd_pain_small"	"actor_test_pain_small"
	"snd_pain_medium"	"actor_test_pain_medium"
	"snd_pain_large"	"actor_test_pain_large"
	"snd_pain_huge"		"actor_test_pain_huge"
	"ragdoll"			"actor_test"
	"sound_bone"		"spine"
	"gib"				"1"
}

// bound to the flash joint, removed when the actor dies
entityDef actor_test_gun {
	"spawnclass"		"kuAnimatedEntity"
	"joint"				"flash"
	"origin"			"2 0 0"
	"angles"			"0 90 0"
	"remove"			"1"
}

// stays where the actor fell
entityDef actor_test_badge {
	"spawnclass"		"kuAnimatedEntity"
	"joint"				"spine"
}
"""

AF = """// the test actor's ragdoll: made by tools/make_actor_data.py
articulatedFigure actor_test {
	settings {
		model "actor_test"
		friction 0.01, 0.01, 0.8
		totalMass 60
		contents corpse
		clipMask solid, corpse
		selfCollision 0
	}
	body "pelvis" {
		joint "origin"
		mod orientation
		model box( ( -8, -8, -8 ), ( 8, 8, 8 ) )
		origin joint( "hips" )
		density 0.2
		contents corpse
		clipMask solid, corpse
		containedjoints "origin hips"
	}
	body "torso" {
		joint "spine"
		mod orientation
		model box( ( -6, -6, -8 ), ( 6, 6, 8 ) )
		origin joint( "spine" )
		density 0.2
		contents corpse
		clipMask solid, corpse
		containedjoints "spine flash"
	}
	body "head" {
		joint "head"
		mod orientation
		model box( ( -4, -4, -4 ), ( 4, 4, 4 ) )
		origin joint( "head" )
		density 0.2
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

SCRIPT = """// The test actor's script object: made by tools/make_actor_data.py
scriptEvent void setState(string name);
scriptEvent void setNextState(string name);
scriptEvent void animState(float channel, string name, float blendFrames);
scriptEvent float playAnim(float channel, string anim);
scriptEvent float playCycle(float channel, string anim);
scriptEvent float idleAnim(float channel, string anim);
scriptEvent void overrideAnim(float channel);

object actor_test {
	float	runs;		// runs of the main states
	float	torsoRuns;
	float	legsRuns;
	float	headRuns;

	void	init();
	void	state_switch();		// switches to itself again on every run
	void	state_ping();		// switches to state_pong
	void	state_pong();		// stays
	void	state_rest();
	void	torso_idle();
	void	torso_pain();
	void	legs_idle();
	void	legs_walk();
	void	head_idle();
};

void actor_test::init() {
	setState("state_rest");
}

void actor_test::state_switch() {
	runs = runs + 1;
	setNextState("state_switch");
}

void actor_test::state_ping() {
	runs = runs + 1;
	setState("state_pong");
}

void actor_test::state_pong() {
	runs = runs + 10;
}

void actor_test::state_rest() {
}

void actor_test::torso_idle() {
	torsoRuns = torsoRuns + 1;
	idleAnim(1, "idle");
}

void actor_test::torso_pain() {
	torsoRuns = torsoRuns + 1;
	playAnim(1, "pain");
}

void actor_test::legs_idle() {
	legsRuns = legsRuns + 1;
	idleAnim(2, "idle");
}

void actor_test::legs_walk() {
	legsRuns = legsRuns + 1;
	playCycle(2, "walk");
}

void actor_test::head_idle() {
	headRuns = headRuns + 1;
	idleAnim(3, "idle");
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
    write(base, "models/actor_test/body.md5mesh", mesh(BODY))
    write(base, "models/actor_test/head.md5mesh", mesh(HEAD))
    for name, (bits, frames, rate) in BODY_ANIMS.items():
        write(base, "models/actor_test/%s.md5anim" % name, anim(BODY, bits, frames, rate))
    for name, (bits, frames, rate) in HEAD_ANIMS.items():
        write(base, "models/actor_test/%s.md5anim" % name, anim(HEAD, bits, frames, rate))
    write(base, "def/actor_test.def", DEFS)
    write(base, "af/actor_test.af", AF)
    write(base, "script/actor_test.script", SCRIPT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
