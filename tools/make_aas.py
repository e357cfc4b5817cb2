#!/usr/bin/env python3
"""Writes navigation files built from room boxes, as the map build would make
them: one area per box with its six faces (the bottom one a floor), a tree of
axial planes that puts every box in its own leaf with solid round it, walk
reachabilities between boxes side by side on the same floor, jumps and ledge
drops between boxes at different heights, and clusters split by door areas.
Beside each world a damaged copy for each fault the reader must refuse.

    make_aas.py <folder> [--seeds]
    make_aas.py --map <base folder>

writes <folder>/<world>.aas48 and <folder>/damaged_<fault>.aas48; with
--seeds, only a few small files fit for a fuzz corpus. With --map, the
shipped navigation test map: maps/game/navtest.map (a start and a light),
its compiled world from make_world.py (three rooms in a row) and its
navigation files for the two shipped types, navtest.aas48 and
navtest.aas96: one area a room and one a door, each door a cluster portal;
and the navigation files of the other shipped maps (testbox, mp/testdm,
rooms), each carrying its map's geometry checksum.
"""

import copy
import os
import re
import struct
import subprocess
import sys

AREA_LEDGE, AREA_REACHABLE_WALK = 0x4, 0x40
CONTENTS_CLUSTERPORTAL = 0x4
FACE_FLOOR = 0x4
TRAVEL_WALK, TRAVEL_WALKOFFLEDGE, TRAVEL_JUMP, TRAVEL_SPECIAL = 0x2, 0x8, 0x20, 0x1000
BIG = 1e6


def num(v):
    return str(int(v)) if float(v).is_integer() else repr(float(v))


