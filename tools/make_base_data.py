#!/usr/bin/env python3
"""Writes the start-up pictures and fonts of the game folder from Debian's
DejaVu fonts (fonts-dejavu-core), rendered with FreeType through python3-pil:

  newfonts/<name>/48.dat, 48.tga   bitmap fonts (glyph sheet + metrics)
  textures/bigchars.tga            16 x 16 character sheet of the console
  textures/loadingicon2.tga, 3     loading icons
  guis/assets/splash/*.tga         splash screens

Usage: make_base_data.py <base folder>. Output is the same for the same
fonts, and files are replaced only when their bytes change, so the build
can run it every time."""

import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# font name the game asks for -> DejaVu face standing in for it, and how much
# narrower it is drawn: layouts made for a narrow face overflow with a wide one
FONTS = {
    "Arial_Narrow": ("DejaVuSans.ttf", 0.82),
    "DFPHeiseiGothicW7": ("DejaVuSans-Bold.ttf", 1.0),
}

POINT_SIZE = 48
SHEET_WIDTH = 1024
PAD = 2  # texels between glyphs: drawing samples half a texel past each edge

# printable ASCII, Latin-1 and the punctuation text files commonly use
CODE_POINTS = (list(range(32, 127)) + list(range(160, 256)) +
               [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2122])


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                os.utime(path)  # up to date for the build
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp%d" % os.getpid()
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def tga_bytes(image):
    """Uncompressed 32-bit TGA, top row first."""
    rgba = image.convert("RGBA")
    w, h = rgba.size
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    r, g, b, a = rgba.split()
    bgra = Image.merge("RGBA", (b, g, r, a)).tobytes()
    return header + bgra


def glyph_image(font, ch, squeeze):
    """The character drawn with its pen at the origin on the baseline, its
    width scaled by squeeze: (coverage image, left, top), the image cropped
    to the inked texels and top negative above the line; None when nothing
    is inked."""
    origin = 2 * POINT_SIZE
    canvas = Image.new("L", (4 * POINT_SIZE, 4 * POINT_SIZE), 0)
    ImageDraw.Draw(canvas).text((origin, origin), ch, font=font, fill=255, anchor="ls")
    if squeeze != 1:
        canvas = canvas.resize((int(canvas.width * squeeze), canvas.height), Image.LANCZOS)
    box = canvas.getbbox()
    if box is None:
        return None, 0, 0
    pen = int(origin * squeeze)
    return canvas.crop(box), box[0] - pen, box[1] - origin


def make_font(face_file, squeeze):
    font = ImageFont.truetype(os.path.join(FONT_DIR, face_file), POINT_SIZE)
    ascent, descent = font.getmetrics()
    glyphs = []
    x = y = PAD
    row_height = 0
    placed = []
    for c in CODE_POINTS:
        ch = chr(c)
        image, left, top = glyph_image(font, ch, squeeze)
        width, height = image.size if image else (0, 0)
        advance = int(round(font.getlength(ch) * squeeze))
        if x + width + PAD > SHEET_WIDTH:
            x = PAD
            y += row_height + PAD
            row_height = 0
        glyphs.append((width, height, -top, left, advance, x, y))
        if image:
            placed.append((image, x, y))
        x += width + PAD
        row_height = max(row_height, height)
    sheet_height = 1
    while sheet_height < y + row_height + PAD:
        sheet_height *= 2
    # white texels, coverage in alpha: the sheet's material tints them
    alpha = Image.new("L", (SHEET_WIDTH, sheet_height), 0)
    for image, gx, gy in placed:
        alpha.paste(image, (gx, gy))
    white = Image.new("L", alpha.size, 255)
    sheet = Image.merge("RGBA", (white, white, white, alpha))

    dat = bytearray(b"kuf*")
    dat += struct.pack(">hhhh", POINT_SIZE, ascent, -descent, len(glyphs))
    for width, height, top, left, advance, gx, gy in glyphs:
        dat += struct.pack("<BBbbBBHH", width, height, top, left, advance, 0, gx, gy)
    for c in CODE_POINTS:
        dat += struct.pack("<I", c)
    return bytes(dat), tga_bytes(sheet)


def make_bigchars():
    """16 x 16 cells of 16 x 32 texels, character c in row c >> 4, column c & 15."""
    font = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSansMono.ttf"), 24)
    alpha = Image.new("L", (256, 512), 0)
    draw = ImageDraw.Draw(alpha)
    for c in list(range(33, 127)) + list(range(161, 256)):
        cx, cy = (c & 15) * 16, (c >> 4) * 32
        draw.text((cx + 8, cy + 25), chr(c), font=font, fill=255, anchor="ms")
    white = Image.new("L", alpha.size, 255)
    return tga_bytes(Image.merge("RGBA", (white, white, white, alpha)))


def make_loading_icon(color):
    """A ring of eight dots fading round the circle."""
    size = 128
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    import math
    for i in range(8):
        angle = i * math.pi / 4
        cx = size / 2 + math.cos(angle) * 40
        cy = size / 2 + math.sin(angle) * 40
        a = 255 - i * 28
        draw.ellipse((cx - 10, cy - 10, cx + 10, cy + 10), fill=color + (a,))
    return tga_bytes(image)


def make_splash(line):
    image = Image.new("RGBA", (1024, 512), (8, 10, 16, 255))
    draw = ImageDraw.Draw(image)
    title = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), 72)
    small = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans.ttf"), 24)
    draw.text((512, 230), "VORK 3: QVZ Edition", font=title, fill=(230, 230, 230, 255), anchor="ms")
    draw.text((512, 300), line, font=small, fill=(160, 160, 170, 255), anchor="ms")
    return tga_bytes(image)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_base_data.py <base folder>")
    base = sys.argv[1]
    for name, (face, squeeze) in FONTS.items():
        dat, sheet = make_font(face, squeeze)
        write_if_changed(os.path.join(base, "newfonts", name, "48.dat"), dat)
        write_if_changed(os.path.join(base, "newfonts", name, "48.tga"), sheet)
    write_if_changed(os.path.join(base, "textures", "bigchars.tga"), make_bigchars())
    write_if_changed(os.path.join(base, "textures", "loadingicon2.tga"), make_loading_icon((220, 220, 220)))
    write_if_changed(os.path.join(base, "textures", "loadingicon3.tga"), make_loading_icon((220, 60, 40)))
    for name, line in (("legal_english", "Free software. Fonts: DejaVu."),
                       ("legal_figs", "Logiciel libre. Polices : DejaVu."),
                       ("legal_french", "Logiciel libre. Polices : DejaVu.")):
        write_if_changed(os.path.join(base, "guis", "assets", "splash", name + ".tga"), make_splash(line))


if __name__ == "__main__":
    main()
