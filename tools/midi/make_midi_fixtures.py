#!/usr/bin/python3
"""Writes the MIDI renderer's test data: songs (with mido), instrument patches
(laid out byte by byte) and a configuration naming them.

    make_midi_fixtures.py OUTPUT_FOLDER

OUTPUT_FOLDER/base/classicmusic/gravis.cfg, .../instruments/*.PAT and
OUTPUT_FOLDER/base/songs/*.mid. The checked-in copy lives in
classic/midi/tests/MidiData; rerun this script there after changing it.
"""

import math
import os
import struct
import sys

import mido

# ---------------------------------------------------------------------------
# Patches

MODE_16BIT, MODE_UNSIGNED, MODE_LOOP, MODE_PINGPONG, MODE_REVERSE, MODE_SUSTAIN, MODE_ENVELOPE = 1, 2, 4, 8, 16, 32, 64


def patch_header(samples, magic=b"GF1PATCH110", instruments=1, layers=1):
    h = bytearray(239)
    h[0:22] = magic + b"\0ID#000002\0"
    h[22:22 + 14] = b"test patch\0\0\0\0"
    h[82] = instruments
    h[151] = layers
    h[198] = samples
    return bytes(h)


def sample_record(data, modes, rate, root_mhz, low_mhz=0, high_mhz=20000000, loop=(0, 0), fractions=0,
                  balance=7, env_rates=(63,) * 6, env_offsets=(250, 250, 250, 10, 10, 10),
                  tremolo=(0, 0, 0), vibrato=(0, 0, 0)):
    """data: bytes as stored; loop: (start, end) in bytes."""
    r = bytearray()
    r += b"wave\0\0\0"
    r += bytes([fractions])
    r += struct.pack("<iii", len(data), loop[0], loop[1])
    r += struct.pack("<H", rate)
    r += struct.pack("<iii", low_mhz, high_mhz, root_mhz)
    r += struct.pack("<H", 1024)  # tuning, not read
    r += bytes([balance])
    r += bytes(env_rates) + bytes(env_offsets)
    r += bytes(tremolo) + bytes(vibrato)
    r += bytes([modes])
    r += bytes(40)
    assert len(r) == 96
    return bytes(r) + bytes(data)


def pcm16(values):
    return b"".join(struct.pack("<h", max(-32768, min(32767, int(v)))) for v in values)


def sine(n, period, amplitude=16000.0):
    return [amplitude * math.sin(2 * math.pi * i / period) for i in range(n)]


# Sustain at 250, release (stages 3-5) down to 0 at a moderate rate: top bits 2, mantissa 20.
ENV_SUSTAIN_RATES = (63, 63, 63, 0x80 | 20, 0x80 | 20, 0x80 | 20)
ENV_SUSTAIN_OFFSETS = (250, 250, 250, 0, 0, 0)

PATCHES = {}

# 441 Hz sine at 22050 Hz: exactly 50 samples a period, looped over 20 periods.
SINE = sine(1000, 50)
PATCHES["SINE"] = patch_header(1) + sample_record(
    pcm16(SINE), MODE_16BIT | MODE_LOOP | MODE_SUSTAIN | MODE_ENVELOPE, 22050, 441000, loop=(0, 2000),
    env_rates=ENV_SUSTAIN_RATES, env_offsets=ENV_SUSTAIN_OFFSETS)

# The same sine without envelope; looped, so a released note plays out to its end.
PATCHES["PLAIN"] = patch_header(1) + sample_record(
    pcm16(SINE), MODE_16BIT | MODE_LOOP, 22050, 441000, loop=(0, 2000))

# Envelope rates in every range: top bits 3, 2, 1, 0 (mantissa 63, 20, 20, 0x3F) and the fastest twice.
PATCHES["RATES"] = patch_header(1) + sample_record(
    pcm16(SINE), MODE_16BIT | MODE_LOOP | MODE_SUSTAIN | MODE_ENVELOPE, 22050, 441000, loop=(0, 2000),
    env_rates=(0xFF, 0x80 | 20, 0x40 | 20, 0x3F, 0xFF, 0xFF), env_offsets=ENV_SUSTAIN_OFFSETS)

