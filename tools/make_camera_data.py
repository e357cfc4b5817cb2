#!/usr/bin/env python3
"""Writes the camera test map and what it needs into the game folder:

  def/cameras.def               the animated camera, camera view, effect and teleporter entity definitions
  fx/camtest.fx                 a flash: one light that fades out over two seconds, then ends
  fx/fxtest.fx                  the effect tests' effects: every kind of action, with windows by delay,
                                duration and restart, fades and fires
  cameras/camtest.md5camera     a recorded camera path of 4 s: a flight down the box room, a cut, and a
                                turn on the way back to the start
  maps/game/camtest.map         the box room of testbox with the looping camera, the flash (part of the
                                cinematic, so that it runs while the camera does) and a dim lamp
  maps/game/camtest.script      its script: starts the camera at once
  maps/game/camtest.proc        its world (make_world.py), as testbox's

  make_camera_data.py <base folder>        the shipped data
  make_camera_data.py --corpus <folder>    camera path seeds for the reader's fuzz target
  make_camera_data.py --fx-corpus <folder> seeds of the effect's restore and snapshot fuzz targets
                                           (<folder>/FxRestore, <folder>/FxSnapshot)

Files are replaced only when their bytes change; output is the same on every run."""

import importlib.util
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_game_data  # noqa: E402
from make_base_data import write_if_changed  # noqa: E402

CAMERA_DEFS = """// cameras and effects: made by tools/make_camera_data.py

entityDef func_cameraanim {
	"spawnclass"	"kuCameraAnim"
}

entityDef func_cameraview {
	"spawnclass"	"kuCameraView"
}

entityDef func_fx {
	"spawnclass"	"kuEntityFx"
}

entityDef func_teleporter {
	"spawnclass"	"kuTeleporter"
}
"""

FX = """// effects of the camera test map: made by tools/make_camera_data.py

fx fx/camtest_flash {
	{
		delay 0
		duration 2
		fadeOut 2
		light "lights/defaultPointLight", 1, 0.9, 0.7, 480
	}
}
"""

FX_TEST = """// effects the effect tests play: made by tools/make_camera_data.py

fx fxtest/window { { delay 0.5 duration 1 light "lights/defaultPointLight", 1, 0.5, 0.25, 200 } }
fx fxtest/restart { { delay 0.25 duration 0.5 restart 1 model "fx_model" } }
fx fxtest/fade {
	{ duration 5 fadeOut 2 light "lights/defaultPointLight", 1, 0.5, 0.25, 100 }
	{ duration 5 fadeIn 2 model "fx_model" }
}
fx fxtest/fire {
	{ name "late" delay 10 duration 1 sound "fx_snd" }
	{ duration 1 fire "late" decal "fx_decal" size 16 }
	{ delay 3 duration 1 shake 0.5, 4, 300, 0, 0 }
	{ duration 1 model "fx_model" }
	{ duration 1 particle "fx_particle" }
}
fx fxtest/shots {
	{ duration 1 launch "fx_rocket" }
	{ duration 1 launch "fx_missing" }
	{ duration 1 shockwave "fx_wave" offset 0, 0, 8 }
}
fx fxtest/short { { duration 0.1 light "lights/defaultPointLight", 1, 1, 1, 50 } }
"""

MAP_SCRIPT = """// The camera test map's script: the recorded camera takes over the view at once and flies its loop until
// the map ends; "trigger flash" at the console lights the room for two seconds.
void main() {
	sys.println("camtest: the camera starts at " + sys.getTime());
	sys.trigger($cam);
}
"""


def fmt(v):
    text = "%.6f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def look_quat(yaw, pitch):
    """The compressed orientation (x, y, z with w >= 0) of a view turned by yaw about z, then pitched down."""
    cy, sy = math.cos(math.radians(yaw) / 2), math.sin(math.radians(yaw) / 2)
    cp, sp = math.cos(math.radians(pitch) / 2), math.sin(math.radians(pitch) / 2)
    # the yaw quaternion times the pitch one, both as rotations of the axes' rows
    w = cy * cp
    x = -sy * sp
    y = cy * sp
    z = sy * cp
    if w < 0:
        x, y, z = -x, -y, -z
    return (x, y, z)


def camera_text(frames, rate, cuts, command="camtest"):
    lines = ["MD5Version 10", 'commandline "%s"' % command, "", "numFrames %d" % len(frames),
             "frameRate %d" % rate, "numCuts %d" % len(cuts), "", "cuts {"]
    lines += ["\t%d" % c for c in cuts]
    lines += ["}", "", "camera {"]
    for pos, quat, fov in frames:
        lines.append("\t( %s ) ( %s ) %s" % (" ".join(fmt(v) for v in pos), " ".join(fmt(v) for v in quat),
                                             fmt(fov)))
    lines.append("}")
    return "\n".join(lines) + "\n"


def flight():
    """96 frames at 24 fps: 48 down the room from the start, looking ahead; a cut; 48 turning back on the way
    to the start."""
    frames = []
    for i in range(48):
        t = i / 47.0
        frames.append(((48 + 240 * t, -40 + 80 * t, -64 + 24 * t), look_quat(10 * t, 8), 90))
    for i in range(48):
        t = i / 47.0
        frames.append(((448 - 384 * t, 64 - 128 * t, -24 - 40 * t), look_quat(180 + 150 * t, 4), 90 - 20 * t))
    return frames


