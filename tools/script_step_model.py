#!/usr/bin/env python3
"""A float32 model of one script statement step, written from the opcode
descriptions alone, and the table of cases it answers.

Prints one line per case:

    OPNAME A B -> RESULT NEXT WARN

A and B are the statement's a and b operand values before the step, RESULT
the value of the operand the opcode writes (c, the destination b of a
right-associative store, a for the in-place increments, "-" for jumps), NEXT
the statement offset that runs next and WARN 1 when the step warns "Divide by
zero". Values: F:8 hex digits (a float's bits), V:three of them joined by
commas, S:the string's bytes in hex, I:a decimal 32-bit integer, J:a decimal
jump offset, "-" for none. Only the standard library is used.
"""

import math
import struct
import sys

INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1


def f32(x):
    """x rounded to the nearest float32 (overflow to infinity)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b & 0xffffffff))[0]


def clamped_int(f):
    """The float's integer part held at the int range; NaN gives 0."""
    if f != f:
        return 0
    if f >= 2147483648.0:
        return INT_MAX
    if f <= -2147483648.0:
        return INT_MIN
    return int(f)  # truncation toward zero


def wrap32(i):
    i &= 0xffffffff
    return i - (1 << 32) if i & 0x80000000 else i


def c_remainder(a, b):
    """C's %: the sign of the dividend; -1 divisors give 0."""
    if b == -1:
        return 0
    r = abs(a) % abs(b)
    return -r if a < 0 else r


def float_text(v):
    if not math.isnan(v) and (math.isinf(v) or v == math.trunc(v)):
        if abs(v) < 2147483648.0:
            return "%d" % int(v)
        return "%.0f" % v
    return "%f" % v


def vector_text(v):
    parts = []
    for c in v:
        t = "%.2f" % c
        t = t.rstrip("0")
        if t.endswith("."):
            t = t[:-1]
        parts.append(t)
    return " ".join(parts)


def cut(text):
    return text.encode("latin-1")[:127]


def vec_dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def vec_scale(v, s):
    return tuple(f32(c * s) for c in v)


