#!/usr/bin/env python3
"""Walks the script program's record at the start of a state file and checks
its checksum against the program's statements.

    read_script_program.py STATE STRINGS STATEMENTS --startup-globals N [--console-file F]

STATE holds the record as the save-game writer wrote it: big-endian values,
strings as offsets into STRINGS (whose entries are a little-endian length and
the bytes). The record: the count of script files compiled after start-up and
their names; (offset, byte) pairs of changed start-up globals ended by -1; the
used global size; the globals past the start-up ones; the checksum.
STATEMENTS has one statement a line: opcode, the definition numbers of a, b
and c (-1 for none), line and file index. The checksum is MD4, folded to 32
bits, over 20 little-endian bytes a statement; the statements of file index F
(the console's compilations, which a load never rebuilds) are left out. Only
the standard library is used; MD4 is written out here.
"""

import argparse
import struct
import sys

MAX_GLOBALS = 296608


def md4(data):
    def f(x, y, z):
        return (x & y) | (~x & z)

    def g(x, y, z):
        return (x & y) | (x & z) | (y & z)

    def h(x, y, z):
        return x ^ y ^ z

    def rol(v, n):
        v &= 0xffffffff
        return ((v << n) | (v >> (32 - n))) & 0xffffffff

    msg = bytearray(data)
    bit_len = (8 * len(data)) & 0xffffffffffffffff
    msg.append(0x80)
    while len(msg) % 64 != 56:
        msg.append(0)
    msg += struct.pack("<Q", bit_len)
    a, b, c, d = 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476
    for chunk in range(0, len(msg), 64):
        x = struct.unpack("<16I", msg[chunk:chunk + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in (0, 4, 8, 12):
            a = rol(a + f(b, c, d) + x[i], 3)
            d = rol(d + f(a, b, c) + x[i + 1], 7)
            c = rol(c + f(d, a, b) + x[i + 2], 11)
            b = rol(b + f(c, d, a) + x[i + 3], 19)
        for i in (0, 1, 2, 3):
            a = rol(a + g(b, c, d) + x[i] + 0x5a827999, 3)
            d = rol(d + g(a, b, c) + x[i + 4] + 0x5a827999, 5)
            c = rol(c + g(d, a, b) + x[i + 8] + 0x5a827999, 9)
            b = rol(b + g(c, d, a) + x[i + 12] + 0x5a827999, 13)
        for i in (0, 2, 1, 3):
            a = rol(a + h(b, c, d) + x[i] + 0x6ed9eba1, 3)
            d = rol(d + h(a, b, c) + x[i + 8] + 0x6ed9eba1, 9)
            c = rol(c + h(d, a, b) + x[i + 4] + 0x6ed9eba1, 11)
            b = rol(b + h(c, d, a) + x[i + 12] + 0x6ed9eba1, 15)
        a, b, c, d = (a + aa) & 0xffffffff, (b + bb) & 0xffffffff, (c + cc) & 0xffffffff, (d + dd) & 0xffffffff
    return struct.pack("<4I", a, b, c, d)


def block_checksum(data):
    w = struct.unpack("<4I", md4(data))
    return w[0] ^ w[1] ^ w[2] ^ w[3]


def statement_block(lines, console_file=None):
    out = bytearray()
    for line in lines:
        op, a, b, c, ln, fn = (int(t) for t in line.split())
        if fn == console_file:
            continue
        out += struct.pack("<HHiiiHH", op, 0, a, b, c, ln, fn)
    return bytes(out)


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data, strings):
        self.data, self.at, self.strings = data, 0, strings

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise Damaged("the record ends early at %d" % self.at)
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def string(self):
        offset = self.int()
        if offset == -1:
            return ""
        if offset < 0 or offset + 4 > len(self.strings):
            raise Damaged("string offset %d" % offset)
        n = struct.unpack("<i", self.strings[offset:offset + 4])[0]
        if n < 0 or offset + 4 + n > len(self.strings):
            raise Damaged("string of %d bytes at %d" % (n, offset))
        return self.strings[offset + 4:offset + 4 + n].decode("latin-1")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("state")
    parser.add_argument("strings")
    parser.add_argument("statements")
    parser.add_argument("--startup-globals", type=int, required=True)
    parser.add_argument("--console-file", type=int, default=None)
    args = parser.parse_args(argv)
    with open(args.state, "rb") as f:
        data = f.read()
    with open(args.strings, "rb") as f:
        strings = f.read()
    with open(args.statements) as f:
        lines = [line for line in f if line.strip()]
    r = Reader(data, strings)
    try:
        files = r.int()
        if files < 0 or files > 3584:
            raise Damaged("file count %d" % files)
        print("files: %s" % [r.string() for _ in range(files)])
        while True:
            offset = r.int()
            if offset == -1:
                break
            if offset < 0 or offset >= MAX_GLOBALS:
                raise Damaged("global offset %d" % offset)
            print("changed: %d %d" % (offset, r.take(1)[0]))
        used = r.int()
        if used < args.startup_globals or used > MAX_GLOBALS:
            raise Damaged("used size %d" % used)
        print("used: %d" % used)
        print("globals: %s" % r.take(used - args.startup_globals).hex())
        saved = r.int() & 0xffffffff
    except Damaged as e:
        print("damaged: %s" % e, file=sys.stderr)
        return 1
    computed = block_checksum(statement_block(lines, args.console_file))
    print("checksum: %08x %s" % (saved, "matches" if saved == computed else "differs from %08x" % computed))
    print("end: %d of %d" % (r.at, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
