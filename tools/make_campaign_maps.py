#!/usr/bin/env python3
"""Writes the maps the front end names: the three campaigns' levels, their demos and the developer list's
walk test, each a small row of lit rooms of its own size and light colour.

  def/campaign.def                the level exit's entity definitions and the ammunition the levels hold
  models/campaign/door.ase        the doors between a level's rooms, their material and picture
  def/campaign_maps.def           each map's mapDef: its name and description texts
  strings/english_maps.lang       those texts in English
  maps/<name>.map                 its start, lights, a few pickups and props, and (campaign levels) an exit
                                  naming the next level of its campaign, the last one ending the game, with
                                  the volume across the last room's far end that fires it
  maps/<name>.proc                its world (make_world.py's row of rooms)
  maps/<name>.aas48, .aas96       its navigation files (make_aas.py's row)

Usage: make_campaign_maps.py <base folder>. Files are replaced only when their bytes change."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402
import make_item_data  # noqa: E402
import make_sideroom_map  # noqa: E402
import make_world  # noqa: E402

WALL = 16
# the doorways between a campaign level's rooms: half their width, their height, and half the wall's thickness
DOOR_HALF, DOOR_HEIGHT, DOOR_WALL = 48, 128, 4
# how far before and behind a door its trigger reaches: a player whose box comes that near opens it. The default
# of 120 reached over the start of a narrow first room, so that its door opened as the level began
DOOR_REACH = 64
START_X, PLAYER_HALF = 64, 16
MONSTER_KINDS = ("grunt", "gunner", "drone")
MAX_MONSTERS = 3

# Each campaign's levels in play order: map name, title, description, rooms, room width, half height,
# light colour. The first and last of each are the ones the shell's campaign table starts and ends on.
VORK = [
    ("game/box", "Box", "A lone grey room where the first shift starts.", 1, 512, 128, "1 1 1"),
    ("game/landing", "Landing Pad", "Two bays under the amber landing lights.", 2, 320, 112, "1 0.8 0.5"),
    ("game/intake", "Intake Bays", "Three long bays where the freight comes in.", 3, 288, 104, "0.9 0.9 0.6"),
    ("game/sodiumrun", "Sodium Run", "A low tunnel lit in sodium orange.", 4, 224, 96, "1 0.6 0.3"),
    ("game/offices", "Front Offices", "Two bright offices behind the front desk.", 2, 384, 120, "0.85 0.9 1"),
    ("game/relay", "Signal Relay", "A green-lit hall of humming racks.", 3, 256, 112, "0.6 1 0.6"),
    ("game/pumps", "Pump Hall", "A tall blue hall of pipes and pumps.", 2, 448, 144, "0.5 0.7 1"),
    ("game/reactor", "Reactor Ring", "Four warm chambers around the core.", 4, 256, 128, "1 0.5 0.4"),
    ("game/archive", "Archive Vaults", "Dim vaults of old records.", 3, 320, 96, "0.8 0.7 0.6"),
    ("game/cargo", "Cargo Lift", "A single high shaft for heavy loads.", 1, 512, 144, "0.9 0.8 0.4"),
    ("game/whitewing", "White Wing", "The first wing of clean white labs.", 2, 352, 104, "0.95 1 1"),
    ("game/violetwing", "Violet Wing", "The second wing, under violet lamps.", 3, 288, 104, "0.8 0.6 1"),
    ("game/tram", "Tram Line", "A long run of platforms along the rails.", 4, 288, 96, "0.7 0.8 0.9"),
    ("game/foundry", "Foundry", "Hot red halls where the metal is cast.", 2, 416, 136, "1 0.4 0.2"),
    ("game/vents", "Ventilation", "Narrow cold ducts between the levels.", 4, 192, 96, "0.6 0.9 1"),
    ("game/beacon", "Beacon Tower", "The tower's cyan-lit switch rooms.", 2, 320, 128, "0.4 1 1"),
    ("game/storage", "Cold Storage", "Frosted rooms kept near freezing.", 3, 256, 112, "0.7 0.85 1"),
    ("game/refinery", "Refinery", "Yellow-lit tanks and catwalks.", 3, 352, 120, "1 0.9 0.3"),
    ("game/terminus", "Terminus", "The station at the end of the line.", 2, 480, 104, "0.9 0.7 0.9"),
    ("game/canyon", "Red Canyon", "Out under the red sky at last.", 1, 512, 160, "1 0.45 0.35"),
    ("game/observatory", "Observatory", "A dark dome that looks at the stars.", 2, 384, 152, "0.6 0.6 1"),
    ("game/mosshollow", "Moss Hollow", "The upper caves, lit by glowing moss.", 3, 320, 128, "0.5 1 0.5"),
    ("game/darkhollow", "Dark Hollow", "The deeper caves, where the moss gives out.", 4, 256, 112, "0.4 0.8 0.5"),
    ("game/temple", "Old Temple", "Gold-lit halls older than the base.", 3, 384, 144, "1 0.85 0.5"),
    ("game/crucible", "The Crucible", "The burning heart under the temple.", 2, 448, 160, "1 0.3 0.3"),
    ("game/gate", "The Gate", "The last hall before the way out.", 1, 480, 144, "0.9 0.5 1"),
    ("game/box_final", "Box Finale", "Back in the grey room, where it ends.", 1, 512, 128, "0.8 0.8 0.8"),
]

MORD = [
    ("game/box_mord", "Mord Box", "A lone bronze room where the second shift starts.", 1, 512, 128, "1 0.8 0.6"),
    ("game/mord_dock", "Mord Dock", "Two bays where the shuttles dock.", 2, 352, 112, "0.7 0.9 1"),
    ("game/mord_yard", "Mord Yard", "An open yard under floodlights.", 1, 480, 152, "1 1 0.8"),
    ("game/mord_halls", "Mord Halls", "Four long halls of the old station.", 4, 256, 104, "0.9 0.8 0.7"),
    ("game/mord_works", "Mord Works", "The machine shops, lit in orange.", 3, 320, 120, "1 0.65 0.35"),
    ("game/mord_shaft", "Mord Shaft", "A deep shaft with a green glow below.", 2, 288, 160, "0.55 1 0.7"),
    ("game/mord_depot", "Mord Depot", "Racks of crates under white lamps.", 3, 288, 112, "0.95 0.95 0.9"),
    ("game/mord_spire", "Mord Spire", "The tall spire's blue rooms.", 2, 384, 144, "0.5 0.6 1"),
    ("game/mord_vault", "Mord Vault", "Sealed vaults in purple light.", 3, 256, 96, "0.75 0.5 1"),
    ("game/mord_rift", "Mord Rift", "Where the floor splits open, lit red.", 2, 448, 136, "1 0.35 0.4"),
    ("game/mord_heart", "Mord Heart", "The pulsing heart of the station.", 4, 224, 128, "1 0.5 0.6"),
    ("game/box_mord_final", "Mord Finale", "The bronze room once more, where it ends.", 1, 512, 128, "0.9 0.7 0.5"),
]

KELD = [
    ("game/keld_box", "Keld Box", "A lone teal room where the third shift starts.", 1, 512, 128, "0.6 1 0.9"),
    ("game/keld_outpost", "Keld Outpost", "A small outpost at the edge of the ice.", 2, 320, 112, "0.8 0.95 1"),
    ("game/keld_mines", "Keld Mines", "Three tunnels of the old mines.", 3, 256, 96, "0.9 0.7 0.4"),
    ("game/keld_bridge", "Keld Bridge", "A long bridge over the chasm.", 4, 256, 120, "0.6 0.7 1"),
    ("game/keld_lab", "Keld Lab", "Sterile rooms under pale green light.", 2, 384, 104, "0.75 1 0.75"),
    ("game/keld_tower", "Keld Tower", "The tower's tall amber rooms.", 2, 288, 160, "1 0.75 0.4"),
    ("game/keld_depths", "Keld Depths", "Dark halls far below the ice.", 3, 320, 136, "0.5 0.55 0.9"),
    ("game/keld_final", "Keld Finale", "The teal room again, where it ends.", 1, 512, 128, "0.5 0.9 0.8"),
]

# the shell's own campaign table starts and ends the third campaign on these two
KELD_SHELL = [
    ("game/box_keld", "Keld Start", "The teal room at the third campaign's start.", 1, 512, 128, "0.55 0.95 1"),
    ("game/box_keld_final", "Keld End", "The teal room at the third campaign's end.", 1, 512, 128, "0.45 0.85 0.9"),
]

# maps with no exit: the menu's two demos and the developer list's walk test
OTHERS = [
    ("game/box_demo", "Demo Box", "Two rooms to walk about in the demo.", 2, 384, 128, "1 0.9 0.7"),
    ("game/box_keld_demo", "Keld Demo", "Three teal rooms for the press demo.", 3, 288, 112, "0.6 0.9 1"),
    ("testmaps/walk", "Walk Test", "Four plain rooms in a row to walk through.", 4, 256, 96, "1 1 1"),
]

EXIT_DEFS = """// the level exit and the campaign's ammunition: made by tools/make_campaign_maps.py

