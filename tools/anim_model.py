#!/usr/bin/env python3
"""A model of skeletal animations, written with the standard library only, that the animation tests hold the
engine's answers against.

    anim_model.py times FILE.md5anim TIME:CYCLES ...
        One line per case: cycle count, first and second frame, front and back lerp, the root position (3),
        the root rotation (x y z w), the bounds (minimum, maximum), the animation length, then per joint the
        pose of the frame pair (translation x y z, rotation x y z w).
    anim_model.py frames FILE.md5anim
        One line per frame: the single-frame pose of every joint (translation, rotation).
    anim_model.py cache FILE.bMD5anim
        The compiled cache decoded field by field with struct, one "name value ..." line per field.
"""
import math
import re
import struct
import sys

TOKEN = re.compile(r'"[^"]*"|[(){}]|[^\s(){}"]+')


class Anim:
    def __init__(self, text):
        toks = TOKEN.findall(text)
        pos = [0]

        def nxt():
            t = toks[pos[0]]
            pos[0] += 1
            return t

        def expect(word):
            t = nxt()
            assert t == word, (word, t)

        def vec():
            expect("(")
            v = [float(nxt()) for _ in range(3)]
            expect(")")
            return v

        expect("MD5Version")
        assert int(nxt()) == 10
        expect("commandline")
        nxt()
        expect("numFrames")
        self.frames = int(nxt())
        expect("numJoints")
        nj = int(nxt())
        expect("frameRate")
        self.rate = int(nxt())
        expect("numAnimatedComponents")
        self.comps = int(nxt())
        expect("hierarchy")
        expect("{")
        self.joints = []
        for _ in range(nj):
            name = nxt().strip('"')
            self.joints.append((name, int(nxt()), int(nxt()), int(nxt())))
        expect("}")
        expect("bounds")
        expect("{")
        self.bounds = [(vec(), vec()) for _ in range(self.frames)]
        expect("}")
        expect("baseframe")
        expect("{")
        self.base = []
        for _ in range(nj):
            t = vec()
            q = vec()
            self.base.append((t, q + [w_of(q)]))
        expect("}")
        self.values = []
        for i in range(self.frames):
            expect("frame")
            assert int(nxt()) == i
            expect("{")
            self.values.append([float(nxt()) for _ in range(self.comps)])
            expect("}")
        # root translations become relative to the base frame; the last frame's are one cycle's movement
        self.delta = [0.0, 0.0, 0.0]
        _, _, bits, first = self.joints[0]
        if self.comps:
            c = first
            for axis in range(3):
                if bits & (1 << axis):
                    for f in self.values:
                        f[c] -= self.base[0][0][axis]
                    self.delta[axis] = self.values[-1][c]
                    c += 1
        self.base[0] = ([0.0, 0.0, 0.0], self.base[0][1])
        self.length = ((self.frames - 1) * 1000 + self.rate - 1) // self.rate

    def frame_pair(self, time, limit):
        n = self.frames
        if n <= 1:
            return 0, 0, 0, 1.0, 0.0
        if time <= 0:
            return 0, 0, 1, 1.0, 0.0
        f = time * self.rate  # Python integers do not overflow
        w = f // 1000
        cycles = w // (n - 1)
        if limit <= 0 or cycles < limit:
            f1 = w % (n - 1)
            f2 = f1 + 1
            if f2 == n:
                f2 = 0
            back = (f % 1000) * 0.001
            return cycles, f1, f2, 1.0 - back, back
        return limit - 1, n - 1, n - 1, 1.0, 0.0

    def decode(self, joint, frame):
        t, q = list(self.base[joint][0]), list(self.base[joint][1])
        _, _, bits, first = self.joints[joint]
        if bits == 0:
            return t, q
        vals = self.values[frame]
        c = first
        for k in range(3):
            if bits & (1 << k):
                t[k] = vals[c]
                c += 1
        for k in range(3):
            if bits & (8 << k):
                q[k] = vals[c]
                c += 1
        if bits & 56:
            q[3] = w_of(q)
        return t, q

    def root_offset(self, pair):
        _, f1, f2, front, back = pair
        t = list(self.base[0][0])
        bits = self.joints[0][2]
        if bits & 7:
            a, b = self.decode(0, f1)[0], self.decode(0, f2)[0]
            for k in range(3):
                if bits & (1 << k):
                    t[k] = a[k] * front + b[k] * back
        return t

    def origin(self, time, limit):
        pair = self.frame_pair(time, limit)
        t = self.root_offset(pair)
        if self.joints[0][2] & 7:
            t = [t[k] + self.delta[k] * pair[0] for k in range(3)]
        return t

    def rotation(self, time, limit):
        if not self.joints[0][2] & 56:
            return self.base[0][1]
        _, f1, f2, _, back = self.frame_pair(time, limit)
        return slerp(self.decode(0, f1)[1], self.decode(0, f2)[1], back)

    def box(self, time, limit):
        pair = self.frame_pair(time, limit)
        (a0, a1), (b0, b1) = self.bounds[pair[1]], self.bounds[pair[2]]
        root = self.root_offset(pair)
        lo = [min(a0[k], b0[k]) - root[k] for k in range(3)]
        hi = [max(a1[k], b1[k]) - root[k] for k in range(3)]
        return lo, hi

    def pose(self, time, limit):
        cycles, f1, f2, _, back = self.frame_pair(time, limit)
        out = []
        for j in range(len(self.joints)):
            if self.joints[j][2] == 0:
                out.append(self.base[j])
                continue
            (ta, qa), (tb, qb) = self.decode(j, f1), self.decode(j, f2)
            out.append(([ta[k] + (tb[k] - ta[k]) * back for k in range(3)], slerp(qa, qb, back)))
        if cycles:
            t, q = out[0]
            out[0] = ([t[k] + self.delta[k] * cycles for k in range(3)], q)
        return out

    def single(self, frame):
        if frame == 0 or self.comps == 0:
            return list(self.base)
        return [self.decode(j, frame) for j in range(len(self.joints))]


