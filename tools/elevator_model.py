#!/usr/bin/env python3
"""A reference of an elevator over game ticks, written from the elevator's rules alone with the standard
library: its floor requests, the doors it shuts before the cabin moves and opens on arrival, the pause, the
return home, touches, activation and blocking. Its doors are binary mover teams (binary_mover_model.py) that
stay where they are sent.

Reads from standard input:

  elevator START CABIN          the "floor" key and whether there is a cabin door (1) or not (0)
  floors N1 N2 ...              the floor numbers, in the order of their keys, each with a door
  door DURATION                 every door's travel time, ms
  move DURATION                 the cabin's travel time, ms, whatever the distance
  pause FLOOR MS                "pauseOnFloor" and "pauseTime" (as ms)
  return MS FLOOR               "returnTime" (as ms) and "returnFloor"
  trigger FLOOR                 "trigger" set, with "triggerFloor"
  ticks T1 T2 ...               the game time of each tick, in order; the first is the map's first think
  after N ACTION [ARG]          after the N-th tick (from 1): "gui N" (the command "changefloor N"), "goto N"
                                (the script event), "touch" (a player), "touchother" (anything else),
                                "activate", "blockcabin" (the cabin blocked), "blockdoor" (the cabin door)

Prints, for each field in turn, a line "FIELD TIME VALUE" each time it takes a new value (the first at the
first tick): state, current, pending, last, controls (1 while GUI commands are refused), doors and enabled
(the cabin door, then each floor's: "o" open or "-" shut, "e" enabled or "-"), movestate and status (the
floor the status GUIs show, "none" before they were first given one, "" while the cabin moves), and gui
(each command's answer, 1 taken or 0 refused, at its time). Within a tick the elevator thinks first, then
the doors and the cabin move and arrive, then the events that are due run in the order they were posted."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import binary_mover_model  # noqa: E402

START, IDLE, DOORS_WAIT = 0, 1, 2
TOUCH_INTERVAL = 2000
GOTO_RETRY = 500
TOUCH_DELAY = 250


class Elevator:
    def __init__(self, start, cabin, floors, door_ms, move_ms):
        self.floors = floors
        self.door_ms = door_ms
        self.move_ms = move_ms
        self.cabin = binary_mover_model.Team(door_ms, -1, False) if cabin else None
        self.doors = {n: binary_mover_model.Team(door_ms, -1, False) for n in floors}
        self.enabled = {n: True for n in floors}
        self.cabin_enabled = True
        self.cabin_blocked = False
        self.state = START
        self.current = 0
        self.pending = start
        self.last = 0
        self.controls_off = False
        self.pause_floor, self.pause_ms = -1, 0
        self.return_ms, self.return_floor = 0, 0
        self.trigger_floor = None
        self.last_touch = 0
        self.movestate = rest(start)
        self.status = "none"
        self.gui = []
        # the cabin: at rest at z, or moving from z0 to z1 over [t0, t0 + move_ms]
        self.z = 0.0
        self.move = None
        self.events = []  # (due, order, name, arg)
        self.posted = 0

    # the doors
    def all_doors(self):
        return ([self.cabin] if self.cabin else []) + [self.doors[n] for n in self.floors]

    def close_all(self, now):
        for d in self.all_doors():
            d.goto1(now)

    def disable_all(self):
        self.cabin_enabled = False
        for n in self.floors:
            self.enabled[n] = False

    def enable_proper(self):
        self.cabin_enabled = True
        if self.current in self.doors:
            self.enabled[self.current] = True

    def open_inner(self, now):
        if self.cabin:
            self.cabin.goto2(now)

    def open_floor(self, floor, now):
        if floor in self.doors:
            self.doors[floor].goto2(now)

    # events
    def post(self, due, name, arg=None):
        self.posted += 1
        self.events.append((due, self.posted, name, arg))

    def cancel(self, name):
        self.events = [e for e in self.events if e[2] != name]

    def cabin_z(self, now):
        if self.move is None:
            return self.z
        z0, z1, t0 = self.move
        f = min(1.0, max(0.0, (now - t0) / self.move_ms))
        return z0 + (z1 - z0) * f

    def physics_active(self):
        moving = (binary_mover_model.TO1, binary_mover_model.TO2)
        return self.move is not None or (self.cabin is not None and self.cabin.state in moving)

    # the rules
    def goto_floor(self, floor, now):
        # a request for the floor the cabin is already on its way to (or pausing at) changes nothing
        if self.controls_off and self.state == IDLE and floor == self.current:
            return
        if floor in self.doors:
            self.disable_all()
            self.close_all(now)
            self.state = DOORS_WAIT
            self.pending = floor
        if self.cabin and (self.cabin_blocked or self.cabin.state != binary_mover_model.POS1):
            self.cancel("gotoFloor")
            self.post(now + GOTO_RETRY, "gotoFloor", floor)

    def begin_move(self, now):
        self.controls_off = True
        self.close_all(now)
        self.disable_all()
        self.status = ""
        self.movestate = "4" if self.pending == 1 else "3"
        dest = float(self.floors.index(self.current))
        at = self.cabin_z(now)
        if at == dest:
            self.z = dest
            self.move = None
            self.cancel("reached")
            self.done_moving(now)
            return
        self.z = at
        self.move = (at, dest, now)
        self.cancel("reached")
        self.post(now + self.move_ms, "reached")

    def done_moving(self, now):
        self.enable_proper()
        self.status = "%d" % self.current
        if self.pause_floor == self.current:
            self.post(now + self.pause_ms, "postArrival")
        else:
            self.post_arrival(now)

    def post_arrival(self, now):
        self.open_floor(self.current, now)
        self.open_inner(now)
        self.movestate = rest(self.current)
        self.controls_off = False
        if self.return_ms > 0 and self.return_floor != self.current:
            self.post(now + self.return_ms, "gotoFloor", self.return_floor)

    def think(self, now):
        if self.state == START:
            self.state = IDLE
            self.goto_floor(self.pending, now)
            self.disable_all()
            self.movestate = rest(self.pending)
        elif self.state == DOORS_WAIT:
            self.state = IDLE
            if any(d.state != binary_mover_model.POS1 for d in self.all_doors()):
                self.state = DOORS_WAIT
            if self.state == IDLE:
                self.last = self.current
                self.current = self.pending
                if self.current in self.doors:
                    self.begin_move(now)

    def run_events(self, now):
        while True:
            due = sorted(e for e in self.events if e[0] <= now)
            if not due:
                return
            event = due[0]
            self.events.remove(event)
            _, _, name, arg = event
            if name == "gotoFloor":
                self.goto_floor(arg, now)
            elif name == "postArrival":
                self.post_arrival(now)
            elif name == "reached":
                _, z1, _ = self.move
                self.z = z1
                self.move = None
                self.done_moving(now)

    def tick(self, previous, now):
        self.think(now)
        for d in self.all_doors():
            before = d.state
            d.tick(previous, now)
            if d is self.cabin and d.state != before and d.state in (binary_mover_model.POS1, binary_mover_model.POS2):
                self.cabin_blocked = False
        self.run_events(now)

    def act(self, action, arg, now):
        if action == "gui":
            if self.controls_off:
                self.gui.append("0")
                return
            self.gui.append("1")
            if arg == self.current:
                self.open_inner(now)
                self.open_floor(self.current, now)
            else:
                self.goto_floor(arg, now)
        elif action == "goto":
            self.goto_floor(arg, now)
        elif action == "activate":
            if self.trigger_floor is not None and self.trigger_floor != self.current:
                self.goto_floor(self.trigger_floor, now)
        elif action in ("touch", "touchother"):
            if now <= self.last_touch + TOUCH_INTERVAL - 1 or action == "touchother":
                return
            self.last_touch = now
            if self.physics_active():
                return
            if self.trigger_floor is not None and self.trigger_floor != self.current:
                self.post(now + TOUCH_DELAY, "gotoFloor", self.trigger_floor)
        elif action == "blockcabin":
            self.goto_floor(self.last, now)
        elif action == "blockdoor":
            if self.cabin:
                self.cabin_blocked = True
                self.open_inner(now)
                self.open_floor(self.current, now)

    def fields(self):
        doors = ([("o" if self.cabin.state != binary_mover_model.POS1 else "-")] if self.cabin else ["x"]) + \
                ["o" if self.doors[n].state != binary_mover_model.POS1 else "-" for n in self.floors]
        enabled = (["e" if self.cabin_enabled else "-"] if self.cabin else ["x"]) + \
                  ["e" if self.enabled[n] else "-" for n in self.floors]
        return [("state", str(self.state)), ("current", str(self.current)), ("pending", str(self.pending)),
                ("last", str(self.last)), ("controls", "1" if self.controls_off else "0"),
                ("doors", "".join(doors)), ("enabled", "".join(enabled)), ("movestate", self.movestate),
                ("status", self.status)]


def rest(floor):
    return "1" if floor == 1 else "2"


def main():
    lift = None
    setup = {}
    ticks = []
    actions = {}
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "after":
            actions.setdefault(int(words[1]), []).append((words[2], int(words[3]) if len(words) > 3 else None))
        elif words[0] == "ticks":
            ticks = [int(w) for w in words[1:]]
        else:
            setup[words[0]] = [int(w) for w in words[1:]]
    try:
        start, cabin = setup["elevator"]
        lift = Elevator(start, cabin == 1, setup["floors"], setup["door"][0], setup["move"][0])
    except (KeyError, ValueError):
        print("an elevator, floors, door and move line are needed", file=sys.stderr)
        return 2
    if "pause" in setup:
        lift.pause_floor, lift.pause_ms = setup["pause"]
    if "return" in setup:
        lift.return_ms, lift.return_floor = setup["return"]
    if "trigger" in setup:
        lift.trigger_floor = setup["trigger"][0]

    history = {}
    gui_out = []

    def record(now):
        for name, value in lift.fields():
            seen = history.setdefault(name, [])
            if not seen or seen[-1][1] != value:
                seen.append((now, value))
        while len(gui_out) < len(lift.gui):
            gui_out.append((now, lift.gui[len(gui_out)]))

    previous = ticks[0] if ticks else 0
    for i, now in enumerate(ticks, start=1):
        lift.tick(previous, now)
        previous = now
        record(now)
        for action, arg in actions.get(i, []):
            lift.act(action, arg, now)
            record(now)
    out = []
    for name, _ in lift.fields():
        out += ["%s %d %s" % (name, t, v) for t, v in history.get(name, [])]
    out += ["gui %d %s" % (t, v) for t, v in gui_out]
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
