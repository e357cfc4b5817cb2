#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/ClassicSaveDescription: the first bytes of classic save files."""
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = os.path.join(root, "fuzz", "corpus", "ClassicSaveDescription")
os.makedirs(out, exist_ok=True)
seeds = {
    "empty": b"",
    "short": b"E1M1: Outpost\0",
    "no_terminator": b"A" * 64 + b"version 109" + bytes(20),
    "full_slot": b"B" * 63 + b"\0" + bytes(100),
    "binary": bytes(range(256)),
    "newlines": b"LINE ONE\nLINE TWO\n\0",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
sys.exit(0)
