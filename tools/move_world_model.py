#!/usr/bin/env python3
"""A model of the player's movement with collision on the movement test map, written from the movement rules
and the clip world's rules alone, for the tests to compare the game's ticks with:

  move_world_model.py JSON

The world is the map's solids as make_move_map.py lays them out, each a convex brush. A box traced through it
is a point traced through the brushes grown by the box; a trace stops where the moving box comes within a
clearance of 0.25 of a face, ground contacts are the faces within 0.25 below the box, and water is the inside
of the map's water volumes; the ladder is the face its material names.

JSON: {"hz": ticks a second, "tick": ticks already run, "origin": [x, y, z], "velocity": [x, y, z],
"walking": true when the player stands on the ground, "steps": [[forward, right, buttons, fx, fy, fz, ticks], ...]}.

Prints one line of JSON: "origin" and "velocity" (x, y, z after each tick), "walking", "ground" (a ground
plane, walkable or too steep), "ladder" (on it), "water" (the water
level), "crouched", "stepped" (1 up, 2 down, 0 neither) and "waterjump" (1 or 0) after each tick."""

import json
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_move_map as mapdata  # noqa: E402
from move_player_model import clip, flat, length, normalized  # noqa: E402
from vec3 import add, cross, dot, scale, sub  # noqa: E402

GRAVITY = 1066.0
G = [0.0, 0.0, -1.0]
UP = [0.0, 0.0, 1.0]
JUMP, CROUCH = 0x20, 0x40
WIDTH, HEIGHT, CROUCH_HEIGHT = 16.0, 74.0, 38.0
STEP, JUMP_HEIGHT, WALK, CROUCH_SPEED = 16.0, 48.0, 140.0, 80.0
CLEARANCE = 0.25
CONTACT = 0.25
LAND, WATERJUMP, TIMES = 0x20, 0x10, 0xE0 | 0x10


def box_brush(lo, hi, ladders=None):
    """A box as its six planes (outward normal, distance, a ladder surface), in the order +x, -x, +y, -y, +z,
    -z of the map's sides."""
    planes = []
    for a in range(3):
        for sign in (1.0, -1.0):
            n = [0.0, 0.0, 0.0]
            n[a] = sign
            side = len(planes)
            planes.append((n, hi[a] if sign > 0 else -lo[a], bool(ladders and ladders[side])))
    return planes


def ramp_brush(x0, length, height, y0, y1):
    """A wedge rising along +x from the floor at x0, with the box planes of its bounds as bevels, so that a
    box grown by it has no faces the wedge's edges would not give it."""
    x1 = x0 + length
    slope = math.sqrt(height * height + length * length)
    n = [-height / slope, 0.0, length / slope]
    return [(n, dot(n, [x0, y0, 0.0]), False)] + box_brush((x0, y0, 0.0), (x1, y1, height))


def world():
    """The solid brushes and the water volumes of the map."""
    solids, water = [], []
    X0, X1, Y0, Y1, T, TOP = mapdata.X0, mapdata.X1, mapdata.Y0, mapdata.Y1, mapdata.T, mapdata.TOP
    for lo, hi in [((X0, Y0, -T), (X1, Y1, 0.0)), ((X0 - T, Y0 - T, TOP), (X1 + T, Y1 + T, TOP + T)),
                   ((X0 - T, Y0 - T, -T), (X0, Y1 + T, TOP)), ((X1, Y0 - T, -T), (X1 + T, Y1 + T, TOP)),
                   ((X0, Y0 - T, -T), (X1, Y0, TOP)), ((X0, Y1, -T), (X1, Y1 + T, TOP))]:
        solids.append(box_brush(lo, hi))
    for solid in mapdata.interior():
        if solid[0] == "ramp":
            solids.append(ramp_brush(*solid[1:]))
            continue
        lo, hi, materials = solid[1], solid[2], solid[3]
        if materials is not None and all(m == mapdata.WATER for m in materials):
            water.append((lo, hi))
        else:
            solids.append(box_brush(lo, hi, materials and [m == mapdata.LADDER for m in materials]))
    return solids, water


SOLIDS, WATER = world()


