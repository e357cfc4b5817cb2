#!/usr/bin/env python3
"""Writes the pictures the high-quality DXT encoders are measured and pinned on.

Kinds of picture whose blocks make the searches work in different ways: flat
colours with sharp edges, a logo and an icon of few colours, a drawing of a
figure, an alpha cut-out, noise, a photo-like texture, a gradient, and normal
maps of a smooth height field and of rough stone. Each is drawn at 32 x 32,
128 x 128 and 512 x 512; of the largest only sixteen 32 x 32 crops are kept,
spread over it and put together as one 128 x 128 picture (their blocks are the
large picture's own). Raw RGBA, row by row, into
renderer/dxt/tests/data/pictures/<kind>-<side>.rgba. Plain Python, seeded:
the same bytes on every run. Run again after changing a picture; the files are
checked in, and the encoders' digests of them are pinned.
"""
import math
import os
import random

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "renderer", "dxt", "tests", "data", "pictures")


def clamp(v):
    return 0 if v < 0 else (255 if v > 255 else int(v))


class ValueNoise:
    """Smooth noise from a seeded lattice, in octaves."""

    def __init__(self, seed, cells=64):
        rng = random.Random(seed)
        self.cells = cells
        self.grid = [rng.random() for _ in range(cells * cells)]

    def lattice(self, x, y):
        n = self.cells
        return self.grid[(y % n) * n + (x % n)]

    def smooth(self, u, v):
        x0, y0 = math.floor(u), math.floor(v)
        fx, fy = u - x0, v - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self.lattice(x0, y0) + (self.lattice(x0 + 1, y0) - self.lattice(x0, y0)) * fx
        b = self.lattice(x0, y0 + 1) + (self.lattice(x0 + 1, y0 + 1) - self.lattice(x0, y0 + 1)) * fx
        return a + (b - a) * fy

    def fractal(self, u, v, octaves):
        total, amp, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            total += amp * self.smooth(u, v)
            norm += amp
            u, v, amp = u * 2.03, v * 2.03, amp * 0.5
        return total / norm


# ---- the kinds; each maps (x, y) in [0, 1) to RGBA for a picture of the given side

def flat(side):
    # flat colours, hard edges, nothing blended: rectangles, a disc, a triangle, stripes
    def px(u, v):
        if (u - 0.62) ** 2 + (v - 0.38) ** 2 < 0.06:
            return (230, 40, 30, 255)
        if v > 0.55 + 0.4 * u - 0.3 and u < 0.5 and v < 0.95:
            return (250, 210, 20, 255)
        if 0.1 < u < 0.45 and 0.08 < v < 0.3:
            return (20, 90, 200, 255)
        if v > 0.8 and int(u * 12) % 2 == 0:
            return (20, 140, 60, 255)
        return (245, 240, 228, 255)
    return px


def logo(side):
    # three inks on white: a ring, a bar and block letters
    def px(u, v):
        r = math.hypot(u - 0.3, v - 0.5)
        if 0.14 < r < 0.22:
            return (200, 16, 46, 255)
        if 0.55 < u < 0.95 and 0.42 < v < 0.58:
            letter = int((u - 0.55) * 10)
            if letter % 2 == 0 or abs(v - 0.5) > 0.05:
                return (0, 40, 104, 255)
        if 0.2 < v < 0.26 and u > 0.5:
            return (0, 40, 104, 255)
        if r < 0.1:
            return (255, 205, 0, 255)
        return (255, 255, 255, 255)
    return px


def icon(side):
    # a few shades of one hue, a dark outline, transparent around it
    def px(u, v):
        d = max(abs(u - 0.5), abs(v - 0.5) * 1.2)
        if d > 0.42:
            return (0, 0, 0, 0)
        if d > 0.38:
            return (30, 30, 40, 255)
        shade = 2 if u + v < 0.8 else (1 if u + v < 1.2 else 0)
        return [(70, 110, 170, 255), (100, 150, 220, 255), (160, 200, 250, 255)][shade]
    return px


def figure(side):
    # a drawn figure: shaded, anti-aliased body and head, outlined, on a tinted ground
    def coverage(dist, width):
        return max(0.0, min(1.0, 0.5 - dist * side / width))

    def px(u, v):
        head = math.hypot(u - 0.5, v - 0.22) - 0.12
        body = math.hypot((u - 0.5) / 0.6, (v - 0.62) / 1.0) - 0.3
        inside = min(head, body)
        fill = coverage(inside, 1.0)
        line = coverage(abs(inside) - 0.008, 1.0)
        light = 0.6 + 0.4 * (1 - v) - 0.3 * (u - 0.5)
        skin = (240 * light, 180 * light, 140 * light) if head < body else (60 * light, 120 * light, 90 * light)
        ground = (200 + 40 * v, 210, 230 - 30 * v)
        c = [ground[i] * (1 - fill) + skin[i] * fill for i in range(3)]
        c = [c[i] * (1 - line) + 20 * line for i in range(3)]
        return (clamp(c[0]), clamp(c[1]), clamp(c[2]), 255)
    return px


