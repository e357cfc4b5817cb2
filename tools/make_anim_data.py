#!/usr/bin/env python3
"""Writes the animation data of base/: a skinned body (tools/models/make_md5.py), skeletal animations over its
skeleton, and model definitions over both ("def/anim.def") with the skins, sound shader, effect, particle and
entity definitions their frame commands name; and one broken model definition per parser message
("def/anim_broken.def").

    tools/make_anim_data.py BASE       writes the files under BASE (base/ for the shipped data)
    tools/make_anim_data.py --broken   prints "name<TAB>line<TAB>message" for each broken definition
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "models"))

import make_anim_seeds  # noqa: E402
import make_md5  # noqa: E402

# the body's skeleton: origin, hips, spine, head, Hand_L
SKELETON = [(name, parent) for name, parent, _, _ in make_md5.JOINTS]


def skeleton_anim(bits, frames, rate):
    joints = [(name, parent, bits[i]) for i, (name, parent) in enumerate(SKELETON)]
    return make_anim_seeds.anim_text(joints, frames, rate)


# name -> (component bits per joint, frames, rate); walk, walk_b and walk_c last 375 ms each
ANIMS = {
    "idle": ([0, 32, 0, 16, 0], 5, 24),
    "walk": ([1 | 32, 32, 8, 0, 56], 10, 24),
    "walk_b": ([1, 0, 16, 8, 0], 10, 24),
    "walk_c": ([3, 8, 0, 0, 32], 10, 24),
    "run": ([1 | 2, 16, 8, 8, 8], 7, 30),
    "attack": ([0, 8, 8, 8, 56], 12, 24),
    "long": ([1, 0, 0, 0, 0], 20, 24),
}

# three joints of the body's skeleton, for a definition that changes its mesh
SMALL_MESH = """MD5Version 10
commandline "made by make_anim_data.py"

numJoints 3
numMeshes 1

joints {
	"origin"	-1 ( 0 0 0 ) ( 0 0 0 )
	"hips"	0 ( 0 0 32 ) ( 0 0 0 )
	"spine"	1 ( 0 0 48 ) ( 0 0 0 )
}

mesh {
	shader "textures/anim/body"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 1
	vert 2 ( 0 1 ) 2 1
	numtris 1
	tri 0 0 1 2
	numweights 3
	weight 0 0 1 ( 0 0 0 )
	weight 1 1 1 ( 4 0 0 )
	weight 2 2 1 ( 0 4 0 )
}
"""

SUPPORT = {
    "models/anim/small.md5mesh": SMALL_MESH,
    "materials/anim.mtr": "textures/anim/body { diffusemap _white }\n",
    "skins/anim.skin": "skin skins/anim/red { * _default }\nskin skins/anim/blue { * _default }\n",
    "sound/anim.sndshd": "sound anim_step { }\n",
    "fx/anim.fx": "fx anim/spark { { delay 0 duration 0.5 } }\n",
    "particles/anim.prt": "particle anim/puff { { count 4 time 1 } }\n",
}

ENTITY_DEFS = """
entityDef damage_anim_melee {
	"damage"	"10"
}
entityDef projectile_anim {
	"spawnclass"	"kuProjectile"
}
"""

# the definitions over the body; every frame-command kind appears on "attack"
GOOD = """
model anim_body {
	mesh models/anim/body.md5mesh
	skin skins/anim/red
	offset ( 1 2 3 )
	channel torso ( *hips -*spine )
	channel legs ( origin )
	channel head ( *spine )
	anim idle models/anim/idle.md5anim
	anim walk1 models/anim/walk.md5anim, models/anim/walk_b.md5anim, models/anim/walk_c.md5anim {
		random_cycle_start
		frame 1 footstep
		frame 6 leftfoot
		frame 6 rightfoot
	}
	anim walk2 models/anim/walk.md5anim
	anim walk3 models/anim/walk_b.md5anim
	anim attack models/anim/attack.md5anim {
		prevent_idle_override
		ai_no_turn
		frame 12 stop_emitter smoke
		frame 1 object_call anim_object_call
		frame 1 event footstep
		frame 2 sound anim_step
		frame 2 sound_voice snd_voice
		frame 2 sound_voice2 snd_voice2
		frame 2 sound_body snd_body
		frame 2 sound_body2 snd_body2
		frame 2 sound_body3 snd_body3
		frame 2 sound_weapon snd_weapon
		frame 2 sound_item snd_item
		frame 2 sound_global snd_global
		frame 2 sound_chatter snd_chatter
		frame 3 skin skins/anim/blue
		frame 3 skin none
		frame 3 trigger anim_target
		frame 4 triggerSmokeParticle anim/puff
		frame 4 melee damage_anim_melee
		frame 4 direct_damage damage_anim_melee
		frame 4 attack_begin damage_anim_melee
		frame 4 attack_end
		frame 5 muzzle_flash Hand_L
		frame 5 muzzle_flash ""
		frame 5 create_missile Hand_L
		frame 5 launch_missile head
		frame 5 fire_missile_at_target hand_l anim_target
		frame 6 footstep
		frame 6 leftfoot
		frame 6 rightfoot
		frame 6 enableEyeFocus
		frame 6 disableEyeFocus
		frame 7 fx anim/spark
		frame 7 disableGravity
		frame 7 enableGravity
		frame 7 jump
		frame 7 enableClip
		frame 7 disableClip
		frame 8 enableWalkIK
		frame 8 disableWalkIK
		frame 8 enableLegIK 1
		frame 8 disableLegIK 2
		frame 9 recordDemo anim_demo
		frame 9 recordDemo
		frame 9 aviGame anim_movie
		frame 9 aviGame
		frame 10 launch_projectile projectile_anim
		frame 10 trigger_fx Hand_L anim/spark
		frame 11 start_emitter smoke Hand_L anim/puff
	}
}

