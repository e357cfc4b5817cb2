#!/usr/bin/env python3
"""Writes what the classic games' music renderer reads, from Debian's free
GF1 instrument patches (freepats, installed by setup.sh):

  classicmusic/gravis.cfg             tone bank 0 and drum set 0, one line per
                                      program (0-127) and per drum note found
  classicmusic/instruments/T<nnn>.PAT links to the melodic patches
  classicmusic/instruments/D<nnn>.PAT links to the drum patches

The renderer looks a patch named t000 up as "classicmusic/instruments/T000.PAT"
first, so the links carry that spelling. A program the patch set lacks plays
the nearest program of its family of eight (pianos, organs, guitars, ...), or
failing that the nearest program there is. Drum notes without a patch stay
unmapped and are not heard.

Usage: make_classic_music.py <base folder> [patch folder, default
/usr/share/midi/freepats]. Files and links are replaced only when they change,
so the build can run it every time. Without the patch folder nothing is
written and the reason is printed: the program then plays without music and
says which file is missing."""

import os
import re
import sys

DEFAULT_PATCHES = "/usr/share/midi/freepats"
PATCH_NAME = re.compile(r"^(\d{3})_.*\.pat$", re.IGNORECASE)


def scan(folder):
    """Number -> path of the patch files named "<nnn>_<name>.pat" in folder."""
    found = {}
    if not os.path.isdir(folder):
        return found
    for name in sorted(os.listdir(folder)):
        m = PATCH_NAME.match(name)
        if m and int(m.group(1)) < 128:
            found.setdefault(int(m.group(1)), os.path.join(folder, name))
    return found


def stand_in(program, tones):
    """The program that plays in place of a missing one."""
    family = [p for p in tones if p // 8 == program // 8]
    pool = family or list(tones)
    return min(pool, key=lambda p: (abs(p - program), p))


def write_if_changed(path, data):
    if os.path.exists(path) and not os.path.islink(path):
        with open(path, "rb") as f:
            if f.read() == data:
                os.utime(path)  # up to date for the build
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def link_if_changed(path, target):
    if os.path.islink(path) and os.readlink(path) == target:
        return
    tmp = path + ".tmp%d" % os.getpid()
    os.symlink(target, tmp)
    os.replace(tmp, path)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    base = sys.argv[1]
    patches = sys.argv[2] if len(sys.argv) == 3 else DEFAULT_PATCHES
    tones = scan(os.path.join(patches, "Tone_000"))
    drums = scan(os.path.join(patches, "Drum_000"))
    if not tones:
        print("make_classic_music.py: no GF1 patches under %s (is freepats installed?); "
              "classic music stays off" % patches)
        return 0

    folder = os.path.join(base, "classicmusic", "instruments")
    os.makedirs(folder, exist_ok=True)
    wanted = {}
    for program, path in tones.items():
        wanted["T%03d.PAT" % program] = path
    for note, path in drums.items():
        wanted["D%03d.PAT" % note] = path
    for name, target in sorted(wanted.items()):
        link_if_changed(os.path.join(folder, name), target)
    for name in os.listdir(folder):
        if name not in wanted and os.path.islink(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))

    lines = ["# Written by tools/make_classic_music.py from the GF1 patches in %s." % patches,
             "# Programs missing there play a neighbour of their family.", "", "bank 0"]
    for program in range(128):
        lines.append("%d t%03d" % (program, program if program in tones else stand_in(program, tones)))
    lines += ["", "drumset 0"]
    for note in sorted(drums):
        lines.append("%d d%03d" % (note, note))
    write_if_changed(os.path.join(base, "classicmusic", "gravis.cfg"), ("\n".join(lines) + "\n").encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
