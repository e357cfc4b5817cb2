#!/usr/bin/env python3
"""A model of one animation blend slot's clock, written with the standard library only, that the slot tests
hold the engine against.

Standard input holds one step a line:
    anim LENGTH FRAMES RANDOM      the animation the slot plays (length in ms, frame count, random cycle start)
    seed N                         the game's random generator
    play T BLEND | cycle T BLEND | frame F T BLEND
    rate T RATE | cycles N | start T | weight W T BLEND | clear T BLEND
    query T                        prints: weight end-time anim-time frame done changed play-length
The end time after a rate change is start + (length x cycles - offset) / rate.
"""
import math
import sys


def trunc(v):
    return int(math.trunc(v))


def to_short(n):
    n &= 0xFFFF
    return n - 0x10000 if n >= 0x8000 else n


def f32(v):
    import struct
    return struct.unpack("<f", struct.pack("<f", v))[0]


class Slot:
    def __init__(self, length, frames, random_start):
        self.length, self.frames, self.random_start = length, frames, random_start
        self.seed = 0
        self.reset()

    def reset(self):
        self.num = 0
        self.start = self.end = self.offset = 0
        self.rate = 1.0
        self.fade_start = self.fade_len = 0
        self.w0 = self.w1 = 0.0
        self.cycle = 1
        self.frame = 0

    def begin(self, t, blend):
        self.reset()
        self.num = 1
        self.fade_start, self.fade_len, self.w0, self.w1 = t - 1, blend, 0.0, 1.0

    def weight(self, t):
        d = t - self.fade_start
        if d <= 0:
            return self.w0
        if d >= self.fade_len:
            return self.w1
        return self.w0 + (self.w1 - self.w0) * f32(d / self.fade_len)

    def update_end(self):
        if self.num == 0:
            self.cycle, self.end = -1, 0
            return
        if self.cycle < 0:
            self.cycle, self.end = -1, -1
            return
        if self.cycle == 0:
            self.cycle = 1
        if self.rate == 1.0:
            self.end = self.start - self.offset + self.length * self.cycle
        elif self.rate == 0.0:
            self.end = -1
        else:
            self.end = self.start + trunc(f32(f32(self.length * self.cycle - self.offset) / self.rate))

    def anim_time(self, t):
        if self.num == 0:
            return 0
        if self.frame:
            return (self.frame - 1) * 1000 // 24
        d = t - self.start
        if self.rate != 1.0:
            d = trunc(f32(d * self.rate))
        d += self.offset
        if self.cycle < 0 and self.length > 0:
            d %= self.length  # Python's remainder is already non-negative
        return d

    def frame_number(self, t):
        if self.num == 0:
            return 1
        if self.frame:
            return self.frame
        n = self.frames
        at = self.anim_time(t)
        if n <= 1 or at <= 0:
            return 1
        w = at * 24 // 1000
        cycles = w // (n - 1)
        if self.cycle <= 0 or cycles < self.cycle:
            return w % (n - 1) + 1
        return n

    def done(self, t):
        if self.frame == 0 and self.end > 0 and t >= self.end:
            return True
        return self.w1 <= 0.0 and t >= self.fade_start + self.fade_len

    def changed(self, t):
        if self.num == 0:
            return False
        if self.end > 0 and t > self.end:
            return False
        if t < self.fade_start + self.fade_len and self.w0 != self.w1:
            return True
        if self.frame:
            return t == self.start
        if self.frames == 1:
            return t == self.start
        return True

    def play_length(self):
        if self.num == 0:
            return 0
        if self.end < 0:
            return -1
        return self.end - self.start + self.offset

    def step(self, words):
        op, args = words[0], words[1:]
        if op == "seed":
            self.seed = int(args[0]) & 0xFFFFFFFF
        elif op == "play":
            t, blend = int(args[0]), int(args[1])
            self.begin(t, blend)
            self.start, self.end, self.cycle = t, t + self.length, 1
        elif op == "cycle":
            t, blend = int(args[0]), int(args[1])
            self.begin(t, blend)
            self.cycle, self.end, self.start = -1, -1, t
            if self.random_start:
                self.seed = (self.seed * 69069 + 1) & 0xFFFFFFFF
                r = f32((self.seed & 0x7FFF) / 32768.0)
                self.start = t - trunc(f32(r * self.length))
        elif op == "frame":
            f, t, blend = int(args[0]), int(args[1]), int(args[2])
            self.begin(t, blend)
            self.start, self.end, self.cycle = t, -1, -1
            self.frame = min(max(f, 1), self.frames)
        elif op == "rate":
            t, r = int(args[0]), f32(float(args[1]))
            if r != self.rate:
                a = self.anim_time(t)
                if r == 1.0:
                    self.offset = a - (t - self.start)
                else:
                    self.offset = a - trunc(f32((t - self.start) * r))
                self.rate = r
                self.update_end()
        elif op == "cycles":
            self.cycle = to_short(int(args[0]))
            self.update_end()
        elif op == "start":
            self.start = int(args[0])
            self.update_end()
        elif op in ("weight", "clear"):
            if op == "clear":
                t, blend, w = int(args[0]), int(args[1]), 0.0
                if blend == 0:
                    self.reset()
                    return None
            else:
                w, t, blend = f32(float(args[0])), int(args[1]), int(args[2])
            self.w0 = self.weight(t)
            self.w1 = w
            self.fade_start, self.fade_len = t - 1, blend
            if w == 0.0:
                self.end = t + blend
        elif op == "query":
            t = int(args[0])
            end = self.end if self.num else 0
            return "%.6f %d %d %d %d %d %d" % (self.weight(t), end, self.anim_time(t), self.frame_number(t),
                                                self.done(t), self.changed(t), self.play_length())
        return None


def main():
    slot = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "anim":
            slot = Slot(int(words[1]), int(words[2]), words[3] == "1")
            continue
        out = slot.step(words)
        if out is not None:
            print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
