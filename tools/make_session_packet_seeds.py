#!/usr/bin/env python3
"""Seeds for fuzz/corpus/SessionPackets: datagrams as a 16-bit length and
their bytes, read through the session's port into its lobbies."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "SessionPackets")


def datagrams(*items):
    return b"".join(struct.pack("<H", len(d)) + d for d in items)


def connectionless(session, oob_type, payload=b""):
    return struct.pack("<H", session) + bytes([(oob_type << 2) | 1]) + payload


SEEDS = {
    # one of each lobby, lobby bits 0, identifier 0, a byte too short for an identifier
    "identifiers": datagrams(b"\x05\x00p", b"\x06\x00g", b"\x07\x00s", b"\x04\x00n", b"\x00\x00z", b"\x09"),
    # past the 1200-byte read, and exactly at it
    "oversize": datagrams(b"\x05\x00" + bytes(1298), b"\x05\x00" + bytes(1198)),
    # a stranger's hello with a cut body, a goodbye, a bandwidth test
    "connectionless": datagrams(connectionless(1, 0, b"\x01\x02"), connectionless(1, 1), connectionless(2, 10, b"\x00" * 4)),
}

os.makedirs(ROOT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(data)
