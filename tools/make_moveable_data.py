#!/usr/bin/env python3
"""Writes the props' data into the game folder:

  def/moveables.def           a crate, a rolling barrel and an exploding barrel, the barrel's debris and the
                              damage they deal
  sound/moveables.sndshd      the bounce, burn and explosion sounds
  sound/moveables/*.wav       their tones, made with sox
  models/moveables/crate.ase  a 32 unit crate, its model and collision shape
  models/moveables/barrel.ase an eight-sided barrel 24 across and 40 high, standing on z
  materials/moveables.mtr     their surfaces, the explosion light and the burn mark
  particles/moveables.prt     the barrel's fire and its explosion

  make_moveable_data.py <base folder>

Output is the same on every run: the tones are written again only when missing."""

import math
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_game_data import write_if_changed  # noqa: E402

MOVEABLE_DEFS = """// Props that roll, bounce and break.
entityDef moveable_crate {
	"spawnclass"	"kuMoveable"
	"model"	"models/moveables/crate.ase"
	"density"	"0.02"
	"friction"	"0.2"
	"bouncyness"	"0.3"
	"snd_bounce"	"moveable_crate_bounce"
	"def_damage"	"damage_moveable_crush"
}

// Rolls its model where the body only slides.
entityDef moveable_barrel {
	"spawnclass"	"kuBarrel"
	"model"	"models/moveables/barrel.ase"
	"density"	"0.02"
	"friction"	"0.2"
	"bouncyness"	"0.2"
	"snd_bounce"	"moveable_barrel_bounce"
	"def_damage"	"damage_moveable_crush"
}

// Explodes when its health runs out, with splash damage, light, fire, a burn mark and debris; the explosion of
// a neighbour sets it off 400 ms later.
entityDef moveable_explodingbarrel {
	"spawnclass"	"kuExplodingBarrel"
	"model"	"models/moveables/barrel.ase"
	"density"	"0.02"
	"friction"	"0.2"
	"bouncyness"	"0.2"
	"health"	"5"
	"snd_bounce"	"moveable_barrel_bounce"
	"snd_burn"	"moveable_barrel_burn"
	"snd_explode"	"moveable_barrel_explode"
	"model_burn"	"barrelfire.prt"
	"model_detonate"	"barrelexplosion.prt"
	"mtr_lightexplode"	"lights/barrelexplode"
	"light_radius"	"240"
	"mtr_burnmark"	"textures/decals/barrelburn"
	"def_splash_damage"	"damage_explosion"
	"def_debris"	"debris_barrel"
	"def_debris1"	"debris_barrel"
}

entityDef debris_barrel {
	"spawnclass"	"kuDebris"
	"model"	"models/moveables/crate.ase"
	"mass"	"5"
	"velocity"	"250 0 0"
	"random_velocity"	"1"
	"angular_velocity"	"90 45 30"
	"bounce"	"0.3"
	"contact_friction"	"0.6"
	"linear_friction"	"0.1"
	"angular_friction"	"0.1"
	"gravity"	"1066"
	"fuse"	"8"
}

// The splash damage of an explosion.
entityDef damage_explosion {
	"damage"	"60"
	"radius"	"128"
	"push"	"5000"
}

// What a fast prop does to what it hits.
entityDef damage_moveable_crush {
	"damage"	"10"
}
"""

SOUND_SHADERS = """// The props' sounds.
sound moveable_crate_bounce {
	sound/moveables/crate_bounce.wav
}

sound moveable_barrel_bounce {
	sound/moveables/barrel_bounce.wav
}

sound moveable_barrel_burn {
	sound/moveables/burn.wav
}

sound moveable_barrel_explode {
	sound/moveables/explode.wav
}
"""

MATERIALS = """// The props' surfaces.
models/moveables/crate
{
	diffusemap	_white
}

models/moveables/barrel
{
	diffusemap	_white
}

// The explosion's flash: a white point light the barrel fades.
lights/barrelexplode
{
	{
		colored
		map		_white
		zeroClamp
	}
}

// Left on the floor below an exploded barrel.
textures/decals/barrelburn
{
	{
		blend	filter
		map		_white
		zeroClamp
	}
}

// The particles of the fire and the explosion.
textures/particles/barrelfire
{
	{
		blend	add
		map		_white
		vertexColor
	}
}
"""

PARTICLES = """// The barrel's fire while it burns, and its explosion.
particle barrelfire.prt {
	{
		material	textures/particles/barrelfire
		count	16
		time	0.8
		distribution	cylinder 8 8 4
		direction	cone 15
		speed	20 to 40
		size	4 to 12
		fadeIn	0.1
		fadeOut	0.6
		color	1 0.6 0.2 1
	}
}

particle barrelexplosion.prt {
	{
		material	textures/particles/barrelfire
		count	40
		time	0.6
		cycles	1
		distribution	sphere 12 12 12
		direction	outward 0
		speed	120 to 240
		size	8 to 32
		fadeOut	0.7
		color	1 0.8 0.4 1
	}
}
"""