// triggered, it ends the level: "nextMap" names the level after it, "endOfGame" ends the campaign
entityDef target_endlevel {
	"spawnclass"	"kuTarget_EndLevel"
}

// the volume the player walks into at the far end of the last room: it fires the exit once
entityDef trigger_exit {
	"spawnclass"	"kuTrigger_Multi"
	"wait"	"-1"
}

// two clips of the pistol's bullets
entityDef item_ammo_bullets {
	"spawnclass"	"kuItem"
	"model"	"models/items/cube.ase"
	"size"	"16"
	"spin"	"1"
	"inv_name"	"Bullets"
	"inv_ammo_bullets"	"24"
	"snd_acquire"	"item_pickup"
}
"""


def campaigns():
    """Each campaign's levels in play order; the third as the developer list has it and as the shell plays it."""
    return (VORK, MORD, KELD, KELD_SHELL[:1] + KELD[1:-1] + KELD_SHELL[1:])


DOOR_MODEL = "models/campaign/door.ase"
DOOR_MATERIAL = "models/campaign/door"
DOOR_MATERIALS = """// the campaign levels' doors: made by tools/make_campaign_maps.py
models/campaign/door
{
	diffusemap	models/campaign/door
}
"""


def door_ase():
    """A door the size of its doorway, of its own material."""
    corners = [(x, y, z) for z in (-DOOR_HEIGHT // 2, DOOR_HEIGHT // 2) for y in (-DOOR_HALF, DOOR_HALF)
               for x in (-DOOR_WALL, DOOR_WALL)]
    text = make_item_data.cube_ase(corners)
    assert '"models/items/cube.tga"' in text
    return text.replace('"models/items/cube.tga"', '"%s.tga"' % DOOR_MATERIAL)


def door_tga():
    """A 32 x 32 pale steel picture with dark seams: four panels and a band across the middle."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 32, 32, 24, 0)
    out = bytearray()
    for y in range(32):
        for x in range(32):
            seam = x in (0, 15, 16, 31) or y in (0, 31) or 14 <= y <= 17
            out += bytes((120, 120, 112)) if seam else bytes((240, 236, 225))  # blue, green, red
    return header + bytes(out)


def exits():
    """Each campaign level's exit keys: the next level in its campaign's order, or the end of the game."""
    out = {}
    for levels in (VORK, MORD, KELD):
        for i, level in enumerate(levels):
            out[level[0]] = levels[i + 1][0] if i + 1 < len(levels) else None
    # the shell's third campaign starts on its own first map and goes on as the developer list does
    out["game/box_keld"] = KELD[1][0]
    out["game/box_keld_final"] = None
    return out


def all_maps():
    return VORK + MORD + KELD + KELD_SHELL + OTHERS


def string_key(name, suffix=""):
    return "#str_map_" + name.replace("/", "_") + suffix


def shell_brushes(rooms, width, half):
    """Floor, ceiling and the four outer walls around the whole row, WALL thick, of the opaque wall material, so
    that neither a body nor a monster's sight passes them."""
    lo = (0, -half, -half)
    hi = (rooms * width, half, half)
    return [make_game_data.brush(mins, maxs, make_game_data.WALL_MATERIAL)
            for mins, maxs in make_game_data.box_corners(lo, hi, WALL)]


def lintel(half):
    """The top of a doorway between rooms: DOOR_HEIGHT over the floor."""
    return -half + DOOR_HEIGHT


def inner_wall_brushes(rooms, width, half):
    """The walls between rooms, each with its doorway about the row's middle line and a lintel over it."""
    out = []
    for i in range(1, rooms):
        x = i * width
        for mins, maxs in (((x - DOOR_WALL, -half, -half), (x + DOOR_WALL, -DOOR_HALF, half)),
                           ((x - DOOR_WALL, DOOR_HALF, -half), (x + DOOR_WALL, half, half)),
                           ((x - DOOR_WALL, -DOOR_HALF, lintel(half)), (x + DOOR_WALL, DOOR_HALF, half))):
            out.append(make_game_data.brush(mins, maxs, make_game_data.WALL_MATERIAL))
    return out


def door_x(i, width):
    """The origin of the door in the wall after room i - 1: just on the near room's side of the portal."""
    return i * width - DOOR_WALL // 2


def door_reach_clear_of_start(width):
    """Whether the start's box stays out of the first door's trigger, as the door grows it from its model."""
    return START_X + PLAYER_HALF < door_x(1, width) - (DOOR_WALL - 1) - DOOR_REACH


def door_bounds(half):
    """The door's model bounds one unit inside its doorway (the clip world grows them)."""
    high = DOOR_HEIGHT // 2
    return [("mins", "%d %d %d" % (1 - DOOR_WALL, 1 - DOOR_HALF, 1 - high)),
            ("maxs", "%d %d %d" % (DOOR_WALL - 1, DOOR_HALF - 1, high - 1))]


def fights(name, rooms):
    """The monsters of a campaign level: more as its campaign goes on, the kinds in turn, at most two a room so
    that they do not crowd each other in a doorway."""
    for levels in campaigns():
        for k, level in enumerate(levels):
            if level[0] == name:
                count = min(1 + k // 3, MAX_MONSTERS, 2 * (rooms - 1))
                return [MONSTER_KINDS[(k + j) % len(MONSTER_KINDS)] for j in range(count)], k
    return [], 0


def level_map(name, rooms, width, half, colour, exit_to):
    fmt = make_game_data.fmt
    floor = -half
    campaign = exit_to is not False
    brushes = shell_brushes(rooms, width, half)
    if campaign:
        assert door_reach_clear_of_start(width), name
        brushes += inner_wall_brushes(rooms, width, half)
    ents = [([("classname", "worldspawn")], brushes),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "%d 0 %s" % (START_X, fmt(floor + 32))),
              ("angle", "0")], ())]
    for i in range(rooms):
        x = (i + 0.5) * width
        ents.append(([("classname", "light"), ("name", "lamp%d" % (i + 1)),
                      ("origin", "%s 0 %s" % (fmt(x), fmt(floor + 0.6 * half))),
                      ("light", fmt(max(width, 2 * half) * 0.8)), ("_color", colour)], ()))
    # pickups behind the start, out of its first view, and a crate in the last room's far corner
    ents.append(([("classname", "item_medkit"), ("name", "pickup_medkit"),
                  ("origin", "24 %s %s" % (fmt(-half / 2), fmt(floor + 16)))], ()))
    ents.append(([("classname", "item_armor_shard"), ("name", "pickup_shard"),
                  ("origin", "24 %s %s" % (fmt(half / 2), fmt(floor + 16)))], ()))
    end = rooms * width
    ents.append(([("classname", "moveable_crate"), ("name", "prop_crate"),
                  ("origin", "%s %s %s" % (fmt(end - 48), fmt(half - 48), fmt(floor + 32)))], ()))
    if campaign:
        ents += campaign_entities(name, rooms, width, half)
        pairs = [("classname", "target_endlevel"), ("name", "exit"),
                 ("origin", "%s 0 %s" % (fmt(end - 32), fmt(floor + 32)))]
        pairs.append(("endOfGame", "1") if exit_to is None else ("nextMap", exit_to))
        ents.append((pairs, ()))
        # the last 64 units of the row, wall to wall and floor to ceiling
        ents.append(([("classname", "trigger_exit"), ("name", "exit_trigger"),
                      ("origin", "%s 0 0" % fmt(end - 32)), ("mins", "-31 %s %s" % (fmt(1 - half), fmt(1 - half))),
                      ("maxs", "31 %s %s" % (fmt(half - 1), fmt(half - 1))), ("target", "exit")], ()))
    return make_game_data.map_text(ents)


