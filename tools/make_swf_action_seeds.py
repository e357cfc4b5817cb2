#!/usr/bin/python3
"""Seeds of the action-block fuzz target (fuzz/SWFActions.cpp).

    tools/make_swf_action_seeds.py [fuzz/corpus/SWFActions]

A small assembler of action records as the container lays them out (a code
byte; from 0x80 a 16-bit length and the payload; labelled branches; both
function definition forms with their bodies following the record) and the
blocks it writes: loops, calls, closures, classes, With bodies, registers,
constant pools, enumeration and codes the interpreter leaves out.
"""

import os
import struct
import sys

CODES = {
    "End": 0x00, "Play": 0x06, "Stop": 0x07, "Add": 0x0A, "Subtract": 0x0B, "Less": 0x0F, "Not": 0x12,
    "Pop": 0x17, "GetVariable": 0x1C, "SetVariable": 0x1D, "StringAdd": 0x21, "Trace": 0x26,
    "RandomNumber": 0x30, "DefineLocal": 0x3C, "CallFunction": 0x3D, "Return": 0x3E, "Modulo": 0x3F,
    "NewObject": 0x40, "InitArray": 0x42, "InitObject": 0x43, "TypeOf": 0x44, "Enumerate2": 0x55,
    "Add2": 0x47, "GetMember": 0x4E, "SetMember": 0x4F, "Increment": 0x50, "CallMethod": 0x52,
    "BitLShift": 0x63, "Extends": 0x69, "Throw": 0x2A,
}


class Block:
    def __init__(self):
        self.out = bytearray()
        self.labels = {}
        self.branches = []

    def op(self, name):
        self.out.append(CODES[name])
        return self

    def record(self, code, payload):
        self.out += struct.pack("<BH", code, len(payload)) + payload
        return self

    def push(self, *values):
        items = b""
        for v in values:
            if v is None:
                items += b"\x02"
            elif isinstance(v, bool):
                items += b"\x05" + bytes([v])
            elif isinstance(v, int):
                items += b"\x07" + struct.pack("<i", v)
            elif isinstance(v, float):
                items += b"\x01" + struct.pack("<f", v)
            elif isinstance(v, tuple) and v[0] == "reg":
                items += b"\x04" + bytes([v[1]])
            elif isinstance(v, tuple) and v[0] == "const":
                items += b"\x08" + bytes([v[1]])
            else:
                items += b"\x00" + v.encode() + b"\0"
        return self.record(0x96, items)

    def store(self, register):
        return self.record(0x87, bytes([register]))

    def pool(self, *strings):
        return self.record(0x88, struct.pack("<H", len(strings)) + b"".join(s.encode() + b"\0" for s in strings))

    def label(self, name):
        self.labels[name] = len(self.out)
        return self

    def branch(self, code, name):
        self.record(code, b"\0\0")
        self.branches.append((len(self.out) - 2, name))
        return self

    def jump(self, name):
        return self.branch(0x99, name)

    def if_(self, name):
        return self.branch(0x9D, name)

    def with_(self, body):
        body = body.data()
        self.record(0x94, struct.pack("<H", len(body)))
        self.out += body
        return self

    def function(self, name, parms, body):
        body = body.data()
        payload = name.encode() + b"\0" + struct.pack("<H", len(parms))
        payload += b"".join(p.encode() + b"\0" for p in parms) + struct.pack("<H", len(body))
        self.record(0x9B, payload)
        self.out += body
        return self

    def function2(self, name, registers, flags, parms, body):
        body = body.data()
        payload = name.encode() + b"\0" + struct.pack("<HBH", len(parms), registers, flags)
        payload += b"".join(bytes([r]) + p.encode() + b"\0" for r, p in parms) + struct.pack("<H", len(body))
        self.record(0x8E, payload)
        self.out += body
        return self

    def data(self):
        out = bytearray(self.out)
        for at, name in self.branches:
            struct.pack_into("<h", out, at, self.labels[name] - (at + 2))
        return bytes(out)


def seeds():
    loop = Block().push(0).store(1).op("Pop").label("top").push(("reg", 1), 50).op("Less").op("Not").if_("out")
    loop.push(("reg", 1)).op("Increment").store(1).op("Pop").jump("top").label("out")
    yield "loop", loop

    body = Block().push("a").op("GetVariable").push("b").op("GetVariable").op("Add2").op("Return")
    calls = Block().function("f", ["a", "b"], body).push(2, 1, 2, "f").op("CallFunction").op("Trace")
    yield "calls", calls

    inner = Block().push("x").op("GetVariable").op("Return")
    make = Block().push("x", "kept").op("DefineLocal").push("inner").function("", [], inner).op("DefineLocal")
    make.push("inner").op("GetVariable").op("Return")
    yield "closure", Block().function("make", [], make).push("held", 0, "make").op("CallFunction").op("SetVariable")

    base = Block().push("this").op("GetVariable").push("kind", "base").op("SetMember")
    cls = Block().function("Base", [], base).push("_global").op("GetVariable").push("Base", "Base")
    cls.op("GetVariable").op("SetMember").function("Derived", [], Block()).push("Derived").op("GetVariable")
    cls.push("Base").op("GetVariable").op("Extends").push(0, "Base").op("NewObject").push("kind").op("GetMember")
    yield "classes", cls

    reg_body = Block().push(("reg", 1)).op("TypeOf").push(("reg", 2), "length").op("GetMember").op("Add2")
    yield "registers", Block().function2("g", 3, 0x1FF, [(3, "p"), (9, "q")], reg_body).push("P", 1, "g") \
        .op("CallFunction")

    with_body = Block().push("inner", 1).op("DefineLocal").push(7).op("Return")
    yield "with", Block().push(0).op("InitObject").with_(with_body).push(3).with_(Block()).push(1, 0).op("Modulo")

    yield "pool", Block().pool("one", "two").push(("const", 0), ("const", 1), ("const", 9)).op("StringAdd") \
        .op("StringAdd").push("e", "a", 1, "b", 2, 2).op("InitObject").op("SetVariable") \
        .push("e").op("GetVariable").op("Enumerate2")

    # one call a level: the depth bound ends it quickly (two would spend the record bound)
    recursion = Block().push(0, "r").op("CallFunction").push(1).op("Add")
    yield "recursion", Block().function("r", [], recursion).push(0, "r").op("CallFunction")

    yield "underflow", Block().op("Add").op("Modulo").op("CallMethod").op("NewObject").op("InitArray") \
        .push(-1).op("BitLShift").push(1 << 30, "round").op("CallFunction").op("Throw").push(1)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/SWFActions"
    os.makedirs(out, exist_ok=True)
    for name, block in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(block.data())


if __name__ == "__main__":
    main()
