#!/usr/bin/python3
"""Predicts walking and falling moves through navigation boxes, independently
of the game's own code, with the standard library only.

The free space is a union of axial boxes, one navigation area each, some
flagged as ledges or switched off; a box may be cut by one more plane (a wall
at an angle), beyond which it is solid. A trace is a point moving through them:
it stops a small distance before the face where it would leave the boxes, or
enter a flagged one that the stop asks about. The prediction splits the time
into frames, slides along what it meets, steps up what is low enough and
reports blocked moves, ledges and switched-off areas.

Input, one record a line:
    settings STEP FLOORCOS GX GY GZ
    box X0 Y0 Z0 X1 Y1 Z1 FLAGS TRAVELFLAGS [NX NY NZ DIST]
                     (areas 1, 2, ... in order; solid where N·p > DIST)
    predict SX SY SZ VX VY VZ TOTAL FRAME STOP

Output, a line per prediction:
    STOPPED EVENT ENDTIME PX PY PZ VX VY VZ NX NY NZ
"""

import math
import sys

STOP_BLOCKED, STOP_LEDGE, STOP_OBSTACLE = 1, 2, 4
AREA_LEDGE = 4
TRAVEL_INVALID = 1
TRACEPLANE_EPSILON = 0.125
ON_EPSILON = 0.1
OVERCLIP = 1.001


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


class World:
    def __init__(self):
        self.boxes = []  # (lo, hi, flags, travelflags, cut normal or None, cut distance)

    def containing(self, p, d):
        """The box the point lies in, going along d when it is on a face."""
        for i, (lo, hi, _, _, cut, dist) in enumerate(self.boxes):
            ok = cut is None or dot(cut, p) <= dist + ON_EPSILON
            for a in range(3):
                if p[a] < lo[a] - ON_EPSILON or p[a] > hi[a] + ON_EPSILON:
                    ok = False
                elif p[a] < lo[a] + 1e-4 and d[a] < 0 or p[a] > hi[a] - 1e-4 and d[a] > 0:
                    ok = False
            if ok:
                return i
        return -1

    def trace(self, start, end, flags, travel_flags):
        """(fraction, end, normal) of a point trace; the area stopped at, 0 when the boxes end."""
        d = sub(end, start)
        length = math.sqrt(dot(d, d))
        box = self.containing(start, d)
        if box < 0:
            return 0.0, start, (0.0, 0.0, 0.0), -1
        if self.boxes[box][2] & flags or self.boxes[box][3] & travel_flags:
            return 0.0, start, (0.0, 0.0, 0.0), box + 1
        t = 0.0
        while True:
            lo, hi = self.boxes[box][0], self.boxes[box][1]
            exit_t, axis = 2.0, -1
            for a in range(3):
                if d[a] > 0:
                    e = (hi[a] - start[a]) / d[a]
                elif d[a] < 0:
                    e = (lo[a] - start[a]) / d[a]
                else:
                    continue
                if e < exit_t:
                    exit_t, axis = e, a
            cut, dist = self.boxes[box][4], self.boxes[box][5]
            if cut is not None and dot(cut, d) > 0:
                e = (dist - dot(cut, start)) / dot(cut, d)
                if e < exit_t:
                    # solid beyond: the trace stops short of the cut
                    if e >= 1.0:
                        return 1.0, end, (0.0, 0.0, 0.0), -1
                    stop_t = max(0.0, e - TRACEPLANE_EPSILON / dot(cut, d))
                    p = add(start, scale(d, stop_t))
                    frac = math.sqrt(dot(sub(p, start), sub(p, start))) / length
                    return frac, p, scale(cut, -1.0), 0
            if exit_t >= 1.0:
                return 1.0, end, (0.0, 0.0, 0.0), -1
            exit_t = max(exit_t, t)
            at = add(start, scale(d, exit_t))
            nxt = self.containing(at, d)
            stop = nxt < 0 or nxt == box
            if not stop and (self.boxes[nxt][2] & flags or self.boxes[nxt][3] & travel_flags):
                stop = True
            if stop:
                normal = [0.0, 0.0, 0.0]
                normal[axis] = -1.0 if d[axis] > 0 else 1.0
                stop_t = max(0.0, exit_t - TRACEPLANE_EPSILON / abs(d[axis]))
                p = add(start, scale(d, stop_t))
                frac = math.sqrt(dot(sub(p, start), sub(p, start))) / length
                return frac, p, tuple(normal), 0 if nxt < 0 or nxt == box else nxt + 1
            box, t = nxt, exit_t


