#!/usr/bin/env python3
"""Writes the seed containers of the container reader's fuzz target."""
import os
import struct
import sys


def container(rows, magic=0xD000000D):
    data = b""
    table = struct.pack(">i", len(rows))
    for name, blob in rows:
        name = name.encode()
        table += struct.pack("<i", len(name)) + name + struct.pack(">ii", 12 + len(data), len(blob))
        data += blob
    return struct.pack(">Iii", magic, 12 + len(data), len(table)) + data + table


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "empty": container([]),
        "one_entry": container([("ab", b"xyz")]),
        "canonical_names": container([("Maps\\Game\\X.bproc", b"\x00\x01\x02"), ("a/b.txt", b"text\n")]),
        "zero_length": container([("empty.txt", b""), ("after.bin", b"\xff" * 40)]),
        "duplicate_names": container([("same.txt", b"first"), ("SAME.txt", b"second")]),
        "bad_magic": container([("ab", b"xyz")], magic=0xD000000E),
        "truncated": container([("ab", b"xyz"), ("cd", b"uvw")])[:-5],
    }
    for name, blob in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(blob)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus",
                                                            "ResourceContainer"))
