#!/usr/bin/env python3
"""Writes the articulated-figure data of base/: a ragdoll over the generated body's skeleton
(tools/make_anim_data.py: origin, hips, spine, head, Hand_L) as "af/anim_ragdoll.af", and the model
definition it poses ("def/af.def": the body's mesh with the figure's pose animation "af_pose").
"def/af.def" also holds a plain falling ragdoll, a figure with a head, a gibbable one, a chain and an animated
prop, and "maps/game/figuretest.map" places them in one room (with its script, world and navigation files): the
ragdoll drops from a height once activated, the chain hangs from the ceiling and the prop stands beside them;
behind them a figure with a head waits to be activated and a gibbable one to be gibbed.

The figure has an "origin" box body, a cone, a cylinder and a bone body, two ball joints (one with a cone
limit, one with a pyramid limit), a limited hinge about a tilted axis and a spring; the entity definition
"ragdoll_anim_body" carries bind constraints for it.

    tools/make_af_data.py BASE     writes the files under BASE (base/ for the shipped data)

Output is the same on every run.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_aas  # noqa: E402
import make_game_data as game  # noqa: E402

FIGURE = """// a ragdoll over the generated body: made by tools/make_af_data.py
articulatedFigure anim_ragdoll {
	settings {
		model "anim_ragdoll"
		friction 0.01, 0.01, 0.8
		totalMass 60
		suspendSpeed 20, 30, 40, 60
		noMoveTime 1
		noMoveTranslation 10
		noMoveRotation 10
		contents corpse
		clipMask solid, corpse
		selfCollision 1
	}
	body "pelvis" {
		joint "origin"
		mod orientation
		model box( ( -6, -6, -4 ), ( 6, 6, 4 ) )
		origin joint( "hips" )
		density 0.2
		friction 0.01, 0.01, 0.8
		contents corpse
		clipMask solid, corpse
		selfCollision 1
		containedjoints "origin hips"
	}
	body "torso" {
		joint "spine"
		mod orientation
		model cone( ( -4, -4, 0 ), ( 4, 4, 10 ), 6 )
		origin joint( "spine" )
		density 0.2
		contents corpse
		clipMask solid, corpse
		selfCollision 1
		containedjoints "spine"
	}
	body "head" {
		joint "head"
		mod orientation
		model cylinder( ( -3, -3, -3 ), ( 3, 3, 3 ), 6 )
		origin joint( "head" )
		density 0.2
		contents corpse
		clipMask solid, corpse
		selfCollision 1
		containedjoints "head"
	}
	body "hand" {
		joint "Hand_L"
		mod both
		model bone( ( 12, 0, 35 ), ( 12, 0, 45 ), 2 )
		origin joint( "Hand_L" )
		density 0.2
		contents corpse
		clipMask solid, corpse
		selfCollision 1
		containedjoints "Hand_L"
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
		pyramidlimit ( 0, 0, 1 ), 20, 30, 0, ( 0, 0, 1 )
		friction 0.1
	}
	hinge "wrist" {
		body1 "hand"
		body2 "pelvis"
		anchor joint( "Hand_L" )
		axis ( 0.6, 0, 0.8 )
		limit 0, 60, 0
		friction 0.05
	}
	spring "tether" {
		body1 "hand"
		body2 "torso"
		anchor1 joint( "Hand_L" )
		anchor2 joint( "spine" )
		stretch 20
		compress 20
		damping 1
		restLength 20
		minLength 5
		maxLength 40
	}
}
"""

DEFS = """// the model the ragdoll poses: made by tools/make_af_data.py
model anim_ragdoll {
	mesh models/anim/body.md5mesh
	anim af_pose models/anim/idle.md5anim
	anim idle models/anim/idle.md5anim
	anim walk models/anim/walk.md5anim
}
entityDef ragdoll_anim_body {
	"spawnclass"	"kuAFEntity_Generic"
	"model"	"anim_ragdoll"
	"articulatedFigure"	"anim_ragdoll"
	"bindConstraint hold"	"ballAndSocket head head"
	"bindConstraint fix"	"fixed pelvis"
	"bindConstraint swing"	"universal hand Hand_L"
}
entityDef ragdoll_anim_figure {
	"spawnclass"	"kuAFEntity_Generic"
	"model"	"anim_ragdoll"
	"articulatedFigure"	"anim_ragdoll"
	"snd_bounce"	"moveable_crate_bounce"
}
entityDef ragdoll_anim_headed {
	"spawnclass"	"kuAFEntity_WithAttachedHead"
	"model"	"anim_ragdoll"
	"articulatedFigure"	"anim_ragdoll"
	"def_head"	"models/items/cube.ase"
	"head_joint"	"head"
}
entityDef ragdoll_anim_gibbable {
	"spawnclass"	"kuAFEntity_Generic"
	"model"	"anim_ragdoll"
	"articulatedFigure"	"anim_ragdoll"
	"gib"	"1"
	"def_dropgibAF"	"ragdoll_anim_figure"
	"def_dropgibAF2"	"ragdoll_anim_figure"
	"snd_gibbed"	"door_close"
}
entityDef func_chain {
	"spawnclass"	"kuChain"
}
model anim_prop {
	mesh models/anim/body.md5mesh
	anim idle models/anim/idle.md5anim
	anim walk models/anim/walk.md5anim {
		frame 2 footstep
		frame 4 leftfoot
	}
	anim af_pose models/anim/idle.md5anim
}
entityDef func_animated {
	"spawnclass"	"kuAnimated"
	"model"	"anim_prop"
	"ragdoll"	"anim_ragdoll"
	"snd_footstep"	"door_close"
}
"""

# the room: as long as the props map's, the same height and depth
WIDTH = 512
HALF = 96
FLOOR = -HALF

MAP_SCRIPT = """// The figure test map's script: report() prints where the figures are, push() swings the chain, fire()
// and fall() have the prop shoot and become a ragdoll.
void report() {
	sys.println("figures: doll " + $doll.getWorldOrigin() + " chain " + $chain.getWorldOrigin() + " prop " +
	            $prop.getWorldOrigin());
}

