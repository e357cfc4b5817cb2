#!/usr/bin/env python3
"""Walks the game's section of a saved game's state file, item by item, up to
the sound world's block, and prints what it read.

The state file is raw-deflated in 128 KB blocks, each ending in a 4-byte
checksum; with --header the file starts with the engine's clear header (game
name, map name, console flag, server info). Values in the section are
big-endian; strings are offsets into the string file, whose entries are a
little-endian length and the bytes. Only the standard library is used.

    read_game_section.py STATE STRINGS [--header] [--no-checksums] [--decl-types N]
                         [--startup-globals N]
"""

import argparse
import struct
import sys
import zlib

BLOCK = 128 * 1024
MAX_GENTITIES = 4096
MAX_CLIENTS = 8
MAX_GLOBALS = 296608


class Damaged(Exception):
    pass


def inflate(data, checksums):
    body = bytearray()
    for at in range(0, len(data), BLOCK):
        block = data[at:at + BLOCK]
        body += block[:-4] if checksums else block
    return zlib.decompressobj(-15).decompress(bytes(body))


def read_header(data):
    at = 0

    def le_int():
        nonlocal at
        (v,) = struct.unpack_from("<i", data, at)
        at += 4
        return v

    def text():
        nonlocal at
        n = le_int()
        s = data[at:at + n].decode("latin-1")
        at += n
        return s

    header = {"game": text(), "map": text(), "consoleUsed": data[at] != 0}
    at += 1
    info = {}
    for _ in range(le_int()):
        key_end = data.index(b"\0", at)
        value_end = data.index(b"\0", key_end + 1)
        info[data[at:key_end].decode("latin-1")] = data[key_end + 1:value_end].decode("latin-1")
        at = value_end + 1
    header["serverInfo"] = info
    return header, data[at:]


def string_table(data):
    table = {}
    at = 0
    while at + 4 <= len(data):
        (n,) = struct.unpack_from("<i", data, at)
        if n < 0 or at + 4 + n > len(data):
            raise Damaged("string file entry at %d runs past the end" % at)
        table[at] = data[at + 4:at + 4 + n].decode("latin-1")
        at += 4 + n
    return table


class Section:
    def __init__(self, data, strings):
        self.data = data
        self.at = 0
        self.strings = strings
        self.objects = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise Damaged("the section ends early at %d" % self.at)
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def float(self):
        return struct.unpack(">f", self.take(4))[0]

    def bool(self):
        return self.take(1)[0] != 0

    def string(self):
        offset = self.int()
        if offset == -1:
            return ""
        if offset not in self.strings:
            raise Damaged("string reference %d at %d names no entry" % (offset, self.at - 4))
        return self.strings[offset]

    def obj(self):
        index = self.int()
        if index < 0 or index > self.objects:
            raise Damaged("object reference %d at %d past the %d objects" % (index, self.at - 4, self.objects))
        return index

    def dict(self):
        n = self.int()
        if n == -1:
            return None
        if n < 0 or n > 1 << 16:
            raise Damaged("dictionary of %d pairs at %d" % (n, self.at - 4))
        return {self.string(): self.string() for _ in range(n)}

    def count(self, what, limit):
        n = self.int()
        if n < 0 or n > limit:
            raise Damaged("%s count %d at %d" % (what, n, self.at - 4))
        return n

    def usercmd(self):
        return self.take(3 + 5 * 2 + 2)


# Slow-queue events whose arguments are each written as one 32-bit word (entity numbers, integers, floats) from
# an 8-byte slot, the size the record gives: a spawn point's "activateTargets", posted to it as a player spawns
# there.
SLOW_EVENT_WORDS = {"activateTargets": "e"}