# name: sox synthesis arguments after "synth"
TONES = {
    "crate_bounce": ["0.1", "brownnoise", "fade", "0", "0.1", "0.08"],
    "barrel_bounce": ["0.15", "sine", "180-120", "fade", "0", "0.15", "0.1"],
    "burn": ["1.0", "pinknoise", "fade", "0.2", "1.0", "0.3"],
    "explode": ["0.9", "brownnoise", "fade", "0", "0.9", "0.8"],
}


def mesh_ase(name, material, corners, faces):
    lines = [
        "*3DSMAX_ASCIIEXPORT\t200",
        '*COMMENT "written by make_moveable_data.py"',
        "*MATERIAL_LIST {",
        "\t*MATERIAL_COUNT 1",
        "\t*MATERIAL 0 {",
        '\t\t*MATERIAL_NAME "%s"' % name,
        "\t\t*MAP_DIFFUSE {",
        '\t\t\t*BITMAP "%s.tga"' % material,
        "\t\t\t*UVW_U_TILING 1.0000",
        "\t\t\t*UVW_V_TILING 1.0000",
        "\t\t}",
        "\t}",
        "}",
        "*GEOMOBJECT {",
        '\t*NODE_NAME "%s"' % name,
        "\t*NODE_TM {",
        "\t\t*TM_ROW0 1.0 0.0 0.0",
        "\t\t*TM_ROW1 0.0 1.0 0.0",
        "\t\t*TM_ROW2 0.0 0.0 1.0",
        "\t\t*TM_ROW3 0.0 0.0 0.0",
        "\t}",
        "\t*MESH {",
        "\t\t*TIMEVALUE 0",
        "\t\t*MESH_NUMVERTEX %d" % len(corners),
        "\t\t*MESH_NUMFACES %d" % len(faces),
        "\t\t*MESH_VERTEX_LIST {",
    ]
    for i, (x, y, z) in enumerate(corners):
        lines.append("\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (i, x, y, z))
    lines += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    for i, (a, b, c) in enumerate(faces):
        lines.append("\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0"
                     % (i, a, b, c))
    # one texture corner per vertex: the props are plain white
    lines += ["\t\t}", "\t\t*MESH_NUMTVERTEX 1", "\t\t*MESH_TVERTLIST {", "\t\t\t*MESH_TVERT 0\t0.0000\t0.0000\t0.0000",
              "\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(faces), "\t\t*MESH_TFACELIST {"]
    for i in range(len(faces)):
        lines.append("\t\t\t*MESH_TFACE %d\t0\t0\t0" % i)
    lines += ["\t\t}", "\t}", "\t*MATERIAL_REF 0", "}"]
    return "\n".join(lines) + "\n"


def crate_ase():
    half = 16.0
    corners = [(x, y, z) for z in (-half, half) for y in (-half, half) for x in (-half, half)]
    faces = [(0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4),
             (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)]
    return mesh_ase("crate", "models/moveables/crate", corners, faces)


def barrel_ase(sides=8, radius=12.0, half_height=20.0):
    """An eight-sided prism: the bottom ring, then the top ring, outward faces and both caps as fans."""
    ring = [(round(radius * math.cos(2 * math.pi * i / sides), 4), round(radius * math.sin(2 * math.pi * i / sides), 4))
            for i in range(sides)]
    corners = [(x, y, -half_height) for x, y in ring] + [(x, y, half_height) for x, y in ring]
    faces = []
    for i in range(sides):
        j = (i + 1) % sides
        faces += [(i, j, sides + j), (i, sides + j, sides + i)]
    for i in range(1, sides - 1):
        faces.append((0, i + 1, i))                      # bottom, facing down
        faces.append((sides, sides + i, sides + i + 1))  # top, facing up
    return mesh_ase("barrel", "models/moveables/barrel", corners, faces)


def write_tone(path, synth):
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # no dither and no header comment: the same bytes on every machine
    subprocess.run(["sox", "-R", "-D", "-n", "--comment", "", "-r", "22050", "-b", "16", "-c", "1", path, "synth"] + synth,
                   check=True)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    write_if_changed(os.path.join(base, "def", "moveables.def"), MOVEABLE_DEFS)
    write_if_changed(os.path.join(base, "sound", "moveables.sndshd"), SOUND_SHADERS)
    write_if_changed(os.path.join(base, "materials", "moveables.mtr"), MATERIALS)
    write_if_changed(os.path.join(base, "particles", "moveables.prt"), PARTICLES)
    write_if_changed(os.path.join(base, "models", "moveables", "crate.ase"), crate_ase())
    write_if_changed(os.path.join(base, "models", "moveables", "barrel.ase"), barrel_ase())
    for name, synth in TONES.items():
        write_tone(os.path.join(base, "sound", "moveables", name + ".wav"), synth)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
