#!/usr/bin/env python3
"""The mass properties an articulated-figure body takes from its shape, worked
out on their own: the shape's volume, centre of mass and inertia by summing
signed tetrahedra over its faces (a flat polygon first made a prism of
thickness 1), then the body's rules: a body without volume gets mass 1 and
identity inertia, the centre of mass is warned of past 1e-4 and made zero,
the tensor is multiplied by the inertia scale, a zero principal moment gives
identity tensors, and the inverse is the full one when an off-diagonal
element passes 0.001, else the reciprocals of the diagonal.

  af_body_model.py JSON

JSON: {"verts": [[x, y, z], ...], "polys": [[vertex index, ...], ...],
       "polygon": false, "density": d, "scale": [9 floats, row by row]}
Prints one line of JSON: mass, inverseMass, warnings, inertia, inverse (9 floats each)."""
import json
import sys


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def prism(loop):
    """A polygon swept back along its normal by 1: its vertices and outward faces."""
    n = [0.0, 0.0, 0.0]
    for i in range(len(loop)):
        a, b = loop[i], loop[(i + 1) % len(loop)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    length = dot(n, n) ** 0.5
    n = [c / length for c in n]
    count = len(loop)
    verts = [list(v) for v in loop] + [[v[0] - n[0], v[1] - n[1], v[2] - n[2]] for v in loop]
    polys = [list(range(count)), list(range(2 * count - 1, count - 1, -1))]
    for i in range(count):
        j = (i + 1) % count
        polys.append([j, i, count + i, count + j])
    return verts, polys


def integrals(verts, polys):
    """Volume, first moments and second moments (xx, yy, zz, xy, yz, zx) of the solid."""
    vol = 0.0
    first = [0.0, 0.0, 0.0]
    second = [0.0] * 6
    pairs = [(0, 0), (1, 1), (2, 2), (0, 1), (1, 2), (2, 0)]
    for poly in polys:
        a = verts[poly[0]]
        for k in range(1, len(poly) - 1):
            b, c = verts[poly[k]], verts[poly[k + 1]]
            det = dot(a, cross(b, c))
            vol += det / 6.0
            s = [a[i] + b[i] + c[i] for i in range(3)]
            for i in range(3):
                first[i] += det / 24.0 * s[i]
            for n, (i, j) in enumerate(pairs):
                second[n] += det / 120.0 * (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + s[i] * s[j])
    if vol < 0.0:
        vol, first, second = -vol, [-x for x in first], [-x for x in second]
    return vol, first, second


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def inverse(m):
    det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    if abs(det) < 1e-30:
        return [row[:] for row in m]
    cof = [[m[(j + 1) % 3][(i + 1) % 3] * m[(j + 2) % 3][(i + 2) % 3] -
            m[(j + 1) % 3][(i + 2) % 3] * m[(j + 2) % 3][(i + 1) % 3] for j in range(3)] for i in range(3)]
    return [[cof[i][j] / det for j in range(3)] for i in range(3)]


def body(spec):
    verts, polys = spec["verts"], spec["polys"]
    if spec.get("polygon"):
        verts, polys = prism([verts[i] for i in polys[0]])
    density = spec["density"]
    vol, first, second = integrals(verts, polys)
    warnings = []
    identity = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    if vol <= 1e-9 or vol * density <= 0.0:
        warnings.append("invalid mass")
        mass, com, tensor = 1.0, [0.0, 0.0, 0.0], [row[:] for row in identity]
    else:
        mass = vol * density
        com = [f / vol for f in first]
        xx, yy, zz, xy, yz, zx = [density * s for s in second]
        tensor = [[yy + zz, -xy, -zx], [-xy, zz + xx, -yz], [-zx, -yz, xx + yy]]
        # to the centre of mass
        c = com
        tensor[0][0] -= mass * (c[1] * c[1] + c[2] * c[2])
        tensor[1][1] -= mass * (c[2] * c[2] + c[0] * c[0])
        tensor[2][2] -= mass * (c[0] * c[0] + c[1] * c[1])
        tensor[0][1] += mass * c[0] * c[1]
        tensor[1][0] = tensor[0][1]
        tensor[1][2] += mass * c[1] * c[2]
        tensor[2][1] = tensor[1][2]
        tensor[2][0] += mass * c[2] * c[0]
        tensor[0][2] = tensor[2][0]
    if any(abs(x) > 1e-4 for x in com):
        warnings.append("center of mass")
    scale = [spec["scale"][0:3], spec["scale"][3:6], spec["scale"][6:9]]
    if scale != identity:
        tensor = matmul(tensor, scale)
    if any(abs(tensor[i][i]) < 1e-30 for i in range(3)):
        warnings.append("invalid mass")
        tensor = [row[:] for row in identity]
    off = [tensor[0][1], tensor[0][2], tensor[1][0], tensor[1][2], tensor[2][0], tensor[2][1]]
    if any(abs(x) > 0.001 for x in off):
        inv = inverse(tensor)
    else:
        for i in range(3):
            for j in range(3):
                if i != j:
                    tensor[i][j] = 0.0
        inv = [[1.0 / tensor[i][i] if i == j else 0.0 for j in range(3)] for i in range(3)]
    return {"mass": mass, "inverseMass": 1.0 / mass, "warnings": warnings,
            "inertia": [x for row in tensor for x in row], "inverse": [x for row in inv for x in row]}


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    print(json.dumps(body(json.loads(sys.argv[1]))))
