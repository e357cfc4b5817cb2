#!/usr/bin/env python3
"""Writes the breakable glass and its test map into the game folder:

  def/glass.def                 func_fracture, the pane entity, and the bullet the test map's gun fires at it
  materials/glass.mtr           the pane's see-through surface, its bullet-hole mark and the window-scratch layer
  models/glass/pane.ase         a 96 x 80 pane standing in the y-z plane, facing along x
  models/glass/pane_scratched.ase  the same pane with a second object over it in the window-scratch layer
  textures/glass/hole.tga       the bullet hole: a dark core and cracks on white
  sound/glass.sndshd            the shatter and bullet-hole sounds, and sound/glass/*.wav their tones, made with sox
  maps/game/glasstest.map       one room (as triggertest's): a pane across the view of the start and a gun off to
                                its side aimed through it, and a scratched pane behind the start; for a net game
                                four deathmatch spots behind the start, and a second gun aimed at the pane's other
                                corner
  maps/game/glasstest.script    glass_rows(), which prints where the broken pane still stands
  maps/game/glasstest.proc      its world (make_world.py's one room)
  maps/game/glasstest.aas48, 96 its navigation files (make_aas.py's room)

  make_glass_data.py <base folder>     files are replaced only when their bytes change

In the game: `trigger gun` starts and stops the gun (one bullet a second), `trigger gun_low` the second gun. The
pane's health takes two bullets: the first leaves a hole, the second breaks the pane, and touching the broken pane it
shatters it. `script glass_rows()` prints where the broken pane stands."""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402
import make_item_data  # noqa: E402

GLASS = "textures/glass/pane"
HOLE = "textures/glass/hole"
# the glass cuts a pane whose model carries this layer as one quad along fixed directions
SCRATCH = "textures/smf/window_scratch"

GLASS_DEFS = """// breakable glass: made by tools/make_glass_data.py

// A pane of a map: "model" names its flat model, cut into shards at load. It takes bullet holes, breaks when its
// health runs out and shatters under the next push.
entityDef func_fracture {
	"spawnclass"	"kuBrittleFracture"
	"model"	"models/glass/pane.ase"
	"mtr_decal"	"%s"
	"snd_shatter"	"glass_shatter"
	"snd_bullethole"	"glass_bullethole"
}

// what the glass test map's gun fires: a bullet that marks what bleeds, pushes and hurts, and makes no sound of its
// own; its fuse (it fizzles if it hits nothing for two seconds) has it move first on its first think
entityDef projectile_glasstest_bullet {
	"spawnclass"	"kuProjectile"
	"mass"	"0.1"
	"velocity"	"4000 0 0"
	"fuse"	"2"
	"contact_friction"	"0"
	"detonate_on_world"	"1"
	"detonate_on_actor"	"1"
	"impact_damage_effect"	"1"
	"def_damage"	"damage_glasstest_bullet"
	"push"	"400"
	"remove_time"	"500"
}

entityDef damage_glasstest_bullet {
	"damage"	"14"
}
""" % HOLE

MATERIALS = """// breakable glass: made by tools/make_glass_data.py

// Seen through from both sides; the shards' vertex colour fades them out as they fall.
%s
{
	twoSided
	translucent
	{
		blend	blend
		map		_white
		color	0.55, 0.8, 0.95, 0.55
		vertexColor
	}
}

// A bullet hole, darkening what lies behind it; its picture's white border stretches out past its square, which the
// glass does not clip a hole's polygon to.
%s
{
	translucent
	clamp
	{
		blend	filter
		map		%s
	}
}

// Marks a pane model to be cut as one quad; never drawn (the glass draws only its shards).
%s
{
	nonsolid
	noShadows
	{
		blend	gl_zero, gl_one
		map		_white
	}
}
""" % (GLASS, HOLE, HOLE, SCRATCH)

SOUND_SHADERS = """// breakable glass: made by tools/make_glass_data.py
sound glass_shatter {
	sound/glass/shatter.wav
}

sound glass_bullethole {
	sound/glass/bullethole.wav
}
"""

TONES = {
    "shatter": ["0.6", "whitenoise", "vol", "0.5", "highpass", "2000", "fade", "0", "0.6", "0.5"],
    "bullethole": ["0.08", "sine", "2400", "fade", "0", "0.08", "0.06"],
}

PANE_HALF_WIDTH, PANE_HALF_HEIGHT = 48, 40


