#!/usr/bin/env python3
"""Writes Maya ASCII ("ma") scenes for the reader's tests.

  make_ma.py --grid N OUT      one mesh, an N x N grid of quads as triangles, with a texture
                               coordinate for each position and one material

Positions are written in the file's own axes (y up); each triangle names its corners by edges,
an edge walked backwards as -(index + 1), and its texture coordinates with "mu 0 3".
"""

import argparse
import os
import sys


def grid(n):
    pts = [(float(x), float(y), 0.0) for y in range(n + 1) for x in range(n + 1)]
    faces = []
    for y in range(n):
        for x in range(n):
            a = y * (n + 1) + x
            faces += [(a, a + 1, a + n + 2), (a, a + n + 2, a + n + 1)]
    uvs = [(p[0] / n, p[1] / n) for p in pts]
    return pts, faces, uvs


def edges_of(faces):
    """Each side shared by two triangles is one edge; a face walks it forwards or backwards."""
    edges, index, face_edges = [], {}, []
    for f in faces:
        walked = []
        for k in range(3):
            p, q = f[k], f[(k + 1) % 3]
            key = (min(p, q), max(p, q))
            if key not in index:
                index[key] = len(edges)
                edges.append((p, q))
            e = index[key]
            walked.append(e if edges[e][0] == p else -e - 1)
        face_edges.append(walked)
    return edges, face_edges


def ma_text(name, pts, faces, uvs, texture="textures/base/box.tga"):
    edges, face_edges = edges_of(faces)
    shape = name + "Shape"
    out = ["//Maya ASCII scene", "//written by make_ma.py",
           'createNode transform -n "%s";' % name,
           'createNode mesh -n "%s" -p "%s";' % (shape, name)]
    out.append('\tsetAttr -s %d ".uvst[0].uvsp[0:%d]" -type "float2"' % (len(uvs), len(uvs) - 1))
    out += ["\t\t%.4f %.4f" % uv for uv in uvs]
    out[-1] += ";"
    out.append('\tsetAttr -s %d ".vt[0:%d]"' % (len(pts), len(pts) - 1))
    out += ["\t\t%.4f %.4f %.4f" % p for p in pts]
    out[-1] += ";"
    out.append('\tsetAttr -s %d ".ed[0:%d]"' % (len(edges), len(edges) - 1))
    out += ["\t\t%d %d 0" % e for e in edges]
    out[-1] += ";"
    out.append('\tsetAttr -s %d ".fc[0:%d]" -type "polyFaces"' % (len(faces), len(faces) - 1))
    for f, e in zip(faces, face_edges):
        out.append("\t\tf 3 %d %d %d" % tuple(e))
        out.append("\t\tmu 0 3 %d %d %d" % f)
    out[-1] += ";"
    out += ['createNode lambert -n "lambert2";', 'createNode shadingEngine -n "lambert2SG";',
            'createNode file -n "file1";', '\tsetAttr ".ftn" -type "string" "%s";' % texture,
            'connectAttr "file1.oc" "lambert2.c";', 'connectAttr "lambert2.oc" "lambert2SG.ss";',
            'connectAttr "%s.iog" "lambert2SG.dsm" -na;' % shape, ""]
    return "\n".join(out)


def write(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--grid", type=int, metavar="N", required=True)
    ap.add_argument("out")
    args = ap.parse_args()
    if args.grid < 1:
        ap.error("--grid needs at least 1")
    write(args.out, ma_text("pGrid1", *grid(args.grid)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