def walk(section, decl_types, startup_globals):
    s = section
    items = {}
    classes = [s.string() for _ in range(s.count("object", 1 << 20))]
    s.objects = len(classes)
    items["objects"] = classes
    # the script program: the files the map compiled, the start-up globals it changed, its own globals
    program = {"files": [s.string() for _ in range(s.count("script file", 3584))]}
    changed = []
    while True:
        offset = s.int()
        if offset == -1:
            break
        if offset < 0 or offset >= MAX_GLOBALS:
            raise Damaged("global offset %d at %d" % (offset, s.at - 4))
        changed.append((offset, s.take(1)[0]))
    program["changed"] = changed
    used = s.count("global byte", MAX_GLOBALS)
    if used < startup_globals:
        raise Damaged("used globals %d below the start-up %d" % (used, startup_globals))
    program["globalsUsed"] = used
    program["mapGlobals"] = s.take(used - startup_globals).hex()
    program["checksum"] = s.int()
    items["program"] = program
    items["skill"] = s.int()
    decls = []
    for _ in range(decl_types):
        names = []
        while True:
            offset = s.int()
            if offset == -1:
                break
            if offset not in s.strings:
                raise Damaged("declaration name %d names no string" % offset)
            names.append(s.strings[offset])
        decls.append(names)
    items["decls"] = decls
    items["serverInfo"] = s.dict()
    clients = s.count("client", MAX_CLIENTS)
    items["clients"] = [(s.usercmd(), s.dict())[1] for _ in range(clients)]
    slots = []
    for i in range(MAX_GENTITIES):
        ref, spawn_id = s.obj(), s.int()
        if ref != 0:
            slots.append((i, classes[ref - 1], spawn_id))
    items["slots"] = slots
    items["firstFreeIndex"] = s.int()
    items["entityCount"] = s.int()
    items["world"] = s.obj()
    items["spawned"] = [s.obj() for _ in range(s.count("spawned entity", MAX_GENTITIES))]
    items["active"] = [s.obj() for _ in range(s.count("active entity", MAX_GENTITIES))]
    items["deactivationCount"] = s.int()
    items["sortPushers"] = s.bool()
    items["sortTeamMasters"] = s.bool()
    items["persistentLevelInfo"] = s.dict()
    items["shaderParms"] = [s.float() for _ in range(12)]
    items["seed"] = s.int()
    items["frameCommandThread"] = s.obj()
    items["sessionCommand"] = s.string()
    items["inCinematic"] = s.bool()
    items["gameType"] = s.int()
    for name in ("frameNumber", "previousTime", "time", "vacuumAreaNum", "entityDefBits", "localClientNum",
                 "realClientTime"):
        items[name] = s.int()
    items["newFrame"] = s.bool()
    items["clientSmoothing"] = s.float()
    items["portalSkyEnt"] = s.int()
    items["portalSkyActive"] = s.bool()
    items["fastTimeGroup"] = (s.int(), s.int(), s.int())
    items["slowTimeGroup"] = (s.int(), s.int(), s.int())
    items["slowmoState"] = s.int()
    items["slowmoScale"] = s.float()
    items["quickSlowmoReset"] = s.bool()
    items["savingFlag"] = s.bool()
    items["spawnCount"] = s.int()
    areas = s.count("location area", 1 << 16)
    items["locations"] = [s.obj() for _ in range(areas)]
    items["camera"] = s.obj()
    items["globalMaterial"] = s.string()
    items["lastAIAlertEnt"] = s.int()
    items["lastAIAlertTime"] = s.int()
    items["spawnArgs"] = s.dict()
    items["playerPVS"] = (s.int(), s.int())
    items["playerConnectedAreas"] = (s.int(), s.int())
    items["gravity"] = (s.float(), s.float(), s.float())
    items["clearingFlag"] = s.bool()
    items["nextGibTime"] = s.int()
    queues = []
    for fast in (False, True):
        events = []
        for _ in range(s.count("event", 4096)):
            time, name, cls, obj, size = s.int(), s.string(), s.string(), s.obj(), s.int()
            if size < 0 or size > 1 << 12:
                raise Damaged("event '%s' of %d argument bytes" % (name, size))
            if fast:
                s.take(size)
            elif name in SLOW_EVENT_WORDS and size == 8 * len(SLOW_EVENT_WORDS[name]):
                s.take(4 * len(SLOW_EVENT_WORDS[name]))
            elif size != 0:
                # the slow queue writes each argument by its type: only argument-free events are read here
                raise Damaged("event '%s' carries arguments this reader cannot size" % name)
            events.append((time, name, cls, obj))
        queues.append(events)
    items["events"], items["fastEvents"] = queues
    items["soundWorldBlockAt"] = s.at
    return items


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("state")
    parser.add_argument("strings")
    parser.add_argument("--header", action="store_true", help="the state file starts with the engine's header")
    parser.add_argument("--no-checksums", action="store_true", help="the blocks carry no checksums")
    parser.add_argument("--decl-types", type=int, default=0,
                        help="declaration types of the engine that saved it; by default the first count that walks")
    parser.add_argument("--startup-globals", type=int, default=0,
                        help="bytes of script globals the engine's start-up compile made")
    args = parser.parse_args(argv)
    with open(args.state, "rb") as f:
        data = f.read()
    with open(args.strings, "rb") as f:
        strings = string_table(f.read())
    if args.header:
        header, data = read_header(data)
        print("header:", header)
    raw = inflate(data, not args.no_checksums)
    counts = [args.decl_types] if args.decl_types > 0 else range(1, 65)
    last = None
    for n in counts:
        try:
            items = walk(Section(raw, strings), n, args.startup_globals)
        except Damaged as e:
            last = e
            continue
        items["declTypes"] = n
        for key, value in items.items():
            print("%s: %s" % (key, value))
        return 0
    print("damaged: %s" % last, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
