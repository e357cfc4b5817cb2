#!/usr/bin/env python3
"""Seeds for the network fuzz targets (fuzz/corpus/NetLZW, PacketProcessor,
PacketConnectionless, NetAdrString), built with the separate coder model."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from net_lzw_model import lcg_bytes, lzw_encode, zero_run  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus")
SESSION = 0x1234


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def reliable_block(first, messages):
    raw = struct.pack("<I", first)
    for m in messages:
        raw += struct.pack("<H", len(m)) + m
    return lzw_encode(raw)


def inband(messages, payload=b"", first=1, ack=None, session=SESSION):
    body = b""
    if ack is not None:
        body += bytes([0x02]) + struct.pack("<I", ack)
    body += bytes([len(messages) << 2])
    if messages:
        block = reliable_block(first, messages)
        body += struct.pack("<h", len(block)) + block
    return struct.pack("<H", session) + body + payload, body + payload


def fragments(body, first_seq=0, session=SESSION):
    out = []
    pieces = [body[i:i + 1192] for i in range(0, len(body), 1192)]
    for i, p in enumerate(pieces):
        kind = 0 if i == 0 else (2 if i == len(pieces) - 1 else 1)
        out.append(struct.pack("<H", session) + bytes([3 | (kind << 2)]) + struct.pack("<I", first_seq + i) + p)
    return out


def sequence(datagrams):
    data = b""
    for d in datagrams:
        if len(d) < 255:
            data += bytes([len(d)]) + d
        else:
            data += b"\xff" + struct.pack("<H", len(d)) + d
    return data


def main():
    # NetLZW: mode byte, limit byte, stream
    text = b"the reliable messages of a lobby, the user commands and the snapshots " * 4
    write("NetLZW", "text_lzw", bytes([0, 40]) + lzw_encode(text))
    write("NetLZW", "zero_run_lzw", bytes([1, 60]) + lzw_encode(zero_run(bytes(300) + b"\x07\x00\x00\x09")))
    write("NetLZW", "zero_run_memory", bytes([2, 10]) + zero_run(bytes(20) + b"\x05" + bytes(3)))
    write("NetLZW", "reset", bytes([0, 255]) + lzw_encode(lcg_bytes(9000, 7, b"abcdefghijklmnop")))
    write("NetLZW", "tiny_limit", bytes([0, 0]) + b"ab")

    # PacketProcessor: length-prefixed datagrams of session 0x1234
    one, _ = inband([b"\x09ab"], b"P")
    two, _ = inband([b"\x07", b"\x08z"], b"", first=5, ack=3)
    again, _ = inband([b"\x09ab", b"\x0acd"], b"pay")
    write("PacketProcessor", "inband", sequence([one, two, again, one]))
    _, big_body = inband([b"\x21" + bytes(range(200))], bytes(3000))
    frags = fragments(big_body)
    write("PacketProcessor", "fragments", sequence(frags))
    write("PacketProcessor", "lost_middle", sequence([frags[0], frags[2]] + fragments(big_body, 10)))
    oob = struct.pack("<H", SESSION) + bytes([0x02]) + struct.pack("<I", 2) + bytes([1 | (5 << 2)]) + b"oob"
    write("PacketProcessor", "ack_oob", sequence([oob, oob]))
    write("PacketProcessor", "connectionless_id", sequence([b"\x02\x00\x05x", struct.pack("<H", 0x999) + b"\x00"]))

    # PacketConnectionless
    write("PacketConnectionless", "oob", b"\x02\x00\x0dx")
    write("PacketConnectionless", "inband", b"\x01\x00\x00")
    write("PacketConnectionless", "session", b"\x34\x12\x01yz")

    # NetAdrString
    for name, text in [("ip_port", b"192.168.1.5:27015"), ("loopback", b"127.0.0.1"), ("localhost", b"localhost:5"),
                       ("wrap", b"127.0.0.1:99999"), ("zero", b"10.0.0.1:0"), ("junk", b"1.2.3.4:12x")]:
        write("NetAdrString", name, text)


if __name__ == "__main__":
    main()
