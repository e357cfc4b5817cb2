#!/usr/bin/env python3
"""Checks one file of a save folder as the save-game thread writes it.

A binary file written while checksums are on is a 4-byte big-endian checksum
followed by the data; the checksum is the MD5 digest of the data folded to 32
bits by XOR of its four little-endian words. Prints "ok <data length> <hex
checksum>" or "bad <reason>"; with --plain the file is data alone and only its
length is printed. With --profile the data (or, with --plain too, the whole
file) is "profile.bin"'s own layer: a second checksum of the same kind and the
profile stream, printed as "ok profile <stream length> <hex checksum>".
"""

import hashlib
import struct
import sys


def block_checksum(data):
    words = struct.unpack('<4I', hashlib.md5(data).digest())
    return words[0] ^ words[1] ^ words[2] ^ words[3]


def checked(raw):
    """The data after a matching big-endian checksum, and the checksum; None when it does not match."""
    if len(raw) < 4:
        return None
    stored = struct.unpack('>I', raw[:4])[0]
    data = raw[4:]
    return (data, stored) if block_checksum(data) == stored else None


def main(argv):
    plain = '--plain' in argv
    profile = '--profile' in argv
    paths = [a for a in argv[1:] if a not in ('--plain', '--profile')]
    if len(paths) != 1:
        print('usage: read_save_file.py [--plain] [--profile] FILE')
        return 2
    with open(paths[0], 'rb') as f:
        raw = f.read()
    if plain and not profile:
        print('ok %d' % len(raw))
        return 0
    data = raw
    if not plain:
        outer = checked(raw)
        if outer is None:
            print('bad checksum')
            return 1
        data, stored = outer
        if not profile:
            print('ok %d %08x' % (len(data), stored))
            return 0
    inner = checked(data)
    if inner is None:
        print('bad profile checksum')
        return 1
    print('ok profile %d %08x' % (len(inner[0]), inner[1]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
