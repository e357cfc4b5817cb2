#!/usr/bin/env python3
"""Checks one file of a save folder as the save-game thread writes it.

A binary file written while checksums are on is a 4-byte big-endian checksum
followed by the data; the checksum is the MD5 digest of the data folded to 32
bits by XOR of its four little-endian words. Prints "ok <data length> <hex
checksum>" or "bad <reason>"; with --plain the file is data alone and only its
length is printed. With --profile the data (or, with --plain too, the whole
file) is "profile.bin"'s own layer: a second checksum of the same kind and the
profile stream, printed as "ok profile <stream length> <hex checksum>".

With --details the file is a save's "game.details": INI text of key="value"
lines (C-style quoted values, "[section]" lines prefixing "section/" to the
keys below them). Its "checksum" pair is the signed decimal CRC-32 of the
other keys and values, sorted by key without case, joined. Prints "ok details
<pairs> checksum <ok|ignored>" (the pairs without "checksum") or "bad <reason>".
"""

import hashlib
import struct
import sys
import zlib

ESCAPES = {'a': '\a', 'b': '\b', 't': '\t', 'n': '\n', 'v': '\v', 'f': '\f', 'r': '\r',
           '"': '"', "'": "'", '\\': '\\', '?': '?'}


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


def unquote(text):
    """The value of a quoted INI value; None when it is not one."""
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        return None
    out = []
    i = 1
    while i < len(text) - 1:
        c = text[i]
        if c == '\\' and i + 1 < len(text) - 1:
            nxt = text[i + 1]
            if nxt not in ESCAPES:
                return None
            out.append(ESCAPES[nxt])
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def read_details(raw):
    try:
        text = raw.decode('latin-1')
    except UnicodeDecodeError:
        return None, 'not text'
    pairs = {}
    section = ''
    for line in text.split('\n'):
        line = line.strip()
        if not line:
            continue
        if line.startswith('[') and line.endswith(']'):
            section = line[1:-1] + '/'
            continue
        key, sep, value = line.partition('=')
        value = unquote(value.strip()) if sep else None
        if not key or value is None:
            return None, 'line %r' % line
        pairs[section + key.strip()] = value
    return pairs, None


def details_checksum(pairs):
    crc = 0
    for key in sorted(pairs, key=lambda k: k.lower()):
        crc = zlib.crc32(key.encode('latin-1'), crc)
        crc = zlib.crc32(pairs[key].encode('latin-1'), crc)
    return crc - (1 << 32) if crc >= (1 << 31) else crc


def leading_int(text):
    """The number a text starts with, as the engine reads integers; 0 when none."""
    text = text.strip()
    digits = ''
    for i, c in enumerate(text):
        if c.isdigit() or (i == 0 and c in '+-'):
            digits += c
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return 0


def check_details(raw):
    pairs, reason = read_details(raw)
    if pairs is None:
        print('bad %s' % reason)
        return 1
    if leading_int(pairs.get('ignore_checksum', '0')) != 0:
        print('ok details %d checksum ignored' % len([k for k in pairs if k != 'checksum']))
        return 0
    stored = pairs.pop('checksum', None)
    if stored is None:
        print('bad no checksum')
        return 1
    if stored != str(details_checksum(pairs)):
        print('bad checksum')
        return 1
    print('ok details %d checksum ok' % len(pairs))
    return 0


def main(argv):
    plain = '--plain' in argv
    profile = '--profile' in argv
    details = '--details' in argv
    paths = [a for a in argv[1:] if a not in ('--plain', '--profile', '--details')]
    if len(paths) != 1:
        print('usage: read_save_file.py [--plain] [--profile] [--details] FILE')
        return 2
    with open(paths[0], 'rb') as f:
        raw = f.read()
    if details:
        return check_details(raw)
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