def camtest_map():
    return make_game_data.map_text([
        ([("classname", "worldspawn")], make_game_data.box_brushes()),
        ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 -96"), ("angle", "0")], ()),
        ([("classname", "light"), ("name", "lamp"), ("origin", "288 0 -48"), ("light", "400"),
          ("_color", "0.25 0.25 0.25")], ()),
        ([("classname", "func_cameraanim"), ("name", "cam"), ("origin", "64 0 -64"), ("anim", "fly"),
          ("anim fly", "cameras/camtest.md5camera"), ("cycle", "-1")], ()),
        ([("classname", "func_fx"), ("name", "flash"), ("origin", "256 0 -64"), ("fx", "fx/camtest_flash"),
          ("triggered", "1"), ("cinematic", "1")], ()),
    ])


# seeds of the camera reader's fuzz target: the shipped path, a short one with cuts, and near misses
def corpus():
    two = [((0, 0, 0), (0, 0, 0), 90), ((10, 0, 0), (0, 0, 0.5), 60)]
    three = two + [((20, 5, 0), (0.1, 0, 0.5), 75)]
    return [
        ("shipped.md5camera", camera_text(flight(), 24, [47])),
        ("cuts.md5camera", camera_text(three, 30, [1, 2])),
        ("one_frame.md5camera", camera_text(two[:1], 1, [])),
        ("bad_version.md5camera", camera_text(two, 24, []).replace("MD5Version 10", "MD5Version 11")),
        ("bad_cut.md5camera", camera_text(three, 24, [3])),
        ("cut_frames.md5camera", "\n".join(camera_text(three, 24, []).splitlines()[:-2]) + "\n"),
    ]


def fx_record(s, started, count, light=False):
    """An effect entity's own record over fx/fuzz of the fuzz targets (four actions)."""
    s.int(started)
    s.int(started + 1)
    s.string("fx/fuzz")
    s.string("fx/fuzz")
    s.int(count)
    for i in range(count):
        s.byte(1 if light and i == 0 else 0)
        if light and i == 0:
            s.zeros(148)        # render light up to the material
            s.string("lights/fuzz")
            s.zeros(48 + 4)     # parameters, emitter
        s.byte(0)
        s.float(0.1 if i == 0 else 0.0)
        s.int(started)
        s.zeros(4)              # the one-shot guards


def fx_restore_corpus():
    found = importlib.util.spec_from_file_location("savegame_seeds", os.path.join(HERE, "make_savegame_seeds.py"))
    seeds = importlib.util.module_from_spec(found)
    found.loader.exec_module(seeds)
    out = []
    for name, started, count, light in (("plain", 100, 4, False), ("light", 100, 4, True),
                                         ("wrong_count", 100, 3, False), ("huge_count", 100, 1 << 30, False)):
        s = seeds.Save()
        if count > 4:
            s.int(started)
            s.int(started)
            s.string("fx/fuzz")
            s.string("fx/fuzz")
            s.int(count)
        else:
            fx_record(s, started, count, light)
        out.append((name, s.file()))
    none = seeds.Save()
    none.int(-1)
    none.int(-1)
    none.string("")
    none.string("")
    none.int(0)
    out.append(("none", none.file()))
    out.append(("cut", out[1][1][:-9]))
    return out


def fx_snapshot(index, start):
    """A static entity's snapshot at the origin (its origin and axis raw, then no binding), then the
    effect's index and start."""
    bits = struct.pack("<3f", 0, 0, 0) + struct.pack("<3f", 0, 0, 0) + struct.pack("<i", 0)
    return bits + struct.pack("<i", index) + struct.pack("<i", start)


def fx_snapshot_corpus():
    return [("first", fx_snapshot(0, 1)), ("second", fx_snapshot(1, 5)), ("unknown", fx_snapshot(77, 1)),
            ("none", fx_snapshot(-1, 1)), ("past", fx_snapshot(0, -2147483647)),
            ("twice", fx_snapshot(0, 1) + fx_snapshot(1, 1)), ("cut", fx_snapshot(0, 1)[:-3])]


def main(argv):
    if len(argv) == 3 and argv[1] == "--fx-corpus":
        for sub, seeds in (("FxRestore", fx_restore_corpus()), ("FxSnapshot", fx_snapshot_corpus())):
            os.makedirs(os.path.join(argv[2], sub), exist_ok=True)
            for name, data in seeds:
                write_if_changed(os.path.join(argv[2], sub, name), data)
        return 0
    if len(argv) == 3 and argv[1] == "--corpus":
        os.makedirs(argv[2], exist_ok=True)
        for name, text in corpus():
            make_game_data.write_if_changed(os.path.join(argv[2], name), text)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    folder = os.path.join(base, "maps", "game")
    make_game_data.write_if_changed(os.path.join(base, "def", "cameras.def"), CAMERA_DEFS)
    make_game_data.write_if_changed(os.path.join(base, "fx", "camtest.fx"), FX)
    make_game_data.write_if_changed(os.path.join(base, "fx", "fxtest.fx"), FX_TEST)
    make_game_data.write_if_changed(os.path.join(base, "cameras", "camtest.md5camera"),
                                    camera_text(flight(), 24, [47]))
    make_game_data.write_if_changed(os.path.join(folder, "camtest.map"), camtest_map())
    make_game_data.write_if_changed(os.path.join(folder, "camtest.script"), MAP_SCRIPT)
    make_game_data.write_world(os.path.join(folder, "camtest.proc"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