# opcode name -> (type of statement a, type of statement b, written operand, its type)
# types: f float, v vector, s string, i integer-like, j jump offset, - none
SHAPES = {
    "UINC_F": ("f", "-", "a", "f"), "UDEC_F": ("f", "-", "a", "f"),
    "COMP_F": ("f", "-", "c", "f"),
    "MUL_F": ("f", "f", "c", "f"), "MUL_V": ("v", "v", "c", "f"), "MUL_FV": ("f", "v", "c", "v"),
    "MUL_VF": ("v", "f", "c", "v"), "DIV": ("f", "f", "c", "f"), "MOD_F": ("f", "f", "c", "f"),
    "ADD_F": ("f", "f", "c", "f"), "ADD_V": ("v", "v", "c", "v"), "ADD_S": ("s", "s", "c", "s"),
    "ADD_FS": ("f", "s", "c", "s"), "ADD_SF": ("s", "f", "c", "s"), "ADD_VS": ("v", "s", "c", "s"),
    "ADD_SV": ("s", "v", "c", "s"), "SUB_F": ("f", "f", "c", "f"), "SUB_V": ("v", "v", "c", "v"),
    "EQ_F": ("f", "f", "c", "f"), "EQ_V": ("v", "v", "c", "f"), "EQ_S": ("s", "s", "c", "f"),
    "EQ_E": ("i", "i", "c", "f"), "EQ_OO": ("i", "i", "c", "f"),
    "NE_F": ("f", "f", "c", "f"), "NE_V": ("v", "v", "c", "f"), "NE_S": ("s", "s", "c", "f"),
    "NE_E": ("i", "i", "c", "f"), "NE_OE": ("i", "i", "c", "f"),
    "LE": ("f", "f", "c", "f"), "GE": ("f", "f", "c", "f"), "LT": ("f", "f", "c", "f"), "GT": ("f", "f", "c", "f"),
    "STORE_F": ("f", "f", "b", "f"), "STORE_V": ("v", "v", "b", "v"), "STORE_S": ("s", "s", "b", "s"),
    "STORE_ENT": ("i", "i", "b", "i"), "STORE_BOOL": ("i", "i", "b", "i"), "STORE_OBJ": ("i", "i", "b", "i"),
    "STORE_FTOS": ("f", "s", "b", "s"), "STORE_BTOS": ("i", "s", "b", "s"), "STORE_VTOS": ("v", "s", "b", "s"),
    "STORE_FTOBOOL": ("f", "i", "b", "i"), "STORE_BOOLTOF": ("i", "f", "b", "f"),
    "UMUL_F": ("f", "f", "b", "f"), "UMUL_V": ("f", "v", "b", "v"), "UDIV_F": ("f", "f", "b", "f"),
    "UDIV_V": ("f", "v", "b", "v"), "UMOD_F": ("f", "f", "b", "f"), "UADD_F": ("f", "f", "b", "f"),
    "UADD_V": ("v", "v", "b", "v"), "USUB_F": ("f", "f", "b", "f"), "USUB_V": ("v", "v", "b", "v"),
    "UAND_F": ("f", "f", "b", "f"), "UOR_F": ("f", "f", "b", "f"),
    "NOT_BOOL": ("i", "-", "c", "f"), "NOT_F": ("f", "-", "c", "f"), "NOT_V": ("v", "-", "c", "f"),
    "NOT_S": ("s", "-", "c", "f"), "NOT_ENT": ("i", "-", "c", "f"),
    "NEG_F": ("f", "-", "c", "f"), "NEG_V": ("v", "-", "c", "v"), "INT_F": ("f", "-", "c", "f"),
    "IF": ("f", "j", "-", "-"), "IFNOT": ("f", "j", "-", "-"), "GOTO": ("j", "-", "-", "-"),
    "AND": ("f", "f", "c", "f"), "AND_BOOLF": ("i", "f", "c", "f"), "AND_FBOOL": ("f", "i", "c", "f"),
    "AND_BOOLBOOL": ("i", "i", "c", "f"), "OR": ("f", "f", "c", "f"), "OR_BOOLF": ("i", "f", "c", "f"),
    "OR_FBOOL": ("f", "i", "c", "f"), "OR_BOOLBOOL": ("i", "i", "c", "f"),
    "BITAND": ("f", "f", "c", "f"), "BITOR": ("f", "f", "c", "f"),
}


def truth(b):
    return 1.0 if b else 0.0


