#!/usr/bin/env python3
"""Checks one file of a save folder as the save-game thread writes it.

A binary file written while checksums are on is a 4-byte big-endian checksum
followed by the data; the checksum is the MD5 digest of the data folded to 32
bits by XOR of its four little-endian words. Prints "ok <data length> <hex
checksum>" or "bad <reason>"; with --plain the file is data alone and only its
length is printed.
"""

import hashlib
import struct
import sys


def block_checksum(data):
    words = struct.unpack('<4I', hashlib.md5(data).digest())
    return words[0] ^ words[1] ^ words[2] ^ words[3]


def main(argv):
    plain = '--plain' in argv
    paths = [a for a in argv[1:] if a != '--plain']
    if len(paths) != 1:
        print('usage: read_save_file.py [--plain] FILE')
        return 2
    with open(paths[0], 'rb') as f:
        raw = f.read()
    if plain:
        print('ok %d' % len(raw))
        return 0
    if len(raw) < 4:
        print('bad short')
        return 1
    stored = struct.unpack('>I', raw[:4])[0]
    data = raw[4:]
    if block_checksum(data) != stored:
        print('bad checksum')
        return 1
    print('ok %d %08x' % (len(data), stored))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
