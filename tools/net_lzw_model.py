#!/usr/bin/env python3
"""A separate model of the network payload coders, for test fixtures.

Written from the stream description alone (9- to 12-bit LZW codes packed low
bit first, a 4096-entry dictionary that starts over when full; zero runs as
0 and a count), it prints the expected bytes of short streams and the length
and CRC-32 of long ones, which sys/session/tests/LZWCompressorTest.cpp holds.
"""
import zlib


def lzw_encode(data):
    out = bytearray()
    acc = 0
    nbits = 0
    width = 9
    table = {}
    next_code = 256
    w = None

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    for k in data:
        if w is None:
            w = k
            continue
        key = (w, k)
        if key in table:
            w = table[key]
            continue
        emit(w)
        if next_code == 1 << width:
            width += 1
        if width > 12:
            width = 9
            next_code = 256
            table = {}
        else:
            table[key] = next_code
            next_code += 1
        w = k
    if w is not None:
        emit(w)
    if nbits > 0:
        out.append(acc & 0xFF)
    return bytes(out)


def zero_run(data):
    out = bytearray()
    run = 0
    for b in data:
        if b == 0:
            if run == 255:
                out += bytes([0, 255])
                run = 0
            run += 1
            continue
        if run:
            out += bytes([0, run])
            run = 0
        out.append(b)
    if run:
        out += bytes([0, run])
    return bytes(out)


def lcg_bytes(count, seed, alphabet):
    # the same generator as the test's: x = x * 1103515245 + 12345 (mod 2^32), byte from bits 16..
    x = seed
    out = bytearray()
    for _ in range(count):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(alphabet[(x >> 16) % len(alphabet)])
    return bytes(out)


def show(name, data):
    print(f"{name}: {' '.join(f'{b:02x}' for b in data)}")


if __name__ == "__main__":
    show("lzw 'a'", lzw_encode(b"a"))
    show("lzw 'aaaa'", lzw_encode(b"aaaa"))
    show("lzw 'TOBEORNOTTOBEORTOBEORNOT'", lzw_encode(b"TOBEORNOTTOBEORTOBEORNOT"))
    show("lzw 00 01 02 ff", lzw_encode(bytes([0, 1, 2, 255])))
    long_input = lcg_bytes(40000, 7, b"abcdefghijklmnop")
    enc = lzw_encode(long_input)
    print(f"lzw lcg(40000, 7, a..p): length {len(enc)} crc 0x{zlib.crc32(enc):08x}")
    show("zero-run 300 zeros, 07", zero_run(bytes(300) + b"\x07"))
    show("zero-run 256 zeros", zero_run(bytes(256)))
    show("zero-run 01 00 00 02 00", zero_run(bytes([1, 0, 0, 2, 0])))
    show("lzw(zero-run 5 00 09 600 zeros)", lzw_encode(zero_run(bytes(5) + b"\x09" + bytes(600))))
