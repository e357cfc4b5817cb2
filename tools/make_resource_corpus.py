#!/usr/bin/env python3
"""Writes the seeds of the container reader's and the manifest readers' fuzz targets."""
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


def string(text):
    text = text.encode()
    return struct.pack("<i", len(text)) + text


def manifests(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "file_manifest": struct.pack(">i", 3) + string("maps/a.map") + string("Maps\\B.map") + string("maps/a.map"),
        "empty": struct.pack(">i", 0),
        "preload": struct.pack(">i", 2) + string("maps/x.preload") + struct.pack(">i", 0) + string("textures/t")
        + struct.pack(">iiii", 1, 2, 3, 4) + struct.pack(">i", 1) + string("models/m.lwo")
        + struct.pack(">iiii", 0, 0, 0, 0),
        "huge_count": struct.pack(">i", 0x7FFFFFFF) + string("x"),
    }
    for name, blob in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(blob)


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
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus")
    main(os.path.join(corpus, "ResourceContainer"))
    manifests(os.path.join(corpus, "Manifests"))
