#!/usr/bin/env python3
"""Writes the articulated-figure data of base/: a ragdoll over the generated body's skeleton
(tools/make_anim_data.py: origin, hips, spine, head, Hand_L) as "af/anim_ragdoll.af", and the model
definition it poses ("def/af.def": the body's mesh with the figure's pose animation "af_pose").

The figure has an "origin" box body, a cone, a cylinder and a bone body, two ball joints (one with a cone
limit, one with a pyramid limit), a limited hinge about a tilted axis and a spring; the entity definition
"ragdoll_anim_body" carries bind constraints for it.

    tools/make_af_data.py BASE     writes the files under BASE (base/ for the shipped data)
"""
import os
import sys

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
"""


def write(base, rel, text):
    path = os.path.join(base, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    base = sys.argv[1]
    write(base, "af/anim_ragdoll.af", FIGURE)
    write(base, "def/af.def", DEFS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
