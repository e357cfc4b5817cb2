#!/usr/bin/env python3
"""Prints a MIDI file as mido reads it: one header line, then one line per
track message, "type key=value ..." with the keys in sorted order."""
import sys

import mido


def main():
    song = mido.MidiFile(sys.argv[1])
    print(f"format={song.type} tracks={len(song.tracks)} division={song.ticks_per_beat}")
    for track in song.tracks:
        for msg in track:
            fields = msg.dict()
            kind = fields.pop("type")
            print(kind + "".join(f" {k}={fields[k]}" for k in sorted(fields)))


if __name__ == "__main__":
    main()
