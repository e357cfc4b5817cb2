#!/usr/bin/env python3
"""Writes the pickups' data into the game folder:

  def/items.def            the pickups: a medkit and an armour shard that spin and bob, and a medkit
                           crate that falls and bounces as a moveable item
  sound/items.sndshd       the pickup, respawn and bounce sounds
  sound/items/*.wav        their tones, made with sox
  models/items/cube.ase    a 16 unit cube, the crate's model and collision shape
  materials/items.mtr      the cube's surface

  make_item_data.py <base folder>

The highlight shell's material is the game's ("itemHighlightShell", make_game_data.py). Output is the same on every
run: the tones are written again only when missing."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_game_data import write_if_changed  # noqa: E402

ITEM_DEFS = """// Pickups. The "inv_" keys are what a player gets; "respawn" is in seconds.
entityDef item_medkit {
	"spawnclass"	"kuItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"spin"	"1"
	"inv_name"	"Medkit"
	"inv_health"	"25"
	"respawn"	"30"
	"snd_acquire"	"item_pickup"
	"snd_respawn"	"item_respawn"
}

entityDef item_armor_shard {
	"spawnclass"	"kuItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"spin"	"1"
	"inv_name"	"Armor Shard"
	"inv_armor"	"5"
	"snd_acquire"	"item_pickup"
	"snd_respawn"	"item_respawn"
}

// A medkit in a crate: falls, tumbles and bounces, picked up through its trigger box.
entityDef moveable_item_medkit {
	"spawnclass"	"kuMoveableItem"
	"model"	"models/items/cube.ase"
	"density"	"0.05"
	"friction"	"0.2"
	"bouncyness"	"0.3"
	"inv_name"	"Medkit"
	"inv_health"	"25"
	"snd_acquire"	"item_pickup"
	"snd_respawn"	"item_respawn"
	"snd_bounce"	"item_bounce"
}
"""

SOUND_SHADERS = """// The pickups' sounds.
sound item_pickup {
	sound/items/pickup.wav
}

sound item_respawn {
	sound/items/respawn.wav
}

sound item_bounce {
	sound/items/bounce.wav
}
"""

ITEM_MATERIALS = """// The pickups' surfaces.
models/items/cube
{
	diffusemap	_white
}
"""

# name: sox synthesis arguments after "synth"
TONES = {
    "pickup": ["0.15", "sine", "660-1320", "fade", "0", "0.15", "0.05"],
    "respawn": ["0.3", "sine", "440-880", "fade", "0.05", "0.3", "0.1"],
    "bounce": ["0.08", "brownnoise", "fade", "0", "0.08", "0.06"],
}

# the cube's corners and its twelve triangles, outward facing
HALF = 8.0
CORNERS = [(x, y, z) for z in (-HALF, HALF) for y in (-HALF, HALF) for x in (-HALF, HALF)]
FACES = [(0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4),
         (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)]
TVERTS = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
TFACES = [(0, 3, 2), (0, 2, 1)] * 6


def cube_ase():
    lines = [
        "*3DSMAX_ASCIIEXPORT\t200",
        '*COMMENT "written by make_item_data.py"',
        "*MATERIAL_LIST {",
        "\t*MATERIAL_COUNT 1",
        "\t*MATERIAL 0 {",
        '\t\t*MATERIAL_NAME "cube"',
        "\t\t*MAP_DIFFUSE {",
        '\t\t\t*BITMAP "models/items/cube.tga"',
        "\t\t\t*UVW_U_TILING 1.0000",
        "\t\t\t*UVW_V_TILING 1.0000",
        "\t\t}",
        "\t}",
        "}",
        "*GEOMOBJECT {",
        '\t*NODE_NAME "cube"',
        "\t*NODE_TM {",
        "\t\t*TM_ROW0 1.0 0.0 0.0",
        "\t\t*TM_ROW1 0.0 1.0 0.0",
        "\t\t*TM_ROW2 0.0 0.0 1.0",
        "\t\t*TM_ROW3 0.0 0.0 0.0",
        "\t}",
        "\t*MESH {",
        "\t\t*TIMEVALUE 0",
        "\t\t*MESH_NUMVERTEX %d" % len(CORNERS),
        "\t\t*MESH_NUMFACES %d" % len(FACES),
        "\t\t*MESH_VERTEX_LIST {",
    ]
    for i, (x, y, z) in enumerate(CORNERS):
        lines.append("\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (i, x, y, z))
    lines += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    for i, (a, b, c) in enumerate(FACES):
        lines.append("\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0"
                     % (i, a, b, c))
    lines += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(TVERTS), "\t\t*MESH_TVERTLIST {"]
    for i, (u, v) in enumerate(TVERTS):
        lines.append("\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (i, u, v))
    lines += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(TFACES), "\t\t*MESH_TFACELIST {"]
    for i, (a, b, c) in enumerate(TFACES):
        lines.append("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, a, b, c))
    lines += ["\t\t}", "\t}", "\t*MATERIAL_REF 0", "}"]
    return "\n".join(lines) + "\n"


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
    write_if_changed(os.path.join(base, "def", "items.def"), ITEM_DEFS)
    write_if_changed(os.path.join(base, "sound", "items.sndshd"), SOUND_SHADERS)
    write_if_changed(os.path.join(base, "materials", "items.mtr"), ITEM_MATERIALS)
    write_if_changed(os.path.join(base, "models", "items", "cube.ase"), cube_ase())
    for name, synth in TONES.items():
        write_tone(os.path.join(base, "sound", "items", name + ".wav"), synth)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