def clip_velocity(v, n):
    back = dot(v, n)
    back = back * OVERCLIP if back < 0 else back / OVERCLIP
    return sub(v, scale(n, back))


def predict(world, settings, start, velocity, total, frame, stop):
    step_height, floor_cos, gravity = settings
    glen = math.sqrt(dot(gravity, gravity))
    gdir = scale(gravity, 1.0 / glen)
    up = scale(gdir, -1.0)
    flags = AREA_LEDGE if stop & STOP_LEDGE else 0
    travel_flags = TRAVEL_INVALID if stop & STOP_OBSTACLE else 0
    res = {"pos": start, "vel": velocity, "normal": (0.0, 0.0, 0.0), "event": 0, "time": 0}

    def trace(a, b):
        frac, p, normal, area = world.trace(a, b, flags, travel_flags)
        if frac < 1.0 and area > 0:
            box = world.boxes[area - 1]
            event = 0
            if stop & STOP_LEDGE and box[2] & AREA_LEDGE:
                event = STOP_LEDGE
            elif stop & STOP_OBSTACLE and box[3] & TRAVEL_INVALID:
                event = STOP_OBSTACLE
            if event:
                res.update(pos=p, normal=normal, event=event)
                return None
        return frac, p, normal

    def flat(v):
        return sub(v, scale(gdir, dot(v, gdir)))

    cur, vel = start, velocity
    count = (total + frame - 1) // frame if frame else total - 1
    for i in range(count):
        ms = frame if i < count - 1 else total - i * frame
        delta = scale(vel, ms * 0.001)
        res["vel"], res["time"] = vel, i * frame
        for slide in range(5):
            last = None
            step_up = (0.0, 0.0, 0.0)
            last_end = cur
            for attempt in range(3):
                last = trace(cur, add(cur, delta))
                if last is None:
                    return True, res
                if attempt > 0:
                    down = trace(last[1], sub(last[1], step_up))
                    if down is None:
                        return True, res
                    last = down
                    if (
                        dot(sub(last_end, start), sub(last_end, start)) > dot(sub(last[1], start), sub(last[1], start)) - 0.1
                        or dot(last[2], up) < floor_cos
                    ):
                        if stop & STOP_BLOCKED:
                            res.update(pos=last_end, event=STOP_BLOCKED)
                            return True, res
                        cur = last_end
                        break
                res["normal"] = last[2]
                if last[0] >= 1.0 or dot(last[2], up) > floor_cos:
                    cur = last[1]
                    break
                last_end = last[1]
                up_trace = trace(cur, add(cur, scale(up, step_height)))
                if up_trace is None:
                    return True, res
                step_up = scale(up, step_height * up_trace[0])
                cur = up_trace[1]
                if attempt == 2:
                    last = up_trace
            if last[0] >= 1.0:
                break
            delta = clip_velocity(delta, last[2])
            vel = clip_velocity(vel, last[2])
            if stop & STOP_BLOCKED and dot(flat(vel), flat(velocity)) < 0:
                res.update(pos=cur, event=STOP_BLOCKED)
                return True, res
            if slide == 4 and stop & STOP_BLOCKED:
                res.update(pos=cur, event=STOP_BLOCKED)
                return True, res
        vel = add(vel, scale(gravity, frame * 0.001))
    res.update(time=total, vel=vel, pos=cur, event=0)
    return False, res


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: predict_model.py WORLD\n")
        return 2
    world = World()
    settings = None
    out = []
    with open(argv[1]) as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words:
                continue
            key, nums = words[0], [float(w) for w in words[1:]]
            if key == "settings" and len(nums) == 5:
                settings = (nums[0], nums[1], tuple(nums[2:5]))
            elif key == "box" and len(nums) in (8, 12):
                cut = tuple(nums[8:11]) if len(nums) == 12 else None
                dist = nums[11] if len(nums) == 12 else 0.0
                world.boxes.append((tuple(nums[0:3]), tuple(nums[3:6]), int(nums[6]), int(nums[7]), cut, dist))
            elif key == "predict" and len(nums) == 9 and settings is not None:
                stopped, r = predict(
                    world, settings, tuple(nums[0:3]), tuple(nums[3:6]), int(nums[6]), int(nums[7]), int(nums[8])
                )
                fields = [int(stopped), r["event"], r["time"]] + list(r["pos"]) + list(r["vel"]) + list(r["normal"])
                out.append(" ".join("%.6g" % x for x in fields))
            else:
                raise ValueError("line %d: bad record %s" % (number, key))
    sys.stdout.write("".join(l + "\n" for l in out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
