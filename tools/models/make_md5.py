#!/usr/bin/env python3
"""Writes a small md5mesh test model, or a damaged one.

make_md5.py OUT [--damage KIND]

The model has five joints in a chain with turned frames and two meshes: a 4 x 3 grid whose vertices carry
1 to 5 weights (among them the tie and rounding cases of the weight packing) and a quad bound to one joint.
--damage writes the same file with one fault (see DAMAGES); --list prints the kinds.
"""

import argparse
import math
import os
import sys

# name, parent, position, quaternion xyz (w >= 0 follows)
JOINTS = [
    ("origin", -1, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)),
    ("hips", 0, (0.0, 0.0, 32.0), (0.0, 0.0, math.sin(math.radians(15)))),
    ("spine", 1, (2.0, 1.0, 48.0), (math.sin(math.radians(10)), 0.0, 0.0)),
    ("head", 2, (2.0, 3.0, 64.0), (0.0, math.sin(math.radians(20)), 0.0)),
    ("Hand_L", 1, (12.0, 0.0, 40.0), (0.1, 0.2, 0.3)),
]

# per vertex of the grid: (joint, bias, offset) lists; offsets are in the joint's space
GRID_WEIGHTS = [
    [(1, 1.0, (-8, -4, 0))],
    [(1, 0.5, (0, -4, 0)), (2, 0.5, (0, -4, -16))],
    [(0, 0.05, (8, -4, 32)), (1, 0.1, (8, -4, 0)), (2, 0.15, (8, -4, -16)), (3, 0.3, (8, -4, -32)),
     (4, 0.4, (-4, -4, -8))],
    [(1, 0.25, (-8, 0, 4)), (2, 0.25, (-8, 0, -12)), (3, 0.25, (-8, 0, -28)), (4, 0.25, (-20, 0, -4))],
    [(2, 0.7, (0, 0, -12)), (3, 0.3, (0, 0, -28))],
    [(3, 0.0, (8, 0, 4)), (4, 0.0, (-4, 0, 0))],
    [(2, 0.6, (-8, 4, -8)), (3, 0.3, (-8, 4, -24)), (0, 0.1, (-8, 4, 40))],
    [(3, 1.0, (0, 4, -16))],
    [(3, 0.2, (8, 4, -16)), (2, 0.8, (8, 4, 0))],
    [(4, 0.9, (-20, 8, 0)), (1, 0.1, (-8, 8, 12))],
    [(3, 0.4, (0, 8, -8)), (2, 0.4, (0, 8, 8)), (1, 0.2, (0, 8, 24))],
    [(3, 0.34, (8, 8, -8)), (4, 0.33, (-4, 8, 0)), (2, 0.33, (8, 8, 8))],
]


def grid():
    verts, tris = [], []
    for y in range(3):
        for x in range(4):
            verts.append((x / 3.0, y / 2.0))
    for y in range(2):
        for x in range(3):
            a = y * 4 + x
            tris.append((a, a + 4, a + 1))
            tris.append((a + 1, a + 4, a + 5))
    return verts, tris


