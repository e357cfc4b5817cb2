#!/usr/bin/env python3
"""Writes the trigger test map and what it needs into the game folder:

  def/triggers.def                  an entity definition for every trigger and target class
  maps/game/triggertest.map         one room (as movertest's): a volume across the room that puts a lamp out and
                                    runs a mover up its curve, a volume at the far end that ends the level (on to
                                    game/box), and a trigger of every other kind and a target of every class,
                                    wired to lights, movers, a door and the player
  maps/game/triggertest.script      the functions the triggers' "call" keys name, each printing
                                    "triggertest: <name> at <ms>"
  maps/game/triggertest.proc        its world (make_world.py's one room, as movertest's)
  maps/game/triggertest.aas48, 96   its navigation files (make_aas.py's room)

Usage: make_trigger_map.py <base folder>. Files are replaced only when their bytes change."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402

TRIGGERS = [
    ("trigger_multiple", "kuTrigger_Multi"),
    ("trigger_flag", "kuTrigger_Flag"),
    ("trigger_entityname", "kuTrigger_EntityName"),
    ("trigger_timer", "kuTrigger_Timer"),
    ("trigger_count", "kuTrigger_Count"),
    ("trigger_hurt", "kuTrigger_Hurt"),
    ("trigger_fade", "kuTrigger_Fade"),
    ("trigger_touch", "kuTrigger_Touch"),
]

# target_endlevel is the campaign maps' (make_campaign_maps.py)
TARGETS = [
    ("target_remove", "kuTarget_Remove"),
    ("target_show", "kuTarget_Show"),
    ("target_damage", "kuTarget_Damage"),
    ("target_sessioncommand", "kuTarget_SessionCommand"),
    ("target_waitforbutton", "kuTarget_WaitForButton"),
    ("target_setglobalshadertime", "kuTarget_SetGlobalShaderTime"),
    ("target_setshaderparm", "kuTarget_SetShaderParm"),
    ("target_setshadertime", "kuTarget_SetShaderTime"),
    ("target_fadeentity", "kuTarget_FadeEntity"),
    ("target_lightfadein", "kuTarget_LightFadeIn"),
    ("target_lightfadeout", "kuTarget_LightFadeOut"),
    ("target_give", "kuTarget_Give"),
    ("target_giveemail", "kuTarget_GiveEmail"),
    ("target_setmodel", "kuTarget_SetModel"),
    ("target_setinfluence", "kuTarget_SetInfluence"),
    ("target_setkeyval", "kuTarget_SetKeyVal"),
    ("target_setfov", "kuTarget_SetFov"),
    ("target_setprimaryobjective", "kuTarget_SetPrimaryObjective"),
    ("target_lock_door", "kuTarget_LockDoor"),
    ("target_callobjectfunction", "kuTarget_CallObjectFunction"),
    ("target_enablelevelweapons", "kuTarget_EnableLevelWeapons"),
    ("target_tip", "kuTarget_Tip"),
    ("target_givesecurity", "kuTarget_GiveSecurity"),
    ("target_removeweapons", "kuTarget_RemoveWeapons"),
    ("target_leveltrigger", "kuTarget_LevelTrigger"),
    ("target_checkpoint", "kuTarget_Checkpoint"),
    ("target_enablestamina", "kuTarget_EnableStamina"),
    ("target_fadesoundclass", "kuTarget_FadeSoundClass"),
    ("target_rumblejoystick", "kuTarget_RumbleJoystick"),
    ("target_achievement", "kuTarget_Achievement"),
]


def defs():
    lines = ["// trigger volumes and targets: made by tools/make_trigger_map.py", ""]
    for name, cls in TRIGGERS + TARGETS:
        lines += ["entityDef %s {" % name, '\t"spawnclass"\t"%s"' % cls, "}", ""]
    lines += ["// what a hurt trigger deals by default", "entityDef damage_painTrigger {", '\t"damage"\t"1"', "}",
              ""]
    return "\n".join(lines)


CALLS = ["entered", "timed", "counted", "named", "hurt", "touched", "faded"]

MAP_SCRIPT = """// The trigger test map's script: the functions its triggers call, each telling the game time in ms.