model anim_child {
	inherit anim_body
	offset ( 0 0 8 )
	remove walk3
	channel eyelids ( head )
	anim idle models/anim/run.md5anim
	anim run models/anim/run.md5anim {
		anim_turn
		frame 7 footstep
	}
}

model anim_remesh {
	mesh models/anim/body.md5mesh
	channel legs ( origin spine )
	channel eyelids ( Hand_L )
	mesh models/anim/small.md5mesh
}

model anim_unknown_parent {
	inherit anim_nosuch
	mesh models/anim/body.md5mesh
	anim idle models/anim/idle.md5anim
}
"""

BODY = "\tmesh models/anim/body.md5mesh\n"
IDLE = "\tanim idle models/anim/idle.md5anim\n"
WALK = "models/anim/walk.md5anim"

# name, body lines, the line (0-based within the body) that gives the message, the message
BROKEN = [
    ("anim_bad_token", BODY + "\tbogus\n", 1, "unknown token 'bogus'"),
    ("anim_bad_mesh_type", "\tmesh models/anim/body.lwo\n", 0, "Invalid model for MD5 mesh"),
    ("anim_bad_mesh", "\tmesh models/anim/nosuch.md5mesh\n", 0, "Model 'models/anim/nosuch.md5mesh' defaulted"),
    ("anim_bad_remove_own", BODY + IDLE + "\tremove idle\n", 2,
     "Anim 'idle' was not inherited.  Anim should be removed from the model def."),
    ("anim_bad_remove", "\tinherit anim_body\n\tremove dance\n", 1, "Couldn't find anim 'dance' to remove"),
    ("anim_bad_anim_first", IDLE + BODY, 0, "Must specify mesh before defining anims"),
    ("anim_bad_offset", BODY + "\toffset 1 2 3\n", 1, "Expected vector following 'offset'"),
    ("anim_bad_channel_first", "\tchannel torso ( spine )\n" + BODY, 0,
     "Must specify mesh before defining channels"),
    ("anim_bad_channel_paren", BODY + "\tchannel torso spine\n", 1, "Expected '(' after channel 'torso'"),
    ("anim_bad_channel", BODY + "\tchannel all ( spine )\n", 1, "Unknown channel 'all'"),
    ("anim_bad_duplicate", BODY + "\tanim walk " + WALK + "\n\tanim walk " + WALK + "\n", 2,
     "Duplicate anim 'walk'"),
    ("anim_bad_name", BODY + "\tanim a1 " + WALK + "\n", 1, "Invalid animation name 'a1'"),
    ("anim_bad_name_short", BODY + "\tanim w " + WALK + "\n", 1, "Invalid animation name 'w'"),
    ("anim_bad_file", BODY + "\tanim walk models/anim/nosuch.md5anim\n", 1,
     "Couldn't load anim 'models/anim/nosuch.md5anim'"),
    ("anim_bad_length", BODY + "\tanim walk " + WALK + ", models/anim/long.md5anim\n", 1,
     "Anim 'models/anim/long.md5anim' does not match length of anim 'models/anim/walk.md5anim'"),
    ("anim_bad_synced", BODY + "\tanim walk " + WALK + ", models/anim/walk_b.md5anim, models/anim/walk_c.md5anim, "
     + WALK + "\n", 1, "Exceeded max synced anims (3)"),
    ("anim_bad_block", BODY + "\tanim walk " + WALK + " {\n\t\tdance\n\t}\n", 2, "Unknown command 'dance'"),
    ("anim_bad_frame_missing", BODY + "\tanim walk " + WALK + " {\n\t\tframe\n\t}\n", 2,
     "Missing frame # after 'frame'"),
    ("anim_bad_frame_minus", BODY + "\tanim walk " + WALK + " {\n\t\tframe -1 footstep\n\t}\n", 2,
     "Invalid frame # after 'frame'"),
    ("anim_bad_frame_word", BODY + "\tanim walk " + WALK + " {\n\t\tframe x footstep\n\t}\n", 2,
     "Frame 0 out of range"),
    ("anim_bad_frame_range", BODY + "\tanim walk " + WALK + " {\n\t\tframe 11 footstep\n\t}\n", 2,
     "Frame 11 out of range"),
    ("anim_bad_frame_zero", BODY + "\tanim walk " + WALK + " {\n\t\tframe 0 footstep\n\t}\n", 2,
     "Frame 0 out of range"),
    ("anim_bad_end_of_line", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 sound\n\t}\n", 2,
     "Unexpected end of line"),
    ("anim_bad_no_keyword", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1\n\t}\n", 2, "Unexpected end of line"),
    ("anim_bad_command", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 dance\n\t}\n", 2,
     "Unknown command 'dance'"),
    ("anim_bad_function", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 call anim_nosuch_function\n\t}\n", 2,
     "Function 'anim_nosuch_function' not found"),
    ("anim_bad_event", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 event nosuchEvent\n\t}\n", 2,
     "Event 'nosuchEvent' not found"),
    ("anim_bad_event_args", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 event activate\n\t}\n", 2,
     "Event 'activate' has arguments"),
    ("anim_bad_entitydef", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 melee nosuch_def\n\t}\n", 2,
     "Unknown entityDef 'nosuch_def'"),
    ("anim_bad_joint", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 create_missile nosuch\n\t}\n", 2,
     "Joint 'nosuch' not found"),
    ("anim_bad_target", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 fire_missile_at_target head\n\t}\n", 2,
     "Unexpected end of line"),
    ("anim_bad_projectile", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 launch_projectile nosuch_def\n\t}\n", 2,
     "Unknown projectile def"),
    ("anim_bad_fx", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 trigger_fx head nosuch/fx\n\t}\n", 2,
     "Unknown FX def"),
    ("anim_bad_demo", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 recordDemo \"x;quit\"\n\t}\n", 2,
     "Invalid file name 'x;quit'"),
    ("anim_bad_movie", BODY + "\tanim walk " + WALK + " {\n\t\tframe 1 aviGame \"a\\\"b\"\n\t}\n", 2,
     "Invalid file name 'a\\'"),  # strings keep their backslashes: the name ends at the quote
]


def broken_file():
    """The file's text and, per definition, the 1-based line of its message."""
    lines = ["// one broken model definition per message of the parser; each defaults to an empty one", ""]
    where = []
    for name, body, at, message in BROKEN:
        lines.append("model %s {" % name)
        first = len(lines) + 1
        lines += body.rstrip("\n").split("\n")
        lines += ["}", ""]
        where.append((name, first + at, message))
    return "\n".join(lines) + "\n", where


def write(base, rel, text):
    path = os.path.join(base, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    if sys.argv[1:] == ["--broken"]:
        for name, line, message in broken_file()[1]:
            print("%s\t%d\t%s" % (name, line, message))
        return 0
    base = sys.argv[1]
    mesh = make_md5.model_text().replace("textures/test/lit", "textures/anim/body")
    write(base, "models/anim/body.md5mesh", mesh.replace("textures/test/second", "textures/anim/body"))
    for name, (bits, frames, rate) in ANIMS.items():
        write(base, "models/anim/%s.md5anim" % name, skeleton_anim(bits, frames, rate))
    for rel, text in SUPPORT.items():
        write(base, rel, text)
    write(base, "def/anim.def", "// animated bodies: made by tools/make_anim_data.py\n" + ENTITY_DEFS + GOOD)
    write(base, "def/anim_broken.def", broken_file()[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