# Vibrato: rate byte 128 (102 frames a step at 22050 Hz), depth 64 (one semitone peak), no sweep.
PATCHES["VIBRATO"] = patch_header(1) + sample_record(
    pcm16(SINE), MODE_16BIT | MODE_LOOP | MODE_SUSTAIN | MODE_ENVELOPE, 22050, 441000, loop=(0, 2000),
    env_rates=ENV_SUSTAIN_RATES, env_offsets=ENV_SUSTAIN_OFFSETS, vibrato=(0, 128, 64))

# Tremolo: rate 100, depth 200, no sweep.
PATCHES["TREMOLO"] = patch_header(1) + sample_record(
    pcm16(SINE), MODE_16BIT | MODE_LOOP | MODE_SUSTAIN | MODE_ENVELOPE, 22050, 441000, loop=(0, 2000),
    env_rates=ENV_SUSTAIN_RATES, env_offsets=ENV_SUSTAIN_OFFSETS, tremolo=(0, 100, 200))

# 8-bit unsigned square wave, 50 samples a period, looped; first bytes 0x80 0xFF 0x00 then the wave.
square8u = bytes([0x80, 0xFF, 0x00]) + bytes([0xC0 if (i // 25) % 2 == 0 else 0x40 for i in range(997)])
PATCHES["SQUARE8U"] = patch_header(1) + sample_record(
    square8u, MODE_LOOP | MODE_UNSIGNED, 22050, 441000, loop=(0, 1000), balance=0)

# 8-bit signed bytes 0x00 0x01 0x7F 0x80 0xFF and a ramp; not looped, no envelope, balance 15.
bytes8s = bytes([0x00, 0x01, 0x7F, 0x80, 0xFF]) + bytes((i * 3) & 0x7F for i in range(95))
PATCHES["BYTES8S"] = patch_header(1) + sample_record(bytes8s, 0, 22050, 441000, balance=15)

# 16-bit unsigned: 0x0000 0x8000 0xFFFF 0x4000.
PATCHES["WORDS16U"] = patch_header(1, magic=b"GF1PATCH100") + sample_record(
    struct.pack("<HHHH", 0x0000, 0x8000, 0xFFFF, 0x4000), MODE_16BIT | MODE_UNSIGNED, 22050, 441000)

# Ping-pong loop over a rising ramp: samples i*100 for i in 0..99, loop 20..60 (samples).
ramp = [i * 100 for i in range(100)]
PATCHES["PINGPONG"] = patch_header(1) + sample_record(
    pcm16(ramp), MODE_16BIT | MODE_LOOP | MODE_PINGPONG, 22050, 441000, loop=(40, 120))

# Reversed: the ramp stored backwards, loop 10..30 samples (bytes 20..60).
PATCHES["REVERSED"] = patch_header(1) + sample_record(
    pcm16(list(reversed(ramp))), MODE_16BIT | MODE_LOOP | MODE_REVERSE, 22050, 441000, loop=(20, 60))

# Loop points far beyond the data (8 samples): clamped into it.
PATCHES["BADLOOP"] = patch_header(1) + sample_record(
    pcm16([1000] * 8), MODE_16BIT | MODE_LOOP, 22050, 441000, loop=(4, 100000), fractions=0xFF)

# Two samples: a low one (root 220.5 Hz, up to 300 Hz) and a high one (root 882 Hz, from 300 Hz).
low = pcm16(sine(1000, 100, 12000))
high = pcm16(sine(1000, 25, 6000))
PATCHES["MULTI"] = patch_header(2) + sample_record(
    low, MODE_16BIT | MODE_LOOP, 22050, 220500, low_mhz=0, high_mhz=300000, loop=(0, 2000)) + sample_record(
    high, MODE_16BIT | MODE_LOOP, 22050, 882000, low_mhz=300001, high_mhz=20000000, loop=(0, 2000))

# Drum: a decaying 441 Hz burst recorded at 44100 Hz (100 samples a period), not looped.
burst = [16000 * math.exp(-i / 2000.0) * math.sin(2 * math.pi * i / 100) for i in range(8820)]
PATCHES["DRUM"] = patch_header(1) + sample_record(pcm16(burst), MODE_16BIT, 44100, 441000)

# Declares no samples at all.
PATCHES["EMPTY"] = patch_header(0)

# Refused headers.
PATCHES["TWOINST"] = patch_header(1, instruments=2) + sample_record(pcm16(SINE[:10]), MODE_16BIT, 22050, 441000)
PATCHES["TWOLAYER"] = patch_header(1, layers=2) + sample_record(pcm16(SINE[:10]), MODE_16BIT, 22050, 441000)
PATCHES["NOTPATCH"] = b"GF1PATCH120\0ID#000002\0" + bytes(300)

# Data cut short: says 2000 bytes, holds 10.
PATCHES["SHORT"] = (patch_header(1) + sample_record(pcm16(SINE), MODE_16BIT, 22050, 441000))[:239 + 96 + 10]

CONFIG = """# test configuration: patches by program
dir classicmusic/extra

bank 0
0 sine
1 plain
2 vibrato
3 tremolo
4 square8u
5 multi
6 pingpong
7 reversed amp=150
8 empty
9 badloop
10 missing

drumset 0
35 drum
36 drum note=69
37 sine keep=loop keep=env
"""

# ---------------------------------------------------------------------------
# Songs


def song(path, tracks, type_=1, ticks=96):
    f = mido.MidiFile(type=type_, ticks_per_beat=ticks)
    for messages in tracks:
        t = mido.MidiTrack()
        t.extend(messages)
        f.tracks.append(t)
    f.save(path)


def M(kind, **kw):
    return mido.Message(kind, **kw)


def Meta(kind, **kw):
    return mido.MetaMessage(kind, **kw)


def write_songs(folder):
    # Format 0, running status on channel 0: the division example (ticks 40 and 100 at 96 a beat).
    song(os.path.join(folder, "timing.mid"), [[
        M("note_on", note=60, velocity=100, time=40),
        M("note_on", note=64, velocity=100, time=60),
        M("note_on", note=60, velocity=0, time=96),
        M("note_on", note=64, velocity=0, time=0),
    ]], type_=0)

    # Format 1: tempo track, two note tracks with a note at tick 0 each, tempo halves at tick 96.
    song(os.path.join(folder, "tempo.mid"), [
        [Meta("set_tempo", tempo=500000, time=0), Meta("set_tempo", tempo=250000, time=96)],
        [M("note_on", note=60, velocity=90, time=0), M("note_off", note=60, velocity=0, time=192)],
        [M("note_on", channel=1, note=67, velocity=90, time=0), M("note_off", channel=1, note=67, time=192)],
    ])

    # Format 2: two patterns played one after the other.
    song(os.path.join(folder, "format2.mid"), [
        [M("note_on", note=60, velocity=90, time=0), M("note_off", note=60, time=96)],
        [M("note_on", note=62, velocity=90, time=48), M("note_off", note=62, time=96)],
    ], type_=2)

    # Controllers and redundant changes on channel 0; bank 1 does not exist, so both bank changes fold to 0.
    song(os.path.join(folder, "controllers.mid"), [[
        M("program_change", program=0, time=0),          # dropped: channels start at 0
        M("program_change", program=5, time=0),
        M("program_change", program=5, time=0),          # dropped: no change
        M("control_change", control=0, value=1, time=0),  # undefined bank -> 0, dropped
        M("control_change", control=32, value=0, time=0),  # bank event 0, dropped as no change
        M("control_change", control=32, value=3, time=0),  # no event
        M("control_change", control=7, value=100, time=0),
        M("control_change", control=10, value=20, time=0),
        M("control_change", control=11, value=80, time=0),
        M("note_on", note=60, velocity=100, time=10),
        M("control_change", control=64, value=127, time=10),
        M("note_off", note=60, time=10),
        M("control_change", control=64, value=0, time=10),
        M("control_change", control=121, value=0, time=10),
        M("control_change", control=123, value=0, time=10),
        M("control_change", control=120, value=0, time=10),
        M("polytouch", note=60, value=50, time=10),
        M("aftertouch", value=30, time=10),               # no event
    ]], type_=0)

    # Pitch bend with a bend range set through RPN 0, and an NRPN data entry that sets nothing.
    song(os.path.join(folder, "bend.mid"), [[
        M("control_change", control=101, value=0, time=0),
        M("control_change", control=100, value=0, time=0),
        M("control_change", control=6, value=12, time=0),
        M("note_on", note=69, velocity=100, time=0),
        M("pitchwheel", pitch=8191, time=96),
        M("control_change", control=99, value=1, time=0),
        M("control_change", control=98, value=2, time=0),
        M("control_change", control=6, value=5, time=0),
        M("note_off", note=69, time=96),
    ]], type_=0)

    # Drums on channel 9: a program change to an undefined drum set becomes set 0 and is dropped.
    song(os.path.join(folder, "drums.mid"), [[
        M("program_change", channel=9, program=7, time=0),
        M("note_on", channel=9, note=35, velocity=120, time=0),
        M("note_on", channel=9, note=36, velocity=120, time=48),
        M("note_off", channel=9, note=35, time=48),
        M("note_off", channel=9, note=36, time=0),
    ]], type_=0)

    # A data entry before any parameter selection: the bend range of channel 0.
    song(os.path.join(folder, "dataentry.mid"), [[
        M("control_change", control=6, value=7, time=0),
        M("note_on", note=60, velocity=100, time=0),
        M("note_off", note=60, time=96),
    ]], type_=0)

    # Leaves an NRPN selected and a running status of pitch wheel on channel 3 behind.
    song(os.path.join(folder, "leaves_state.mid"), [[
        M("control_change", channel=3, control=99, value=0, time=0),
        M("note_on", note=60, velocity=100, time=0),
        M("note_off", note=60, time=96),
        M("pitchwheel", channel=3, pitch=100, time=0),
    ]], type_=0)

    # No note at all: every event stays at frame 0 and the length is 0.
    song(os.path.join(folder, "silent.mid"), [[
        M("control_change", control=7, value=100, time=50),
        M("program_change", program=3, time=50),
    ]], type_=0)

    # Format 0 whose header claims three tracks.
    data = bytearray(open(os.path.join(folder, "timing.mid"), "rb").read())
    data[10:12] = struct.pack(">H", 3)
    open(os.path.join(folder, "format0_three.mid"), "wb").write(data)

    # Two tracks; the second starts with a data byte, without a status of its own.
    trk1 = bytes([0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
    trk2 = bytes([0x00, 64, 100, 0x60, 64, 0, 0x00, 0xFF, 0x2F, 0x00])
    raw = b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96)
    raw += b"MTrk" + struct.pack(">I", len(trk1)) + trk1 + b"MTrk" + struct.pack(">I", len(trk2)) + trk2
    open(os.path.join(folder, "running_across.mid"), "wb").write(raw)

    # A one-second melody on channel 0 for rendering: note 69 (440 Hz) held, then 57.
    song(os.path.join(folder, "melody.mid"), [[
        M("note_on", note=69, velocity=127, time=0),
        M("note_off", note=69, time=96),
        M("note_on", note=57, velocity=127, time=0),
        M("note_off", note=57, time=96),
    ]], type_=0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    music = os.path.join(out, "base", "classicmusic")
    instruments = os.path.join(music, "instruments")
    songs = os.path.join(out, "base", "songs")
    os.makedirs(instruments, exist_ok=True)
    os.makedirs(songs, exist_ok=True)
    for name, data in PATCHES.items():
        with open(os.path.join(instruments, name + ".PAT"), "wb") as f:
            f.write(data)
    with open(os.path.join(music, "gravis.cfg"), "w") as f:
        f.write(CONFIG)
    write_songs(songs)


if __name__ == "__main__":
    main()