void tell(string what) {
	sys.println("triggertest: " + what + " at " + sys.getTime() * 1000);
}
""" + "".join("\nvoid %s() {\n\ttell(\"%s\");\n}\n" % (c, c) for c in CALLS) + """
void main() {
	tell("started");
}
"""

# in view of the start, off to its left: the walk-in volume runs it up its own curve
DISPLAY = ("display", "480 100 -64", "2 ( ( 480 100 -64 ) ( 480 100 32 ) )")


def volume(half_x, half_y=127, half_z=127):
    return [("mins", "%d %d %d" % (-half_x, -half_y, -half_z)), ("maxs", "%d %d %d" % (half_x, half_y, half_z))]


def trigger_map():
    ents = [([("classname", "worldspawn")], make_game_data.box_brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "32 0 -128"), ("angle", "0")], ()),
            ([("classname", "light"), ("name", "lamp"), ("origin", "288 0 -48"), ("light", "400")], ()),
            # a red lamp low on the right of the view: the walk-in volume puts it out
            ([("classname", "light"), ("name", "lamp_out"), ("origin", "448 -100 -96"), ("light", "160"),
              ("_color", "1 0.2 0.2")], ())]
    ents.append(([("classname", "mover_scripted"), ("name", DISPLAY[0]), ("origin", DISPLAY[1]), ("move_time", "1"),
                  ("curve_CatmullRomSpline", DISPLAY[2])], ()))
    # the walk-in volume across the room at x 160..224, fired once
    ents.append(([("classname", "trigger_multiple"), ("name", "walk_in"), ("origin", "192 0 0"), ("wait", "-1"),
                  ("call", "entered"), ("target", "fade_lamp"), ("target1", "display")] + volume(32), ()))
    ents.append(([("classname", "target_lightfadeout"), ("name", "fade_lamp"), ("origin", "192 0 64"),
                  ("fadetime", "0.1"), ("target", "lamp_out")], ()))
    # the far end ends the level
    ents.append(([("classname", "trigger_multiple"), ("name", "exit_trigger"), ("origin", "480 0 0"),
                  ("wait", "-1"), ("target", "exit")] + volume(31), ()))
    ents.append(([("classname", "target_endlevel"), ("name", "exit"), ("origin", "480 0 -96"),
                  ("nextMap", "game/box")], ()))

    # the other triggers, out of the player's way along the near wall, each calling its function
    ents.append(([("classname", "trigger_timer"), ("name", "ticker"), ("origin", "64 -96 96"), ("start_on", "1"),
                  ("wait", "1"), ("random", "0"), ("target", "counter")], ()))
    ents.append(([("classname", "trigger_count"), ("name", "counter"), ("origin", "96 -96 96"), ("count", "3"),
                  ("call", "counted"), ("target", "lamp_key")], ()))
    ents.append(([("classname", "trigger_entityname"), ("name", "named"), ("origin", "128 -96 96"),
                  ("entityname", "player1"), ("call", "named")] + volume(8, 8, 8), ()))
    ents.append(([("classname", "trigger_hurt"), ("name", "hurt"), ("origin", "160 -96 96"), ("on", "0"),
                  ("call", "hurt")] + volume(8, 8, 8), ()))
    ents.append(([("classname", "trigger_fade"), ("name", "fade"), ("origin", "192 -96 96"), ("call", "faded"),
                  ("target", "shader_time")], ()))
    ents.append(([("classname", "trigger_touch"), ("name", "toucher"), ("origin", "224 -96 96"),
                  ("call", "touched")] + volume(8, 8, 8), ()))
    ents.append(([("classname", "trigger_flag"), ("name", "flag"), ("origin", "256 -96 96"), ("team", "0")] +
                 volume(8, 8, 8), ()))

    # the door a target locks, and the other targets, wired to the lamps, the mover, the door and the player
    ents.append(([("classname", "func_door"), ("name", "door"), ("origin", "320 96 -96"), ("movedir", "-2"),
                  ("mins", "-15 -15 -15"), ("maxs", "15 15 15")], ()))
    wired = [
        ("target_lock_door", "lock", [("target", "door"), ("locked", "1")]),
        ("target_setkeyval", "lamp_key", [("target", "lamp"), ("keyval", "gui_state;counted")]),
        ("target_setshaderparm", "shader", [("target", "lamp"), ("shaderParm3", "1"), ("toggle", "1")]),
        ("target_setshadertime", "shader_time", [("target", "lamp")]),
        ("target_setglobalshadertime", "global_time", [("globalParm", "2")]),
        ("target_fadeentity", "fade_display", [("target", "display"), ("fadetime", "1"), ("_color", "1 0 0")]),
        ("target_lightfadein", "fade_in", [("target", "lamp_out"), ("fadetime", "1")]),
        ("target_show", "show", [("target", "display")]),
        ("target_remove", "remove", [("target", "flag")]),
        ("target_damage", "damage", [("target", "door")]),
        ("target_setmodel", "set_model", [("target", "display"), ("newmodel", "models/items/cube.ase")]),
        ("target_callobjectfunction", "call_object", [("call", "nothing")]),
        ("target_sessioncommand", "session", [("command", "endOfDemo")]),
        ("target_waitforbutton", "wait_fire", [("target", "display")]),
        ("target_give", "give", [("item", "no_such_item")]),
        ("target_giveemail", "give_email", [("email", "no_such_email")]),
        ("target_givesecurity", "give_security", [("text_security", "#str_security")]),
        ("target_setfov", "fov", [("fov", "60"), ("time", "1")]),
        ("target_setprimaryobjective", "objective", []),
        ("target_enablelevelweapons", "weapons", [("disable", "0")]),
        ("target_tip", "tip", [("text_title", "#str_tip_title"), ("text_tip", "#str_tip")]),
        ("target_leveltrigger", "level_trigger", [("levelName", "game/box"), ("triggerName", "exit_trigger")]),
        ("target_checkpoint", "checkpoint", []),
        ("target_enablestamina", "stamina", [("enable", "1")]),
        ("target_fadesoundclass", "sound_fade", [("fadeTime", "1"), ("fadeDB", "6"), ("fadeClass", "1")]),
        ("target_achievement", "achievement", [("achievement", "20")]),
        ("target_setinfluence", "influence", [("radius", "64"), ("effect_lights", "1"), ("time", "1")]),
        ("target_removeweapons", "remove_weapons", []),
        ("target_rumblejoystick", "rumble", [("high_magnitude", "0.5"), ("high_duration", "200")]),
    ]
    for i, (cls, name, keys) in enumerate(wired):
        ents.append(([("classname", cls), ("name", name), ("origin", "%d 96 96" % (32 + 16 * i))] + keys, ()))
    return make_game_data.map_text(ents)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    folder = os.path.join(base, "maps", "game")
    make_game_data.write_if_changed(os.path.join(base, "def", "triggers.def"), defs())
    text = trigger_map()
    make_game_data.write_if_changed(os.path.join(folder, "triggertest.map"), text)
    make_game_data.write_if_changed(os.path.join(folder, "triggertest.script"), MAP_SCRIPT)
    make_game_data.write_world(os.path.join(folder, "triggertest.proc"))
    make_aas.write_one_room_navigation(os.path.join(folder, "triggertest"), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