void push() {
	$chain.setLinearVelocity('0 400 0');
}

// three rockets from the prop's hand toward its head, half a second apart
void fire() {
	sys.println("figures: prop walks " + $prop.getAnimationLength());
	$prop.launchMissiles("projectile_rocket", "", "Hand_L", "head", 3, 12);
}

void fall() {
	$prop.startRagdoll();
}

// where the headed figure's head and body are (the head is spawned with the figure), and whether the gibbed
// figure is gone
void heads() {
	entity head = sys.getEntity("headed_head");
	sys.println("figures: head " + head.getWorldOrigin() + " body " + $headed.getWorldOrigin());
}

void gone() {
	if (sys.getEntity("gibber")) {
		sys.println("figures: gibber still here");
	} else {
		sys.println("figures: gibber gone");
	}
}

void main() {
}
"""


def room_brushes():
    lo, hi = (0, -HALF, -HALF), (WIDTH, HALF, HALF)
    return game.walls_around(lo, hi, game.WALL)


def ent(*pairs):
    return (list(pairs), ())


def map_text():
    ents = [([("classname", "worldspawn")], room_brushes()),
            ent(("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % FLOOR), ("angle", "0")),
            ent(("classname", "light"), ("name", "lamp"), ("origin", "200 0 40"), ("light", "400")),
            # left of the view's middle: a ragdoll held 64 units over the floor until activated; from there its
            # last step down is longer than the reach of the contacts that would stop it a step ahead, so that it
            # strikes the floor, which sounds its bounce
            ent(("classname", "ragdoll_anim_figure"), ("name", "doll"), ("origin", "240 48 %d" % (FLOOR + 64)),
                ("nodrop", "1")),
            # right of it: five links of cubes hanging from the ceiling, their bottom at eye height
            ent(("classname", "func_chain"), ("name", "chain"), ("origin", "240 -48 %d" % (HALF - 8)), ("links", "5"),
                ("length", "120"), ("model", "models/items/cube.ase")),
            # further back in the middle: the animated prop, walking once per activation
            ent(("classname", "func_animated"), ("name", "prop"), ("origin", "330 0 %d" % FLOOR),
                ("angle", "180"), ("anim", "walk"), ("cycle", "4")),
            # at the back, left: a figure with a cube for a head, held over the floor until activated
            ent(("classname", "ragdoll_anim_headed"), ("name", "headed"), ("origin", "440 60 %d" % (FLOOR + 40)),
                ("nodrop", "1")),
            # at the back, right: a figure standing until gibbed
            ent(("classname", "ragdoll_anim_gibbable"), ("name", "gibber"), ("origin", "440 -60 %d" % FLOOR),
                ("nodrop", "1"))]
    return game.map_text(ents)


def write_map(base):
    folder = os.path.join(base, "maps", "game")
    text = map_text()
    game.write_if_changed(os.path.join(folder, "figuretest.map"), text)
    game.write_if_changed(os.path.join(folder, "figuretest.script"), MAP_SCRIPT)
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        nav = make_aas.nav_world(1, WIDTH, HALF).text(crc=crc, extension=extension, bbox=bbox)
        make_aas.write_if_changed(os.path.join(folder, "figuretest." + extension), nav)
    subprocess.run([sys.executable, os.path.join(HERE, "make_world.py"), os.path.join(folder, "figuretest.proc"),
                    "--rooms", "1", "--width", str(WIDTH), "--half", str(HALF), "--material", game.FLOOR,
                    "--end-walls", game.WALL_MATERIAL, "--side-walls", game.WALL_MATERIAL], check=True)


def write(base, rel, text):
    path = os.path.join(base, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    base = sys.argv[1]
    write(base, "af/anim_ragdoll.af", FIGURE)
    write(base, "def/af.def", DEFS)
    write_map(base)
    return 0


if __name__ == "__main__":
    sys.exit(main())