class World:
    def __init__(self, boxes, doors=(), on_floor=False):
        # boxes: (mins, maxs, flags); doors: indices of boxes that are cluster portals; on_floor puts the ends of
        # the reachabilities on the boxes' floors, where a walking monster's path can reach them
        self.boxes = boxes
        self.doors = set(doors)
        self.on_floor = on_floor
        self.planes = []
        self.vertices = [(0, 0, 0)]
        self.edges = [(0, 0)]
        self.edge_index = [0]
        self.faces = [(0, 0, 0, 0, 0, 0)]
        self.face_index = [0]
        self.nodes = [(0, 0, 0)]
        self.plane(0, 0)

    def plane(self, axis, dist):
        for i in range(0, len(self.planes), 2):
            if self.planes[i][0][axis] == 1 and self.planes[i][1] == dist:
                return i
        n = [0, 0, 0]
        n[axis] = 1
        self.planes.append((tuple(n), dist))
        self.planes.append((tuple(-c for c in n), -dist))
        return len(self.planes) - 2

    def vertex(self, v):
        if v in self.vertices:
            return self.vertices.index(v)
        self.vertices.append(v)
        return len(self.vertices) - 1

    def node(self, plane, front, back):
        self.nodes.append([plane, front, back])
        return len(self.nodes) - 1

    def leaf(self, box, cell):
        mins, maxs, _ = self.boxes[box]
        child = -(box + 1)
        for axis in (2, 1, 0):
            if maxs[axis] != cell[1][axis]:
                child = self.node(self.plane(axis, maxs[axis]), 0, child)
            if mins[axis] != cell[0][axis]:
                child = self.node(self.plane(axis, mins[axis]), child, 0)
        return child

    def tree(self, boxes, cell):
        if len(boxes) == 1:
            return self.leaf(boxes[0], cell)
        for axis in range(3):
            for candidate in boxes:
                d = self.boxes[candidate][1][axis]
                front = [b for b in boxes if self.boxes[b][0][axis] >= d]
                back = [b for b in boxes if self.boxes[b][1][axis] <= d]
                if front and back and len(front) + len(back) == len(boxes):
                    n = self.node(self.plane(axis, d), 0, 0)
                    fc = [list(cell[0]), list(cell[1])]
                    bc = [list(cell[0]), list(cell[1])]
                    fc[0][axis] = d
                    bc[1][axis] = d
                    self.nodes[n][1] = self.tree(front, fc)
                    self.nodes[n][2] = self.tree(back, bc)
                    return n
        raise ValueError("overlapping boxes")

    def face(self, area, axis, side, mins, maxs):
        b = (mins, maxs)
        u, v = (axis + 1) % 3, (axis + 2) % 3
        corners = []
        for k in range(4):
            c = [0, 0, 0]
            c[axis] = b[side][axis]
            c[u] = b[1 if k in (1, 2) else 0][u]
            c[v] = b[1 if k >= 2 else 0][v]
            corners.append(tuple(c))
        first = len(self.edge_index)
        edges = []
        for k in range(4):
            self.edges.append((self.vertex(corners[k]), self.vertex(corners[(k + 1) % 4])))
            self.edge_index.append(len(self.edges) - 1)
            edges.append((len(self.edges) - 1, corners[k], corners[(k + 1) % 4]))
        flags = FACE_FLOOR if axis == 2 and side == 0 else 0
        self.faces.append((self.plane(axis, b[side][axis]), flags, area, 0, first, 4))
        n = len(self.faces) - 1
        self.face_index.append(n if side == 0 else -n)
        return edges

    def crossed_edge(self, i, j, floor_edges):
        """The edge of box i's floor that a walk into box j crosses, where the two meet: the obstacle avoidance
        takes every other floor edge for a wall."""
        a, b = self.boxes[i], self.boxes[j]
        for axis in (0, 1):
            o = axis ^ 1
            if not (a[0][o] < b[1][o] and b[0][o] < a[1][o]):
                continue
            for coord in [v for v in (a[1][axis], a[0][axis]) if v in (b[0][axis], b[1][axis]) and
                          (v == a[1][axis]) == (v == b[0][axis])]:
                for number, c0, c1 in floor_edges:
                    if c0[axis] == coord and c1[axis] == coord:
                        return number
        return 0

    def reach(self, i, j):
        a, b = self.boxes[i], self.boxes[j]
        for axis in (0, 1):
            o = axis ^ 1
            meet = a[1][axis] == b[0][axis] or b[1][axis] == a[0][axis]
            if meet and a[0][o] < b[1][o] and b[0][o] < a[1][o]:
                if a[0][2] == b[0][2]:
                    return TRAVEL_WALK
                return TRAVEL_WALKOFFLEDGE if a[0][2] > b[0][2] else TRAVEL_JUMP
        return 0

    def text(self, crc=0, special=False, extension='aas48', bbox='(-16 -16 0)-(16 16 72)'):
        # writing adds the faces, their edges and the tree to the world: put it back after, so that one world
        # writes both sizes' files alike
        kept = copy.deepcopy((self.planes, self.vertices, self.edges, self.edge_index, self.faces,
                              self.face_index, self.nodes))
        try:
            return self._text(crc, special, extension, bbox)
        finally:
            (self.planes, self.vertices, self.edges, self.edge_index, self.faces, self.face_index,
             self.nodes) = kept

    def _text(self, crc, special, extension, bbox):
        areas = []
        # clusters: the door areas are portals, the other areas are flooded into clusters across walks
        cluster_of = {}
        clusters = [None]
        for i in range(len(self.boxes)):
            if i in self.doors or i in cluster_of:
                continue
            clusters.append([])
            stack = [i]
            cluster_of[i] = len(clusters) - 1
            while stack:
                k = stack.pop()
                clusters[-1].append(k)
                for j in range(len(self.boxes)):
                    if j not in cluster_of and j not in self.doors and self.reach(k, j):
                        cluster_of[j] = len(clusters) - 1
                        stack.append(j)
        portals = [(0, 0, 0, 0, 0)]
        portal_of = {}
        for d in sorted(self.doors):
            sides = sorted({cluster_of[j] for j in range(len(self.boxes)) if j in cluster_of and self.reach(d, j)})
            sides = (sides + [0, 0])[:2]
            portal_of[d] = len(portals)
            portals.append((d + 1, sides[0], sides[1], 0, 0))
        portal_index = [0]
        cluster_rows = [(0, 0, 0, 0)]
        for c in range(1, len(clusters)):
            first = len(portal_index)
            mine = [portal_of[d] for d in sorted(self.doors) if c in portals[portal_of[d]][1:3]]
            portal_index.extend(mine)
            n = len(clusters[c]) + len(mine)
            cluster_rows.append((n, n, first, len(mine)))
            # inside the cluster a portal area is numbered after the cluster's own areas, in portal order
            for k, q in enumerate(mine):
                area, c0, c1, n0, n1 = portals[q]
                number = len(clusters[c]) + k
                portals[q] = (area, c0, c1, number if c == c0 else n0, number if c == c1 else n1)
        for i, (mins, maxs, flags) in enumerate(self.boxes):
            first = len(self.face_index)
            for axis in range(3):
                for side in range(2):
                    edges = self.face(i + 1, axis, side, mins, maxs)
                    if axis == 2 and side == 0:
                        floor_edges = edges
            contents = CONTENTS_CLUSTERPORTAL if i in self.doors else 0
            cluster = -portal_of[i] if i in self.doors else cluster_of[i]
            number = clusters[cluster].index(i) if cluster > 0 else 0
            reach = [(self.reach(i, j), j, self.crossed_edge(i, j, floor_edges)) for j in range(len(self.boxes))
                     if j != i and self.reach(i, j)]
            areas.append((flags, contents, first, 6, cluster, number, reach))
        root = self.tree(list(range(len(self.boxes))), [[-BIG] * 3, [BIG] * 3]) if self.boxes else 0
        if root not in (0, 1):
            self.nodes[1], self.nodes[root] = self.nodes[root], self.nodes[1]
            for n in self.nodes[1:]:
                for k in (1, 2):
                    n[k] = root if n[k] == 1 else 1 if n[k] == root else n[k]

        out = ['GorvAAS "1.07"\n\n%d\n\nsettings\n{\n\tbboxes\n\t{\n\t\t%s\n\t}\n' % (crc, bbox),
               '\tfileExtension = "%s"\n\tgravity = (0 0 -1066)\n\tmaxStepHeight = 14\n}\n' % extension]

        def section(name, rows, fmt):
            out.append('%s %d {\n' % (name, len(rows)))
            for i, r in enumerate(rows):
                out.append('\t%d ( %s )\n' % (i, fmt(r)))
            out.append('}\n')

        section('planes', self.planes, lambda p: ' '.join(num(c) for c in p[0] + (p[1],)))
        section('vertices', self.vertices, lambda v: ' '.join(num(c) for c in v))
        section('edges', self.edges, lambda e: '%d %d' % e)
        section('edgeIndex', self.edge_index, str)
        section('faces', self.faces, lambda f: '%d %d %d %d %d %d' % f)
        section('faceIndex', self.face_index, str)
        out.append('areas %d {\n\t0 ( 0 0 0 0 0 0 ) 0 {\n\t}\n' % (len(areas) + 1))
        for i, (flags, contents, first, count, cluster, number, reach) in enumerate(areas):
            out.append('\t%d ( %d %d %d %d %d %d ) %d {\n' % (i + 1, flags, contents, first, count, cluster, number,
                                                                len(reach) + (1 if special and i == 0 else 0)))
            c = [(a + b) / 2 for a, b in zip(self.boxes[i][0], self.boxes[i][1])]
            if self.on_floor:
                c[2] = self.boxes[i][0][2]
            for travel, j, edge in reach:
                d = [(a + b) / 2 for a, b in zip(self.boxes[j][0], self.boxes[j][1])]
                if self.on_floor:
                    d[2] = self.boxes[j][0][2]
                out.append('\t\t%d %d (%s) (%s) %d %d\n' % (travel, j + 1, ' '.join(num(x) for x in c),
                                                          ' '.join(num(x) for x in d), edge,
                                                          10 if travel == TRAVEL_WALK else 40))
            if special and i == 0:
                out.append('\t\t%d 1 (0 0 0) (0 0 0) 0 1\n\t\t{\n\t\t\t"script" "teleport"\n\t\t}\n' % TRAVEL_SPECIAL)
            out.append('\t}\n')
        out.append('}\n')
        section('nodes', self.nodes, lambda n: '%d %d %d' % tuple(n))
        section('portals', portals, lambda p: '%d %d %d %d %d' % p)
        section('portalIndex', portal_index, str)
        section('clusters', cluster_rows, lambda c: '%d %d %d %d' % c)
        return ''.join(out)