def boxes(parts):
    """Closed boxes, each bound rigidly to one joint: parts are (joint, mins, maxs) with the corners in the joint's
    space (its frame unturned). Returns verts, tris and weights for mesh_text; every face's front is outside,
    the front of a triangle (a, b, c) being the side (a - b) x (c - b) points to, as traces and drawing take it."""
    verts, tris, weights = [], [], []
    for joint, lo, hi in parts:
        centre = [(lo[k] + hi[k]) / 2 for k in range(3)]
        for axis in range(3):
            u, v = (axis + 1) % 3, (axis + 2) % 3
            for side in (lo, hi):
                first = len(verts)
                corners = []
                for k in range(4):
                    c = [0.0, 0.0, 0.0]
                    c[axis] = side[axis]
                    c[u] = (hi if k in (1, 2) else lo)[u]
                    c[v] = (hi if k >= 2 else lo)[v]
                    corners.append(c)
                    verts.append((k % 2, k // 2))
                    weights.append([(joint, 1.0, tuple(c))])
                a, b, c = corners[0], corners[1], corners[2]
                ab = [a[k] - b[k] for k in range(3)]
                cb = [c[k] - b[k] for k in range(3)]
                n = (ab[1] * cb[2] - ab[2] * cb[1], ab[2] * cb[0] - ab[0] * cb[2], ab[0] * cb[1] - ab[1] * cb[0])
                out = sum(n[k] * (a[k] - centre[k]) for k in range(3)) > 0
                quad = [(0, 1, 2), (0, 2, 3)] if out else [(0, 2, 1), (0, 3, 2)]
                tris += [(first + i, first + j, first + k) for i, j, k in quad]
    return verts, tris, weights


def mesh_text(shader, verts, tris, weights, damage):
    out = ["mesh {", '\tname "%s"' % shader.split("/")[-1], '\tshader "%s"' % shader, ""]
    nverts = -3 if damage == "negative_verts" else len(verts)
    out.append("\tnumverts %d" % nverts)
    first = 0
    for i, (s, t) in enumerate(verts):
        count = len(weights[i])
        start = first
        if damage == "zero_weightcount" and i == 2:
            count = 0
        if damage == "negative_weightcount" and i == 2:
            count = -2
        if damage == "negative_firstweight" and i == 2:
            start = -1
        if damage == "weights_past_list" and i == len(verts) - 1:
            count += 3
        out.append("\tvert %d ( %g %g ) %d %d" % (i, s, t, start, count))
        first += len(weights[i])
    ntris = -1 if damage == "negative_tris" else len(tris)
    out.append("\n\tnumtris %d" % ntris)
    for i, (a, b, c) in enumerate(tris):
        if damage == "bad_tri_index" and i == 1:
            c = len(verts) + 5
        out.append("\ttri %d %d %d %d" % (i, a, b, c))
    flat = [w for vw in weights for w in vw]
    nweights = -7 if damage == "negative_weights" else len(flat)
    out.append("\n\tnumweights %d" % nweights)
    for i, (j, bias, off) in enumerate(flat):
        if damage == "joint_out_of_range" and i == 3:
            j = len(JOINTS)
        out.append("\tweight %d %d %g ( %g %g %g )" % (i, j, bias, off[0], off[1], off[2]))
    out.append("}")
    return out


def model_text(damage=None):
    joints = list(JOINTS)
    if damage == "parent_self":
        joints[2] = (joints[2][0], 2) + joints[2][2:]
    if damage == "parent_later":
        joints[1] = (joints[1][0], 3) + joints[1][2:]
    if damage == "parent_last":
        joints[3] = (joints[3][0], len(joints) - 1) + joints[3][2:]
    version = 11 if damage == "version" else 10
    njoints = {"negative_joints": -1, "too_many_joints": 300}.get(damage, len(joints))
    out = ["MD5Version %d" % version, 'commandline "made by make_md5.py"', "",
           "numJoints %d" % njoints, "numMeshes %d" % (-2 if damage == "negative_meshes" else 2), "", "joints {"]
    for name, parent, pos, q in joints:
        out.append('\t"%s"\t%d ( %g %g %g ) ( %.9g %.9g %.9g )' % ((name, parent) + pos + q))
    out.append("}")
    out.append("")
    verts, tris = grid()
    weights = [list(w) for w in GRID_WEIGHTS]
    if damage == "too_many_weights":
        weights[0] = [(1, 1.0 / 257, (0, 0, 0))] * 257
    out += mesh_text("textures/test/lit", verts, tris, weights, damage)
    out.append("")
    quad = [(0, 0), (1, 0), (1, 1), (0, 1)]
    quad_weights = [[(4, 1.0, (0, 0, 0))], [(4, 1.0, (4, 0, 0))], [(4, 1.0, (4, 4, 0))], [(4, 1.0, (0, 4, 0))]]
    out += mesh_text("textures/test/second", quad, [(0, 1, 2), (0, 2, 3)], quad_weights, None)
    text = "\n".join(out) + "\n"
    if damage == "truncated":
        text = text[: text.index("numtris")]
    if damage == "missing_brace":
        text = text.replace("joints {", "joints", 1)
    return text


# kind -> the message the loader gives (a part of it)
DAMAGES = {
    "version": "Invalid version 11.  Should be version 10",
    "parent_self": "Invalid parent for joint 'spine'",
    "parent_later": "Invalid parent for joint 'hips'",
    "parent_last": "Invalid parent for joint 'head'",
    "negative_joints": "Invalid size: -1",
    "too_many_joints": "Too many joints: 300",
    "negative_meshes": "Invalid size: -2",
    "negative_verts": "Invalid size: -3",
    "negative_tris": "Invalid size: -1",
    "negative_weights": "Invalid size: -7",
    "zero_weightcount": "Vertex without any joint weights.",
    "negative_weightcount": "Invalid weight count on vertex 2: -2",
    "negative_firstweight": "Invalid first weight on vertex 2: -1",
    "too_many_weights": "Invalid weight count on vertex 0: 257",
    "weights_past_list": "Vertices reference weights past the weight list",
    "joint_out_of_range": "Joint Index out of range(5): 5",
    "bad_tri_index": "index out of range",
    "truncated": "couldn't find expected 'numtris'",
    "missing_brace": "expected '{'",
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out", nargs="?")
    ap.add_argument("--damage", choices=sorted(DAMAGES))
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()
    if args.list:
        for k in sorted(DAMAGES):
            print("%s\t%s" % (k, DAMAGES[k]))
        return 0
    if not args.out:
        ap.error("an output file is needed")
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(model_text(args.damage))
    return 0


if __name__ == "__main__":
    sys.exit(main())
