#!/usr/bin/env python3
"""Walks a rigid body's save record (the fields it writes after its base
classes') in a state file and prints each field as "name value ...", floats
with repr precision. Numbers are big-endian 32-bit; booleans one byte. The
record must hold no clip model (its flag byte 0). Usage: FILE [OFFSET]"""

import struct
import sys


class Reader:
    def __init__(self, data, at):
        self.data = data
        self.at = at

    def take(self, n):
        if self.at + n > len(self.data):
            raise SystemExit("record cut at byte %d" % self.at)
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def float(self):
        return struct.unpack(">f", self.take(4))[0]

    def floats(self, n):
        return [self.float() for _ in range(n)]

    def bool(self):
        return self.take(1)[0] != 0


def state(r, prefix, out):
    out.append((prefix + "atRest", [r.int()]))
    out.append((prefix + "lastTimeStep", [r.float()]))
    for name, n in (("localOrigin", 3), ("localAxis", 9), ("pushVelocity", 6), ("externalForce", 3),
                    ("externalTorque", 3), ("position", 3), ("orientation", 9), ("linearMomentum", 3),
                    ("angularMomentum", 3)):
        out.append((prefix + name, r.floats(n)))


def main():
    data = open(sys.argv[1], "rb").read()
    r = Reader(data, int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    out = []
    state(r, "current.", out)
    state(r, "saved.", out)
    for name in ("linearFriction", "angularFriction", "contactFriction", "bouncyness"):
        out.append((name, [r.float()]))
    if r.bool():
        raise SystemExit("a clip model record: not walked")
    out.append(("clipModel", [0]))
    out.append(("mass", [r.float()]))
    out.append(("inverseMass", [r.float()]))
    out.append(("centerOfMass", r.floats(3)))
    out.append(("inertiaTensor", r.floats(9)))
    out.append(("inverseInertiaTensor", r.floats(9)))
    for name in ("dropToFloor", "testSolid", "noImpact", "noContact", "hasMaster", "orientedWithMaster"):
        out.append((name, [int(r.bool())]))
    for name, values in out:
        print(name, " ".join(repr(v) for v in values))
    print("end", r.at)


if __name__ == "__main__":
    main()
