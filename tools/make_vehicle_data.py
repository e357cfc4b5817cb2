#!/usr/bin/env python3
"""Writes the vehicle data of base/: one skeleton for every vehicle ("models/vehicles/cart.md5mesh" with its
one-frame pose), the model definition over it, the figures of a car on suspension wheels, of four- and
six-wheel vehicles on hinged wheels (the four-wheel one's driven rear wheels fixed square to its chassis), of a
hanging steam pipe and of a four-finger claw, and entity definitions that spawn each ("def/vehicles.def").

The skeleton, every joint a child of "origin" in the model's frame (x forward, y left):
origin, body (the chassis centre), eyes, steeringWheel, six wheel joints wheelFL, wheelFR, wheelML, wheelMR,
wheelRL, wheelRR (front, middle, rear; left, right) and pipe (the steam pipe's and claw's body).

    tools/make_vehicle_data.py BASE     writes the files under BASE (base/ for the shipped data)
"""
import os
import sys

JOINTS = [
    ("origin", (0, 0, 0)),
    ("body", (0, 0, 24)),
    ("eyes", (-8, 0, 48)),
    ("steeringWheel", (8, 0, 36)),
    ("wheelFL", (24, 20, 10)),
    ("wheelFR", (24, -20, 10)),
    ("wheelML", (0, 20, 10)),
    ("wheelMR", (0, -20, 10)),
    ("wheelRL", (-24, 20, 10)),
    ("wheelRR", (-24, -20, 10)),
    ("pipe", (0, 0, 40)),
]


def mesh_text():
    lines = ["MD5Version 10", 'commandline "made by make_vehicle_data.py"', "",
             "numJoints %d" % len(JOINTS), "numMeshes 1", "", "joints {"]
    for i, (name, pos) in enumerate(JOINTS):
        lines.append('\t"%s"\t%d ( %g %g %g ) ( 0 0 0 )' % (name, -1 if i == 0 else 0, *pos))
    lines += ["}", "", "mesh {", '\tshader "textures/vehicles/cart"', "\tnumverts 3",
              "\tvert 0 ( 0 0 ) 0 1", "\tvert 1 ( 1 0 ) 1 1", "\tvert 2 ( 0 1 ) 2 1",
              "\tnumtris 1", "\ttri 0 0 1 2", "\tnumweights 3",
              "\tweight 0 1 1 ( 32 16 0 )", "\tweight 1 1 1 ( -32 16 0 )", "\tweight 2 1 1 ( 0 -16 0 )",
              "}"]
    return "\n".join(lines) + "\n"


def anim_text():
    lines = ["MD5Version 10", 'commandline "made by make_vehicle_data.py"', "", "numFrames 1",
             "numJoints %d" % len(JOINTS), "frameRate 24", "numAnimatedComponents 0", "", "hierarchy {"]
    for i, (name, _) in enumerate(JOINTS):
        lines.append('\t"%s"\t%d 0 0' % (name, -1 if i == 0 else 0))
    lines += ["}", "", "bounds {", "\t( -40 -32 0 ) ( 40 32 56 )", "}", "", "baseframe {"]
    for _, pos in JOINTS:
        lines.append("\t( %g %g %g ) ( 0 0 0 )" % pos)
    lines += ["}", "", "frame 0 {", "}"]
    return "\n".join(lines) + "\n"


SETTINGS = """	settings {
		model "vehicle_cart"
		friction 0.01, 0.01, 0.8
		totalMass %(mass)s
		suspendSpeed %(suspend)s
		noMoveTime 1
		noMoveTranslation 10
		noMoveRotation 10
		contents solid
		clipMask solid
		selfCollision 0
	}
"""

CHASSIS = """	body "chassis" {
		joint "origin"
		mod orientation
		model box( ( -32, -16, -6 ), ( 32, 16, 6 ) )
		origin joint( "body" )
		density 0.2
		contents solid
		clipMask solid
		containedjoints "%s"
	}
"""


def chassis(wheels):
    # every joint but the wheels that are bodies of their own
    return CHASSIS % " ".join(["*origin"] + ["-*wheel" + w for w in wheels])


