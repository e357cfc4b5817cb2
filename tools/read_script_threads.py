#!/usr/bin/env python3
"""An independent reader of saved script threads, written from the record
layout alone: the object list (every object a "kuThread"), the trace-model
cache written at close, then each thread's record with its interpreter's and
the call a signal left waiting for its next run.
Big-endian values, one-byte bools, strings as offsets into the string file.
Prints one line per thread and fails unless the state file is read to its end.

usage: read_script_threads.py STATE STRINGS"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_savegame import Reader  # noqa: E402

MAX_STACK_DEPTH = 64
LOCALSTACK_SIZE = 0x3000


def interpreter(r):
    depth = r.int()
    if depth < 0 or depth > MAX_STACK_DEPTH:
        raise ValueError("call depth %d" % depth)
    frames = [(r.int(), r.int(), r.int()) for _ in range(depth)]
    r.int()  # maximum depth
    used = r.int()
    if used < 0 or used > LOCALSTACK_SIZE:
        raise ValueError("locals size %d" % used)
    r.take(used)
    base = r.int()
    if base < 0 or base > used:
        raise ValueError("locals base %d" % base)
    r.int()  # maximum locals used
    i = {"depth": depth, "frames": frames, "used": used, "base": base, "function": r.int(),
         "instruction": r.int(), "pop": r.int(), "event": r.string(), "eventEntity": r.int(),
         "thread": r.int()}
    i["flags"] = [int(r.bool()) for _ in range(4)]  # done, dying, terminate on exit, debug
    return i


def thread(r):
    t = {"number": r.int(), "waitThread": r.int(), "waitEntity": r.int(), "waitUntil": r.int()}
    t["interpreter"] = interpreter(r)
    t["args"] = r.dict()
    t["name"] = r.string()
    t["lastRun"] = r.int()
    t["created"] = r.int()
    t["manual"] = int(r.bool())
    # the call a signal left for the thread's next run: function index (-1 none), its entity's spawn identifier
    t["call"] = (r.int(), r.int())
    return t


def main(state_path, strings_path):
    with open(state_path, "rb") as f:
        state = f.read()
    with open(strings_path, "rb") as f:
        strings = f.read()
    r = Reader(state, strings)
    classes = [r.string() for _ in range(r.int())]
    for name in classes:
        if name != "kuThread":
            raise ValueError("object of class %s" % name)
    for _ in range(r.int()):
        r.trace_model()
        r.float(), r.floats(3), r.floats(9)
    for index in range(1, len(classes) + 1):
        t = thread(r)
        i = t["interpreter"]
        if i["thread"] not in (0, index):
            raise ValueError("thread %d: its interpreter names object %d" % (index, i["thread"]))
        print("thread %d '%s' wait %d %d %d run %d created %d manual %d depth %d locals %d function %d "
              "instruction %d flags %s call %d %d" % (t["number"], t["name"], t["waitThread"], t["waitEntity"],
                                                     t["waitUntil"], t["lastRun"], t["created"], t["manual"],
                                                     i["depth"], i["used"], i["function"], i["instruction"],
                                                     " ".join(map(str, i["flags"])), t["call"][0], t["call"][1]))
    if r.pos != len(state):
        raise ValueError("state file: %d bytes left" % (len(state) - r.pos))
    print("end")


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except (ValueError, KeyError, IndexError) as e:
        print("error:", e)
        sys.exit(1)
