#!/usr/bin/env python3
"""An independent reader of md5mesh files for the model tests: default-pose positions, packed joint weights and
bounds, computed in single precision.

md5_reference.py FILE prints, per mesh, "mesh N" and one line per file vertex
"x y z  j0 j1 j2 j3  w0 w1 w2 w3", then "bounds minx miny minz maxx maxy maxz" of the whole model.
"""

import math
import re
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def tokens(text):
    return re.findall(r'"[^"]*"|\(|\)|\{|\}|[^\s(){}"]+', text)


class Reader:
    def __init__(self, text):
        self.t = tokens(text)
        self.i = 0

    def next(self):
        tok = self.t[self.i]
        self.i += 1
        return tok.strip('"')

    def expect(self, s):
        tok = self.next()
        if tok != s:
            raise SystemExit("expected %s, found %s" % (s, tok))

    def int(self):
        return int(self.next())

    def float(self):
        return f32(float(self.next()))

    def vec(self, n):
        self.expect("(")
        v = [self.float() for _ in range(n)]
        self.expect(")")
        return v


def quat_to_mat(x, y, z, w):
    x2, y2, z2 = f32(x + x), f32(y + y), f32(z + z)
    xx, xy, xz = f32(x * x2), f32(x * y2), f32(x * z2)
    yy, yz, zz = f32(y * y2), f32(y * z2), f32(z * z2)
    wx, wy, wz = f32(w * x2), f32(w * y2), f32(w * z2)
    return [[1 - (yy + zz), xy - wz, xz + wy], [xy + wz, 1 - (xx + zz), yz - wx], [xz - wy, yz + wx, 1 - (xx + yy)]]


def main():
    r = Reader(open(sys.argv[1]).read())
    r.expect("MD5Version")
    r.int()
    r.expect("commandline")
    r.next()
    r.expect("numJoints")
    n = r.int()
    r.expect("numMeshes")
    nm = r.int()
    r.expect("joints")
    r.expect("{")
    mats = []  # (rotation m, translation t): row r of the joint matrix is (m[0][r], m[1][r], m[2][r], t[r])
    for _ in range(n):
        r.next()
        r.int()
        t = r.vec(3)
        q = r.vec(3)
        w = f32(math.sqrt(abs(1 - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]))))
        mats.append((quat_to_mat(q[0], q[1], q[2], w), t))
    r.expect("}")
    lo = [1e30] * 3
    hi = [-1e30] * 3
    for mesh in range(nm):
        r.expect("mesh")
        r.expect("{")
        if r.t[r.i] == "name":
            r.next()
            r.next()
        r.expect("shader")
        r.next()
        r.expect("numverts")
        verts = []
        for _ in range(r.int()):
            r.expect("vert")
            r.int()
            r.vec(2)
            verts.append((r.int(), r.int()))
        r.expect("numtris")
        for _ in range(r.int()):
            r.expect("tri")
            for _ in range(4):
                r.int()
        r.expect("numweights")
        weights = []
        for _ in range(r.int()):
            r.expect("weight")
            r.int()
            j = r.int()
            b = r.float()
            weights.append((j, b, r.vec(3)))
        r.expect("}")
        print("mesh %d" % mesh)
        used = set()
        maxd = 0.0
        for first, count in verts:
            ws = weights[first:first + count]
            p = [0.0, 0.0, 0.0]
            for j, b, o in ws:
                m, t = mats[j]
                for row in range(3):
                    p[row] = f32(p[row] + (m[0][row] * b * o[0] + m[1][row] * b * o[1] + m[2][row] * b * o[2] +
                                           t[row] * b))
            order = list(ws)
            for a in range(len(order) - 1):  # stable bubble sort, largest bias first
                for k in range(len(order) - 1 - a):
                    if order[k + 1][1] > order[k][1]:
                        order[k], order[k + 1] = order[k + 1], order[k]
            kept = order[:4]
            s = 0.0
            for _, b, _ in kept:
                s = f32(s + b)
            joints = [0, 0, 0, 0]
            wb = [0, 0, 0, 0]
            for k, (j, b, _) in enumerate(kept):
                joints[k] = j & 0xFF
                wb[k] = (max(0, min(255, int(f32(f32(b / s) * 255)))) if s > 0 else (255 if k == 0 else 0))
            rem = 255 - sum(wb)
            if rem > 0:
                wb[0] += rem
            for j, _, _ in kept:
                used.add(j)
                t = mats[j][1]
                maxd = max(maxd, math.sqrt(sum((p[c] - t[c]) ** 2 for c in range(3))))
            print("%.4f %.4f %.4f  %d %d %d %d  %d %d %d %d" % tuple(p + joints + wb))
        for j in used:
            t = mats[j][1]
            for c in range(3):
                lo[c] = min(lo[c], t[c] - maxd)
                hi[c] = max(hi[c], t[c] + maxd)
    print("bounds %.3f %.3f %.3f %.3f %.3f %.3f" % tuple(lo + hi))


if __name__ == "__main__":
    main()
