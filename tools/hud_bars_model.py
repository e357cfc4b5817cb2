#!/usr/bin/env python3
"""A model of the HUD's audio-log and radio bars, written with the standard library only, that the HUD tests hold
the engine against: the game's random generator, the first-use setup of each node and the per-frame step rule.

Standard input holds one case a line:
    SEED NODES LAST T1 T2 ...
SEED seeds the generator, NODES is the number of bars, LAST the panel's time of its last step (0 none) and T1 ...
the game times of the steps after the first use. For each case one line is printed per stage (the first use,
then each step), each node as "SCALE:TARGET": its height in percent and its target as a fraction of full size.
Arithmetic follows the engine's single precision; a step clamps as the sprite's scale animation does."""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Random:
    """seed = seed * 69069 + 1, a draw being the seed's low 15 bits."""

    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def draw(self):
        self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
        return self.seed & 0x7FFF

    def percent(self):
        return self.draw() % 100

    def fraction(self):
        return f32(self.draw() / 32768.0)


def whole(v):
    """Whole percent as the scale animation compares them: v + 0.5 truncated toward zero."""
    return int(f32(v + 0.5))


def step_node(node, step):
    """One step of the height toward its target; False when it was already there."""
    current, target = node
    goal = f32(target * 100.0)
    if whole(current) == whole(goal):
        return False
    if current > goal:
        current = f32(current - step)
        current = min(current, 100.0)
        current = max(current, goal)
    elif current < goal:
        current = f32(current + step)
        if current > goal:
            current = goal
        elif current < 0.0:
            current = 0.0
    node[0] = current
    return True


def run(seed, count, last, times):
    random = Random(seed)
    nodes = []
    for _ in range(count):
        height = float(random.percent())
        nodes.append([height, random.fraction()])
    stages = [[tuple(n) for n in nodes]]
    for now in times:
        if last == 0:
            last = now
        step = f32(f32(f32(float(now - last)) / 350.0) * 100.0)
        for node in nodes:
            if not step_node(node, step):
                node[1] = f32(random.percent() / 100.0)
        last = now
        stages.append([tuple(n) for n in nodes])
    return stages


def main():
    for line in sys.stdin:
        words = [int(w) for w in line.split()]
        if not words:
            continue
        seed, count, last, times = words[0], words[1], words[2], words[3:]
        for stage in run(seed, count, last, times):
            print(" ".join("%.4f:%.6f" % node for node in stage))


if __name__ == "__main__":
    main()