def wheel(name, joint):
    return """	body "%s" {
		joint "%s"
		mod orientation
		model cylinder( ( -8, -8, -3 ), ( 8, 8, 3 ), 8 )
		origin joint( "%s" )
		angles ( 0, 0, 90 )
		density 0.2
		friction 0.01, 0.01, 1
		contents solid
		clipMask solid
		frictionDirection ( 0, 1, 0 )
		contactMotorDirection ( 1, 0, 0 )
		containedjoints "%s"
	}
""" % (name, joint, joint, joint)


def hinge(name, body, joint):
    # the wheels steer about the upright; they do not turn as they roll: their contact motors push them along
    # and their friction holds them only sideways
    return """	hinge "%s" {
		body1 "%s"
		body2 "chassis"
		anchor joint( "%s" )
		axis ( 0, 0, 1 )
	}
""" % (name, body, joint)


def mount(name, body):
    # a driven wheel that does not steer is held square to the chassis: on a free hinge it trails off to one
    # side under its own push and turns the vehicle off its way
    return """	fixed "%s" {
		body1 "%s"
		body2 "chassis"
	}
""" % (name, body)


def wheeled(name, wheels, hinged, mass):
    text = "// made by tools/make_vehicle_data.py\narticulatedFigure %s {\n" % name
    text += SETTINGS % {"mass": mass, "suspend": "20, 30, 40, 60"} + chassis(wheels)
    for w in wheels:
        text += wheel("wheel" + w, "wheel" + w)
    for w in wheels:
        text += hinge("hinge" + w, "wheel" + w, "wheel" + w) if w in hinged else mount("mount" + w, "wheel" + w)
    return text + "}\n"


SIMPLE = ("// made by tools/make_vehicle_data.py\narticulatedFigure vehicle_simple {\n" +
          SETTINGS % {"mass": 200, "suspend": "20, 30, 40, 60"} + chassis([]) + "}\n")

PIPE = """// made by tools/make_vehicle_data.py
articulatedFigure vehicle_steampipe {
""" + SETTINGS % {"mass": 20, "suspend": "20, 30, 40, 60"} + """	body "pipe" {
		joint "origin"
		mod orientation
		model box( ( -2, -2, -16 ), ( 2, 2, 16 ) )
		origin joint( "pipe" )
		density 0.2
		contents solid
		clipMask solid
		containedjoints "*origin"
	}
	ballAndSocketJoint "hang" {
		body1 "pipe"
		body2 "world"
		anchor ( 0, 0, 56 )
	}
}
"""


def claw_finger(i, joint):
    return """	body "finger%d" {
		joint "%s"
		mod orientation
		model box( ( -1, -1, -4 ), ( 1, 1, 4 ) )
		origin joint( "%s" )
		density 0.2
		contents solid
		clipMask solid
		containedjoints "%s"
	}
	hinge "claw%d" {
		body1 "finger%d"
		body2 "palm"
		anchor joint( "%s" )
		axis ( 0, 1, 0 )
	}
""" % (i, joint, joint, joint, i, i, joint)


CLAW = ("// made by tools/make_vehicle_data.py\narticulatedFigure vehicle_claw {\n" +
        # slow fingers must not count as resting
        SETTINGS % {"mass": 20, "suspend": "0.1, 0.1, 0.1, 0.1"} +
        """	body "palm" {
		joint "origin"
		mod orientation
		model box( ( -4, -4, -2 ), ( 4, 4, 2 ) )
		origin joint( "pipe" )
		density 0.2
		contents solid
		clipMask solid
		containedjoints "*origin -*wheelFL -*wheelFR -*wheelRL -*wheelRR"
	}
	fixed "mount" {
		body1 "palm"
		body2 "world"
	}
""" + "".join(claw_finger(i + 1, j) for i, j in enumerate(["wheelFL", "wheelFR", "wheelRL", "wheelRR"])) +
        "}\n")