def campaign_entities(name, rooms, width, half):
    """A campaign level's doors, monsters, the pickups to beat them with and, on some levels, a lift and a mover."""
    fmt = make_game_data.fmt
    floor = -half
    ents = []
    # each door rises into its lintel when a player touches it and stays open
    for i in range(1, rooms):
        ents.append(([("classname", "func_door"), ("name", "door%d" % i), ("model", DOOR_MODEL),
                      ("origin", "%d 0 %d" % (door_x(i, width), floor + DOOR_HEIGHT // 2)), ("movedir", "-1"),
                      ("time", "0.5"), ("wait", "-1"), ("triggersize", str(DOOR_REACH))] + door_bounds(half), ()))
    # ammunition beside the start
    ents.append(([("classname", "item_ammo_bullets"), ("name", "pickup_ammo"),
                  ("origin", "24 0 %s" % fmt(floor + 16))], ()))
    kinds, k = fights(name, rooms)
    for j, kind in enumerate(kinds):
        # the rooms past the first, the farthest first; each room's monsters side by side near its far wall
        room = rooms - 1 - (j % (rooms - 1))
        row = j // (rooms - 1)
        x = (room + 0.75) * width - 24 * row
        y = (row % 2 * 2 - 1) * min(half / 3, 48) if row else 0
        z = floor + (24 if kind == "drone" else 0)
        ents.append(([("classname", "monster_campaign_" + kind), ("name", "%s%d" % (kind, j + 1)),
                      ("origin", "%s %s %s" % (fmt(x), fmt(y), fmt(z))), ("angle", "180")], ()))
    # health and ammunition just inside each room that holds a fight, by its side wall
    for room in sorted(set(rooms - 1 - (j % (rooms - 1)) for j in range(len(kinds)))):
        ents.append(([("classname", "item_ammo_bullets"), ("name", "pickup_ammo%d" % room),
                      ("origin", "%s %s %s" % (fmt(room * width + 40), fmt(half - 32), fmt(floor + 16)))], ()))
        ents.append(([("classname", "item_medkit"), ("name", "pickup_medkit%d" % room),
                      ("origin", "%s %s %s" % (fmt(room * width + 40), fmt(32 - half), fmt(floor + 16)))], ()))
    # the second level of each campaign has a mover bobbing under the ceiling of its second room, the third a
    # lift beside the second room's way through
    x = 1.5 * width
    if k == 1:
        ents.append(([("classname", "func_bobbing"), ("name", "bobber"),
                      ("origin", "%s 0 %s" % (fmt(x), fmt(half - 40))), ("height", "16"), ("speed", "4"),
                      ("mins", "-15 -15 -7"), ("maxs", "15 15 7")], ()))
    if k == 2:
        ents.append(([("classname", "func_plat"), ("name", "lift"),
                      ("origin", "%s %s %s" % (fmt(x), fmt(40 - half), fmt(floor + 72))), ("height", "64"),
                      ("mins", "-31 -23 -7"), ("maxs", "31 23 7")], ()))
    return ents


def room_surfaces(i, rooms, width, half):
    """Room i's floor, ceiling and walls, each wall between rooms with its doorway left open."""
    x0, x1 = i * width, (i + 1) * width
    floor, top = -half, lintel(half)
    quad, rect = make_sideroom_map.quad, make_sideroom_map.rect
    floor_material, wall_material = make_game_data.FLOOR, make_game_data.WALL_MATERIAL
    out = [quad(floor_material, rect(2, floor, (x0, -half), (x1, half)), (0, 0, 1)),
           quad(floor_material, rect(2, half, (x0, -half), (x1, half)), (0, 0, -1))]
    for axis, coord, facing, door in ((0, x0, 1, i > 0), (0, x1, -1, i + 1 < rooms)):
        normal = (facing, 0, 0)
        if door:
            out.append(quad(wall_material, rect(axis, coord, (-half, floor), (-DOOR_HALF, half)), normal))
            out.append(quad(wall_material, rect(axis, coord, (-DOOR_HALF, top), (DOOR_HALF, half)), normal))
            out.append(quad(wall_material, rect(axis, coord, (DOOR_HALF, floor), (half, half)), normal))
        else:
            out.append(quad(wall_material, rect(axis, coord, (-half, floor), (half, half)), normal))
    for coord, facing in ((-half, 1), (half, -1)):
        out.append(quad(wall_material, rect(1, coord, (x0, floor), (x1, half)), (0, facing, 0)))
    return out


def proc_text(rooms, width, half):
    """The world of a campaign level: one render area a room, a portal in each doorway."""
    fmt = make_world.fmt
    floor, top = -half, lintel(half)
    parts = ["mapProcFile003\n"]
    for i in range(rooms):
        parts.append(make_world.model_text("_area%d" % i, room_surfaces(i, rooms, width, half)))
    lines = ["interAreaPortals {", "\t%d %d" % (rooms, rooms - 1)]
    for i in range(1, rooms):
        # wound as make_world.py winds its portals: facing from the first room into the second
        c = i * width
        pts = [(c, -DOOR_HALF, floor), (c, DOOR_HALF, floor), (c, DOOR_HALF, top), (c, -DOOR_HALF, top)]
        lines.append("\t4 %d %d " % (i - 1, i) + " ".join("( " + " ".join(fmt(v) for v in p) + " )" for p in pts))
    lines.append("}")
    parts.append("\n".join(lines) + "\n")
    # planes (a b c d) with a x + b y + c z + d > 0 in front; children: node, -1 - area, or 0 for solid
    nodes = [((1, 0, 0, 0), 1, 0), ((-1, 0, 0, rooms * width), 2, 0), ((0, 1, 0, half), 3, 0),
             ((0, -1, 0, half), 4 if rooms > 1 else -1, 0)]
    for i in range(1, rooms):
        front = len(nodes) + 1 if i + 1 < rooms else -1 - i
        nodes.append(((1, 0, 0, -i * width), front, -1 - (i - 1)))
    lines = ["nodes {", "\t%d" % len(nodes)]
    for plane, front, back in nodes:
        lines.append("\t( " + " ".join(fmt(v) for v in plane) + " ) %d %d" % (front, back))
    lines.append("}")
    parts.append("\n".join(lines) + "\n")
    return "".join(parts)


def map_defs():
    lines = ["// What the loading screen shows for each level: made by tools/make_campaign_maps.py", ""]
    for name, *_ in all_maps():
        lines += ["mapDef %s {" % name, '\t"name"\t"%s"' % string_key(name),
                  '\t"desc"\t"%s"' % string_key(name, "_desc"), "}", ""]
    return "\n".join(lines)


def strings():
    lines = ["// English names and descriptions of the levels: made by tools/make_campaign_maps.py", "{"]
    for name, title, desc, *_ in all_maps():
        lines.append('\t"%s"\t"%s"' % (string_key(name), title))
        lines.append('\t"%s"\t"%s"' % (string_key(name, "_desc"), desc))
    lines.append("}")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    base = argv[1]
    make_game_data.write_if_changed(os.path.join(base, "def", "campaign.def"), EXIT_DEFS)
    make_game_data.write_if_changed(os.path.join(base, "materials", "campaign.mtr"), DOOR_MATERIALS)
    make_game_data.write_if_changed(os.path.join(base, DOOR_MODEL), door_ase())
    tga = os.path.join(base, DOOR_MATERIAL + ".tga")
    if not os.path.exists(tga) or open(tga, "rb").read() != door_tga():
        with open(tga, "wb") as f:
            f.write(door_tga())
    make_game_data.write_if_changed(os.path.join(base, "def", "campaign_maps.def"), map_defs())
    make_game_data.write_if_changed(os.path.join(base, "strings", "english_maps.lang"), strings())
    exit_of = exits()
    for name, _, _, rooms, width, half, colour in all_maps():
        path = os.path.join(base, "maps", name)
        exit_to = exit_of.get(name, False)
        if exit_to is not False and rooms == 1:
            # a campaign level leads through a door: its one room becomes two
            rooms, width = 2, width // 2
        text = level_map(name, rooms, width, half, colour, exit_to)
        make_game_data.write_if_changed(path + ".map", text)
        if exit_to is not False:
            proc = proc_text(rooms, width, half)
        else:
            # no wall stands between a hall's rooms: each portal fills the whole opening, or what lies past the
            # plane beside it would never be drawn once the portal itself is out of view
            world = make_world.World(rooms, float(width), float(half), float(half), 2)
            proc = make_world.world_text(world, material=make_game_data.FLOOR, end_walls=make_game_data.WALL_MATERIAL,
                                         side_walls=make_game_data.WALL_MATERIAL)
        make_game_data.write_if_changed(path + ".proc", proc)
        crc = make_aas.geometry_crc(text)
        nav = make_aas.nav_world(rooms, width, half)
        make_aas.write_if_changed(path + ".aas48", nav.text(crc=crc))
        make_aas.write_if_changed(path + ".aas96", nav.text(crc=crc, extension="aas96", bbox="(-24 -24 0)-(24 24 82)"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
