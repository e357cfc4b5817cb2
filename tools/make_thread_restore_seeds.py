#!/usr/bin/env python3
"""Writes the seed corpus of the ScriptThreadRestore fuzz target: saved
script threads as the save-game writer lays them out (big-endian values,
one-byte bools, strings as offsets into a string file of little-endian
lengths and bytes, -1 for the empty string): the object list, an empty
trace-model cache, then each thread's record with its interpreter's, behind
a 4-byte big-endian length of the string file. Whole saves, cut ones and
damaged fields, a call waiting for the thread's next run among them.

    make_thread_restore_seeds.py OUTPUT_FOLDER
"""

import os
import struct
import sys


def be(*values):
    return b"".join(struct.pack(">i", v) for v in values)


class Strings:
    def __init__(self):
        self.data = bytearray()
        self.offsets = {}

    def ref(self, text):
        if not text:
            return -1
        if text not in self.offsets:
            self.offsets[text] = len(self.data)
            raw = text.encode()
            self.data += struct.pack("<i", len(raw)) + raw
        return self.offsets[text]


def interpreter(s, index, frames=(), local_bytes=b"", base=0, function=-1, instruction=-1, bools=(1, 0, 1, 0),
                thread=None):
    out = bytearray(be(len(frames)))
    for resume, func, stackbase in frames:
        out += be(resume, func, stackbase)
    out += be(len(frames), len(local_bytes)) + local_bytes
    out += be(base, len(local_bytes), function, instruction, 0, s.ref(""), 0, index if thread is None else thread)
    out += bytes(bools)
    return out


def thread(s, index, number, name, wait_thread=0, wait_until=0, args=(), manual=0, call=(-1, 0), **interp):
    out = bytearray(be(number, wait_thread, 4095, wait_until))
    out += interpreter(s, index, **interp)
    out += be(len(args))
    for key, value in args:
        out += be(s.ref(key), s.ref(value))
    out += be(s.ref(name), 0, 0) + bytes([manual])
    out += be(*call)  # the call a signal left for the next run: function index, its entity's spawn identifier
    return out


def save(threads_of):
    s = Strings()
    records = threads_of(s)
    state = bytearray(be(len(records)))
    for _ in records:
        state += be(s.ref("kuThread"))
    state += be(0)  # no trace models
    for r in records:
        state += r
    return struct.pack(">I", len(s.data)) + bytes(s.data) + bytes(state)


def main(argv):
    out = argv[0]
    os.makedirs(out, exist_ok=True)
    # main of the target's program is function 0, its first statement 1; its frame is 8 bytes
    running = dict(frames=[(0, -1, 0)], local_bytes=struct.pack("<f", 9.0) + bytes(4), function=0, instruction=1,
                   bools=(1, 0, 1, 0))
    seeds = {
        "idle.bin": save(lambda s: [thread(s, 1, 1, "frameCommands", manual=1, bools=(1, 0, 0, 0))]),
        "running.bin": save(lambda s: [thread(s, 1, 4, "main", wait_until=500, args=[("classname", "box")],
                                              **running)]),
        "waiting.bin": save(lambda s: [thread(s, 1, 1, "awaited"),
                                       thread(s, 2, 2, "waiter", wait_thread=1, **running)]),
        "zeronumber.bin": save(lambda s: [thread(s, 1, 0, "zero")]),
        "waitsforitself.bin": save(lambda s: [thread(s, 1, 3, "self", wait_thread=1)]),
        "otherinterpreter.bin": save(lambda s: [thread(s, 1, 1, "a"), thread(s, 2, 2, "b", thread=1)]),
        "badwaitindex.bin": save(lambda s: [thread(s, 1, 1, "far", wait_thread=7)]),
        "baddepth.bin": save(lambda s: [thread(s, 1, 1, "deep", frames=[(0, -1, 0)] * 65)]),
        "waitingcall.bin": save(lambda s: [thread(s, 1, 5, "touched", call=(0, (7 << 12) | 9), **running)]),
        "badcall.bin": save(lambda s: [thread(s, 1, 5, "touched", call=(99999, 0), **running)]),
    }
    whole = seeds["waiting.bin"]
    for cut in (8, 30, len(whole) // 2, len(whole) - 1):
        seeds["waiting_cut%d.bin" % cut] = whole[:cut]
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
