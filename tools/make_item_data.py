#!/usr/bin/env python3
"""Writes the pickups' data into the game folder:

  def/items.def            the pickups: a medkit and an armour shard that spin and bob, and a medkit
                           crate that falls and bounces as a moveable item; a power-up, video and PDA
                           downloads, the objective, completion and remover entities, the two team
                           flags and the nugget their carriers drop
  newpdas/items.pda        the PDA the download names (no video declaration ships yet: the video download
                           names one that is missing, and its give fails), and the e-mails the arcade
                           screens' commands give: a high score and a finished game
  strings/english_items.lang   the e-mails' texts, which the game reads by their "#str_" keys
  skins/flags.skin         the flags' skins at the base and while carried
  maps/game/testbox/objective_lab.tga   the box map's objective screenshot, a 32 x 32 picture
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
from make_game_data import write_bytes_if_changed, write_if_changed  # noqa: E402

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

// Power-up 3 for 30 seconds.
entityDef item_powerup_rush {
	"spawnclass"	"kuItemPowerup"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"spin"	"1"
	"type"	"3"
	"time"	"30"
	"inv_name"	"Rush"
	"snd_acquire"	"item_pickup"
}

entityDef item_video_lab {
	"spawnclass"	"kuVideoCDItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"video"	"video_lab"
	"inv_name"	"Lab Tour"
	"snd_acquire"	"item_pickup"
}

entityDef item_pda_lab {
	"spawnclass"	"kuPDAItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"pda_name"	"pda_lab"
	"inv_name"	"Lab PDA"
	"snd_acquire"	"item_pickup"
}

entityDef moveable_item_pda_lab {
	"spawnclass"	"kuMoveablePDAItem"
	"model"	"models/items/cube.ase"
	"pda_name"	"pda_lab"
	"inv_name"	"Lab PDA"
	"snd_acquire"	"item_pickup"
	"snd_bounce"	"item_bounce"
}

// Invisible: activated, it shows its objective; its completion of the same title takes the "remove" item.
entityDef target_objective {
	"spawnclass"	"kuObjective"
	"start_off"	"1"
}

entityDef target_objective_complete {
	"spawnclass"	"kuObjectiveComplete"
}

entityDef target_remove_item {
	"spawnclass"	"kuItemRemover"
}

// The flags of capture the flag, touched through their trigger box; a carrier drops a nugget every two seconds.
entityDef team_CTF_redflag {
	"spawnclass"	"kuItemTeam"
	"model"	"models/items/cube.ase"
	"team"	"0"
	"skin"	"skins/flag_red"
	"skin_carried"	"skins/flag_red_carried"
	"nugget_name"	"item_flag_nugget"
	"nugget_frequency"	"2000"
	"script_taken"	"flag_taken"
	"script_dropped"	"flag_dropped"
	"script_returned"	"flag_returned"
	"script_captured"	"flag_captured"
}

entityDef team_CTF_blueflag {
	"spawnclass"	"kuItemTeam"
	"model"	"models/items/cube.ase"
	"team"	"1"
	"skin"	"skins/flag_blue"
	"skin_carried"	"skins/flag_blue_carried"
	"nugget_name"	"item_flag_nugget"
	"nugget_frequency"	"2000"
	"script_taken"	"flag_taken"
	"script_dropped"	"flag_dropped"
	"script_returned"	"flag_returned"
	"script_captured"	"flag_captured"
}

entityDef item_flag_nugget {
	"spawnclass"	"kuMoveableItem"
	"model"	"models/items/cube.ase"
	"density"	"0.02"
	"inv_armor"	"1"
	"inv_name"	"Nugget"
	"snd_acquire"	"item_pickup"
}
"""

PDAS_HEAD = """// What the PDA download gives, and the e-mails the arcade screens give.
pda pda_lab {
	"name"	"Lab PDA"
	"fullname"	"Lab Technician"
}
"""

# The arcade's e-mails: the game reads their texts by "#str_" key from the language file, and the PDA file's own
# only with g_useOldPDAStrings.
EMAILS = [
    ("highScore", [("from", "Arcade Cabinet"), ("subject", "New high score"), ("date", "12/30"),
                   ("text", "Your score tops the cabinet's table.")]),
    ("ZururizAvureGameComplete", [("from", "Arcade Cabinet"), ("subject", "Game complete"), ("date", "12/30"),
                                  ("text", "You played the last level through to the end.")]),
]


def pdas():
    out = PDAS_HEAD
    for name, fields in EMAILS:
        out += "\nemail %s {\n" % name
        for key, text in fields:
            out += '\ttext {\n\t\t"%s"\n\t}\n' % text if key == "text" else '\t"%s"\t"%s"\n' % (key, text)
        out += "}\n"
    return out


def email_lang():
    lines = ["// English texts of the arcade's e-mails, written by tools/make_item_data.py.", "{"]
    for name, fields in EMAILS:
        for key, text in fields:
            lines.append('\t"#str_%s_email_%s"\t"%s"' % (name.lower(), key, text))
    return "\n".join(lines + ["}"]) + "\n"


SKINS = """// The flags at their base and while carried.
skin skins/flag_red { * models/items/flag_red }
skin skins/flag_red_carried { * models/items/flag_red }
skin skins/flag_blue { * models/items/flag_blue }
skin skins/flag_blue_carried { * models/items/flag_blue }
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

models/items/flag_red
{
	diffusemap	_white
}

models/items/flag_blue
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


def cube_ase(corners=None):
    """The cube, or a box of the same faces on other corners (in CORNERS' order)."""
    corners = CORNERS if corners is None else corners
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
        "\t\t*MESH_NUMVERTEX %d" % len(corners),
        "\t\t*MESH_NUMFACES %d" % len(FACES),
        "\t\t*MESH_VERTEX_LIST {",
    ]
    for i, (x, y, z) in enumerate(corners):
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


def screenshot_tga():
    """An uncompressed 32 x 32 picture, bottom-left first: a grey frame around a teal square."""
    size = 32
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, size, 0, size, 0, 24, 0])
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            edge = x < 3 or y < 3 or x >= size - 3 or y >= size - 3
            pixels += bytes((128, 128, 128)) if edge else bytes((160, 128, 32))  # blue, green, red
    return header + bytes(pixels)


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
    write_if_changed(os.path.join(base, "newpdas", "items.pda"), pdas())
    write_if_changed(os.path.join(base, "strings", "english_items.lang"), email_lang())
    write_if_changed(os.path.join(base, "skins", "flags.skin"), SKINS)
    write_bytes_if_changed(os.path.join(base, "maps", "game", "testbox", "objective_lab.tga"), screenshot_tga())
    for name, synth in TONES.items():
        write_tone(os.path.join(base, "sound", "items", name + ".wav"), synth)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
