#!/usr/bin/env python3
"""Reads a text collision model file (".cm") on its own and prints what it
holds, one line per fact: per model its name, vertices, edges, nodes, polygons and
brushes, the memory figures the section heads state and the sums they should
be, and the edge normals computed with numpy from the polygons in file order
(exact for edges used by at most two polygons, whose result does not depend
on the order). The collision tests compare this with the engine's own reader.

usage: cm_text_reader.py FILE.cm
"""

import re
import sys

import numpy as np

TOKEN = re.compile(r'/\*.*?\*/|//[^\n]*|"[^"]*"|[(){},]|[^\s(){},"]+', re.S)

CONTENTS = ["solid", "opaque", "water", "playerclip", "monsterclip", "moveableclip", "ikclip", "blood",
            "body", "corpse", "trigger", "aas_solid", "aas_obstacle", "flashlight_trigger"]
FLAGS = [0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x400, 0x1000, 0x2000, 0x4000, 0x8000]


class Reader:
    def __init__(self, text):
        self.tokens = [t for t in TOKEN.findall(text) if not t.startswith("/*") and not t.startswith("//")]
        self.pos = 0

    def next(self):
        t = self.tokens[self.pos]
        self.pos += 1
        return t

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def expect(self, s):
        t = self.next()
        if t != s:
            raise ValueError("expected %r, got %r at token %d" % (s, t, self.pos))

    def number(self):
        return float(self.next())

    def integer(self):
        return int(self.next())

    def vec(self, n):
        self.expect("(")
        v = [self.number() for _ in range(n)]
        self.expect(")")
        return v

    def string(self):
        t = self.next()
        if not (t.startswith('"') and t.endswith('"')):
            raise ValueError("expected a string, got %r" % t)
        return t[1:-1]


def contents_from_string(text):
    flags = 0
    for name in text.split(","):
        name = name.strip().lower()
        if name in CONTENTS:
            flags |= FLAGS[CONTENTS.index(name)]
    return flags


def read_nodes(r, out):
    r.expect("(")
    axis = r.integer()
    dist = r.number()
    r.expect(")")
    out.append([axis, dist])
    if axis != -1:
        read_nodes(r, out)
        read_nodes(r, out)


def read_model(r):
    model = {"name": r.string(), "vertices": [], "edges": [], "nodes": [], "polygons": [], "brushes": []}
    r.expect("{")
    while r.peek() != "}":
        section = r.next()
        if section == "vertices":
            r.expect("{")
            count = r.integer()
            model["vertices"] = [r.vec(3) for _ in range(count)]
            r.expect("}")
        elif section == "edges":
            r.expect("{")
            count = r.integer()
            for _ in range(count):
                r.expect("(")
                a, b = r.integer(), r.integer()
                r.expect(")")
                model["edges"].append([a, b, r.integer(), r.integer()])
            r.expect("}")
        elif section == "nodes":
            r.expect("{")
            read_nodes(r, model["nodes"])
            r.expect("}")
        elif section == "polygons":
            model["polygonMemory"] = r.integer() if r.peek() != "{" else None
            r.expect("{")
            while r.peek() != "}":
                n = r.integer()
                r.expect("(")
                edges = [r.integer() for _ in range(n)]
                r.expect(")")
                normal = r.vec(3)
                dist = r.number()
                model["polygons"].append({"edges": edges, "normal": normal, "dist": dist, "mins": r.vec(3),
                                          "maxs": r.vec(3), "material": r.string()})
            r.expect("}")
        elif section == "brushes":
            model["brushMemory"] = r.integer() if r.peek() != "{" else None
            r.expect("{")
            while r.peek() != "}":
                n = r.integer()
                r.expect("{")
                planes = []
                for _ in range(n):
                    normal = r.vec(3)
                    planes.append(normal + [r.number()])
                r.expect("}")
                mins, maxs = r.vec(3), r.vec(3)
                c = r.next()
                contents = int(c) if re.fullmatch(r"-?\d+", c) else contents_from_string(c.strip('"'))
                model["brushes"].append({"planes": planes, "mins": mins, "maxs": maxs, "contents": contents})
            r.expect("}")
        else:
            raise ValueError("bad section %r" % section)
    r.expect("}")
    model["polygonMemorySum"] = sum(60 + 4 * len(p["edges"]) for p in model["polygons"])
    model["brushMemorySum"] = sum(48 + 16 * len(b["planes"]) for b in model["brushes"])
    model["edgeNormals"] = edge_normals(model)
    return model


def edge_normals(model):
    verts = np.array(model["vertices"], dtype=np.float64).reshape(-1, 3)
    normals = np.zeros((len(model["edges"]), 3))
    for p in model["polygons"]:
        n = np.array(p["normal"], dtype=np.float64)
        for e in p["edges"]:
            a, b, _, users = model["edges"][abs(e)]
            s, t = (verts[b], verts[a]) if e < 0 else (verts[a], verts[b])
            d = t - s
            m = normals[abs(e)]
            if not m.any():
                if users == 1:
                    m = np.cross(d, n)
                    m = m / np.linalg.norm(m)
                else:
                    m = n.copy()
            else:
                c = np.dot(m, n)
                if c < -0.7:
                    m = np.cross(m - n, d)
                    m = m / np.linalg.norm(m) / 0.3
                else:
                    m = (m + n) * 0.5 / (0.5 + 0.5 * c)
            normals[abs(e)] = m
    return normals.tolist()


def read_file(text):
    r = Reader(text)
    r.expect("CM")
    version = r.string()
    checksum = r.integer()
    models = []
    while r.peek() is not None:
        r.expect("collisionModel")
        models.append(read_model(r))
    return {"version": version, "checksum": checksum, "models": models}


def summary(cm):
    lines = ["version %s checksum %d models %d" % (cm["version"], cm["checksum"], len(cm["models"]))]
    for m in cm["models"]:
        lines.append("model %s vertices %d edges %d nodes %d polygons %d %s %d brushes %d %s %d" % (
            m["name"], len(m["vertices"]), len(m["edges"]), len(m["nodes"]), len(m["polygons"]),
            m.get("polygonMemory"), m["polygonMemorySum"], len(m["brushes"]), m.get("brushMemory"),
            m["brushMemorySum"]))
        for b in m["brushes"]:
            lines.append("brush %d contents %d" % (len(b["planes"]), b["contents"]))
        for i, n in enumerate(m["edgeNormals"]):
            if i > 0:
                lines.append("normal %d %.7f %.7f %.7f" % (i, n[0], n[1], n[2]))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], encoding="latin-1") as f:
        sys.stdout.write(summary(read_file(f.read())))
