#!/usr/bin/env python3
"""A model of how pickups spin, bob and pulse their highlight shell, standard library only.

    item_motion_model.py    prints the table of cases to standard output

Lines:
    spin ENTITY TIME YAW Z         yaw in degrees and the bob height above the rest origin
    shell NAME                     starts a pulse sequence from the state after spawn
    view TIME INCONE CHANGED PARM  one shell update: the view time, whether the item is inside
                                   the view cone (1/0), whether the update reports a change and
                                   shader parameter 4 after it (-1 when it is left as it was)
"""

import math

SPIN_CASES = [(e, t) for e in (64, 65, 66, 127, 500, 4000) for t in (0, 16, 1000, 2048, 4095, 4096, 10000, 123457)]


def spin(entity, t):
    yaw = -(t & 4095) * 360.0 / 4096.0
    scale = 0.005 + entity * 0.00001
    z = 4.0 + 4.0 * math.cos((t + 2000) * scale)
    return yaw, z


class Shell:
    def __init__(self):
        self.in_view = False
        self.start = -1000
        self.last_cycle = -1
        self.last_time = -1
        self.parm = -1.0

    def update(self, t, in_cone):
        if t == self.last_time:
            return False
        self.last_time = t
        cycle = (t - self.start) / 2000.0
        if in_cone:
            if not self.in_view:
                self.in_view = True
                if cycle > self.last_cycle:
                    self.start = t
                    self.parm = 0.0
                    return True
        else:
            if self.in_view:
                self.in_view = False
                self.last_cycle = math.ceil(cycle)
            if cycle > self.last_cycle:
                self.parm = 0.0
                return True
        frac = cycle - math.trunc(cycle)
        if frac < 0.1:
            self.parm = frac * 10.0
        elif frac < 0.2:
            self.parm = 1.0
        elif frac < 0.3:
            self.parm = 1.0 - (frac - 0.2) * 10.0
        else:
            self.parm = 0.0
        return True


SHELL_CASES = {
    # looked at from the start: restarts, then flashes 0.3 s of every 2 s
    "watched": [(0, 1), (50, 1), (100, 1), (150, 1), (250, 1), (500, 1), (2050, 1), (2150, 1), (2250, 1)],
    # the same view time twice changes nothing
    "repeated": [(0, 1), (120, 1), (120, 1), (120, 0)],
    # looks away mid-cycle: finishes that cycle, then dark
    "away": [(0, 1), (300, 1), (900, 0), (1500, 0), (2100, 0), (2400, 0), (5000, 0)],
    # looks back before the cycle ran out: no restart
    "back": [(0, 1), (900, 0), (1200, 1), (2050, 1), (2300, 1)],
    # never looked at: the cycle from spawn is dark
    "unseen": [(0, 0), (1000, 0), (1050, 0)],
}


def main():
    for e, t in SPIN_CASES:
        yaw, z = spin(e, t)
        print("spin %d %d %.6f %.6f" % (e, t, yaw, z))
    for name, steps in SHELL_CASES.items():
        print("shell %s" % name)
        shell = Shell()
        for t, in_cone in steps:
            before = shell.parm
            changed = shell.update(t, in_cone)
            parm = shell.parm if changed else before
            print("view %d %d %d %.6f" % (t, in_cone, 1 if changed else 0, parm))


if __name__ == "__main__":
    main()
