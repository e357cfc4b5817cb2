#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets over the engine core's readers: network
glue, save-game headers and details, resource extraction and manifest names,
key bindings, the command line, braced dictionaries and render-demo playback."""
import os
import random
import struct
import sys

RANDOM = random.Random(59).randbytes(400)


def write(corpus, target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def le32(v):
    return struct.pack("<i", v)


def string(text):
    text = text.encode() if isinstance(text, str) else text
    return le32(len(text)) + text


def binary_dict(pairs):
    out = le32(len(pairs))
    for key, value in pairs:
        out += key.encode() + b"\0" + value.encode() + b"\0"
    return out


def container(rows):
    data = b""
    table = struct.pack(">i", len(rows))
    for name, blob in rows:
        name = name.encode()
        table += struct.pack("<i", len(name)) + name + struct.pack(">ii", 12 + len(data), len(blob))
        data += blob
    return struct.pack(">Iii", 0xD000000D, 12 + len(data), len(table)) + data + table


def network_glue(corpus):
    def record(kind, body):
        return bytes([kind, len(body)]) + body

    usercmds = bytes([2]) + RANDOM[:40]
    snapshot = le32(100) + struct.pack("<HB", 8192 + 1, len(usercmds)) + usercmds
    write(corpus, "NetworkGlue", "usercmds", record(0, bytes([1]) + usercmds) + record(0, bytes([200]) + usercmds))
    write(corpus, "NetworkGlue", "snapshots",
          record(1, snapshot) + record(1, le32(200)) + record(3, b"") + record(1, le32(150)) + record(3, b""))
    write(corpus, "NetworkGlue", "extreme_times",
          record(1, le32(-2**31)) + record(1, le32(2**31 - 1)) + record(3, b"") + record(3, b""))
    write(corpus, "NetworkGlue", "reliable", record(2, bytes([0x71]) + b"hello\0") + record(2, b"\x03") + record(3, b""))


def save_game_header(corpus):
    header = string("VORK 3: QVZ Edition") + string("game/testbox") + b"\0" + binary_dict([("si_map", "game/testbox")])
    write(corpus, "SaveGameHeader", "header", b"\0" + header)
    write(corpus, "SaveGameHeader", "header_cut", b"\0" + header[:-3])
    write(corpus, "SaveGameHeader", "header_long_length", b"\0" + le32(1 << 30) + b"x")
    details = le32(2) + string("saveVersion") + string("1400") + string("mapName") + string("Test Box")
    write(corpus, "SaveGameHeader", "details", b"\1" + details)
    write(corpus, "SaveGameHeader", "details_huge_count", b"\1" + le32(1 << 20) + string("a"))
    # a detail with an empty value was refused when written again
    write(corpus, "SaveGameHeader", "empty-detail-value", b"\1" + le32(1) + string("mapName") + string(""))


def resource_extract(corpus):
    write(corpus, "ResourceExtract", "two_files", b"\0" + container([("a/b.txt", b"text"), ("c.bin", RANDOM[:32])]))
    write(corpus, "ResourceExtract", "unsafe_names",
          b"\0" + container([("../up.txt", b"x"), ("/abs", b"y"), ("c:x", b"z"), ("a\\..\\..\\w", b"w")]))
    # taking "generated/" out of a sound name joined two dots into a way out of the folder
    write(corpus, "ResourceExtract", "sound-name-leaves-folder",
          b"\2" + container([(".generated/./x.kuwav", b"wave"), ("generated/s.kuwav", b"s")]))
    manifest = struct.pack(">i", 3) + string("maps/a.map") + string("Maps\\B.map") + string("")
    write(corpus, "ResourceExtract", "manifest", b"\1" + manifest)
    write(corpus, "ResourceExtract", "manifest_huge_count", b"\1" + struct.pack(">i", 0x7FFFFFFF) + string("x"))


def key_bindings(corpus):
    seeds = {
        "plain": b"a\0say hello",
        "mouse": b"MOUSE1\0_attack",
        "quotes_and_semicolons": b"SHIFT\0bind x \"quit\"; echo \"done\"",
        "control_bytes": b"f1\0\x01\x7f\"\\\\x41\\",
        "unknown_key": b"notakey\0something",
        "long": b"ESCAPE\0" + b"\"" * 300,
        "comment": b"TAB\0echo // not a comment",
    }
    for name, data in seeds.items():
        write(corpus, "KeyBindings", name, data)


def command_line(corpus):
    seeds = {
        "set_and_map": b"+set\0fuzz_startup\0value\0+map\0game/x",
        "leading_words": b"word\0other\0+exec\0a.cfg",
        "lobby": b"+connect_lobby\x0012345\0+set\0a\0b",
        "too_many_lines": b"\0".join(b"+l%d" % i for i in range(40)),
        "long_word": b"+set\0fuzz_startup\0" + b"v" * 3000,
    }
    for name, data in seeds.items():
        write(corpus, "CommandLine", name, data)


def dict_parse(corpus):
    seeds = {
        "numbers": b'{ "a" "1" "v" "1 2 3" "ang" "0 90 0" "m" "1 0 0 0 1 0 0 0 1" "v2" "3 4" "v4" "1 2 3 4" }',
        "extremes": b'{ "f" "1e40" "i" "99999999999" "n" "-2147483649" "h" "0x7fffffff" "nan" "nan" "e" "" }',
        "duplicate": b'{ "dup" "1" "dup" "2" }',
        "unterminated": b'{ "x" ',
        "unquoted": b'{ unquoted "v" "k" 12 }',
        "empty": b"{ }",
    }
    for name, data in seeds.items():
        write(corpus, "DictParse", name, data)


def render_demo(corpus):
    header = b"VORK 3: QVZ Edition RDEMO\0"
    version = le32(3) + le32(3)
    seeds = {
        "version_and_end": header + le32(0) + version + le32(0),
        "no_end_token": header + le32(0) + version,
        "bad_token": header + le32(0) + version + le32(77),
        "world_record": header + le32(0) + version + le32(1) + le32(14),
        "wrong_version": header + le32(0) + le32(3) + le32(2),
        "cut_version": header + le32(0) + le32(3) + b"\3",
        "headerless": version + le32(0),
    }
    for kind in (1, 2, 3, 9):
        seeds["compressed_%d" % kind] = header + le32(kind) + RANDOM[:200]
    for name, data in seeds.items():
        write(corpus, "RenderDemo", name, data)


def main(corpus):
    network_glue(corpus)
    save_game_header(corpus)
    resource_extract(corpus)
    key_bindings(corpus)
    command_line(corpus)
    dict_parse(corpus)
    render_demo(corpus)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus"))