def pane_ase(surfaces):
    """A pane in the y-z plane at x = 0 for each of the given materials, each its own object: two triangles, with
    texture coordinates spanning it. The glass cuts the first."""
    w, h = PANE_HALF_WIDTH, PANE_HALF_HEIGHT
    corners = [(0, -w, -h), (0, w, -h), (0, w, h), (0, -w, h)]
    uvs = [((y + w) / (2.0 * w), (h - z) / (2.0 * h)) for _, y, z in corners]
    faces = [(0, 1, 2), (0, 2, 3)]
    out = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "written by make_glass_data.py"', "*MATERIAL_LIST {",
           "\t*MATERIAL_COUNT %d" % len(surfaces)]
    for i, m in enumerate(surfaces):
        out += ["\t*MATERIAL %d {" % i, '\t\t*MATERIAL_NAME "%s"' % m, "\t\t*MAP_DIFFUSE {",
                '\t\t\t*BITMAP "%s.tga"' % m, "\t\t\t*UVW_U_TILING 1.0000", "\t\t\t*UVW_V_TILING 1.0000", "\t\t}",
                "\t}"]
    out.append("}")
    for i, m in enumerate(surfaces):
        out += ["*GEOMOBJECT {", '\t*NODE_NAME "%s"' % ("pane" if i == 0 else "layer%d" % i), "\t*NODE_TM {",
                "\t\t*TM_ROW0 1.0 0.0 0.0", "\t\t*TM_ROW1 0.0 1.0 0.0", "\t\t*TM_ROW2 0.0 0.0 1.0",
                "\t\t*TM_ROW3 0.0 0.0 0.0", "\t}", "\t*MESH {", "\t\t*TIMEVALUE 0",
                "\t\t*MESH_NUMVERTEX %d" % len(corners), "\t\t*MESH_NUMFACES %d" % len(faces),
                "\t\t*MESH_VERTEX_LIST {"]
        out += ["\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (j, *p) for j, p in enumerate(corners)]
        out += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
        out += ["\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0"
                % (j, *f) for j, f in enumerate(faces)]
        out += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(uvs), "\t\t*MESH_TVERTLIST {"]
        out += ["\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (j, *uv) for j, uv in enumerate(uvs)]
        out += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(faces), "\t\t*MESH_TFACELIST {"]
        out += ["\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (j, *f) for j, f in enumerate(faces)]
        out += ["\t\t}", "\t}", "\t*MATERIAL_REF %d" % i, "}"]
    return "\n".join(out) + "\n"


def hole_tga(size=32):
    """Uncompressed 24-bit TGA, top row first: a dark core and five dark cracks out of it on white, which darkens
    nothing."""
    c = (size - 1) / 2.0
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            spoke = abs(math.sin(5 * math.atan2(dy, dx) / 2)) > 0.96
            if r < 3.5:
                grey = 30
            elif r < 5.5 or (spoke and r < 13):
                grey = int(90 + 165 * (r - 3.5) / 9.5)
            else:
                grey = 255
            pixels += bytes((grey, grey, grey))
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 24, 0x20) + bytes(pixels)


# The start looks along x from 32 0 at eye height -60; the pane stands across its view 168 units ahead, the gun
# off to its left aims through the pane's left half (seen from the start) at the far wall.
PANE_X, PANE_Z = 200, -64
PANE_ORIGIN = "%d 0 %d" % (PANE_X, PANE_Z)
# behind the start, across the room
SCRATCHED_ORIGIN = "8 0 -64"
GUN_ORIGIN = "120 40 -50"
GUN_AIM = "400 -20 -60"
GUN_LOW_ORIGIN = "120 -40 -80"
GUN_LOW_AIM = "400 -5 -115"