def cutout(side):
    # a leaf of textured green, alpha 0 or 255 with nothing between
    noise = ValueNoise(11)

    def px(u, v):
        x, y = u - 0.5, v - 0.5
        along = (x + y) * 0.7071
        across = (x - y) * 0.7071
        inside = abs(across) < 0.22 * math.cos(min(1.0, abs(along) / 0.45) * math.pi / 2)
        n = noise.fractal(u * 8, v * 8, 4)
        vein = abs(across) < 0.012
        g = 90 + 110 * n
        if vein:
            return (clamp(g * 0.9), clamp(g + 40), 60, 255)
        return (clamp(40 + 60 * n), clamp(g), clamp(30 + 30 * n), 255 if inside else 0)
    return px


def noise(side):
    rng = random.Random(5 + side)
    return lambda u, v: (rng.randrange(256), rng.randrange(256), rng.randrange(256), rng.randrange(256))


def photo(side):
    # a photo-like texture: petals of soft colour over fractal detail, with grain
    detail = ValueNoise(3)
    rng = random.Random(17 + side)

    def px(u, v):
        x, y = u - 0.5, v - 0.5
        a = math.atan2(y, x)
        r = math.hypot(x, y)
        petal = 0.5 + 0.5 * math.cos(a * 5) * math.exp(-r * 3)
        n = detail.fractal(u * 6, v * 6, 5)
        grain = rng.uniform(-6, 6)
        red = 90 + 150 * petal * (0.7 + 0.3 * n) + grain
        green = 60 + 80 * n * (1 - petal) + 40 * (r > 0.35) + grain
        blue = 80 + 90 * petal * n + grain
        return (clamp(red), clamp(green), clamp(blue), 255)
    return px


def gradient(side):
    def px(u, v):
        return (clamp(255 * u), clamp(255 * v), clamp(255 * (1 - 0.5 * (u + v))), clamp(64 + 191 * u))
    return px


def normals(height, side):
    # normals from a height field's slopes by central differences, X in byte 0, opaque
    def px(u, v):
        e = 1.0 / side
        dx = (height(u + e, v) - height(u - e, v)) / (2 * e)
        dy = (height(u, v + e) - height(u, v - e)) / (2 * e)
        length = math.sqrt(dx * dx + dy * dy + 1.0)
        return (clamp((-dx / length + 1) * 127.5), clamp((-dy / length + 1) * 127.5), clamp((1 / length + 1) * 127.5),
                255)
    return px


def heightfield(side):
    return normals(lambda u, v: 0.05 * math.sin(u * 18) * math.cos(v * 13) + 0.03 * math.sin((u + v) * 31), side)


def stone(side):
    rough = ValueNoise(29)

    def height(u, v):
        h = 0.04 * rough.fractal(u * 16, v * 16, 6)
        crack = abs(math.sin(u * 9 + 3 * rough.smooth(u * 4, v * 4)) * math.sin(v * 7))
        return h - (0.02 if crack < 0.08 else 0.0)
    return normals(height, side)


KINDS = [("flat", flat), ("logo", logo), ("icon", icon), ("figure", figure), ("cutout", cutout), ("noise", noise),
         ("photo", photo), ("gradient", gradient), ("heightfield", heightfield), ("stone", stone)]


def draw(kind, side):
    px = kind(side)
    out = bytearray()
    for y in range(side):
        for x in range(side):
            out += bytes(px((x + 0.5) / side, (y + 0.5) / side))
    return out


def mosaic(big, side, tile, across):
    # across x across tiles of the big picture, each from the middle of its cell of the grid
    out = bytearray((tile * across) ** 2 * 4)
    step = side // across
    for ty in range(across):
        for tx in range(across):
            x0, y0 = tx * step + (step - tile) // 2, ty * step + (step - tile) // 2
            for y in range(tile):
                src = ((y0 + y) * side + x0) * 4
                dst = ((ty * tile + y) * tile * across + tx * tile) * 4
                out[dst:dst + tile * 4] = big[src:src + tile * 4]
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, kind in KINDS:
        for side in (32, 128, 512):
            pixels = draw(kind, side)
            if side == 512:
                pixels = mosaic(pixels, side, 32, 4)
            with open(os.path.join(OUT, "%s-%d.rgba" % (name, side)), "wb") as f:
                f.write(pixels)


if __name__ == "__main__":
    main()
