#!/usr/bin/python3
"""Assembler of UI movie action blocks from a small text form.

    tools/swf_asm.py SOURCE --block OUT     the assembled block (records, ending with End)
    tools/swf_asm.py SOURCE --movie OUT     a movie whose first frame runs the block (one DoAction tag)
    tools/swf_asm.py --check                assembles a program using every executed code, both function
                                            forms and labelled branches, and reads it back with python3-yaswfp

The text form, one statement a line ('#' starts a comment):

    name:                          a label; Jump and If branch to it within the same block
    Add                            an action without payload, by its name (every code below 0x80)
    Push "text", 1.5f, 2.25, 7, true, false, null, undefined, r:3, c:5, C:300
                                   values: text, single (f), double, int, bool, null, undefined,
                                   register, constant (8-bit index), constant (16-bit index)
    ConstantPool "a", "b"
    GotoFrame 3                    StoreRegister 1      SetTarget "path"     GoToLabel "label"
    Jump label                     If label
    GotoFrame2 play [bias 2]       (or stop)
    With {                         the body follows on the next lines up to a line "}"
    DefineFunction name(a, b) {
    DefineFunction2 name(r1:a, r2:b) regs 3 flags 0x0104 {
    Record 0x83 "url" "target"     any record by code with texts, or with hex bytes: Record 0x8A 0x0500 ...

Records are laid out as the movie format has them: a code byte; from 0x80 on a 16-bit length and the
payload; With and the function definitions are followed by their bodies. Every number is little-endian.
"""

import io
import os
import re
import shlex
import struct
import sys

CODES = {
    "End": 0x00, "NextFrame": 0x04, "PrevFrame": 0x05, "Play": 0x06, "Stop": 0x07, "ToggleQuality": 0x08,
    "StopSounds": 0x09, "Add": 0x0A, "Subtract": 0x0B, "Multiply": 0x0C, "Divide": 0x0D, "Equals": 0x0E,
    "Less": 0x0F, "And": 0x10, "Or": 0x11, "Not": 0x12, "StringEquals": 0x13, "StringLength": 0x14,
    "StringExtract": 0x15, "Pop": 0x17, "ToInteger": 0x18, "GetVariable": 0x1C, "SetVariable": 0x1D,
    "SetTarget2": 0x20, "StringAdd": 0x21, "GetProperty": 0x22, "SetProperty": 0x23, "CloneSprite": 0x24,
    "RemoveSprite": 0x25, "Trace": 0x26, "StartDrag": 0x27, "EndDrag": 0x28, "StringLess": 0x29, "Throw": 0x2A,
    "CastOp": 0x2B, "ImplementsOp": 0x2C, "RandomNumber": 0x30, "MBStringLength": 0x31, "CharToAscii": 0x32,
    "AsciiToChar": 0x33, "GetTime": 0x34, "MBStringExtract": 0x35, "MBCharToAscii": 0x36, "MBAsciiToChar": 0x37,
    "Delete": 0x3A, "Delete2": 0x3B, "DefineLocal": 0x3C, "CallFunction": 0x3D, "Return": 0x3E, "Modulo": 0x3F,
    "NewObject": 0x40, "DefineLocal2": 0x41, "InitArray": 0x42, "InitObject": 0x43, "TypeOf": 0x44,
    "TargetPath": 0x45, "Enumerate": 0x46, "Add2": 0x47, "Less2": 0x48, "Equals2": 0x49, "ToNumber": 0x4A,
    "ToString": 0x4B, "PushDuplicate": 0x4C, "StackSwap": 0x4D, "GetMember": 0x4E, "SetMember": 0x4F,
    "Increment": 0x50, "Decrement": 0x51, "CallMethod": 0x52, "NewMethod": 0x53, "InstanceOf": 0x54,
    "Enumerate2": 0x55, "BitAnd": 0x60, "BitOr": 0x61, "BitXor": 0x62, "BitLShift": 0x63, "BitRShift": 0x64,
    "BitURShift": 0x65, "StrictEquals": 0x66, "Greater": 0x67, "StringGreater": 0x68, "Extends": 0x69,
    "GotoFrame": 0x81, "GetURL": 0x83, "StoreRegister": 0x87, "ConstantPool": 0x88, "WaitForFrame": 0x8A,
    "SetTarget": 0x8B, "GoToLabel": 0x8C, "WaitForFrame2": 0x8D, "DefineFunction2": 0x8E, "Try": 0x8F,
    "With": 0x94, "Push": 0x96, "Jump": 0x99, "GetURL2": 0x9A, "DefineFunction": 0x9B, "Call": 0x9E,
    "GotoFrame2": 0x9F,
}