def step(op, a, b):
    """(result, next, warn) of one statement; a and b as Python values."""
    warn = 0
    nxt = 1
    r = None
    if op == "UINC_F":
        r = f32(a + 1.0)
    elif op == "UDEC_F":
        r = f32(a - 1.0)
    elif op == "COMP_F":
        r = f32(float(~clamped_int(a)))
    elif op == "MUL_F":
        r = f32(a * b)
    elif op == "MUL_V":
        r = vec_dot(a, b)
    elif op == "MUL_FV":
        r = vec_scale(b, a)
    elif op == "MUL_VF":
        r = vec_scale(a, b)
    elif op == "DIV":
        if b == 0.0:
            warn, r = 1, f32(1e30)
        else:
            r = f32(a / b)
    elif op == "MOD_F":
        d = clamped_int(b)
        if d == 0:
            warn, r = 1, a
        else:
            r = f32(float(c_remainder(clamped_int(a), d)))
    elif op == "ADD_F":
        r = f32(a + b)
    elif op == "SUB_F":
        r = f32(a - b)
    elif op == "ADD_V":
        r = tuple(f32(x + y) for x, y in zip(a, b))
    elif op == "SUB_V":
        r = tuple(f32(x - y) for x, y in zip(a, b))
    elif op == "ADD_S":
        r = (a + b)[:127]
    elif op == "ADD_FS":
        r = (cut(float_text(a)) + b)[:127]
    elif op == "ADD_SF":
        r = (a + cut(float_text(b)))[:127]
    elif op == "ADD_VS":
        r = (cut(vector_text(a)) + b)[:127]
    elif op == "ADD_SV":
        r = (a + cut(vector_text(b)))[:127]
    elif op in ("EQ_F", "EQ_V", "EQ_S", "EQ_E", "EQ_OO"):
        r = truth(a == b)
    elif op in ("NE_F", "NE_V", "NE_S", "NE_E", "NE_OE"):
        r = truth(a != b)
    elif op == "LE":
        r = truth(a <= b)
    elif op == "GE":
        r = truth(a >= b)
    elif op == "LT":
        r = truth(a < b)
    elif op == "GT":
        r = truth(a > b)
    elif op in ("STORE_F", "STORE_V", "STORE_S", "STORE_ENT", "STORE_BOOL", "STORE_OBJ"):
        r = a
    elif op == "STORE_FTOS":
        r = cut(float_text(a))
    elif op == "STORE_BTOS":
        r = b"true" if a != 0 else b"false"
    elif op == "STORE_VTOS":
        r = cut(vector_text(a))
    elif op == "STORE_FTOBOOL":
        r = 1 if a != 0.0 else 0
    elif op == "STORE_BOOLTOF":
        r = f32(float(a))
    elif op == "UMUL_F":
        r = f32(b * a)
    elif op == "UMUL_V":
        r = vec_scale(b, a)
    elif op == "UDIV_F":
        if a == 0.0:
            warn, r = 1, f32(1e30)
        else:
            r = f32(b / a)
    elif op == "UDIV_V":
        if a == 0.0:
            warn, r = 1, (f32(1e30),) * 3
        else:
            r = vec_scale(b, f32(1.0 / a))
    elif op == "UMOD_F":
        d = clamped_int(a)
        if d == 0:
            warn, r = 1, b
        else:
            r = f32(float(c_remainder(clamped_int(b), d)))
    elif op == "UADD_F":
        r = f32(b + a)
    elif op == "USUB_F":
        r = f32(b - a)
    elif op == "UADD_V":
        r = tuple(f32(y + x) for x, y in zip(a, b))
    elif op == "USUB_V":
        r = tuple(f32(y - x) for x, y in zip(a, b))
    elif op == "UAND_F":
        r = f32(float(clamped_int(b) & clamped_int(a)))
    elif op == "UOR_F":
        r = f32(float(clamped_int(b) | clamped_int(a)))
    elif op == "NOT_BOOL":
        r = truth(a == 0)
    elif op == "NOT_F":
        r = truth(a == 0.0)
    elif op == "NOT_V":
        r = truth(all(c == 0.0 for c in a))
    elif op == "NOT_S":
        r = truth(len(a) == 0)
    elif op == "NOT_ENT":
        r = 1.0  # the cases name no live entity
    elif op == "NEG_F":
        r = -a
    elif op == "NEG_V":
        r = tuple(-c for c in a)
    elif op == "INT_F":
        r = f32(float(clamped_int(a)))
    elif op == "IF":
        nxt = b if bits(a) != 0 else 1
    elif op == "IFNOT":
        nxt = b if bits(a) == 0 else 1
    elif op == "GOTO":
        nxt = a
    elif op == "AND" or op == "AND_BOOLF" or op == "AND_FBOOL" or op == "AND_BOOLBOOL":
        r = truth(a != 0 and b != 0)
    elif op == "OR" or op == "OR_BOOLF" or op == "OR_FBOOL" or op == "OR_BOOLBOOL":
        r = truth(a != 0 or b != 0)
    elif op == "BITAND":
        r = f32(float(clamped_int(a) & clamped_int(b)))
    elif op == "BITOR":
        r = f32(float(clamped_int(a) | clamped_int(b)))
    else:
        raise ValueError(op)
    return r, nxt, warn