def box(x0, y0, z0, x1, y1, z1, flags=AREA_REACHABLE_WALK):
    return ((x0, y0, z0), (x1, y1, z1), flags)


def worlds():
    yield 'two_rooms', World([box(0, 0, 0, 128, 128, 96), box(128, 0, 0, 256, 128, 96)])
    grid = [box(x * 64, y * 64, 0, x * 64 + 64, y * 64 + 64, 96)
            for y in range(5) for x in range(5) if (x * 7 + y * 3) % 5 != 0]
    yield 'grid_gaps', World(grid)
    yield 'clusters', World([box(0, 0, 0, 128, 128, 96), box(128, 32, 0, 160, 96, 96),
                             box(160, 0, 0, 288, 128, 96), box(288, 32, 0, 320, 96, 96),
                             box(320, 0, 0, 448, 128, 96)], doors=(1, 3))
    yield 'stepped', World([box(0, 0, 0, 64, 128, 128), box(64, 0, 12, 128, 128, 128),
                            box(128, 0, 24, 192, 128, 128, AREA_REACHABLE_WALK | AREA_LEDGE),
                            box(192, 0, 80, 256, 128, 160)])
    yield 'deep_tree', World([box(i * 4, 0, 0, i * 4 + 4, 64, 64) for i in range(140)])