# The codes the interpreter executes; the rest are named but skipped.
EXECUTED = [
    "End", "NextFrame", "PrevFrame", "Play", "Stop", "ToggleQuality", "StopSounds", "Add", "Subtract", "Multiply",
    "Divide", "Equals", "Less", "And", "Or", "Not", "StringEquals", "StringLength", "StringExtract", "Pop",
    "ToInteger", "GetVariable", "SetVariable", "StringAdd", "GetProperty", "SetProperty", "Trace", "StringLess",
    "RandomNumber", "CharToAscii", "AsciiToChar", "GetTime", "Delete", "Delete2", "DefineLocal", "CallFunction",
    "Return", "Modulo", "NewObject", "DefineLocal2", "InitArray", "InitObject", "TypeOf", "TargetPath",
    "Enumerate", "Add2", "Less2", "Equals2", "ToNumber", "ToString", "PushDuplicate", "StackSwap", "GetMember",
    "SetMember", "Increment", "Decrement", "CallMethod", "Enumerate2", "BitAnd", "BitOr", "BitXor", "BitLShift",
    "BitRShift", "BitURShift", "StrictEquals", "Greater", "StringGreater", "Extends", "GotoFrame",
    "StoreRegister", "ConstantPool", "SetTarget", "GoToLabel", "DefineFunction2", "With", "Push", "Jump",
    "DefineFunction", "If", "GotoFrame2",
]
CODES["If"] = 0x9D
NAMES = {code: name for name, code in CODES.items()}


class AsmError(Exception):
    pass


def text(value):
    return value.encode("latin-1") + b"\0"


def record(code, payload=b""):
    if code < 0x80:
        return bytes([code])
    return struct.pack("<BH", code, len(payload)) + payload


def push_item(item):
    """One typed value of a Push record."""
    if item.startswith('"'):
        return b"\x00" + text(shlex.split(item)[0])
    if item in ("true", "false"):
        return bytes([5, 1 if item == "true" else 0])
    if item == "null":
        return b"\x02"
    if item == "undefined":
        return b"\x03"
    m = re.fullmatch(r"([rcC]):(\d+)", item)
    if m:
        kind, n = m.group(1), int(m.group(2))
        return {"r": b"\x04" + struct.pack("<B", n), "c": b"\x08" + struct.pack("<B", n),
                "C": b"\x09" + struct.pack("<H", n)}[kind]
    if item.endswith("f"):
        return b"\x01" + struct.pack("<f", float(item[:-1]))
    if re.fullmatch(r"-?\d+", item):
        return b"\x07" + struct.pack("<i", int(item))
    # doubles keep their high 32 bits first, each half little-endian
    bits = struct.unpack("<Q", struct.pack("<d", float(item)))[0]
    return b"\x06" + struct.pack("<II", bits >> 32, bits & 0xFFFFFFFF)


def split_args(rest):
    """Comma- or space-separated arguments, quotes kept whole."""
    lexer = shlex.shlex(rest, posix=False)
    lexer.whitespace += ","
    lexer.wordchars += ".-:"
    return list(lexer)