def encode(kind, v):
    if kind == "-":
        return "-"
    if kind == "f":
        return "F:%08x" % bits(v)
    if kind == "v":
        return "V:" + ",".join("%08x" % bits(c) for c in v)
    if kind == "s":
        return "S:" + v.hex()
    if kind == "i":
        return "I:%d" % v
    if kind == "j":
        return "J:%d" % v
    raise ValueError(kind)


NAN = from_bits(0x7fc00000)
NEG0 = -0.0
LONG = b"x" * 100
CASES = [
    ("UINC_F", 1.5, None), ("UDEC_F", NEG0, None),
    ("COMP_F", 5.0, None), ("COMP_F", 3e9, None), ("COMP_F", NAN, None),
    ("MUL_F", 3.0, 0.1), ("MUL_F", 1e30, 1e30), ("MUL_F", NEG0, 5.0),
    ("MUL_V", (1.0, 2.0, 3.0), (0.1, 0.2, 0.3)), ("MUL_FV", 0.5, (1.0, -3.0, 7.25)),
    ("MUL_VF", (1e-3, 2.0, 3.0), 3.0),
    ("DIV", 1.0, 3.0), ("DIV", 1.0, 0.0), ("DIV", 1.0, NEG0), ("DIV", NEG0, 2.0),
    ("MOD_F", 7.0, 2.5), ("MOD_F", 7.0, 0.5), ("MOD_F", -7.0, 2.0), ("MOD_F", -2147483648.0, -1.0),
    ("MOD_F", 1e30, 7.0), ("MOD_F", 5.0, 1e30),
    ("ADD_F", 0.1, 0.2), ("ADD_F", 1e38, 1e38), ("SUB_F", 1.0, 1e-8),
    ("ADD_V", (1.0, 2.0, 3.0), (0.5, -2.0, 1e-7)), ("SUB_V", (0.0, 0.0, 0.0), (NEG0, 1.0, 2.0)),
    ("ADD_S", b"abc", b"def"), ("ADD_S", LONG, LONG), ("ADD_S", b"", b""),
    ("ADD_FS", 3.0, b" apples"), ("ADD_FS", 3.5, b"!"), ("ADD_FS", 1e30, b""), ("ADD_FS", NEG0, b"x"),
    ("ADD_FS", -3e9, b""), ("ADD_SF", b"n=", 2147483520.0), ("ADD_SF", LONG + b"y" * 25, 12345.0),
    ("ADD_VS", (1.0, 2.5, -0.125), b"|"), ("ADD_SV", b"at ", (NEG0, 100.0, 0.333)),
    ("EQ_F", NEG0, 0.0), ("EQ_F", NAN, NAN), ("EQ_V", (1.0, 2.0, 3.0), (1.0, 2.0, 3.0)),
    ("EQ_V", (1.0, 2.0, 3.0), (1.0, 2.0, 3.5)), ("EQ_S", b"Abc", b"abc"), ("EQ_S", b"same", b"same"),
    ("EQ_E", 5, 5), ("EQ_OO", 5, 6),
    ("NE_F", 1.0, 1.0), ("NE_V", (0.0, 0.0, 0.0), (NEG0, 0.0, 0.0)), ("NE_S", b"a", b"b"),
    ("NE_E", 0, 1), ("NE_OE", 7, 7),
    ("LE", 1.0, 1.0), ("GE", 0.5, 1.0), ("LT", NEG0, 0.0), ("GT", NAN, 0.0),
    ("STORE_F", 2.5, 9.0), ("STORE_V", (1.0, 2.0, 3.0), (0.0, 0.0, 0.0)), ("STORE_S", b"z" * 127, b"old"),
    ("STORE_ENT", 12, 0), ("STORE_BOOL", 1, 0), ("STORE_OBJ", 0, 44),
    ("STORE_FTOS", 3.0, b""), ("STORE_FTOS", 3.5, b""), ("STORE_FTOS", 1e30, b""),
    ("STORE_FTOS", -2147483648.0, b""), ("STORE_FTOS", 2147483648.0, b""), ("STORE_FTOS", NEG0, b""),
    ("STORE_FTOS", from_bits(0x7f800000), b""), ("STORE_FTOS", 0.1, b""),
    ("STORE_BTOS", 1, b""), ("STORE_BTOS", 0, b""),
    ("STORE_VTOS", (1.0, 0.5, -0.004), b""), ("STORE_VTOS", (1.005, 123.456, NEG0), b""),
    ("STORE_FTOBOOL", NEG0, 5), ("STORE_FTOBOOL", 0.25, 0), ("STORE_BOOLTOF", 1, 0.0), ("STORE_BOOLTOF", 0, 7.0),
    ("UMUL_F", 3.0, 0.1), ("UMUL_V", -2.0, (1.0, 2.0, 3.0)),
    ("UDIV_F", 3.0, 1.0), ("UDIV_F", 0.0, 5.0), ("UDIV_V", 3.0, (1.0, 2.0, 3.0)), ("UDIV_V", NEG0, (1.0, 2.0, 3.0)),
    ("UMOD_F", 2.5, 7.0), ("UMOD_F", 0.5, 7.0), ("UMOD_F", -1.0, -2147483648.0), ("UMOD_F", 3.0, 1e30),
    ("UADD_F", 1e-8, 1.0), ("UADD_V", (1.0, 1.0, 1.0), (0.1, 0.2, 0.3)), ("USUB_F", 0.1, 0.3),
    ("USUB_V", (1.0, 2.0, 3.0), (0.0, 0.0, 0.0)),
    ("UAND_F", 6.0, 3.0), ("UOR_F", 1e30, 1.0), ("UAND_F", -1.0, 12.75),
    ("NOT_BOOL", 0, None), ("NOT_BOOL", 2, None), ("NOT_F", NEG0, None), ("NOT_F", NAN, None),
    ("NOT_V", (0.0, NEG0, 0.0), None), ("NOT_V", (0.0, 0.0, 1e-30), None), ("NOT_S", b"", None),
    ("NOT_S", b" ", None), ("NOT_ENT", 0, None), ("NOT_ENT", -1, None), ("NOT_ENT", 4097, None),
    ("NOT_ENT", 3001, None),
    ("NEG_F", 0.0, None), ("NEG_F", NAN, None), ("NEG_V", (1.0, 0.0, -2.0), None),
    ("INT_F", -2.75, None), ("INT_F", 1e30, None), ("INT_F", -1e30, None), ("INT_F", NAN, None),
    ("IF", NEG0, 5), ("IF", 0.0, 5), ("IFNOT", NEG0, -3), ("IFNOT", 0.0, -3), ("GOTO", 7, None),
    ("AND", 1.0, NEG0), ("AND_BOOLF", 1, 2.0), ("AND_FBOOL", 0.5, 0), ("AND_BOOLBOOL", 3, 4),
    ("OR", 0.0, NEG0), ("OR_BOOLF", 0, 0.001), ("OR_FBOOL", 0.0, 0), ("OR_BOOLBOOL", 0, 9),
    ("BITAND", 12.9, 10.2), ("BITOR", -1e30, 1.0), ("BITAND", 3e9, 7.0), ("BITOR", NAN, 5.0),
]


def as_stored(kind, v):
    """The value as the program's memory holds it: floats rounded to float32."""
    if v is None or kind == "-":
        return None
    if kind == "f":
        return f32(v)
    if kind == "v":
        return tuple(f32(c) for c in v)
    return v


def main():
    for op, a, b in CASES:
        ta, tb, dest, tr = SHAPES[op]
        if tb == "-":
            b = None
        a, b = as_stored(ta, a), as_stored(tb, b)
        r, nxt, warn = step(op, a, b)
        line = "%s %s %s -> %s %d %d" % (op, encode(ta, a), encode(tb, b) if b is not None else "-",
                                         encode(tr, r) if r is not None else "-", nxt, warn)
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