DEFS = """// the vehicles' model and entities: made by tools/make_vehicle_data.py
model vehicle_cart {
	mesh models/vehicles/cart.md5mesh
	anim af_pose models/vehicles/cart.md5anim
	anim idle models/vehicles/cart.md5anim
}
entityDef vehicle_simple {
	"spawnclass"	"kuAFEntity_VehicleSimple"
	"model"	"vehicle_cart"
	"articulatedFigure"	"vehicle_simple"
	"wheelRadius"	"10"
	"smoke_vehicle_dust"	"vehicles/dust"
	"wheelJointFrontLeft"	"wheelFL"
	"wheelJointFrontRight"	"wheelFR"
	"wheelJointRearLeft"	"wheelRL"
	"wheelJointRearRight"	"wheelRR"
}
entityDef vehicle_four_wheels {
	"spawnclass"	"kuAFEntity_VehicleFourWheels"
	"model"	"vehicle_cart"
	"articulatedFigure"	"vehicle_four_wheels"
	"wheelRadius"	"8"
	"smoke_vehicle_dust"	"vehicles/dust"
	"wheelBodyFrontLeft"	"wheelFL"
	"wheelBodyFrontRight"	"wheelFR"
	"wheelBodyRearLeft"	"wheelRL"
	"wheelBodyRearRight"	"wheelRR"
	"wheelJointFrontLeft"	"wheelFL"
	"wheelJointFrontRight"	"wheelFR"
	"wheelJointRearLeft"	"wheelRL"
	"wheelJointRearRight"	"wheelRR"
	"steeringHingeFrontLeft"	"hingeFL"
	"steeringHingeFrontRight"	"hingeFR"
}
entityDef vehicle_six_wheels {
	"spawnclass"	"kuAFEntity_VehicleSixWheels"
	"model"	"vehicle_cart"
	"articulatedFigure"	"vehicle_six_wheels"
	"wheelRadius"	"8"
	"smoke_vehicle_dust"	"vehicles/dust"
	"wheelBodyFrontLeft"	"wheelFL"
	"wheelBodyFrontRight"	"wheelFR"
	"wheelBodyMiddleLeft"	"wheelML"
	"wheelBodyMiddleRight"	"wheelMR"
	"wheelBodyRearLeft"	"wheelRL"
	"wheelBodyRearRight"	"wheelRR"
	"wheelJointFrontLeft"	"wheelFL"
	"wheelJointFrontRight"	"wheelFR"
	"wheelJointMiddleLeft"	"wheelML"
	"wheelJointMiddleRight"	"wheelMR"
	"wheelJointRearLeft"	"wheelRL"
	"wheelJointRearRight"	"wheelRR"
	"steeringHingeFrontLeft"	"hingeFL"
	"steeringHingeFrontRight"	"hingeFR"
	"steeringHingeRearLeft"	"hingeRL"
	"steeringHingeRearRight"	"hingeRR"
}
entityDef vehicle_automated {
	"inherit"	"vehicle_six_wheels"
	"spawnclass"	"kuAFEntity_VehicleAutomated"
}
entityDef vehicle_steampipe {
	"spawnclass"	"kuAFEntity_SteamPipe"
	"model"	"vehicle_cart"
	"articulatedFigure"	"vehicle_steampipe"
	"steamBody"	"pipe"
}
entityDef vehicle_claw {
	"spawnclass"	"kuAFEntity_ClawFourFingers"
	"model"	"vehicle_cart"
	"articulatedFigure"	"vehicle_claw"
}
"""

SIX = ["FL", "FR", "ML", "MR", "RL", "RR"]

FILES = {
    "models/vehicles/cart.md5mesh": mesh_text(),
    "models/vehicles/cart.md5anim": anim_text(),
    "materials/vehicles.mtr": "textures/vehicles/cart { diffusemap _white }\n",
    "particles/vehicles.prt": "particle vehicles/dust { { count 4 time 1 } }\n",
    "af/vehicle_simple.af": SIMPLE,
    "af/vehicle_four_wheels.af": wheeled("vehicle_four_wheels", ["FL", "FR", "RL", "RR"], ["FL", "FR"], 200),
    # the six-wheel vehicle's middle wheels swivel, carried straight by the steered pairs before and behind
    "af/vehicle_six_wheels.af": wheeled("vehicle_six_wheels", SIX, SIX, 300),
    "af/vehicle_steampipe.af": PIPE,
    "af/vehicle_claw.af": CLAW,
    "def/vehicles.def": DEFS,
}


def write(base, rel, text):
    path = os.path.join(base, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    for rel, text in FILES.items():
        write(sys.argv[1], rel, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
