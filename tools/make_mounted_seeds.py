#!/usr/bin/env python3
"""Writes the seeds of fuzz/MountedEntitySpawn: a class line, its "key value" lines, and after a "--" line a
record of the class's own to restore over it (the string file's length in 4 bytes, little-endian, the string
file, then the state file); a seed without a record only spawns.

Usage: make_mounted_seeds.py <corpus folder>. Files are replaced only when their bytes change."""

import os
import struct
import sys


class Save:
    def __init__(self):
        self.state = b""

    def int(self, *vs):
        self.state += b"".join(struct.pack(">i", v) for v in vs)
        return self

    def float(self, *vs):
        self.state += b"".join(struct.pack(">f", v) for v in vs)
        return self

    def bool(self, v):
        self.state += bytes([1 if v else 0])
        return self

    def record(self):
        return struct.pack("<I", 0) + self.state


def phantom(count, times, spots):
    s = Save().int(5000).float(4, 1).float(65, 65, 65).float(1200).int(1000, 3000).int(0).int(count)
    for t in times:
        s.int(t)
    for p in spots:
        s.float(*p)
    return s.record()


def seeds():
    head = {
        "chatter": "kuFuncRadioChatter\nsnd_radiochatter radio_hello\ntarget aim\ntime 1.5",
        "phantom": "kuPhantomObjects\ntarget crate\ntarget1 aim\nend_time 3\nshake_time 0",
        "phantom_count": "kuPhantomObjects\ntarget crate",
        "shockwave": "kuShockwave\nstart_on 1\ndef_player_damage damage_wave\nheight 32",
        "mounted": "kuFuncMountedObject\ncall mounted\nharc 20\nvarc 10",
        "mounted_lost": "kuFuncMountedObject\ncall nowhere",
        "weapon": "kuFuncMountedWeapon\ntarget turret\ndef_projectile shot\nfirerate 0",
        "weapon_not_projectile": "kuFuncMountedWeapon\ntarget turret\ndef_projectile plain",
        "weapon_alone": "kuFuncMountedWeapon\ndef_projectile none",
    }
    records = {
        "chatter": Save().float(2.5).record(),
        "phantom": phantom(2, [400, 0], [(0, 0, 40), (10, 20, 30)]),
        "phantom_count": phantom(-1, [], []),
        "shockwave": Save().bool(True).int(0, 1000).float(8, 512, 100, 100, 0).bool(False).float(20).record(),
        "weapon": Save().record(),
    }
    out = {}
    for name, text in head.items():
        data = text.encode("latin-1") + b"\n"
        if name in records:
            data += b"--\n" + records[name]
        out[name + (".bin" if name in records else ".txt")] = data
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, data in seeds().items():
        path = os.path.join(argv[1], name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
