#!/usr/bin/env python3
"""A reference of a binary mover team's states and sounds over game ticks, written from the mover's rules
alone with the standard library.

Reads from standard input:

  mover DURATION WAIT TOGGLE    the team's travel time (ms, already snapped), its wait (s) and toggle flag
  ticks T1 T2 ...               the game time of each tick, in order
  after N ACTION                after the N-th tick (from 1) the master is used ("use"), sent to its second
                                position ("open") or to its first ("close")

Prints, in order, one line for each state the team enters, "TIME state STATE start START", and for each
sound the master plays, "TIME sound NAME". Within a tick the physics runs first (a move whose end falls in
the tick arrives at the tick's time), then the events that are due."""
import sys

sys.dont_write_bytecode = True

POS1, POS2, TO2, TO1 = 0, 1, 2, 3


class Team:
    def __init__(self, duration, wait, toggle):
        self.duration = max(1, duration)
        self.wait_ms = int(wait * 1000)
        self.wait = wait
        self.toggle = toggle
        self.state = POS1
        self.start = 0
        self.returning = None  # due time of the return to position 1
        self.out = []

    def end(self):
        return self.start + self.duration

    def enter(self, state, time, now):
        self.state = state
        self.start = time
        if state == TO2:
            self.out.append("%d sound snd_open" % now)
        elif state == TO1:
            self.out.append("%d sound snd_close" % now)
        self.out.append("%d state %d start %d" % (now, state, time))

    def reached(self, now):
        if self.state == TO2:
            self.out.append("%d sound snd_opened" % now)
            self.enter(POS2, now, now)
            if self.wait >= 0 and not self.toggle:
                self.returning = now + self.wait_ms
        elif self.state == TO1:
            self.enter(POS1, now, now)

    def reverse(self, state, now):
        partial = max(0, self.end() - now)
        self.enter(state, now - partial, now)
        if partial >= self.duration:
            self.reached(now)

    def goto1(self, now):
        if self.state == POS2:
            self.returning = None
            self.enter(TO1, now, now)
        elif self.state == TO2:
            self.reverse(TO1, now)

    def goto2(self, now):
        if self.state == POS1:
            self.enter(TO2, now, now)
        elif self.state == TO1:
            self.reverse(TO2, now)

    def use(self, now):
        if self.state == POS1:
            self.enter(TO2, now + 1, now)
        elif self.state == POS2:
            if self.wait == -1:
                return
            self.returning = now + (0 if self.toggle else self.wait_ms)
        elif self.state == TO1:
            self.goto2(now)
        else:
            self.goto1(now)

    def tick(self, previous, now):
        if self.state in (TO2, TO1) and previous < self.end() <= now:
            self.reached(now)
        if self.returning is not None and self.returning <= now:
            self.returning = None
            self.enter(TO1, now, now)


def main():
    team = None
    ticks = []
    actions = {}
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "mover":
            team = Team(int(words[1]), float(words[2]), words[3] == "1")
        elif words[0] == "ticks":
            ticks = [int(w) for w in words[1:]]
        elif words[0] == "after":
            actions.setdefault(int(words[1]), []).append(words[2])
    if team is None:
        print("no mover line", file=sys.stderr)
        return 2
    previous = ticks[0] if ticks else 0
    for i, now in enumerate(ticks[1:], start=1):
        team.tick(previous, now)
        previous = now
        for action in actions.get(i, []):
            {"use": team.use, "open": team.goto2, "close": team.goto1}[action](now)
    print("\n".join(team.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
