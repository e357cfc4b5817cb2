#!/usr/bin/env python3
"""A model of the player's movement over an endless flat floor (top at z = 0, normal up, gravity 1066 down),
written from the movement rules alone, for the tests to compare the game's ticks with:

  move_player_model.py JSON

JSON: {"hz": ticks a second, "tick": ticks already run (the game clock's start), "type": movement type
(0 normal, 2 spectator, 4 noclip), "slick": the floor is slick, "air": start in the air, "walk": speed,
"crouch": crouch speed, "jump": jump height, "velocity": [x, y, z], "ladder": the normal of a ladder the
player hangs on, in the air, pressed against it at every tick (optional), "depth": the depth of the water the
player stands in on the floor, away from any ledge, "had": the floor was touched before the first tick
(default true; false for a player that lands on it then), "knockback": ms of knock-back already started,
"steps": [[forward, right, buttons, fx, fy, fz, ticks], ...]}.

Prints one line of JSON: "velocity" (x, y, z after each tick), "walking" and "crouched" (1 or 0 after each
tick), "timer" (the ms left on the movement timer after each tick), "landing" and "knockback" (1 or 0: the
timer's bit after each tick) and "ticks". The run stops before the first tick that would reach the floor
from the air, where the floor's collision comes in; a model of that is the collision's, not this one's."""

import json
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vec3 import add, cross, dot, scale, sub  # noqa: E402

GRAVITY = 1066.0
G = [0.0, 0.0, -1.0]  # the direction of gravity
UP = [0.0, 0.0, 1.0]
JUMP, CROUCH = 0x20, 0x40
NORMAL, SPECTATOR, NOCLIP = 0, 2, 4
HEIGHT, CROUCH_HEIGHT = 74.0, 38.0  # the box's height standing and crouched
LAND, KNOCKBACK, TIMES = 0x20, 0x40, 0xE0  # the timer bits; one countdown clears all three


def length(v):
    return math.sqrt(dot(v, v))


def normalized(v):
    n = length(v)
    return [0.0, 0.0, 0.0] if n == 0.0 else scale(v, 1.0 / n)


def flat(v):
    return sub(v, scale(G, dot(v, G)))


def clip(v, n):
    b = dot(v, n)
    b = b * 1.001 if b < 0.0 else b / 1.001
    return sub(v, scale(n, b))


