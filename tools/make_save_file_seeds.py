#!/usr/bin/env python3
"""Seed inputs of the save-file readers: fuzz/corpus/SaveGameFile (a flag byte, then a file
of a save folder, bit 0 meaning it starts with its checksum), fuzz/corpus/SaveGameDetails
(INI "game.details" texts) and fuzz/corpus/ProfileFile (a flag byte, then "profile.bin", its
profile stream taken from the ProfileRead seeds)."""
import hashlib
import os
import struct
import sys
import zlib


def block_checksum(data):
    w = struct.unpack('<4I', hashlib.md5(data).digest())
    return w[0] ^ w[1] ^ w[2] ^ w[3]


def details_checksum(pairs):
    """kuDict::Checksum: CRC-32 of the keys and values sorted by key, as a signed int."""
    crc = 0
    for key, value in sorted(pairs, key=lambda kv: kv[0].lower()):
        crc = zlib.crc32(value, zlib.crc32(key, crc))
    return crc - (1 << 32) if crc >= 1 << 31 else crc


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main(root):
    files = os.path.join(root, 'SaveGameFile')
    data = bytes((i * 31 + 7) & 0xFF for i in range(200))
    write(files, 'checksummed', b'\x01' + struct.pack('>I', block_checksum(data)) + data)
    write(files, 'checksummed_fixed_size', b'\x03' + struct.pack('>I', block_checksum(data)) + data)
    write(files, 'plain', b'\x00' + data)
    write(files, 'wrong_checksum', b'\x01' + struct.pack('>I', block_checksum(data) ^ 1) + data)
    write(files, 'three_bytes', b'\x01abc')
    write(files, 'empty', b'\x01')

    details = os.path.join(root, 'SaveGameDetails')
    write(details, 'ignored_checksum', b'ignore_checksum = "1"\nmapName = "game/box"\nsaveVersion = "1400"\n')
    write(details, 'wrong_checksum', b'checksum = "5"\nmapName = "game/box"\n')
    write(details, 'sections', b'ignore_checksum = "1"\n[stats]\nkills = "3"\n')
    write(details, 'garbled', b'[[[ = =\n')
    write(details, 'empty', b'')
    pairs = [(b'mapName', b'game/box'), (b'saveVersion', b'1400'), (b'playTime', b'125')]
    text = b''.join(b'%s = "%s"\n' % kv for kv in sorted(pairs))
    profiles = os.path.join(root, 'ProfileFile')
    source = os.path.join(root, 'ProfileRead')
    for name in sorted(os.listdir(source)) if os.path.isdir(source) else []:
        with open(os.path.join(source, name), 'rb') as f:
            stream = f.read()
        inner = struct.pack('>I', block_checksum(stream)) + stream
        write(profiles, name, b'\x01' + struct.pack('>I', block_checksum(inner)) + inner)
        write(profiles, name + '_unchecked', b'\x00' + inner)
    write(profiles, 'three_bytes', b'\x00abc')
    write(details, 'right_checksum', text + b'checksum = "%d"\n' % details_checksum(pairs))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'fuzz', 'corpus'))
