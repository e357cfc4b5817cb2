#!/usr/bin/env python3
"""A reference of a living monster's head and eye focus, frame by frame, written apart from the game's code
from the rules alone, for the tests to compare against. The monster stands at the origin facing YAW, with no
orientation or focus joint and no separate head; its eyes are EYE_Z above its origin; what it looks at is a
plain entity (its physics origin is the focus point).

    monster_look_model.py CASE
        CASE is a JSON object: "seed" (the game generator's seed), "tick_ms", "frames", "start_ms", "yaw",
        "eye_z", "look_min", "look_max", "eye_min", "eye_max" (pitch, yaw, roll), "eye_focus_rate",
        "head_focus_rate", "focus_align_ms", "look" (the head's look angles at the start), "align_ms" and
        "force_align_ms" (the two alignment times at the start), "focus" (the entity's first place), "step" (how
        far it moves each frame), "gone" (the frame from which the entity no longer exists; -1 never) and
        "focus_ms" (the focus holds while the time is below it).
        Prints after each frame "time lookPitch lookYaw eyePitch eyeYaw destPitch destYaw alignMs seed".
"""
import json
import math
import sys


class Random:
    """The game's generator: seed = seed * 69069 + 1 (32 bits), a draw is its low 15 bits."""

    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def rand_float(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        return (self.seed & 0x7FFF) / 32768.0

    def signed(self):
        return self.seed - (1 << 32) if self.seed & 0x80000000 else self.seed


def normalize180(a):
    a -= math.floor(a / 360.0) * 360.0
    if a > 180.0:
        a -= 360.0
    return a


def to_yaw(v):
    if v[0] == 0.0 and v[1] == 0.0:
        return 0.0
    yaw = math.degrees(math.atan2(v[1], v[0]))
    return yaw + 360.0 if yaw < 0.0 else yaw


def to_pitch(v):
    if v[0] == 0.0 and v[1] == 0.0:
        return 90.0 if v[2] > 0.0 else 270.0
    pitch = math.degrees(math.atan2(v[2], math.sqrt(v[0] * v[0] + v[1] * v[1])))
    return pitch + 360.0 if pitch < 0.0 else pitch


def clamp(a, lo, hi):
    return [min(max(a[i], lo[i]), hi[i]) for i in range(3)]


def run(case):
    rnd = Random(case["seed"])
    now = case["start_ms"]
    yaw = case["yaw"]
    c, s = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    axis = [(c, s, 0.0), (-s, c, 0.0), (0.0, 0.0, 1.0)]
    eye = (0.0, 0.0, case["eye_z"])
    look = list(case["look"])
    eyes = [0.0, 0.0, 0.0]
    dest = [0.0, 0.0, 0.0]
    align = case["align_ms"]
    force = case["force_align_ms"]
    current = [0.0, 0.0, 0.0]
    focus_at = list(case["focus"])
    fat = case["focus_align_ms"]

    def next_align():
        return now + int((0.5 + 0.5 * rnd.rand_float()) * fat)

    for frame in range(case["frames"]):
        exists = case["gone"] < 0 or frame < case["gone"]
        if now >= case["focus_ms"]:
            point = [eye[i] + axis[0][i] * 512.0 for i in range(3)]
        elif not exists:
            point = list(current)
        else:
            point = list(focus_at)
        current = [current[i] + (point[i] - current[i]) * case["eye_focus_rate"] for i in range(3)]

        new = [0.0, normalize180(to_yaw(point) - yaw), 0.0]
        d = [point[i] - eye[i] for i in range(3)]
        length = math.sqrt(sum(x * x for x in d))
        d = [x / length for x in d]
        local = [sum(d[k] * axis[r][k] for k in range(3)) for r in range(3)]
        new[0] = -normalize180(to_pitch(local))

        diff = [new[i] - look[i] for i in range(3)]
        if diff != eyes:
            eyes = clamp(diff, case["eye_min"], case["eye_max"])
            if any(abs(diff[i] - eyes[i]) > 0.1 for i in range(3)):
                align = now
            else:
                align = next_align()
        if abs(new[1]) < 0.1:
            align = now
        if now >= align or now < force:
            align = next_align()
            dest = clamp(new, case["look_min"], case["look_max"])

        turn = [dest[i] - look[i] for i in range(3)]
        for i in (0, 1):
            if case["look_min"][i] == -180.0 and case["look_max"][i] == 180.0:
                if turn[i] > 180.0:
                    turn[i] -= 360.0
                elif turn[i] <= -180.0:
                    turn[i] += 360.0
        look = [normalize180(look[i] + turn[i] * case["head_focus_rate"]) for i in range(3)]

        print("%d %.5f %.5f %.5f %.5f %.5f %.5f %d %d" % (now, look[0], look[1], eyes[0], eyes[1], dest[0], dest[1],
                                                          align, rnd.signed()))
        now += case["tick_ms"]
        focus_at = [focus_at[i] + case["step"][i] for i in range(3)]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    run(json.loads(sys.argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