class Assembler:
    def __init__(self, lines):
        self.lines = lines
        self.pos = 0

    def block(self, nested):
        """Assembles statements up to the end (or to a closing "}" when nested)."""
        parts = []  # bytes, or (kind, label) for branches still to fix
        labels = {}
        while self.pos < len(self.lines):
            number, line = self.lines[self.pos]
            self.pos += 1
            line = line.split("#", 1)[0].strip() if '"' not in line else line.strip()
            if not line or line.startswith("#"):
                continue
            if line == "}":
                if not nested:
                    raise AsmError("line %d: '}' without a block" % number)
                return self.resolve(parts, labels, number)
            if re.fullmatch(r"[A-Za-z_][\w.]*:", line):
                labels[line[:-1]] = sum(len(p) if isinstance(p, bytes) else 5 for p in parts)
                continue
            parts.extend(self.statement(number, line))
        if nested:
            raise AsmError("a block is not closed by '}'")
        return self.resolve(parts, labels, len(self.lines))

    def resolve(self, parts, labels, number):
        out = bytearray()
        offsets = []
        at = 0
        for p in parts:
            offsets.append(at)
            at += len(p) if isinstance(p, bytes) else 5
        for p, start in zip(parts, offsets):
            if isinstance(p, bytes):
                out += p
                continue
            code, label, line = p
            if label not in labels:
                raise AsmError("line %d: no label %r in this block" % (line, label))
            out += record(code, struct.pack("<h", labels[label] - (start + 5)))
        return bytes(out)

    def statement(self, number, line):
        name, _, rest = line.partition(" ")
        rest = rest.strip()
        if name not in CODES:
            raise AsmError("line %d: unknown action %r" % (number, name))
        code = CODES[name]
        if name == "Push":
            return [record(code, b"".join(push_item(i) for i in split_args(rest)))]
        if name == "ConstantPool":
            items = [shlex.split(i)[0] for i in split_args(rest)]
            return [record(code, struct.pack("<H", len(items)) + b"".join(text(i) for i in items))]
        if name in ("GotoFrame",):
            return [record(code, struct.pack("<H", int(rest, 0)))]
        if name == "StoreRegister":
            return [record(code, struct.pack("<B", int(rest, 0)))]
        if name in ("SetTarget", "GoToLabel"):
            return [record(code, text(shlex.split(rest)[0] if rest else ""))]
        if name in ("Jump", "If"):
            return [(code, rest, number)]
        if name == "GotoFrame2":
            args = rest.split()
            flags = 1 if args and args[0] == "play" else 0
            if "bias" in args:
                return [record(code, struct.pack("<BH", flags | 2, int(args[args.index("bias") + 1], 0)))]
            return [record(code, struct.pack("<B", flags))]
        if name == "With":
            if rest != "{":
                raise AsmError("line %d: With takes a body: 'With {'" % number)
            body = self.block(True)
            return [record(code, struct.pack("<H", len(body))) + body]
        if name == "DefineFunction":
            m = re.fullmatch(r"(\w*)\((.*)\)\s*\{", rest)
            if not m:
                raise AsmError("line %d: DefineFunction name(a, b) {" % number)
            params = [p.strip() for p in m.group(2).split(",") if p.strip()]
            body = self.block(True)
            payload = text(m.group(1)) + struct.pack("<H", len(params)) + b"".join(text(p) for p in params)
            return [record(code, payload + struct.pack("<H", len(body))) + body]
        if name == "DefineFunction2":
            m = re.fullmatch(r"(\w*)\((.*)\)\s*regs\s+(\w+)\s+flags\s+(\w+)\s*\{", rest)
            if not m:
                raise AsmError("line %d: DefineFunction2 name(r1:a) regs N flags F {" % number)
            params = []
            for p in [p.strip() for p in m.group(2).split(",") if p.strip()]:
                pm = re.fullmatch(r"r(\d+):(\w+)", p)
                if not pm:
                    raise AsmError("line %d: parameter %r is not rN:name" % (number, p))
                params.append((int(pm.group(1)), pm.group(2)))
            body = self.block(True)
            payload = (text(m.group(1)) + struct.pack("<HBH", len(params), int(m.group(3), 0), int(m.group(4), 0))
                       + b"".join(struct.pack("<B", r) + text(n) for r, n in params))
            return [record(code, payload + struct.pack("<H", len(body))) + body]
        if name == "Record" or code >= 0x80:
            args = split_args(rest)
            if name == "Record":
                if not args:
                    raise AsmError("line %d: Record takes a code" % number)
                code = int(args.pop(0), 0)
            payload = b""
            for a in args:
                if a.startswith('"'):
                    payload += text(shlex.split(a)[0])
                else:
                    digits = a[2:] if a.startswith("0x") else a
                    payload += bytes.fromhex(digits if len(digits) % 2 == 0 else "0" + digits)
            return [record(code, payload)]
        if rest:
            raise AsmError("line %d: %s takes no arguments" % (number, name))
        return [record(code)]


CODES["Record"] = -1


def assemble(source):
    lines = list(enumerate(source.splitlines(), 1))
    body = Assembler(lines).block(False)
    return body + b"\x00"


def movie(block):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import swf_writer
    m = swf_writer.Movie()
    m.add("DoAction", block, long_form=True)
    m.show_frame()
    return m.data()


# ---- the check against an independent reader