class Player:
    def __init__(self, spec):
        self.type = spec.get("type", NORMAL)
        self.slick = spec.get("slick", False)
        self.walk_speed = spec.get("walk", 140.0)
        self.crouch_speed = spec.get("crouch", 80.0)
        self.jump = spec.get("jump", 48.0)
        self.v = list(spec.get("velocity", [0.0, 0.0, 0.0]))
        self.z = 0.0 if not spec.get("air") else 100.0  # height above the floor
        self.jump_held = False
        self.walking = False
        self.ladder = spec.get("ladder")
        self.depth = spec.get("depth", 0.0)
        self.water = 0
        self.had = spec.get("had", True)
        self.crouched = False
        self.flags, self.time = 0, 0
        if spec.get("knockback"):
            self.flags, self.time = KNOCKBACK, spec["knockback"]

    def slippery(self):
        """No ground friction, little acceleration and gravity along the ground."""
        return self.slick or bool(self.flags & KNOCKBACK)

    def water_level(self):
        """How many of the feet, waist and head test points of the box as it stands are under water."""
        height = CROUCH_HEIGHT if self.crouched else HEIGHT
        level = 0
        for z in (1.0, height * 0.5, height - 1.0):
            if z >= self.depth:
                break
            level += 1
        return level

    def drop_timers(self, msec):
        if self.time:
            if msec >= self.time:
                self.flags &= ~TIMES
                self.time = 0
            else:
                self.time -= msec

    def cmd_scale(self, fm, rm, buttons):
        m = max(abs(fm), abs(rm))
        up = 0
        if not self.walking:
            jump, crouch = bool(buttons & JUMP), bool(buttons & CROUCH)
            up = 127 if jump and not crouch else (-127 if crouch and not jump else 0)
        if up:
            m = 127
        if m == 0:
            return 0.0
        return self.speed * m / (127.0 * math.sqrt(fm * fm + rm * rm + up * up))

    def accelerate(self, wishdir, wishspeed, accel, dt):
        add_speed = wishspeed - dot(self.v, wishdir)
        if add_speed <= 0.0:
            return
        self.v = add(self.v, scale(wishdir, min(accel * dt * wishspeed, add_speed)))

    def friction(self, dt):
        v = list(self.v)
        if self.walking:
            v = add(v, scale(G, dot(v, G)))
        speed = length(v)
        if speed < 1.0:
            down = dot(self.v, G)
            self.v = [0.0, 0.0, 0.0] if abs(down) < 1e-5 else scale(G, down)
            return
        drop = 0.0
        if self.type == SPECTATOR:
            drop = speed * 3.0 * dt
        elif self.walking and self.water <= 1:
            if not self.slippery():
                drop = max(speed, 100.0) * 6.0 * dt
        elif self.water > 0:
            drop = speed * self.water * dt
        self.v = scale(self.v, max(speed - drop, 0.0) / speed)

    def wish(self, forward, right, fm, rm):
        return add(scale(forward, fm), scale(right, rm))

    def vertical(self, buttons):
        jump, crouch = bool(buttons & JUMP), bool(buttons & CROUCH)
        return 127.0 if jump and not crouch else (-127.0 if crouch and not jump else 0.0)

    def tick(self, fm, rm, buttons, look, msec):
        """One tick; False when it would reach the floor from the air."""
        dt = msec * 0.001
        self.speed = self.walk_speed
        if not buttons & JUMP:
            self.jump_held = False
        forward = list(look)
        right = normalized(cross(G, forward))
        if self.type == SPECTATOR:
            self.walking = False
            self.friction(dt)
            s = self.cmd_scale(fm, rm, buttons)
            w = scale(self.wish(forward, right, fm, rm), s)
            self.accelerate(normalized(w), length(w), 8.0, dt)
            self.z += self.v[2] * dt
            self.drop_timers(msec)
            return True
        if self.type == NOCLIP:
            self.walking = False
            speed = length(self.v)
            if speed < 20.0:
                self.v = [0.0, 0.0, 0.0]
            else:
                control = max(speed, self.speed * 0.3)
                self.v = scale(self.v, max(control - control * 12.0 * dt, 0.0) / control)
            s = self.cmd_scale(fm, rm, buttons)
            w = sub(scale(self.wish(forward, right, fm, rm), s), scale(G, s * self.vertical(buttons)))
            self.accelerate(normalized(w), length(w) * s, 10.0, dt)
            self.z += self.v[2] * dt
            self.drop_timers(msec)
            return True

        if self.ladder is not None:
            self.walking = False
            self.ladder_move(fm, rm, buttons, forward, right, dt)
            return True

        # on the floor unless in the air or moving off it; a hard landing after a tick off the ground
        # starts the landing timer
        on_floor = self.z <= 0.0
        self.water = self.water_level()
        self.walking = on_floor and not (dot(self.v, UP) > 0.0 and dot(self.v, UP) > 10.0)
        if self.walking and not self.had and dot(self.v, UP) < -200.0:
            self.flags |= LAND
            self.time = 250
        self.had = on_floor
        # crouching needs no room; standing up needs the room above, free here
        self.crouched = bool(buttons & CROUCH)
        if self.crouched:
            self.speed = self.crouch_speed
        self.drop_timers(msec)
        if self.water > 1:
            self.water_move(fm, rm, buttons, forward, right, dt)
            return True
        if self.walking and buttons & JUMP and not self.jump_held and not self.crouched:
            self.walking = False
            self.jump_held = True
            self.v = add(self.v, scale(UP, math.sqrt(2.0 * self.jump * GRAVITY)))
        if self.walking:
            self.friction(dt)
            s = self.cmd_scale(fm, rm, buttons)
            f = normalized(clip(flat(forward), UP))
            r = normalized(clip(flat(right), UP))
            w = self.wish(f, r, fm, rm)
            wishspeed = length(w) * s
            if self.water == 1:
                wishspeed = min(wishspeed, self.speed * (1.0 - 0.5 * self.water / 3.0))
            accel = 1.0 if self.slippery() else 10.0
            self.accelerate(normalized(w), wishspeed, accel, dt)
            if self.slippery():
                self.v = add(self.v, scale(G, GRAVITY * dt))
            old = list(self.v)
            self.v = clip(self.v, UP)
            if dot(old, self.v) > 0.0 and dot(self.v, self.v) > 1.0 and dot(old, old) > 1.0:
                self.v = scale(self.v, math.sqrt(dot(old, old) / dot(self.v, self.v)))
            return True
        # in the air
        self.friction(dt)
        s = self.cmd_scale(fm, rm, buttons)
        f = normalized(flat(forward))
        r = normalized(flat(right))
        w = flat(self.wish(f, r, fm, rm))
        self.accelerate(normalized(w), length(w) * s, 1.0, dt)
        end = add(self.v, scale(G, GRAVITY * dt))
        mid = scale(add(self.v, end), 0.5)
        z = self.z + mid[2] * dt
        if z <= 2.0:  # the floor's collision and contacts take over from here
            return False
        self.z = z
        self.v = end
        return True