def damaged(good):
    """Each fault the reader refuses, made from a good file's text."""
    head = 'GorvAAS "1.07" 0\n'
    reach_at = good.index('\t\t2 ')
    line = good[reach_at:good.index('\n', reach_at)]
    bad_reach = '\t\t2 99 ' + line.split(' ', 2)[2]
    yield 'reach_area_99', good.replace(line, bad_reach, 1)
    yield 'huge_count', head + 'planes 2000000000 {\n'
    yield 'second_areas', good + 'areas 0 { }\n'
    yield 'fifth_bbox', good.replace('\t\t(-16 -16 0)-(16 16 72)\n', '\t\t(-16 -16 0)-(16 16 72)\n' * 5, 1)
    yield 'special_cut', head + 'areas 2 { 0 ( 0 0 0 0 0 0 ) 0 { } 1 ( 0 0 0 0 0 0 ) 1 { 4096 1 (0 0 0) (0 0 0) 0 1 { "a" "b"'
    yield 'node_child', head + 'planes 2 { 0 ( 1 0 0 0 ) 1 ( -1 0 0 0 ) }\nnodes 2 { 0 ( 0 0 0 ) 1 ( 0 900 0 ) }\n'
    yield 'node_cycle', head + 'planes 2 { 0 ( 1 0 0 0 ) 1 ( -1 0 0 0 ) }\nnodes 3 { 0 ( 0 0 0 ) 1 ( 0 2 0 ) 2 ( 0 1 0 ) }\n'


NAV_ROOMS, NAV_WIDTH, NAV_HALF, NAV_DOOR = 3, 256, 96, 24
NAV_MAP = """Version 2
// the navigation test map: three rooms in a row (navtest.proc), a start in the first
{
"classname" "worldspawn"
}
{
"classname" "info_player_start"
"name" "start"
"origin" "64 0 -96"
"angle" "0"
}
{
"classname" "light"
"name" "lamp"
"origin" "384 0 -40"
"light" "600"
}
"""