CHECK_PROGRAM = """
# constants, every push type but undefined (the reader has no type 3), registers and both function forms
ConstantPool "alpha", "beta"
Push "text", 1.5f, 2.25, -7, true, false, null, r:2, c:1, C:0
DefineFunction add(a, b) {
    Push "a"
    GetVariable
    Push "b"
    GetVariable
    Add2
    Return
}
DefineFunction2 scaled(r1:x, r2:y) regs 3 flags 0x0104 {
    Push r:1, r:2
    Multiply
    StoreRegister 0
    Return
}
loop:
    Push 1
    Decrement
    PushDuplicate
    If loop
    Jump done
    Stop
done:
With {
    NextFrame
    PrevFrame
}
GotoFrame 2
GotoFrame2 play bias 3
GotoFrame2 stop
SetTarget "_root.clip"
GoToLabel "intro"
"""


def check():
    from yaswfp import swfparser
    # every other executed code once, in table order, between the records above
    simple = [n for n in EXECUTED if CODES[n] < 0x80 and n != "End"]
    source = CHECK_PROGRAM + "\n".join(simple) + "\n"
    block = assemble(source)
    data = movie(block)
    tags = swfparser.SWFParser(io.BytesIO(data)).tags
    actions = [a for t in tags if t.name == "DoAction" for a in t.Actions]
    # the reader spells one name its own way
    names = [{"ActionToggleQualty": "ActionToggleQuality"}.get(a.name, a.name) for a in actions]
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    # the reader lists one ActionPush per pushed value and the bodies inline after their definitions
    pushes = [a for a in actions if a.name == "ActionPush"]
    first = pushes[:10]
    expect([p.Type for p in first] == [0, 1, 6, 7, 5, 5, 2, 4, 8, 9], "push types %r" % [p.Type for p in first])
    expect(first[0].String == "text", "text value")
    expect(abs(first[1].Float - 1.5) < 1e-6, "single value")
    # the reader takes the double as one little-endian quad; ours keeps the high half first
    raw = struct.pack("<d", first[2].Double)
    expect(struct.unpack("<d", raw[4:] + raw[:4])[0] == 2.25, "double value with swapped halves")
    expect(first[3].Integer == (-7) & 0xFFFFFFFF, "int value")
    expect((first[4].Boolean, first[5].Boolean) == (1, 0), "bools")
    expect((first[7].RegisterNumber, first[8].Constant8, first[9].Constant16) == (2, 1, 0), "indexes")
    pool = [a for a in actions if a.name == "ActionConstantPool"][0]
    expect(pool.ConstantPool == ["alpha", "beta"], "constant pool")
    f1 = [a for a in actions if a.name == "ActionDefineFunction"][0]
    expect((f1.FunctionName, f1.NumParams, f1.param1, f1.param2) == ("add", 2, "a", "b"), "DefineFunction")
    f2 = [a for a in actions if a.name == "ActionDefineFunction2"][0]
    expect((f2.FunctionName, f2.NumParams, f2.RegisterCount) == ("scaled", 2, 3), "DefineFunction2")
    expect([(p.Register, p.ParamName) for p in f2.Parameters] == [(1, "x"), (2, "y")], "DefineFunction2 params")
    expect((f2.PreloadGlobalFlag, f2.PreloadArgumentsFlag, f2.PreloadThisFlag) == (1, 1, 0), "flag bits")
    branch = [a for a in actions if a.name == "ActionIf"][0]
    # back over: If (5), PushDuplicate (1), Decrement (1), Push 1 (3 + 5)
    expect(branch.BranchOffset == -(5 + 1 + 1 + 8), "If offset %d" % branch.BranchOffset)
    for name in simple + ["GotoFrame", "StoreRegister", "SetTarget", "GoToLabel", "With", "Jump", "GotoFrame2"]:
        expect("Action" + name in names, "%s listed" % name)
    expect(len(set(EXECUTED) - {"End"} - {n[len("Action"):] for n in names}) == 0,
           "every executed code but End appears: missing %r" % sorted(set(EXECUTED) - {"End"} -
                                                                 {n[len("Action"):] for n in names}))
    if failures:
        for f in failures:
            print("swf_asm check: " + f)
        return 1
    print("swf_asm check: %d records read back alike" % len(actions))
    return 0


def main(argv):
    if argv[1:] == ["--check"]:
        return check()
    if len(argv) != 4 or argv[2] not in ("--block", "--movie"):
        print(__doc__)
        return 2
    try:
        block = assemble(open(argv[1]).read())
    except AsmError as e:
        print("%s: %s" % (argv[1], e), file=sys.stderr)
        return 1
    with open(argv[3], "wb") as f:
        f.write(block if argv[2] == "--block" else movie(block))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
