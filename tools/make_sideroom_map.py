#!/usr/bin/env python3
"""Writes the side-room test map into the game folder: four rooms round a square, where a monster walks
from its room through a door to the player and hides behind a wall from it.

  maps/game/sideroom.map        the hall (the player's room, A), the lair behind its door (B), the side room
                                off the lair (C) and the hiding room (D) behind the hall's wall, reached
                                only round through C; the door between hall and lair starts locked
  maps/game/sideroom.proc       its world: one render area a room, a portal in each doorway
  maps/game/sideroom.aas48, 96  its navigation files (make_aas.py): one area a room and one a doorway, each
                                doorway a cluster portal, the walks ending on the floor

  make_sideroom_map.py <base folder>   writes them; files are replaced only when their bytes change
  make_sideroom_map.py --layout        prints the rooms and doorways, one a line, for tests:
                                       "room X0 Y0 Z0 X1 Y1 Z1" and "door A B AXIS COORD LO HI" (A, B
                                       room numbers, LO and HI the opening's corners off that axis)

    y
    352 +--------+--------+
        |   D    =   C    |      D sees C only, and C the lair: a line from the hall to D would have to
     96 +--------+---==---+      cross the wall at x = 256 twice, so D is hidden from the hall
        |   A    =   B    |
    -96 +--------+--------+
        0       256      512 x

Floors at z = -96, ceilings at 96, walls between rooms 8 thick with doorways 96 wide and 128 high."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_aas  # noqa: E402
import make_game_data  # noqa: E402
import make_world  # noqa: E402

HALF = 96
FLOOR, CEILING, LINTEL = -HALF, HALF, 32
# the rooms by render area number: the hall, the lair, the side room and the hiding room
ROOMS = [((0, -96), (256, 96)), ((256, -96), (512, 96)), ((256, 96), (512, 352)), ((0, 96), (256, 352))]
# doorways: the two rooms, the axis the opening faces along, where on it, and its extent on the other floor axis
DOORS = [(0, 1, 0, 256, (-48, 48)), (1, 2, 1, 96, (400, 496)), (3, 2, 0, 256, (240, 336))]
WALL_HALF = 4
# navigation areas stand this far off a wall (the body's half width and the wall's half)
INSET_OUTER, INSET_INNER, INSET_DOOR = 16, 24, 24
FLOOR_MATERIAL, WALL_MATERIAL = "textures/vork/floor", "textures/vork/wall"


def doorways_on(axis, coord):
    return [d for d in DOORS if d[2] == axis and d[3] == coord]


def inner_walls():
    """The walls between rooms as (axis, coord, from, to) along the other floor axis."""
    return [(0, 256, -96, 352), (1, 96, 0, 512)]


def brushes():
    out = make_game_data.walls_around((0, -96, FLOOR), (512, 352, CEILING), 16)
    for axis, coord, lo, hi in inner_walls():
        other = 1 - axis
        openings = sorted(d[4] for d in doorways_on(axis, coord))
        # solid between the doorways, a lintel over each
        pieces, at = [], lo
        for a, b in openings:
            pieces.append((at, a, FLOOR))
            pieces.append((a, b, LINTEL))
            at = b
        pieces.append((at, hi, FLOOR))
        for a, b, bottom in pieces:
            if b <= a:
                continue
            mins, maxs = [0, 0, bottom], [0, 0, CEILING]
            mins[axis], maxs[axis] = coord - WALL_HALF, coord + WALL_HALF
            mins[other], maxs[other] = a, b
            # an opaque material: the sight of monsters stops at these walls
            out.append(make_game_data.brush(mins, maxs, WALL_MATERIAL))
    return out


def door_bounds():
    """The door's model bounds one unit inside the doorway between hall and lair (the clip world grows them)."""
    half = (LINTEL - FLOOR) // 2
    return [("mins", "%d %d %d" % (1 - WALL_HALF, -47, 1 - half)), ("maxs", "%d %d %d" % (WALL_HALF - 1, 47, half - 1))]


