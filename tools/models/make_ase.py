#!/usr/bin/env python3
"""Writes "ase" scene exports for the reader's tests, fuzz seeds and benchmarks.

  make_ase.py --fixtures DIR    box.ase (a box of 8 corners, 12 faces, 14 texture vertices, one
                                material) and grid.ase (a 16 x 16 quad grid)
  make_ase.py --grid N OUT      one object, an N x N grid of quads with texture coordinates
  make_ase.py --check-assimp    reads the fixtures back with `assimp dump` (Debian's assimp-utils) and
                                checks that its raw positions and texture coordinates are ours

Faces are written with their corners A, B, C as given; texture coordinates as (u, v, 0).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

BOX_LO = (-1.0, -2.0, -3.0)
BOX_HI = (4.0, 5.0, 6.0)


def box():
    pts = [(x, y, z) for z in (BOX_LO[2], BOX_HI[2]) for y in (BOX_LO[1], BOX_HI[1]) for x in (BOX_LO[0], BOX_HI[0])]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    faces = [f for a, b, c, d in quads for f in ((a, b, c), (a, c, d))]
    uvs = [(i / 13.0, (13 - i) / 16.0) for i in range(14)]
    tfaces = [((i) % 14, (i + 1) % 14, (i + 2) % 14) for i in range(len(faces))]
    return pts, faces, uvs, tfaces


def grid(n):
    pts = [(float(x), float(y), 0.0) for y in range(n + 1) for x in range(n + 1)]
    faces = []
    for y in range(n):
        for x in range(n):
            a = y * (n + 1) + x
            faces += [(a, a + 1, a + n + 2), (a, a + n + 2, a + n + 1)]
    uvs = [(p[0] / n, p[1] / n) for p in pts]
    return pts, faces, uvs, faces


def ase_text(name, pts, faces, uvs, tfaces, bitmap="textures/base/box.tga"):
    out = ["*3DSMAX_ASCIIEXPORT\t200", '*COMMENT "written by make_ase.py"',
           "*MATERIAL_LIST {", "\t*MATERIAL_COUNT 1", "\t*MATERIAL 0 {", '\t\t*MATERIAL_NAME "m"',
           "\t\t*MAP_DIFFUSE {", '\t\t\t*BITMAP "%s"' % bitmap, "\t\t\t*UVW_U_TILING 1.0000", "\t\t}", "\t}", "}",
           "*GEOMOBJECT {", '\t*NODE_NAME "%s"' % name,
           "\t*NODE_TM {", "\t\t*TM_ROW0 1.0 0.0 0.0", "\t\t*TM_ROW1 0.0 1.0 0.0", "\t\t*TM_ROW2 0.0 0.0 1.0",
           "\t\t*TM_ROW3 0.0 0.0 0.0", "\t}", "\t*MESH {", "\t\t*TIMEVALUE 0",
           "\t\t*MESH_NUMVERTEX %d" % len(pts), "\t\t*MESH_NUMFACES %d" % len(faces), "\t\t*MESH_VERTEX_LIST {"]
    out += ["\t\t\t*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f" % (i, *p) for i, p in enumerate(pts)]
    out += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    out += ["\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0"
            % (i, *f) for i, f in enumerate(faces)]
    out += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(uvs), "\t\t*MESH_TVERTLIST {"]
    out += ["\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % (i, *uv) for i, uv in enumerate(uvs)]
    out += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(tfaces), "\t\t*MESH_TFACELIST {"]
    out += ["\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, *t) for i, t in enumerate(tfaces)]
    out += ["\t\t}", "\t}", "\t*MATERIAL_REF 0", "}", ""]
    return "\n".join(out)


FIXTURES = {
    "box.ase": lambda: ("box", *box()),
    "grid.ase": lambda: ("grid", *grid(16)),
}


def write(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def numbers(text, tag):
    found = set()
    for block in re.findall(r"<%s[^>]*num_components=\"(\d)\"[^>]*>(.*?)</%s>" % (tag, tag), text, re.S):
        k = int(block[0])
        vals = [float(v) for v in block[1].split()]
        found.update(tuple(round(v, 4) for v in vals[i:i + k]) for i in range(0, len(vals), k))
    return found


def check_assimp():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in FIXTURES.items():
            obj, pts, faces, uvs, tfaces = make()
            src = os.path.join(tmp, name)
            dump = src + ".xml"
            write(src, ase_text(obj, pts, faces, uvs, tfaces))
            run = subprocess.run(["assimp", "dump", src, dump], capture_output=True, text=True, timeout=120)
            if run.returncode != 0 or not os.path.exists(dump):
                print("%s: assimp could not read it" % name)
                failures += 1
                continue
            text = open(dump).read()
            theirs_p = numbers(text, "Positions")
            theirs_t = {t[:2] for t in numbers(text, "TextureCoords")}
            ours_p = {tuple(round(v, 4) for v in p) for p in pts}
            ours_t = {tuple(round(v, 4) for v in uv) for uv in uvs}
            if theirs_p != ours_p or theirs_t != ours_t:
                print("%s: assimp read %d positions and %d texture coordinates, not our %d and %d"
                      % (name, len(theirs_p), len(theirs_t), len(ours_p), len(ours_t)))
                failures += 1
            else:
                print("%s: %d positions and %d texture coordinates agree" % (name, len(ours_p), len(ours_t)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fixtures", metavar="DIR")
    parser.add_argument("--grid", nargs=2, metavar=("N", "OUT"))
    parser.add_argument("--check-assimp", action="store_true")
    args = parser.parse_args()
    if args.check_assimp:
        return check_assimp()
    if args.fixtures:
        for name, make in FIXTURES.items():
            write(os.path.join(args.fixtures, name), ase_text(*make()))
    if args.grid:
        write(args.grid[1], ase_text("grid", *grid(int(args.grid[0]))))
    if not (args.fixtures or args.grid):
        parser.error("nothing to write")
    return 0


if __name__ == "__main__":
    sys.exit(main())
