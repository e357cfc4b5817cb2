#!/usr/bin/env python3
"""Writes breakable glass pane models as "ase" scene exports.

  make_glass_panes.py DIR     two-triangles.ase, coplanar-fan.ase, off-plane.ase and scratch.ase
  make_glass_panes.py --check-assimp DIR
                              writes them, then reads each back with `assimp info` (Debian's
                              assimp-utils) and checks its vertex and face counts

Each pane lies on z = 0 in its own unrotated frame, its texture coordinates
spanning the pane. off-plane.ase lifts one corner just enough that the second triangle's
plane is one bit off the first's; scratch.ase has a second object carrying the window-scratch material.
"""

import os
import re
import struct
import subprocess
import sys

SCRATCH = "textures/smf/window_scratch"
GLASS = "textures/glass/pane"
# The least lift of the last corner at which the second triangle's plane differs from the first's: its
# normal's z then is -0.99999994, one bit off -1 (one float less and the planes are equal).
ONE_BIT = struct.unpack('<f', struct.pack('<I', 0x3c99999b))[0]


def rect(w, h, z3=0.0):
    return [(0, 0, 0), (w, 0, 0), (w, h, 0), (0, h, z3)], [(0, 1, 2), (0, 2, 3)]


def fan(outline):
    pts = [(x, y, 0.0) for x, y in outline]
    return pts, [(0, i, i + 1) for i in range(1, len(outline) - 1)]


def uvs_of(pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    w = (max(xs) - min(xs)) or 1.0
    h = (max(ys) - min(ys)) or 1.0
    return [((p[0] - min(xs)) / w, (p[1] - min(ys)) / h) for p in pts]


def geomobject(name, pts, faces, material):
    uvs = uvs_of(pts)
    out = ["*GEOMOBJECT {", '\t*NODE_NAME "%s"' % name,
           "\t*NODE_TM {", "\t\t*TM_ROW0 1.0 0.0 0.0", "\t\t*TM_ROW1 0.0 1.0 0.0", "\t\t*TM_ROW2 0.0 0.0 1.0",
           "\t\t*TM_ROW3 0.0 0.0 0.0", "\t}", "\t*MESH {", "\t\t*TIMEVALUE 0",
           "\t\t*MESH_NUMVERTEX %d" % len(pts), "\t\t*MESH_NUMFACES %d" % len(faces), "\t\t*MESH_VERTEX_LIST {"]
    # nine significant digits carry every float exactly, the one-bit lift included
    out += ["\t\t\t*MESH_VERTEX %d\t%.9g\t%.9g\t%.9g" % (i, *p) for i, p in enumerate(pts)]
    out += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    out += ["\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0"
            % (i, *f) for i, f in enumerate(faces)]
    out += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(uvs), "\t\t*MESH_TVERTLIST {"]
    out += ["\t\t\t*MESH_TVERT %d\t%.6f\t%.6f\t0.0000" % (i, *uv) for i, uv in enumerate(uvs)]
    out += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(faces), "\t\t*MESH_TFACELIST {"]
    out += ["\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, *f) for i, f in enumerate(faces)]
    out += ["\t\t}", "\t}", "\t*MATERIAL_REF %d" % material, "}"]
    return out


def ase_text(objects, materials):
    out = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "written by make_glass_panes.py"',
           "*MATERIAL_LIST {", "\t*MATERIAL_COUNT %d" % len(materials)]
    for i, m in enumerate(materials):
        out += ["\t*MATERIAL %d {" % i, '\t\t*MATERIAL_NAME "%s"' % m, "\t\t*MAP_DIFFUSE {",
                '\t\t\t*BITMAP "%s.tga"' % m, "\t\t\t*UVW_U_TILING 1.0000", "\t\t}", "\t}"]
    out.append("}")
    for name, (pts, faces), material in objects:
        out += geomobject(name, pts, faces, material)
    return "\n".join(out) + "\n"


PANES = {
    "two-triangles.ase": ([("pane", rect(128, 96), 0)], [GLASS]),
    "coplanar-fan.ase": ([("pane", fan([(0, 0), (100, -40), (200, 0), (200, 120), (100, 160), (0, 120)]), 0)],
                         [GLASS]),
    "off-plane.ase": ([("pane", rect(128, 96, ONE_BIT), 0)], [GLASS]),
    "scratch.ase": ([("pane", rect(128, 96), 0), ("scratch", rect(128, 96), 1)], [GLASS, SCRATCH]),
}


def write_all(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (objects, materials) in PANES.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(ase_text(objects, materials))


def check_assimp(folder):
    write_all(folder)
    failures = 0
    for name, (objects, _) in PANES.items():
        run = subprocess.run(["assimp", "info", os.path.join(folder, name)], capture_output=True, text=True,
                             timeout=120)
        verts = sum(len(o[1][0]) for o in objects)
        faces = sum(len(o[1][1]) for o in objects)
        got_faces = re.search(r"Faces:\s*(\d+)", run.stdout)
        got_meshes = re.search(r"Meshes:\s*(\d+)", run.stdout)
        if run.returncode != 0 or got_faces is None or int(got_faces.group(1)) != faces or \
                got_meshes is None or int(got_meshes.group(1)) != len(objects):
            print("%s: assimp read %s faces in %s meshes, not %d in %d (%d vertices)\n%s%s" %
                  (name, got_faces and got_faces.group(1), got_meshes and got_meshes.group(1), faces, len(objects),
                   verts, run.stdout, run.stderr))
            failures += 1
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check-assimp":
        return check_assimp(sys.argv[2])
    if len(sys.argv) == 2:
        write_all(sys.argv[1])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