class Box:
    """The player's box: mins and maxs about its origin."""

    def __init__(self, height):
        self.lo = [-WIDTH, -WIDTH, 0.0]
        self.hi = [WIDTH, WIDTH, height]

    def grown(self, brush):
        """The brush grown by the box: a point at the origin is in it where the box meets the brush."""
        out = []
        for n, d, ladder in brush:
            low = sum(n[i] * (self.lo[i] if n[i] > 0 else self.hi[i]) for i in range(3))
            out.append((n, d - low, ladder))
        return out


def trace(box, start, end):
    """(fraction, end position, normal) of the box moved from start to end."""
    return trace_surface(box, start, end)[:3]


def trace_surface(box, start, end):
    """trace's answer and whether the face it stopped at is a ladder."""
    move = sub(end, start)
    best, normal, surface = 1.0, None, False
    for brush in SOLIDS:
        planes = box.grown(brush)
        if all(dot(n, start) - d <= 0.0 for n, d, _ in planes):
            continue  # starting inside a solid is not a collision
        for k, (n, d, ladder) in enumerate(planes):
            d1, d2 = dot(n, start) - d, dot(n, end) - d
            if d1 <= 0.0 or d2 >= CLEARANCE or d1 - d2 < 1e-30:
                continue  # beyond the clearance, behind the face, or moving along it
            # where the box comes nearest to the face along the move: its crossing, or the end within clearance
            t = d1 / (d1 - d2) if d2 < 0.0 else 1.0
            p = add(start, scale(move, t))
            if any(dot(m, p) - e > 1e-3 for j, (m, e, _) in enumerate(planes) if j != k):
                continue
            f = max(0.0, (d1 - CLEARANCE) / (d1 - d2))
            if f < best:
                best, normal, surface = f, n, ladder
    if normal is None:
        return 1.0, end, None, False
    return best, add(start, scale(move, best)), normal, surface


def ground(box, origin):
    """The normals of the faces within the contact depth under the box."""
    end = add(origin, scale(G, CONTACT))
    normals = []
    for brush in SOLIDS:
        planes = box.grown(brush)
        for k, (n, d, _) in enumerate(planes):
            d1, d2 = dot(n, origin) - d, dot(n, end) - d
            if d1 <= 0.0 or d2 >= CLEARANCE or d1 - d2 < 1e-30:
                continue  # beyond the clearance, behind the face, or moving along it
            t = d1 / (d1 - d2) if d2 < 0.0 else 1.0
            p = add(origin, scale(sub(end, origin), t))
            if any(dot(m, p) - e > 1e-3 for j, (m, e, _) in enumerate(planes) if j != k):
                continue
            normals.append(n)
    return normals


def inside(volumes, p):
    return any(all(lo[i] < p[i] < hi[i] for i in range(3)) for lo, hi in volumes)


def solid_at(p):
    return any(all(dot(n, p) - d < 0.0 for n, d, _ in brush) for brush in SOLIDS)


