#!/usr/bin/env python3
"""An independent reader of recorded camera paths (".md5camera") and a model of
the frame an animated camera shows at a game time, for the tests to compare
the engine against. Standard library only.

  camera_model.py read FILE
      prints the path as JSON: {"rate": .., "cuts": [..], "frames": [[x, y, z, qx, qy, qz, fov], ..]},
      or {"error": "<message>"} for a damaged file
  camera_model.py views FILE CYCLE START T1 [T2 ..]
      for a camera started at START with the cycle count CYCLE (0 meaning once), viewed at each game
      time in turn, prints one line a time: "T X Y Z FOV STOPPED" (STOPPED 1 once the path gave the
      view back)

The frame choice: frame time = (t - start) x rate, at least 0; frame = frame time / 1000 and lerp =
(frame time mod 1000) / 1000; each cut at or below the frame (as it grows) moves it one on. At the
last frame a pass ends: a counted cycle goes down by one, and while cycles remain the start moves by
(frames - cuts) x 1000 / rate and the choice is made again, unless that is 0 ms, when the path plays
once; otherwise the camera stops and shows the last frame. Positions and fields of view blend frame
and frame + 1 by lerp."""

import json
import sys


class CameraError(Exception):
    pass


def tokens(text):
    """Whitespace-separated words, with "(", ")", "{" and "}" apart and quoted strings whole."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
        elif c == '"':
            j = text.find('"', i + 1)
            j = len(text) if j < 0 else j
            out.append(text[i + 1:j])
            i = j + 1
        elif c in "(){}":
            out.append(c)
            i += 1
        else:
            j = i
            while j < len(text) and not text[j].isspace() and text[j] not in '(){}"':
                j += 1
            out.append(text[i:j])
            i = j
    return out


def read(text):
    words = iter(tokens(text))

    def word():
        try:
            return next(words)
        except StopIteration:
            raise CameraError("unexpected end of file")

    def expect(w):
        got = word()
        if got != w:
            raise CameraError("expected '%s' but found '%s'" % (w, got))

    def integer():
        return int(word())

    def number():
        return float(word())

    expect("MD5Version")
    version = integer()
    if version != 10:
        raise CameraError("Invalid version %d.  Should be version %d" % (version, 10))
    expect("commandline")
    word()
    expect("numFrames")
    n = integer()
    if n <= 0:
        raise CameraError("Invalid number of frames: %d" % n)
    expect("frameRate")
    rate = integer()
    if rate <= 0:
        raise CameraError("Invalid framerate: %d" % rate)
    expect("numCuts")
    c = integer()
    if c < 0 or c > n:
        raise CameraError("Invalid number of camera cuts: %d" % c)
    expect("cuts")
    expect("{")
    cuts = []
    for _ in range(c):
        cut = integer()
        if cut < 1 or cut >= n:
            raise CameraError("Invalid camera cut")
        cuts.append(cut)
    expect("}")
    expect("camera")
    expect("{")
    frames = []
    for _ in range(n):
        expect("(")
        pos = [number(), number(), number()]
        expect(")")
        expect("(")
        quat = [number(), number(), number()]
        expect(")")
        frames.append(pos + quat + [number()])
    expect("}")
    return rate, cuts, frames


def view(rate, cuts, frames, state, t):
    """The position and field of view at game time t; state holds the start, the cycle and whether the
    camera stopped, and changes as passes end."""
    if state["stopped"]:
        return None
    while True:
        frame_time = max(0, (t - state["start"]) * rate)
        frame = frame_time // 1000
        lerp = (frame_time % 1000) * 0.001
        for cut in cuts:
            if cut > frame:
                break
            frame += 1
        if len(frames) < 2:
            f = frames[0]
            return f[0:3], f[6]
        if frame < len(frames) - 1:
            a, b = frames[frame], frames[frame + 1]
            pos = [a[i] * (1 - lerp) + b[i] * lerp for i in range(3)]
            return pos, a[6] * (1 - lerp) + b[6] * lerp
        if state["cycle"] > 0:
            state["cycle"] -= 1
        length = (len(frames) - len(cuts)) * 1000 // rate
        if state["cycle"] != 0 and length > 0:
            state["start"] += length
            continue
        state["stopped"] = True
        f = frames[-1]
        return f[0:3], f[6]


def main(argv):
    if len(argv) == 3 and argv[1] == "read":
        with open(argv[2], encoding="latin-1") as f:
            text = f.read()
        try:
            rate, cuts, frames = read(text)
        except (CameraError, ValueError) as e:
            print(json.dumps({"error": str(e)}))
            return 0
        print(json.dumps({"rate": rate, "cuts": cuts, "frames": frames}))
        return 0
    if len(argv) >= 6 and argv[1] == "views":
        with open(argv[2], encoding="latin-1") as f:
            rate, cuts, frames = read(f.read())
        cycle = int(argv[3])
        state = {"start": int(argv[4]), "cycle": cycle if cycle != 0 else 1, "stopped": False}
        last = None
        for arg in argv[5:]:
            t = int(arg)
            got = view(rate, cuts, frames, state, t)
            if got is None:
                got = last
            last = got
            pos, fov = got
            print("%d %.4f %.4f %.4f %.4f %d" % (t, pos[0], pos[1], pos[2], fov, 1 if state["stopped"] else 0))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