def water_move(self, fm, rm, buttons, forward, right, dt):
    """Wading along the floor, facing no ledge: the slide move runs along the floor without gravity."""
    self.friction(dt)
    s = self.cmd_scale(fm, rm, buttons)
    if s == 0.0:
        w = scale(G, 60.0)  # sinking
    else:
        w = sub(scale(self.wish(forward, right, fm, rm), s), scale(G, s * self.vertical(buttons)))
    self.accelerate(normalized(w), min(length(w), self.speed * 0.5), 4.0, dt)
    if self.walking and dot(self.v, UP) < 0.0:
        speed = length(self.v)
        self.v = scale(normalized(clip(self.v, UP)), speed)


Player.water_move = water_move


def slide_off(v, end_v, planes):
    """The velocities after the move hit the last of the planes (the rest were kept before it)."""
    for i, pi in enumerate(planes):
        if dot(v, pi) >= 0.1:
            continue
        c, ec = clip(v, pi), clip(end_v, pi)
        for j, pj in enumerate(planes):
            if j == i or dot(c, pj) >= 0.1:
                continue
            c, ec = clip(c, pj), clip(ec, pj)
            if dot(c, pi) >= 0.0:
                continue
            d = normalized(cross(pi, pj))
            c, ec = scale(d, dot(d, v)), scale(d, dot(d, end_v))
            for k, pk in enumerate(planes):
                if k not in (i, j) and dot(c, pk) < 0.1:
                    return [0.0, 0.0, 0.0], end_v
        return c, ec
    return v, end_v


def ladder_move(self, fm, rm, buttons, forward, right, dt):
    n = self.ladder
    self.v = sub(scale(G, dot(G, self.v)), scale(n, 100.0))
    up = max(-1.0, min(1.0, (dot(scale(G, -1.0), forward) + 0.5) * 2.5))
    s = self.cmd_scale(fm, rm, buttons)
    w = scale(G, -0.9 * up * s * fm)
    if rm:
        r = flat(right)
        r = normalized(sub(r, scale(n, dot(n, r))))
        if dot(n, forward) > 0.0:
            r = scale(r, -1.0)  # looking away from the ladder
        w = add(w, scale(r, 2.0 * s * rm))
    if buttons & (JUMP | CROUCH):
        w = add(w, scale(G, -0.5 * s * self.vertical(buttons)))
    self.friction(dt)
    wishdir = normalized(w)
    self.accelerate(wishdir, length(w), 10.0, dt)
    u = dot(self.v, scale(G, -1.0))
    if u < -100.0:
        self.v = add(self.v, scale(G, u + 100.0))
    elif u > 100.0:
        self.v = add(self.v, scale(G, u - 100.0))
    if dot(wishdir, G) == 0.0:
        if dot(self.v, G) < 0.0:
            self.v = add(self.v, scale(G, GRAVITY * dt))
            if dot(self.v, G) > 0.0:
                self.v = sub(self.v, scale(G, dot(G, self.v)))
        else:
            self.v = sub(self.v, scale(G, GRAVITY * dt))
            if dot(self.v, G) < 0.0:
                self.v = sub(self.v, scale(G, dot(G, self.v)))
    # the move runs into the ladder and slides off it
    self.v, end_v = slide_off(self.v, self.v, [normalized(self.v), n])
    if dot(flat(self.v), flat(end_v)) < 0.0:
        self.v = scale(G, dot(self.v, G))


Player.ladder_move = ladder_move


def run(spec):
    hz = spec["hz"]
    n = spec.get("tick", 0)
    p = Player(spec)
    out = {"velocity": [], "walking": [], "crouched": [], "timer": [], "landing": [], "knockback": []}
    for fm, rm, buttons, fx, fy, fz, count in spec["steps"]:
        for _ in range(count):
            msec = (n + 1) * 1000 // hz - n * 1000 // hz
            n += 1
            if not p.tick(fm, rm, buttons, [fx, fy, fz], msec):
                return out
            out["velocity"] += p.v
            out["walking"].append(1 if p.walking else 0)
            out["crouched"].append(1 if p.crouched else 0)
            out["timer"].append(p.time)
            out["landing"].append(1 if p.flags & LAND else 0)
            out["knockback"].append(1 if p.flags & KNOCKBACK else 0)
    return out


def main(argv):
    out = run(json.loads(argv[1]))
    out["ticks"] = len(out["walking"])
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv)