class Player:
    def __init__(self, spec):
        self.origin = list(spec["origin"])
        self.v = list(spec.get("velocity", [0.0, 0.0, 0.0]))
        self.crouched = False
        self.box = Box(HEIGHT)
        self.jump_held = False
        self.flags, self.time = 0, 0
        self.contacts = ground(self.box, self.origin)
        self.walking = self.ground_plane = False
        self.ground_normal = UP
        self.water = 0
        self.stepped = 0
        self.on_ladder = False
        self.ladder_normal = UP

    # ---- checks ----

    def set_water_level(self):
        self.water = 0
        for z in (self.box.lo[2] + 1.0, (self.box.hi[2] - self.box.lo[2]) * 0.5, self.box.hi[2] - 1.0):
            if not inside(WATER, add(self.origin, scale(UP, z))):
                break
            self.water += 1

    def check_ground(self):
        had = bool(self.contacts)
        self.contacts = ground(self.box, self.origin)
        if not self.contacts:
            self.walking = self.ground_plane = False
            return
        self.ground_normal = normalized([sum(n[i] for n in self.contacts) for i in range(3)])
        if dot(self.v, UP) > 0.0 and dot(self.v, self.ground_normal) > 10.0:
            self.walking = self.ground_plane = False
            return
        if dot(self.ground_normal, UP) < 0.7:
            # too steep to walk: a slide down it is held to 150
            if dot(self.v, G) > 150.0:
                self.v = sub(self.v, scale(G, dot(self.v, G) - 150.0))
            self.ground_plane, self.walking = True, False
            return
        self.walking = self.ground_plane = True
        if self.flags & WATERJUMP:
            self.flags &= ~(WATERJUMP | LAND)
            self.time = 0
        if not had and dot(self.v, UP) < -200.0:
            self.flags |= LAND
            self.time = 250

    def check_ladder(self, fm):
        self.on_ladder = False
        if self.time != 0 or (self.walking and fm <= 0):
            return
        f = normalized(flat(self.forward))
        d = 1.0 if self.walking else 48.0
        fr, _, _, ladder = trace_surface(self.box, self.origin, add(self.origin, scale(f, d)))
        if fr < 1.0 and ladder:
            _, up, _, _ = trace_surface(self.box, self.origin, add(self.origin, scale(UP, STEP * 0.75)))
            fr, _, n, ladder = trace_surface(self.box, up, add(up, scale(f, d)))
            if fr < 1.0 and ladder:
                self.on_ladder = True
                self.ladder_normal = n

    def ladder_move(self, fm, rm, buttons):
        n = self.ladder_normal
        self.v = sub(scale(G, dot(G, self.v)), scale(n, 100.0))
        up = max(-1.0, min(1.0, (dot(scale(G, -1.0), self.forward) + 0.5) * 2.5))
        s = self.cmd_scale(fm, rm, buttons)
        w = scale(G, -0.9 * up * s * fm)
        if rm:
            r = flat(self.right)
            r = normalized(sub(r, scale(n, dot(n, r))))
            if dot(n, self.forward) > 0.0:
                r = scale(r, -1.0)
            w = add(w, scale(r, 2.0 * s * rm))
        if buttons & (JUMP | CROUCH):
            w = add(w, scale(G, -0.5 * s * self.vertical(buttons)))
        self.friction()
        wishdir = normalized(w)
        self.accelerate(wishdir, length(w), 10.0)
        u = dot(self.v, scale(G, -1.0))
        if u < -100.0:
            self.v = add(self.v, scale(G, u + 100.0))
        elif u > 100.0:
            self.v = add(self.v, scale(G, u - 100.0))
        if dot(wishdir, G) == 0.0:
            if dot(self.v, G) < 0.0:
                self.v = add(self.v, scale(G, GRAVITY * self.dt))
                if dot(self.v, G) > 0.0:
                    self.v = sub(self.v, scale(G, dot(G, self.v)))
            else:
                self.v = sub(self.v, scale(G, GRAVITY * self.dt))
                if dot(self.v, G) < 0.0:
                    self.v = sub(self.v, scale(G, dot(G, self.v)))
        self.slide_move(False, fm > 0, False)

    def check_duck(self, buttons):
        if buttons & CROUCH and not self.on_ladder:
            self.crouched = True
        elif self.crouched:
            f, _, _ = trace(self.box, self.origin, add(self.origin, scale(UP, HEIGHT - CROUCH_HEIGHT)))
            if f >= 1.0:
                self.crouched = False
        if self.crouched:
            self.speed = CROUCH_SPEED
        self.box = Box(CROUCH_HEIGHT if self.crouched else HEIGHT)

    def drop_timers(self, msec):
        if self.time:
            if msec >= self.time:
                self.flags &= ~TIMES
                self.time = 0
            else:
                self.time -= msec

    # ---- moves ----

    def cmd_scale(self, fm, rm, buttons):
        m = max(abs(fm), abs(rm))
        up = 0 if self.walking else self.vertical(buttons)
        if up:
            m = 127
        if m == 0:
            return 0.0
        return self.speed * m / (127.0 * math.sqrt(fm * fm + rm * rm + up * up))

    @staticmethod
    def vertical(buttons):
        jump, crouch = bool(buttons & JUMP), bool(buttons & CROUCH)
        return 127.0 if jump and not crouch else (-127.0 if crouch and not jump else 0.0)

    def accelerate(self, wishdir, wishspeed, accel):
        add_speed = wishspeed - dot(self.v, wishdir)
        if add_speed > 0.0:
            self.v = add(self.v, scale(wishdir, min(accel * self.dt * wishspeed, add_speed)))

    def friction(self):
        v = list(self.v)
        if self.walking:
            v = add(v, scale(G, dot(v, G)))
        speed = length(v)
        if speed < 1.0:
            down = dot(self.v, G)
            self.v = [0.0, 0.0, 0.0] if abs(down) < 1e-5 else scale(G, down)
            return
        drop = 0.0
        if self.walking and self.water <= 1:
            drop = max(speed, 100.0) * 6.0 * self.dt
        elif self.water > 0:
            drop = speed * self.water * self.dt
        self.v = scale(self.v, max(speed - drop, 0.0) / speed)

    def slide_move(self, gravity, step_up, step_down):
        end_v = self.v
        if gravity:
            end_v = add(self.v, scale(G, GRAVITY * self.dt))
            self.v = scale(add(self.v, end_v), 0.5)
            if self.ground_plane:
                self.v = clip(self.v, self.ground_normal)
        time_left = self.dt
        planes = ([self.ground_normal] if self.ground_plane else []) + [normalized(self.v)]
        for _ in range(4):
            f, end, normal = trace(self.box, self.origin, add(self.origin, scale(self.v, time_left)))
            time_left -= time_left * f
            self.origin = end
            if f >= 1.0:
                break
            if step_up:
                near = self.ground_plane or self.on_ladder
                if not near:
                    fd, _, nd = trace(self.box, self.origin, add(self.origin, scale(G, STEP)))
                    near = fd < 1.0 and dot(nd, UP) > 0.7
                if near:
                    _, u_end, _ = trace(self.box, self.origin, add(self.origin, scale(UP, STEP)))
                    fs, s_end, ns = trace(self.box, u_end, add(u_end, scale(self.v, time_left)))
                    fd, d_end, nd = trace(self.box, s_end, add(s_end, scale(G, STEP)))
                    if fd >= 1.0 or dot(nd, UP) > 0.7:
                        if fs >= 1.0:
                            self.origin = d_end
                            self.stepped = 1
                            break
                        if fs > f:
                            time_left -= time_left * fs
                            self.origin = d_end
                            self.stepped = 1
                            f, normal = fs, ns
            if len(planes) >= 5:
                self.v = [0.0, 0.0, 0.0]
                return
            if any(dot(normal, p) > 0.999 for p in planes):
                self.v = add(self.v, normal)
                continue
            planes.append(normal)
            for i, pi in enumerate(planes):
                if dot(self.v, pi) >= 0.1:
                    continue
                c, ec = clip(self.v, pi), clip(end_v, pi)
                for j, pj in enumerate(planes):
                    if j == i or dot(c, pj) >= 0.1:
                        continue
                    c, ec = clip(c, pj), clip(ec, pj)
                    if dot(c, pi) >= 0.0:
                        continue
                    d = normalized(cross(pi, pj))
                    c, ec = scale(d, dot(d, self.v)), scale(d, dot(d, end_v))
                    for k, pk in enumerate(planes):
                        if k not in (i, j) and dot(c, pk) < 0.1:
                            self.v = [0.0, 0.0, 0.0]
                            return
                self.v, end_v = c, ec
                break
        if step_down and self.ground_plane:
            f, end, _ = trace(self.box, self.origin, add(self.origin, scale(G, STEP)))
            if 0.0001 < f < 1.0:
                self.origin = end
                self.stepped = 2
        if gravity:
            self.v = end_v
        if dot(flat(self.v), flat(end_v)) < 0.0:
            self.v = scale(G, dot(self.v, G))

    def walk_move(self, fm, rm, buttons):
        if buttons & JUMP and not self.crouched and not self.jump_held:
            self.walking = self.ground_plane = False
            self.jump_held = True
            self.v = add(self.v, scale(UP, math.sqrt(2.0 * JUMP_HEIGHT * GRAVITY)))
            self.air_move(fm, rm, buttons)
            return
        self.friction()
        s = self.cmd_scale(fm, rm, buttons)
        self.forward = normalized(clip(flat(self.forward), self.ground_normal))
        self.right = normalized(clip(flat(self.right), self.ground_normal))
        w = add(scale(self.forward, fm), scale(self.right, rm))
        wishspeed = length(w) * s
        if self.water == 1:
            wishspeed = min(wishspeed, self.speed * (1.0 - 0.5 * self.water / 3.0))
        self.accelerate(normalized(w), wishspeed, 10.0)
        old = list(self.v)
        self.v = clip(self.v, self.ground_normal)
        if dot(old, self.v) > 0.0 and dot(self.v, self.v) > 1.0 and dot(old, old) > 1.0:
            self.v = scale(self.v, math.sqrt(dot(old, old) / dot(self.v, self.v)))
        if flat(self.v) == [0.0, 0.0, 0.0]:
            return
        self.slide_move(False, True, True)

    def air_move(self, fm, rm, buttons):
        self.friction()
        s = self.cmd_scale(fm, rm, buttons)
        self.forward = normalized(flat(self.forward))
        self.right = normalized(flat(self.right))
        w = flat(add(scale(self.forward, fm), scale(self.right, rm)))
        self.accelerate(normalized(w), length(w) * s, 1.0)
        if self.ground_plane:
            self.v = clip(self.v, self.ground_normal)  # on a slope too steep to walk
        self.slide_move(True, False, False)

    def water_move(self, fm, rm, buttons):
        if self.time == 0 and self.water == 2:
            f = normalized(flat(self.forward))
            spot = sub(add(self.origin, scale(f, 30.0)), scale(G, 4.0))
            if solid_at(spot) and not solid_at(sub(spot, scale(G, 16.0))) and \
                    not inside(WATER, sub(spot, scale(G, 16.0))):
                self.time = 2000
                self.flags |= WATERJUMP
                self.v = sub(scale(self.forward, 200.0), scale(G, 350.0))
                self.water_jump_move()
                return
        self.friction()
        s = self.cmd_scale(fm, rm, buttons)
        if s == 0.0:
            w = scale(G, 60.0)
        else:
            w = sub(scale(add(scale(self.forward, fm), scale(self.right, rm)), s),
                    scale(G, s * self.vertical(buttons)))
        self.accelerate(normalized(w), min(length(w), self.speed * 0.5), 4.0)
        if self.ground_plane and dot(self.v, self.ground_normal) < 0.0:
            speed = length(self.v)
            self.v = scale(normalized(clip(self.v, self.ground_normal)), speed)
        self.slide_move(False, True, False)

    def water_jump_move(self):
        self.slide_move(True, True, False)
        self.v = add(self.v, scale(G, self.dt))
        if dot(self.v, G) > 0.0:
            self.flags &= ~TIMES
            self.time = 0

    def tick(self, fm, rm, buttons, look, msec):
        self.dt = msec * 0.001
        self.speed = WALK
        self.walking = self.ground_plane = False
        self.stepped = 0
        if not buttons & JUMP:
            self.jump_held = False
        self.forward = list(look)
        self.right = normalized(cross(G, self.forward))
        self.set_water_level()
        self.check_ground()
        self.check_ladder(fm)
        self.check_duck(buttons)
        self.drop_timers(msec)
        if self.on_ladder:
            self.ladder_move(fm, rm, buttons)
        elif self.flags & WATERJUMP:
            self.water_jump_move()
        elif self.water > 1:
            self.water_move(fm, rm, buttons)
        elif self.walking:
            self.walk_move(fm, rm, buttons)
        else:
            self.air_move(fm, rm, buttons)
        self.set_water_level()
        self.check_ground()


def run(spec):
    hz = spec["hz"]
    n = spec.get("tick", 0)
    p = Player(spec)
    out = {"origin": [], "velocity": [], "walking": [], "ground": [], "ladder": [], "water": [], "crouched": [],
           "stepped": [], "waterjump": []}
    for fm, rm, buttons, fx, fy, fz, count in spec["steps"]:
        for _ in range(count):
            msec = (n + 1) * 1000 // hz - n * 1000 // hz
            n += 1
            p.tick(fm, rm, buttons, [fx, fy, fz], msec)
            out["origin"] += p.origin
            out["velocity"] += p.v
            out["walking"].append(1 if p.walking else 0)
            out["ground"].append(1 if p.ground_plane else 0)
            out["ladder"].append(1 if p.on_ladder else 0)
            out["water"].append(p.water)
            out["crouched"].append(1 if p.crouched else 0)
            out["stepped"].append(p.stepped)
            out["waterjump"].append(1 if p.flags & WATERJUMP else 0)
    return out


def main(argv):
    print(json.dumps(run(json.loads(argv[1]))))


if __name__ == "__main__":
    main(sys.argv)
