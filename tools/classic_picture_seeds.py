#!/usr/bin/env python3
"""Writes the seed corpora of the classic picture, texture and palette fuzz
targets (fuzz/corpus/ClassicPatch/, ClassicTextures/, ClassicPalette/): small
inputs of our own, sound and damaged.

Run from the project folder: tools/classic_picture_seeds.py
"""
import os
import struct


def picture(width, height, left, top, columns):
    """columns: per column a list of (top row, pixel bytes)."""
    out = bytearray(struct.pack("<hhhh", width, height, left, top))
    table = len(out)
    out += bytes(4 * len(columns))
    for c, posts in enumerate(columns):
        struct.pack_into("<i", out, table + 4 * c, len(out))
        for row, pixels in posts:
            out += bytes([row, len(pixels), 0]) + pixels + b"\0"
        out += b"\xff"
    return bytes(out)


def solid(width, height, left=0, top=0):
    return picture(width, height, left, top,
                   [[(0, bytes((x * 7 + y) & 0xff for y in range(height)))] for x in range(width)])


def place(x, y, screen, flipped=False):
    return struct.pack("<hhB", x, y, screen | (0x80 if flipped else 0))


def names(*patches, count=None):
    out = struct.pack("<i", len(patches) if count is None else count)
    return out + b"".join(p.encode().ljust(8, b"\0")[:8] for p in patches)


def textures(records, count=None):
    """records: (name, width, height, [(x, y, patch index)])"""
    body = b""
    offsets = []
    start = 4 + 4 * len(records)
    for name, width, height, patches in records:
        offsets.append(start + len(body))
        body += name.encode().ljust(8, b"\0")[:8] + struct.pack("<ihhih", 0, width, height, 0, len(patches))
        body += b"".join(struct.pack("<hhhhh", x, y, p, 1, 0) for x, y, p in patches)
    head = struct.pack("<i", len(records) if count is None else count)
    return head + b"".join(struct.pack("<i", o) for o in offsets) + body


def texture_input(pnames, texture1):
    return struct.pack("<H", len(pnames)) + pnames + texture1


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    gappy = [(2, b"\0\1\2"), (7, b""), (9, b"\xfa\0\xfb")]
    write("fuzz/corpus/ClassicPatch", {
        "title_page": place(0, 0, 0) + solid(320, 200),
        "sprite_with_gaps": place(100, 50, 0) + picture(3, 20, 1, 4, [gappy, [], gappy]),
        "flipped_on_screen_1": place(10, 10, 1, True) + solid(5, 9, 2, 2),
        "past_every_edge": place(300, 190, 0) + solid(40, 30, 10, 5),
        "negative_position": place(-30, -20, 3) + solid(40, 30),
        "column_offset_past_end": place(0, 0, 0) + solid(3, 4)[:8] + struct.pack("<iii", 1 << 20, 20, -4),
        "post_past_end": place(0, 0, 0) + picture(1, 1, 0, 0, [[(0, b"\1\2\3\4\5\6")]])[:-6],
        "huge_width": place(0, 0, 0) + struct.pack("<hhhh", 0x7fff, 4, 0, 0) + solid(2, 4)[8:],
        "header_only": place(0, 0, 0) + struct.pack("<hhhh", 2, 2, 0, 0),
    })
    write("fuzz/corpus/ClassicTextures", {
        "one_patch": texture_input(names("PATCH1"), textures([("WALL", 8, 16, [(0, 0, 0)])])),
        "composite": texture_input(names("PATCH1", "PATCH2"),
                                   textures([("MIX", 9, 16, [(0, 0, 0), (5, -8, 1)]), ("W65", 65, 40, [(0, 0, 1)])])),
        "gap": texture_input(names("PATCH2"), textures([("GAP", 12, 40, [(0, 0, 0), (8, 0, 0)])])),
        "missing_patch": texture_input(names("PATCH1", "NOSUCH"), textures([("LOST", 8, 16, [(0, 0, 1)])])),
        "names_past_end": texture_input(names("PATCH1", count=1000), textures([("FAR", 8, 16, [(0, 0, 0)])])),
        "count_past_end": texture_input(names("PATCH1"), struct.pack("<ii", 50, 4)),
        "record_past_end": texture_input(names("PATCH1"), struct.pack("<ii", 1, 100)),
        "over_64k": texture_input(names("PATCH1"), textures([("HUGE", 8, 16384, [(0, 0, 0), (0, 0, 0)])])),
        "zero_width": texture_input(names("PATCH1"), textures([("ZERO", 0, 16, [(0, 0, 0)])])),
    })
    palette = bytes(v for i in range(256) for v in (i, 255 - i, i // 2))
    colormap = bytes((i % 256) * max(0, 32 - i // 256) // 32 for i in range(34 * 256))
    write("fuzz/corpus/ClassicPalette", {
        "palette_and_maps": struct.pack("<HB", len(palette), 0) + palette + colormap,
        "bright_gamma": struct.pack("<HB", len(palette), 4) + palette + colormap[:256],
        "short_palette": struct.pack("<HB", 5, 1) + b"short" + colormap[:300],
        "no_maps": struct.pack("<HB", len(palette), 2) + palette,
        "fourteen_palettes": struct.pack("<HB", 14 * 768, 3) + palette * 14 + b"\x07",
    })


if __name__ == "__main__":
    main()