def nav_world(rooms=NAV_ROOMS, w=NAV_WIDTH, h=NAV_HALF, on_floor=True):
    """The rooms of make_world.py's row as areas on their floor, the walls between them as door areas; the walks
    between them end on the floor unless on_floor is false."""
    d = NAV_DOOR
    boxes, doors = [], []
    for i in range(rooms):
        x0 = i * w + (16 if i == 0 else d)
        x1 = (i + 1) * w - (16 if i == rooms - 1 else d)
        boxes.append(box(x0, -h + 16, -h, x1, h - 16, h))
        if i + 1 < rooms:
            doors.append(len(boxes))
            boxes.append(box(x1, -d, -h, x1 + 2 * d, d, h))
    return World(boxes, doors=doors, on_floor=on_floor)


def write_if_changed(path, text):
    if os.path.exists(path) and open(path).read() == text:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', newline='\n') as f:
        f.write(text)


def geometry_crc(map_text):
    """The map's geometry checksum as the map reader forms it: the bits of every brush side's four plane
    numbers and a checksum of its material, all exclusive-or'ed (patches do not occur in our maps)."""
    def bits(text):
        return struct.unpack('<I', struct.pack('<f', float(text)))[0]

    def string_crc(name):
        crc = 0
        for i, ch in enumerate(name.encode('latin-1')):
            c = ch - 256 if ch > 127 else ch
            crc ^= (c << (i & 3)) & 0xFFFFFFFF
        return crc

    crc = 0
    side = re.compile(r'\(\s*(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*\)\s*\(\s*\(.*?\)\s*\(.*?\)\s*\)\s*"([^"]*)"')
    for m in side.finditer(map_text):
        for k in range(1, 5):
            crc ^= bits(m.group(k))
        crc ^= string_crc(m.group(5))
    return crc


def write_one_room_navigation(path, map_text):
    """Both navigation files of a map of make_game_data.write_world's one room, path less its extension, under
    the map's checksum."""
    crc = geometry_crc(map_text)
    world = nav_world(1, 512, 128)
    write_if_changed(path + ".aas48", world.text(crc=crc))
    write_if_changed(path + ".aas96", world.text(crc=crc, extension="aas96", bbox="(-24 -24 0)-(24 24 82)"))


def write_map(base):
    folder = os.path.join(base, 'maps', 'game')
    write_if_changed(os.path.join(folder, 'navtest.map'), NAV_MAP)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'make_world.py'),
                    os.path.join(folder, 'navtest.proc'), '--rooms', str(NAV_ROOMS), '--width', str(NAV_WIDTH),
                    '--half', str(NAV_HALF), '--material', 'textures/vork/floor', '--end-walls',
                    'textures/vork/wall', '--side-walls', 'textures/vork/wall'], check=True)
    # the shipped maps and the rows of rooms make_game_data.py has make_world.py write for them
    # testbox's room is two areas joined by a door area, so that a monster has somewhere else to go
    for name, rooms, width, half in (('navtest', NAV_ROOMS, NAV_WIDTH, NAV_HALF), ('testbox', 2, 256, 128),
                                     ('mp/testdm', 1, 512, 128), ('rooms', 4, 256, 96)):
        crc = geometry_crc(open(os.path.join(folder, name + '.map')).read())
        write_if_changed(os.path.join(folder, name + '.aas48'), nav_world(rooms, width, half).text(crc=crc))
        write_if_changed(os.path.join(folder, name + '.aas96'),
                         nav_world(rooms, width, half).text(crc=crc, extension='aas96', bbox='(-24 -24 0)-(24 24 82)'))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == '--map' and len(sys.argv) == 3:
        write_map(sys.argv[2])
        return
    folder = sys.argv[1]
    seeds = '--seeds' in sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    texts = {}
    for name, world in worlds():
        if seeds and name in ('grid_gaps', 'deep_tree'):
            continue
        texts[name] = world.text(crc=1234, special=name == 'two_rooms')
    for name, text in list(texts.items()):
        if name == 'two_rooms':
            for fault, bad in damaged(text):
                texts['damaged_' + fault] = bad
    for name, text in texts.items():
        with open(os.path.join(folder, name + ('' if seeds else '.aas48')), 'w') as f:
            f.write(text)


if __name__ == '__main__':
    main()