def w_of(q):
    return math.sqrt(abs(1.0 - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2])))


def slerp(a, b, t):
    if t <= 0.0:
        return list(a)
    if t >= 1.0 or a == b:
        return list(b)
    c = sum(a[k] * b[k] for k in range(4))
    if c < 0.0:
        c, b = -c, [-v for v in b]
    if 1.0 - c > 1e-6:
        omega = math.atan2(math.sqrt(1.0 - c * c), c)
        s = math.sin(omega)
        s0, s1 = math.sin((1.0 - t) * omega) / s, math.sin(t * omega) / s
    else:
        s0, s1 = 1.0 - t, t
    return [a[k] * s0 + b[k] * s1 for k in range(4)]


def fmt(values):
    return " ".join("%.6f" % v for v in values)


def read_cache(data):
    at = [0]

    def take(fmt_, n):
        v = struct.unpack_from(fmt_, data, at[0])
        at[0] += n
        return v

    lines = []
    assert data[:4] == b"BMDe"
    at[0] = 4
    lines.append("stamp %d" % take(">q", 8))
    frames, rate, length, joints, comps = take(">5i", 20)
    lines.append("header %d %d %d %d %d" % (frames, rate, length, joints, comps))
    (nb,) = take(">i", 4)
    for i in range(nb):
        lines.append("bounds %d %s" % (i, fmt(take(">6f", 24))))
    (nj,) = take(">i", 4)
    for i in range(nj):
        (n,) = take("<i", 4)
        name = data[at[0]:at[0] + n].decode()
        at[0] += n
        lines.append("joint %d %s %d %d %d" % ((i, name or "-") + take(">3i", 12)))
    (nbase,) = take(">i", 4)
    for i in range(nbase):
        lines.append("base %d %s %s" % (i, fmt(take(">4f", 16)), fmt(take("<3f", 12))))
    (nv,) = take(">i", 4)
    lines.append("values %d %s" % (nv, fmt(take("<%df" % (nv + 1), 4 * (nv + 1)))))
    lines.append("delta %s" % fmt(take("<3f", 12)))
    assert at[0] == len(data), "bytes left over"
    return lines


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "cache":
        with open(path, "rb") as f:
            print("\n".join(read_cache(f.read())))
        return 0
    with open(path) as f:
        anim = Anim(f.read())
    if mode == "frames":
        for i in range(anim.frames):
            print(" ".join(fmt(t + q) for t, q in anim.single(i)))
        return 0
    for case in sys.argv[3:]:
        time, limit = (int(v) for v in case.split(":"))
        pair = anim.frame_pair(time, limit)
        lo, hi = anim.box(time, limit)
        row = "%d %d %d %s" % (pair[0], pair[1], pair[2], fmt(pair[3:]))
        row += " " + fmt(anim.origin(time, limit)) + " " + fmt(anim.rotation(time, limit))
        row += " " + fmt(lo + hi) + " %d" % anim.length
        for t, q in anim.pose(time, limit):
            row += " " + fmt(t + q)
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