def glass_map():
    ents = [([("classname", "worldspawn")], make_game_data.box_brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "32 0 -128"), ("angle", "0")], ()),
            ([("classname", "light"), ("name", "lamp"), ("origin", "288 0 -48"), ("light", "400")], ()),
            ([("classname", "func_fracture"), ("name", "pane"), ("origin", PANE_ORIGIN), ("health", "20")], ()),
            # out of the start's view, so that the shots above show only the first
            ([("classname", "func_fracture"), ("name", "scratched"), ("model", "models/glass/pane_scratched.ase"),
              ("origin", SCRATCHED_ORIGIN)], ()),
            ([("classname", "func_shootProjectile"), ("name", "gun"), ("def_projectile", "projectile_glasstest_bullet"),
              ("speed", "4000"), ("spawn_delay_ms", "1000"), ("target", "gun_aim"), ("origin", GUN_ORIGIN)], ()),
            ([("classname", "target_null"), ("name", "gun_aim"), ("origin", GUN_AIM)], ())]
    # After the rest, so that the pane keeps its entity number (which seeds its shards) in both kinds of game.
    # Net players start behind the start, out of its view, and cast their shadows away from it.
    for i, (y, initial) in enumerate(((-72, "1"), (72, "1"), (-112, None), (112, None))):
        pairs = [("classname", "info_player_deathmatch"), ("name", "dm%d" % (i + 1)), ("origin", "40 %d -128" % y)]
        if initial:
            pairs.append(("initial", initial))
        ents.append((pairs, ()))
    # a second gun, through the pane's lower right (seen from the start), far enough from the first gun's hits that
    # its hole stays when those shatter the pane
    ents.append(([("classname", "func_shootProjectile"), ("name", "gun_low"),
                  ("def_projectile", "projectile_glasstest_bullet"), ("speed", "4000"), ("spawn_delay_ms", "1000"),
                  ("target", "gun_low_aim"), ("origin", GUN_LOW_ORIGIN)], ()))
    ents.append(([("classname", "target_null"), ("name", "gun_low_aim"), ("origin", GUN_LOW_AIM)], ()))
    return make_game_data.map_text(ents)


# The pane's extent on the map, and the traces across it that glass_rows() prints, one line per row from the top, as
# the start sees it (its left is +y):
# "#" where a trace along x meets a shard of the broken pane ("trigger" contents, which only attached shards carry),
# "." where it passes. Every engine that holds the same shards prints the same lines.
ROW_STEP = 2
MAP_SCRIPT = """// The glass test map's script: made by tools/make_glass_data.py

// Where the broken pane still stands, as the start sees it: a line "pane " and %(cols)d marks for each of its
// %(rows)d rows from the top, left to right, "#" where a trace along x meets a shard attached to it, "." where it
// passes (a hole, or a pane not yet broken).
void glass_rows() {
	float y;
	float z;
	string row;
	vector at;
	for (z = %(top)d; z > %(bottom)d; z = z - %(step)d) {
		row = "pane ";
		for (y = %(left)d; y > %(right)d; y = y - %(step)d) {
			at = '0 1 0' * y + '0 0 1' * z;
			if (sys.tracePoint(at + '%(near)d 0 0', at + '%(far)d 0 0', %(trigger)d, $gun_aim) < 1) {
				row = row + "#";
			} else {
				row = row + ".";
			}
		}
		sys.println(row);
	}
}
""" % {"cols": 2 * PANE_HALF_WIDTH // ROW_STEP, "rows": 2 * PANE_HALF_HEIGHT // ROW_STEP,
       "top": PANE_Z + PANE_HALF_HEIGHT - ROW_STEP // 2, "bottom": PANE_Z - PANE_HALF_HEIGHT,
       "left": PANE_HALF_WIDTH - ROW_STEP // 2, "right": -PANE_HALF_WIDTH, "step": ROW_STEP,
       "near": PANE_X - 10, "far": PANE_X + 10, "trigger": 0x1000}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    write = make_game_data.write_if_changed
    write(os.path.join(base, "def", "glass.def"), GLASS_DEFS)
    write(os.path.join(base, "materials", "glass.mtr"), MATERIALS)
    write(os.path.join(base, "models", "glass", "pane.ase"), pane_ase([GLASS]))
    write(os.path.join(base, "models", "glass", "pane_scratched.ase"), pane_ase([GLASS, SCRATCH]))
    make_game_data.write_bytes_if_changed(os.path.join(base, "textures", "glass", "hole.tga"), hole_tga())
    write(os.path.join(base, "sound", "glass.sndshd"), SOUND_SHADERS)
    for name, synth in TONES.items():
        make_item_data.write_tone(os.path.join(base, "sound", "glass", name + ".wav"), synth)
    folder = os.path.join(base, "maps", "game")
    text = glass_map()
    write(os.path.join(folder, "glasstest.map"), text)
    write(os.path.join(folder, "glasstest.script"), MAP_SCRIPT)
    make_game_data.write_world(os.path.join(folder, "glasstest.proc"))
    make_aas.write_one_room_navigation(os.path.join(folder, "glasstest"), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