def sideroom_map():
    ents = [([("classname", "worldspawn")], brushes()),
            ([("classname", "info_player_start"), ("name", "start"), ("origin", "64 0 %d" % FLOOR), ("angle", "0")],
             ())]
    for i, ((x0, y0), (x1, y1)) in enumerate(ROOMS):
        ents.append(([("classname", "light"), ("name", "lamp_%s" % "abcd"[i]),
                      ("origin", "%d %d -24" % ((x0 + x1) // 2, (y0 + y1) // 2)), ("light", "320")], ()))
    # locked until activated; it rises into the lintel's wall in half a second and stays open
    ents.append(([("classname", "func_door"), ("name", "lair_door"), ("origin", "256 0 %d" % ((FLOOR + LINTEL) // 2)), ("movedir", "-1"),
                  ("locked", "1"), ("no_touch", "1"), ("time", "0.5"), ("wait", "-1")] + door_bounds(), ()))
    return make_game_data.map_text(ents)


def quad(material, corners, normal):
    """A rectangle as one surface, its corners wound clockwise as seen from the side its normal faces."""
    e1 = [corners[1][k] - corners[0][k] for k in range(3)]
    e2 = [corners[2][k] - corners[0][k] for k in range(3)]
    cross = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
    if sum(cross[k] * normal[k] for k in range(3)) > 0:
        corners = corners[::-1]
    axis = [abs(c) for c in normal].index(1)
    u, v = [k for k in range(3) if k != axis]
    verts = [(c[0], c[1], c[2], c[u] / 64.0, -c[v] / 64.0) + tuple(normal) for c in corners]
    return (material, verts, [0, 1, 2, 0, 2, 3])


def rect(axis, coord, lo, hi):
    """The four corners of a rectangle on the plane at coord along axis, lo and hi its corners off it."""
    u, v = [k for k in range(3) if k != axis]
    out = []
    for cu, cv in ((lo[0], lo[1]), (hi[0], lo[1]), (hi[0], hi[1]), (lo[0], hi[1])):
        c = [0, 0, 0]
        c[axis], c[u], c[v] = coord, cu, cv
        out.append(tuple(c))
    return out


def room_surfaces(i):
    (x0, y0), (x1, y1) = ROOMS[i]
    surfaces = [quad(FLOOR_MATERIAL, rect(2, FLOOR, (x0, y0), (x1, y1)), (0, 0, 1)),
                quad(FLOOR_MATERIAL, rect(2, CEILING, (x0, y0), (x1, y1)), (0, 0, -1))]
    for axis, coord, lo, hi, facing in ((0, x0, y0, y1, 1), (0, x1, y0, y1, -1), (1, y0, x0, x1, 1),
                                        (1, y1, x0, x1, -1)):
        openings = sorted(d[4] for d in doorways_on(axis, coord) if i in d[:2])
        at = lo
        normal = [0, 0, 0]
        normal[axis] = facing
        # rect's corners off the axis are (the other floor axis, z) for x walls and (x, z) for y walls
        for a, b in openings:
            if a > at:
                surfaces.append(quad(WALL_MATERIAL, rect(axis, coord, (at, FLOOR), (a, CEILING)), normal))
            surfaces.append(quad(WALL_MATERIAL, rect(axis, coord, (a, LINTEL), (b, CEILING)), normal))
            at = b
        if hi > at:
            surfaces.append(quad(WALL_MATERIAL, rect(axis, coord, (at, FLOOR), (hi, CEILING)), normal))
    return surfaces


def proc_text():
    parts = ["mapProcFile003\n"]
    for i in range(len(ROOMS)):
        parts.append(make_world.model_text("_area%d" % i, room_surfaces(i)))
    lines = ["interAreaPortals {", "\t%d %d" % (len(ROOMS), len(DOORS))]
    for a, b, axis, coord, (lo, hi) in DOORS:
        # wound as make_world.py winds its portals: facing from the first room into the second
        if axis == 0:
            pts = [(coord, lo, FLOOR), (coord, hi, FLOOR), (coord, hi, LINTEL), (coord, lo, LINTEL)]
        else:
            pts = [(lo, coord, FLOOR), (lo, coord, LINTEL), (hi, coord, LINTEL), (hi, coord, FLOOR)]
        lines.append("\t4 %d %d " % (a, b) + " ".join("( " + " ".join(make_world.fmt(c) for c in p) + " )"
                                                    for p in pts))
    lines.append("}")
    parts.append("\n".join(lines) + "\n")
    # planes (a b c d) with a x + b y + c z + d > 0 in front; children: node, -1 - area, or 0 for solid
    nodes = [((1, 0, 0, 0), 1, 0), ((-1, 0, 0, 512), 2, 0), ((0, 1, 0, 96), 3, 0), ((0, -1, 0, 352), 4, 0),
             ((0, 1, 0, -96), 5, 6), ((1, 0, 0, -256), -1 - 2, -1 - 3), ((1, 0, 0, -256), -1 - 1, -1 - 0)]
    lines = ["nodes {", "\t%d" % len(nodes)]
    for plane, front, back in nodes:
        lines.append("\t( " + " ".join(make_world.fmt(c) for c in plane) + " ) %d %d" % (front, back))
    lines.append("}")
    parts.append("\n".join(lines) + "\n")
    return "".join(parts)


def nav_world():
    """One area a room, inset from its walls, and one a doorway across the wall, between the two rooms' areas."""
    boxes, doors = [], []
    for (x0, y0), (x1, y1) in ROOMS:
        lo = [x0 + (INSET_OUTER if x0 == 0 else INSET_INNER), y0 + (INSET_OUTER if y0 == -96 else INSET_INNER)]
        hi = [x1 - (INSET_OUTER if x1 == 512 else INSET_INNER), y1 - (INSET_OUTER if y1 == 352 else INSET_INNER)]
        boxes.append(make_aas.box(lo[0], lo[1], FLOOR, hi[0], hi[1], CEILING))
    for _, _, axis, coord, (lo, hi) in DOORS:
        mins, maxs = [0, 0], [0, 0]
        mins[axis], maxs[axis] = coord - INSET_INNER, coord + INSET_INNER
        mins[1 - axis], maxs[1 - axis] = lo + INSET_DOOR, hi - INSET_DOOR
        doors.append(len(boxes))
        boxes.append(make_aas.box(mins[0], mins[1], FLOOR, maxs[0], maxs[1], CEILING))
    return make_aas.World(boxes, doors=doors, on_floor=True)


def layout():
    lines = []
    for (x0, y0), (x1, y1) in ROOMS:
        lines.append("room %d %d %d %d %d %d" % (x0, y0, FLOOR, x1, y1, CEILING))
    for a, b, axis, coord, (lo, hi) in DOORS:
        if axis == 0:
            lines.append("door %d %d 0 %d 0 %d %d 0 %d %d" % (a, b, coord, lo, FLOOR, hi, LINTEL))
        else:
            lines.append("door %d %d 1 %d %d 0 %d %d 0 %d" % (a, b, coord, lo, FLOOR, hi, LINTEL))
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) == 2 and argv[1] == "--layout":
        sys.stdout.write(layout())
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], "maps", "game")
    text = sideroom_map()
    make_game_data.write_if_changed(os.path.join(folder, "sideroom.map"), text)
    make_game_data.write_if_changed(os.path.join(folder, "sideroom.proc"), proc_text())
    crc = make_aas.geometry_crc(text)
    for extension, bbox in (("aas48", "(-16 -16 0)-(16 16 72)"), ("aas96", "(-24 -24 0)-(24 24 82)")):
        make_aas.write_if_changed(os.path.join(folder, "sideroom." + extension),
                                  nav_world().text(crc=crc, extension=extension, bbox=bbox))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
