#!/usr/bin/python3
"""Writer of small UI movie files (".swf") for the movie loader's tests and fuzz seeds.

Used as a module: BitWriter (most-significant-bit-first fields and the fixed
records), Movie and Sprite (both header forms, frames, labels, sprites, any
tag), lossless image tags of every form with the pixels the loader must
give, and JPEG tags made from cjpeg output (tables split from the image).

Run as a program it writes the fixtures:
    tools/swf_writer.py [swf/tests/data] [fuzz/corpus]
into the data folder (movies, their expected pixels, the tags python3-yaswfp
lists, the bit-field tables) and seeds for the movie fuzz targets. It also
makes movies with two independent writers, ffmpeg and the FreeHEP Java2D
driver (tools/SwfFreehepMovie.java), and lists every movie's tags with
python3-yaswfp, checking that it reads ours as they were written.

It also writes shapes (every edge and style form, the four shape tags, morph
shapes, the tessellation cases), fonts from DejaVu outlines, static and edit
texts; `tools/swf_writer.py --shapes [data] [corpus]` writes only those (with
python3-fonttools and python3-yaswfp).

The tests read only what this writes and need none of these tools. Writing the
fixtures again needs python3-fonttools, Debian's libjpeg-turbo-progs, python3-yaswfp, ffmpeg,
default-jdk-headless and the FreeHEP jars (libfreehep-graphicsio-swf-java,
libfreehep-graphicsio-java, libfreehep-graphics2d-java,
libfreehep-graphicsbase-java, libfreehep-io-java, libfreehep-util-java).
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

TAG = {
    "End": 0, "ShowFrame": 1, "DefineShape": 2, "PlaceObject": 4, "RemoveObject": 5, "DefineBits": 6,
    "DefineButton": 7, "JPEGTables": 8, "SetBackgroundColor": 9, "DoAction": 12, "DefineSound": 14,
    "StartSound": 15, "SoundStreamHead": 18, "SoundStreamBlock": 19, "DefineBitsLossless": 20,
    "DefineBitsJPEG2": 21, "PlaceObject2": 26, "RemoveObject2": 28, "DefineButton2": 34, "DefineBitsJPEG3": 35,
    "DefineBitsLossless2": 36, "DefineSprite": 39, "FrameLabel": 43, "DefineMorphShape": 46,
    "DoInitAction": 59, "DefineVideoStream": 60, "VideoFrame": 61, "FileAttributes": 69, "PlaceObject3": 70,
    "Metadata": 77,
}


class BitWriter:
    """Fields of n bits, most significant bit first, and the byte-aligned values."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.nbits = 0

    def u(self, n, value):
        assert 0 <= n <= 32 and 0 <= value < (1 << n) or (n == 0 and value == 0), (n, value)
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.nbits += 1
            if self.nbits == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.nbits = 0

    def s(self, n, value):
        if n == 0:
            assert value == 0
            return
        assert -(1 << (n - 1)) <= value < (1 << (n - 1)), (n, value)
        self.u(n, value & ((1 << n) - 1))

    def align(self):
        if self.nbits:
            self.u(8 - self.nbits, 0)

    def byte(self, *values):
        self.align()
        self.out += bytes(values)

    def raw(self, data):
        self.align()
        self.out += data

    def u16(self, v):
        self.raw(struct.pack("<H", v))

    def u32(self, v):
        self.raw(struct.pack("<I", v))

    def data(self):
        self.align()
        return bytes(self.out)

    # ---- records; each starts at a byte and leaves its last bits open

    def rect(self, xmin, xmax, ymin, ymax, nbits=None):
        self.align()
        if nbits is None:
            nbits = signed_bits(xmin, xmax, ymin, ymax)
        self.u(5, nbits)
        for v in (xmin, xmax, ymin, ymax):
            self.s(nbits, v)

    def matrix(self, scale=None, rotate=None, translate=(0, 0)):
        """scale, rotate: pairs of 16.16 values or None; translate in twips."""
        self.align()
        for pair in (scale, rotate):
            self.u(1, pair is not None)
            if pair is not None:
                n = signed_bits(*pair)
                self.u(5, n)
                self.s(n, pair[0])
                self.s(n, pair[1])
        n = signed_bits(*translate) if translate != (0, 0) else 0
        self.u(5, n)
        self.s(n, translate[0])
        self.s(n, translate[1])

    def cxform(self, mul=None, add=None):
        self.align()
        values = list(mul or []) + list(add or [])
        n = signed_bits(*values) if values else 0
        self.u(1, add is not None)
        self.u(1, mul is not None)
        self.u(4, n)
        for v in values:
            self.s(n, v)


def signed_bits(*values):
    n = 1
    for v in values:
        while not -(1 << (n - 1)) <= v < (1 << (n - 1)):
            n += 1
    return n


def tag(code, body=b"", long_form=False):
    code = TAG.get(code, code)
    if len(body) < 0x3F and not long_form:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


class Sprite:
    """A timeline: tags in order; frames are ShowFrame tags."""

    def __init__(self, frame_count=None):
        self.frame_count = frame_count
        self.tags = []  # (name or code, body)

    def add(self, code, body=b"", long_form=False):
        self.tags.append((code, body, long_form))
        return self

    def show_frame(self):
        return self.add("ShowFrame")

    def label(self, name):
        return self.add("FrameLabel", name.encode() + b"\0")

    def timeline(self, end=True):
        frames = self.frame_count
        if frames is None:
            frames = sum(1 for t in self.tags if t[0] == "ShowFrame")
        out = struct.pack("<H", frames)
        for code, body, long_form in self.tags:
            out += tag(code, body, long_form)
        if end:
            out += tag("End")
        return out

    def names(self):
        return [c if isinstance(c, str) else str(c) for c, _, _ in self.tags]


class Movie(Sprite):
    def __init__(self, width=550, height=400, rate=30 * 256, version=8, compressed=False, frame_count=None):
        super().__init__(frame_count)
        self.width = width
        self.height = height
        self.rate = rate
        self.version = version
        self.compressed = compressed

    def define_sprite(self, character_id, sprite):
        return self.add("DefineSprite", struct.pack("<H", character_id) + sprite.timeline())

    def data(self, end=True):
        w = BitWriter()
        w.rect(0, self.width * 20, 0, self.height * 20)
        w.u16(self.rate)
        body = w.data() + self.timeline(end)
        length = 8 + len(body)
        if self.compressed:
            return b"CWS" + bytes([self.version]) + struct.pack("<I", length) + zlib.compress(body, 9)
        return b"FWS" + bytes([self.version]) + struct.pack("<I", length) + body


# ---- lossless images: the tag body and the RGBA pixels the loader must give


def expand5(v):
    return (v << 3) | (v >> 2)


def lossless(character_id, fmt, width, height, pixels, alpha):
    """pixels: rows of (r, g, b, a) tuples, straight colour. Returns (tag name, body, expected RGBA bytes)."""
    name = "DefineBitsLossless2" if alpha else "DefineBitsLossless"
    head = struct.pack("<HBHH", character_id, fmt, width, height)
    flat = [p for row in pixels for p in row]
    expected = bytearray()
    if fmt == 3:
        palette = []
        for p in flat:
            key = p if alpha else p[:3]
            if key not in palette:
                palette.append(key)
        assert len(palette) <= 256
        rowlen = (width + 3) & ~3
        table = b"".join(bytes(c) for c in palette)
        indexes = bytearray()
        for row in pixels:
            line = bytearray(palette.index(p if alpha else p[:3]) for p in row)
            line += bytes(rowlen - width)
            indexes += line
        for p in flat:
            expected += bytes(p if alpha else p[:3] + (255,))
        body = head + bytes([len(palette) - 1]) + zlib.compress(table + bytes(indexes))
    elif fmt == 4:
        rowlen = (width + 1) & ~1
        data = bytearray()
        for row in pixels:
            for p in row:
                r, g, b = (c >> 3 for c in p[:3])
                data += struct.pack(">H", (r << 10) | (g << 5) | b)
                expected += bytes((expand5(r), expand5(g), expand5(b), 255))
            data += bytes(2 * (rowlen - width))
        body = head + zlib.compress(bytes(data))
    elif fmt == 5:
        data = bytearray()
        for p in flat:
            r, g, b, a = p
            if alpha:
                # stored premultiplied; the loader gives straight colour back
                pr, pg, pb = (round(c * a / 255) for c in (r, g, b))
                data += bytes((a, pr, pg, pb))
                expected += bytes([unpremultiply(pr, a), unpremultiply(pg, a), unpremultiply(pb, a), a])
            else:
                data += bytes((0, r, g, b))
                expected += bytes((r, g, b, 255))
        body = head + zlib.compress(bytes(data))
    else:
        raise ValueError(fmt)
    return name, body, bytes(expected)


def unpremultiply(c, a):
    return 0 if a == 0 else min(255, (c * 255 + a // 2) // a)


def test_picture(width, height, seed, colours=None):
    rnd = random.Random(seed)
    if colours:
        return [[colours[rnd.randrange(len(colours))] for _ in range(width)] for _ in range(height)]
    return [[(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(width)]
            for _ in range(height)]


# ---- JPEG images through cjpeg and djpeg


def ppm(width, height, pixels, grey=False):
    if grey:
        return b"P5 %d %d 255\n" % (width, height) + bytes(p[0] for row in pixels for p in row)
    return b"P6 %d %d 255\n" % (width, height) + bytes(c for row in pixels for p in row for c in p[:3])


def cjpeg(width, height, pixels, grey=False, quality=85):
    return subprocess.run(["cjpeg", "-quality", str(quality)], input=ppm(width, height, pixels, grey),
                          capture_output=True, check=True).stdout


def djpeg_rgba(jpeg):
    """The pixels djpeg decodes, as RGBA."""
    out = subprocess.run(["djpeg", "-pnm"], input=jpeg, capture_output=True, check=True).stdout
    magic, width, height, _, data = out.split(maxsplit=4)
    width, height = int(width), int(height)
    rgba = bytearray()
    if magic == b"P5":
        for v in data[:width * height]:
            rgba += bytes((v, v, v, 255))
    else:
        for i in range(width * height):
            rgba += data[i * 3:i * 3 + 3] + b"\xff"
    return bytes(rgba)


def split_jpeg(jpeg):
    """(tables: SOI, DQT and DHT segments, EOI; image: the rest without them)."""
    assert jpeg[:2] == b"\xff\xd8"
    tables = bytearray(b"\xff\xd8")
    image = bytearray(b"\xff\xd8")
    i = 2
    while i < len(jpeg):
        assert jpeg[i] == 0xFF
        marker = jpeg[i + 1]
        if marker == 0xDA:  # start of scan: the entropy-coded rest belongs to the image
            image += jpeg[i:]
            break
        length = struct.unpack(">H", jpeg[i + 2:i + 4])[0]
        segment = jpeg[i:i + 2 + length]
        (tables if marker in (0xDB, 0xC4) else image).extend(segment)
        i += 2 + length
    tables += b"\xff\xd9"
    return bytes(tables), bytes(image)


# ---- yaswfp


def yaswfp_names(path):
    from yaswfp import swfparser
    with open(path, "rb") as f:
        data = f.read()
    if data[:1] == b"C":
        # yaswfp insists on the stated length, which the FreeHEP driver gets one byte too long:
        # list a copy that states the real one (the loader takes the file as it is)
        real = 8 + len(zlib.decompress(data[8:]))
        data = data[:4] + struct.pack("<I", real) + data[8:]
    import io
    return [t.name for t in swfparser.SWFParser(io.BytesIO(data)).tags]


# ---- the fixtures


def bit_tables(rnd):
    """A stream of fields of every width 0 to 32 across byte edges, and records; and the lines that say them."""
    w = BitWriter()
    lines = []
    for _ in range(6):
        for n in rnd.sample(range(33), 33):
            v = rnd.randrange(1 << n) if n else 0
            w.u(n, v)
            lines.append("U %d %d" % (n, v))
            if n:
                v = rnd.randrange(-(1 << (n - 1)), 1 << (n - 1))
                w.s(n, v)
                lines.append("S %d %d" % (n, v))
        for n in (0, 1, 31, 32):  # the extremes of each width
            for v in ({0} if n == 0 else {0, (1 << n) - 1}):
                w.u(n, v)
                lines.append("U %d %d" % (n, v))
            if n:
                for v in (-(1 << (n - 1)), (1 << (n - 1)) - 1, -1):
                    w.s(n, v)
                    lines.append("S %d %d" % (n, v))
    # records: each starts at a byte; the field after one continues inside its last byte
    for nbits, r in ((15, (0, 11000, 0, 8000)), (0, (0, 0, 0, 0)), (None, (-20, 7, -16384, 16383))):
        w.rect(*r, nbits=nbits)
        lines.append("RECT " + " ".join(str(v) for v in r))
        w.u(3, 5)
        lines.append("U 3 5")
    for scale, rotate, translate in ((None, None, (0, 0)), ((65536 * 2, -32768), None, (200, -40)),
                                     ((65536, 65536), (-65536, 12345), (-1, 1)), (None, (1, -1), (0, 0))):
        w.matrix(scale, rotate, translate)
        s = scale or (65536, 65536)
        ro = rotate or (0, 0)
        lines.append("MATRIX %d %d %d %d %d %d" % (s[0], s[1], ro[0], ro[1], translate[0], translate[1]))
        w.u(1, 1)
        lines.append("U 1 1")
    for mul, add in ((None, None), ((256, 128, 0, -256), None), (None, (255, -255, 1, 0)),
                     ((512, 256, 256, 256), (-10, 10, 20, -30))):
        w.cxform(mul, add)
        m = mul or (256, 256, 256, 256)
        a = add or (0, 0, 0, 0)
        lines.append("CXFORM " + " ".join(str(v) for v in m + a))
    w.byte(0xAB)
    lines.append("U8 171")
    return w.data(), lines


def frames_movie(compressed=False, version=8):
    """Every timeline feature: frame count 0 with several frames, labels, commands, a sprite, init actions."""
    m = Movie(1280, 720, 30 * 256, version, compressed, frame_count=0)
    m.add("FileAttributes", struct.pack("<I", 0))
    m.add("SetBackgroundColor", bytes((1, 2, 3)))
    m.label("start")
    m.add("DoAction", b"\x07\x00")  # stop, end
    m.add("PlaceObject2", bytes((0x02, 1, 0, 5, 0)))
    m.add("DoAction", b"\x06" * 70 + b"\x00", long_form=True)
    m.show_frame()
    m.add("DefineMorphShape", struct.pack("<H", 7) + bytes(20))  # skipped: no character 7
    s = Sprite(frame_count=2)
    s.add("DefineShape", struct.pack("<H", 9) + bytes(10))  # a definition inside a sprite: skipped
    s.add("PlaceObject2", bytes((0x02, 1, 0, 9, 0)))
    s.show_frame()
    s.label("inner")
    s.add("RemoveObject2", struct.pack("<H", 1))
    s.show_frame()
    s.add("DoInitAction", struct.pack("<H", 5) + b"\x07\x00")
    m.define_sprite(5, s)
    m.define_sprite(5, Sprite(frame_count=1).show_frame())  # a duplicate: the first stays
    m.add("DoInitAction", struct.pack("<H", 5) + b"\x06\x07\x00")
    m.label("second")
    m.add("RemoveObject2", struct.pack("<H", 1))
    m.add("PlaceObject3", bytes((0x02, 0, 2, 0, 5, 0)))
    m.show_frame()
    m.add("Metadata", b"<rdf/>\0")
    m.show_frame()
    return m


def image_movie(data_dir):
    """Every lossless form and JPEG tag; writes each image's expected pixels as <name>_<id>.rgba."""
    m = Movie(320, 240, 24 * 256, 8, compressed=True)
    images = []  # (character id, width, height, expected RGBA)

    pal = [(255, 0, 0, 255), (0, 128, 0, 64), (10, 20, 30, 0), (200, 200, 255, 128)]
    forms = [  # id, format, alpha, width, height, picture
        (1, 3, False, 5, 3, test_picture(5, 3, 1, pal)),
        (2, 3, True, 8, 2, test_picture(8, 2, 2, pal)),
        (3, 4, False, 3, 4, test_picture(3, 4, 3)),
        (4, 5, False, 7, 7, test_picture(7, 7, 4)),
        (5, 5, True, 6, 5, test_picture(6, 5, 5)),
    ]
    for cid, fmt, alpha, width, height, pic in forms:
        name, body, expected = lossless(cid, fmt, width, height, pic, alpha)
        m.add(name, body)
        images.append((cid, width, height, expected))

    gradient = [[((x * 255) // 15, (y * 255) // 11, ((x + y) * 9) % 256, 255) for x in range(16)] for y in range(12)]
    full = cjpeg(16, 12, gradient)
    tables, image = split_jpeg(full)
    m.add("JPEGTables", tables)
    m.add("DefineBits", struct.pack("<H", 10) + image)
    images.append((10, 16, 12, djpeg_rgba(full)))

    grey = cjpeg(9, 5, test_picture(9, 5, 6), grey=True)
    m.add("DefineBitsJPEG2", struct.pack("<H", 11) + grey)
    images.append((11, 9, 5, djpeg_rgba(grey)))

    # tables-only block first, then the image, in one stream
    m.add("DefineBitsJPEG2", struct.pack("<H", 12) + tables + image)
    images.append((12, 16, 12, djpeg_rgba(full)))

    alpha = bytes((x * 16 + y) % 256 for y in range(12) for x in range(16))
    m.add("DefineBitsJPEG3", struct.pack("<HI", 13, len(full)) + full + zlib.compress(alpha))
    rgba = bytearray(djpeg_rgba(full))
    rgba[3::4] = alpha
    images.append((13, 16, 12, bytes(rgba)))

    m.show_frame()
    with open(os.path.join(data_dir, "images.txt"), "w") as f:
        for cid, width, height, expected in images:
            f.write("%d %d %d\n" % (cid, width, height))
            with open(os.path.join(data_dir, "images_%d.rgba" % cid), "wb") as out:
                out.write(expected)
    return m


def unsupported_movie():
    m = Movie(100, 100)
    m.add("DefineButton", struct.pack("<H", 1) + b"\0\0")
    m.add("DefineButton2", struct.pack("<H", 2) + b"\0\0\0\0")
    m.add("DefineSound", struct.pack("<H", 3) + bytes(8))
    m.add("StartSound", struct.pack("<H", 3) + b"\0")
    m.add("SoundStreamHead", bytes(4))
    m.add("DefineVideoStream", struct.pack("<HHHHBB", 4, 1, 16, 16, 0, 2))
    m.add("VideoFrame", struct.pack("<HH", 4, 0) + bytes(4))
    m.add("PlaceObject", struct.pack("<HH", 1, 1) + b"\0")
    m.add("PlaceObject", struct.pack("<HH", 2, 2) + b"\0")
    m.show_frame()
    return m


def every_tag_movie():
    """One of each tag kind the loader handles, for the allocation-failure sweep and the fuzz seeds."""
    m = frames_movie()
    pic = test_picture(4, 4, 9, [(1, 2, 3, 255), (250, 0, 0, 255)])
    for cid, fmt, alpha in ((20, 3, False), (21, 4, False), (22, 5, False), (23, 3, True), (24, 5, True)):
        name, body, _ = lossless(cid, fmt, 4, 4, pic, alpha)
        m.add(name, body)
    full = cjpeg(8, 8, test_picture(8, 8, 10))
    tables, image = split_jpeg(full)
    m.add("JPEGTables", tables)
    m.add("DefineBits", struct.pack("<H", 30) + image)
    m.add("DefineBitsJPEG2", struct.pack("<H", 31) + full)
    m.add("DefineBitsJPEG3", struct.pack("<HI", 32, len(full)) + full + zlib.compress(bytes(64)))
    m.add("DefineSound", struct.pack("<H", 33) + bytes(8))
    m.show_frame()
    return m


def ffmpeg_movie(path):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=5",
                    "-frames:v", "3", "-c:v", "mjpeg", "-f", "swf", path], check=True)


def freehep_movie(path):
    here = os.path.dirname(os.path.abspath(__file__))
    jars = ["freehep-graphicsio-swf", "freehep-graphicsio", "freehep-graphics2d", "freehep-graphicsbase", "freehep-io",
            "freehep-util"]
    cp = ":".join("/usr/share/java/%s.jar" % j for j in jars)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["javac", "-d", tmp, "-cp", cp, os.path.join(here, "SwfFreehepMovie.java")], check=True)
        subprocess.run(["java", "-Djava.awt.headless=true", "-cp", tmp + ":" + cp, "SwfFreehepMovie", path],
                       check=True)


# ---- shapes: style arrays and shape records
#
# A record list is a list of tuples, the same form yaswfp's lists are turned into:
#   ("style", move or None, fill0 or None, fill1 or None, line or None, new or None)
#       move (x, y) absolute twips; new = (fills, lines) style arrays that follow
#   ("line", dx, dy)      general line       ("hline", dx)   ("vline", dy)
#   ("curve", cdx, cdy, adx, ady)
# Fill styles: ("solid", (r, g, b, a)), ("linear" | "radial", matrix, stops),
# ("focal", matrix, stops, focal 8.8), ("bitmap", sub_type, bitmap_id, matrix);
# morph fill styles carry pairs: ("solid", c1, c2), ("linear", m1, m2, mstops), ("bitmap", sub, id, m1, m2).
# A matrix is the keyword arguments of BitWriter.matrix; stops are (ratio, colour) pairs.
# Line styles: (width, colour) plain; (w1, w2, c1, c2) morph; for DefineShape4
# (width, colour, join) with join 0..2, or (width, None, join, fill style) with a fill.

SHAPE_TAGS = {1: "DefineShape", 2: "DefineShape2", 3: "DefineShape3", 4: "DefineShape4"}
TAG.update({"DefineText": 11, "DefineShape2": 22, "DefineShape3": 32, "DefineText2": 33, "DefineEditText": 37,
            "DefineFont2": 48, "DefineFont3": 75, "DefineShape4": 83, "DefineMorphShape2": 84})


def unsigned_bits(v):
    n = 0
    while (1 << n) <= v:
        n += 1
    return n


def colour(w, c, rgba):
    w.byte(*(c[:4] if rgba else c[:3]))


def count(w, n, extended):
    if extended and n >= 255:
        w.byte(255)
        w.u16(n)
    else:
        assert n < 255 or (not extended and n == 255)
        w.byte(n)


def fill_style(w, style, rgba, morph=False):
    kind = style[0]
    if kind == "solid":
        w.byte(0x00)
        if morph:
            colour(w, style[1], True)
            colour(w, style[2], True)
        else:
            colour(w, style[1], rgba)
    elif kind in ("linear", "radial", "focal"):
        w.byte({"linear": 0x10, "radial": 0x12, "focal": 0x13}[kind])
        w.matrix(**style[1])
        if morph:
            w.matrix(**style[2])
            stops = style[3]
            w.byte(len(stops))
            for (r1, c1), (r2, c2) in stops:
                w.byte(r1)
                colour(w, c1, True)
                w.byte(r2)
                colour(w, c2, True)
        else:
            stops = style[2]
            w.byte(len(stops))
            for ratio, c in stops:
                w.byte(ratio)
                colour(w, c, rgba)
            if kind == "focal":
                w.raw(struct.pack("<h", style[3]))
    elif kind == "bitmap":
        w.byte(0x40 | style[1])
        w.u16(style[2])
        w.matrix(**style[3])
        if morph:
            w.matrix(**style[4])
    else:
        raise ValueError(kind)


def line_style(w, style, version, morph=False):
    if morph:
        w1, w2, c1, c2 = style
        w.u16(w1)
        w.u16(w2)
        colour(w, c1, True)
        colour(w, c2, True)
    elif version == 4:
        width, c, join = style[:3]
        w.u16(width)
        has_fill = len(style) > 3
        w.u(2, 0)
        w.u(2, join)
        w.u(1, has_fill)
        w.u(9, 0)  # scale flags, hinting, reserved, no close
        w.u(2, 0)  # end cap
        if join == 2:
            w.u16(3 << 8)
        if has_fill:
            fill_style(w, style[3], True)
        else:
            colour(w, c, True)
    else:
        w.u16(style[0])
        colour(w, style[1], version >= 3)


def style_arrays(w, fills, lines, version, morph=False):
    extended = version > 1
    count(w, len(fills), extended)
    for f in fills:
        fill_style(w, f, version >= 3, morph)
    count(w, len(lines), extended)
    for ln in lines:
        line_style(w, ln, version, morph)


def edge_bits(*values):
    return max(2, signed_bits(*values))


def shape_records(w, records, fill_count, line_count, version=1, morph=False, index_bits=None):
    """The index-bits byte, the records and the end record; returns nothing."""
    fbits, lbits = index_bits or (unsigned_bits(fill_count), unsigned_bits(line_count))
    w.byte((fbits << 4) | lbits)
    for r in records:
        kind = r[0]
        if kind == "style":
            _, move, fill0, fill1, line, new = r
            w.u(1, 0)
            w.u(1, new is not None)
            w.u(1, line is not None)
            w.u(1, fill1 is not None)
            w.u(1, fill0 is not None)
            w.u(1, move is not None)
            if move is not None:
                n = signed_bits(*move)
                w.u(5, n)
                w.s(n, move[0])
                w.s(n, move[1])
            if fill0 is not None:
                w.u(fbits, fill0)
            if fill1 is not None:
                w.u(fbits, fill1)
            if line is not None:
                w.u(lbits, line)
            if new is not None:
                style_arrays(w, new[0], new[1], version, morph)
                fbits, lbits = unsigned_bits(len(new[0])), unsigned_bits(len(new[1]))
                w.byte((fbits << 4) | lbits)
        elif kind == "curve":
            n = edge_bits(*r[1:])
            w.u(1, 1)
            w.u(1, 0)
            w.u(4, n - 2)
            for v in r[1:]:
                w.s(n, v)
        else:
            w.u(1, 1)
            w.u(1, 1)
            if kind == "line":
                n = edge_bits(r[1], r[2])
                w.u(4, n - 2)
                w.u(1, 1)
                w.s(n, r[1])
                w.s(n, r[2])
            else:
                n = edge_bits(r[1])
                w.u(4, n - 2)
                w.u(1, 0)
                w.u(1, kind == "vline")
                w.s(n, r[1])
    w.u(6, 0)
    w.align()


def define_shape(cid, version, bounds, fills, lines, records, index_bits=None):
    w = BitWriter()
    w.u16(cid)
    w.rect(*bounds)
    if version == 4:
        w.rect(*bounds)
        w.byte(0)
    style_arrays(w, fills, lines, version)
    shape_records(w, records, len(fills), len(lines), version, index_bits=index_bits)
    return SHAPE_TAGS[version], w.data()


def define_morph_shape(cid, bounds1, bounds2, fills, lines, records1, records2):
    w = BitWriter()
    w.u16(cid)
    w.rect(*bounds1)
    w.rect(*bounds2)
    inner = BitWriter()
    style_arrays(inner, fills, lines, 3, morph=True)
    shape_records(inner, records1, len(fills), len(lines), 3, morph=True)
    start = inner.data()
    w.u32(len(start))
    w.raw(start)
    end = BitWriter()
    shape_records(end, records2, 0, 0, 3, morph=True)
    w.raw(end.data())
    return "DefineMorphShape", w.data()


def polygon(points, fill0=None, fill1=None, line=None, first=False):
    """A closed loop of absolute twip corners: a move, then one edge per side."""
    records = [("style", points[0], fill0, fill1, line, None)]
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        dx, dy = x1 - x0, y1 - y0
        if dx == 0 and dy == 0:
            continue
        records.append(("vline", dy) if dx == 0 else ("hline", dx) if dy == 0 else ("line", dx, dy))
    return records


def square(x, y, size, clockwise=True):
    pts = [(x, y), (x + size, y), (x + size, y + size), (x, y + size)]
    return pts if clockwise else pts[::-1]


def ellipse(cx, cy, rx, ry, fill0=None, fill1=None, clockwise=True):
    """Eight quadratic curves through the ellipse's compass and diagonal points."""
    import math
    pts = []
    for k in range(8):
        a = (k if clockwise else -k) * math.pi / 4
        pts.append((round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a))))
    records = [("style", pts[0], fill0, fill1, None, None)]
    for k in range(8):
        a = ((k + 0.5) if clockwise else -(k + 0.5)) * math.pi / 4
        c = (round(cx + rx * math.cos(a) / math.cos(math.pi / 8)), round(cy + ry * math.sin(a) / math.cos(math.pi / 8)))
        p0, p1 = pts[k], pts[(k + 1) % 8]
        records.append(("curve", c[0] - p0[0], c[1] - p0[1], p1[0] - c[0], p1[1] - c[1]))
    return records


def style_only(records, **changes):
    """The first (move) record with other style values."""
    r = list(records[0])
    for key, pos in (("fill0", 2), ("fill1", 3), ("line", 4)):
        if key in changes:
            r[pos] = changes[key]
    return [tuple(r)] + records[1:]


def yaswfp_records(records):
    """yaswfp's shape records in the writer's tuple form (moves absolute, as written)."""
    out = []
    for r in records:
        name = type(r).__name__
        if name == "StyleChangeRecord":
            move = (r.MoveDeltaX, r.MoveDeltaY) if r.StateMoveTo else None
            new = "new" if r.StateNewStyles else None
            out.append(("style", move, getattr(r, "FillStyle0", None), getattr(r, "FillStyle1", None),
                        getattr(r, "LineStyle", None), new))
        elif name == "CurvedEdgeRecord":
            out.append(("curve", r.ControlDeltaX, r.ControlDeltaY, r.AnchorDeltaX, r.AnchorDeltaY))
        elif r.GeneralLineFlag:
            out.append(("line", r.DeltaX, r.DeltaY))
        elif r.VertLineFlag:
            out.append(("vline", r.DeltaY))
        else:
            out.append(("hline", r.DeltaX))
    return out


def comparable(records):
    return [r[:5] + ("new" if r[5] is not None else None,) if r[0] == "style" else r for r in records]


# Tessellation cases: (name, DefineShape version, fill styles, records). Winding,
# fill side, holes, islands in holes, curves, degenerate and touching edges.
RED = (200, 0, 0, 255)
GREEN = (0, 160, 0, 128)


def tessellation_cases():
    sq = lambda *a, **k: square(*a, **k)
    cases = [
        ("square clockwise, fill 1", polygon(sq(0, 0, 200), fill1=1)),
        ("square clockwise, fill 0", polygon(sq(0, 0, 200), fill0=1)),
        ("square counter-clockwise, fill 1", polygon(sq(0, 0, 200, False), fill1=1)),
        ("square counter-clockwise, fill 0", polygon(sq(0, 0, 200, False), fill0=1)),
        ("hole wound against its outline", polygon(sq(0, 0, 400), fill1=1) + polygon(sq(100, 100, 200, False), fill1=1)),
        ("hole wound as its outline", polygon(sq(0, 0, 400), fill1=1) + polygon(sq(100, 100, 200), fill1=1)),
        ("hole on the other fill side", polygon(sq(0, 0, 400), fill0=1) + polygon(sq(100, 100, 200), fill0=0, fill1=1)),
        ("edges with one fill on both sides", polygon(sq(0, 0, 400), fill0=1) +
         polygon(sq(100, 100, 200), fill1=1)),
        ("hole drawn first", polygon(sq(100, 100, 200), fill0=1) + polygon(sq(0, 0, 400), fill0=1)),
        ("island in a hole", polygon(sq(0, 0, 1000), fill1=1) + polygon(sq(200, 200, 600, False), fill1=1) +
         polygon(sq(400, 400, 200), fill1=1)),
        ("hole in an island in a hole", polygon(sq(0, 0, 1400), fill0=1) + polygon(sq(200, 200, 1000), fill0=1) +
         polygon(sq(400, 400, 600), fill0=1) + polygon(sq(600, 600, 200), fill0=1)),
        ("two holes side by side", polygon(sq(0, 0, 1000), fill1=1) + polygon(sq(100, 100, 300), fill1=1) +
         polygon(sq(600, 100, 300, False), fill1=1)),
        ("two separate outlines", polygon(sq(0, 0, 200), fill1=1) + polygon(sq(400, 0, 200, False), fill1=1)),
        ("lone triangle wound as a hole", polygon([(0, 0), (0, 300), (300, 150)], fill1=1)),
        ("ellipse clockwise", ellipse(600, 400, 600, 400, fill1=1)),
        ("ellipse counter-clockwise, fill 0", ellipse(600, 400, 600, 400, fill0=1, clockwise=False)),
        ("ring of curves", ellipse(1000, 1000, 1000, 1000, fill1=1) +
         ellipse(1000, 1000, 500, 500, fill1=1, clockwise=False)),
        ("concave comb", polygon([(0, 0), (900, 0), (900, 600), (700, 600), (700, 200), (500, 200), (500, 600),
                                  (300, 600), (300, 200), (100, 200), (100, 600), (0, 600)], fill1=1)),
        ("zero-length and collinear edges", polygon([(0, 0), (100, 0), (100, 0), (200, 0), (200, 200), (0, 200),
                                                     (0, 100)], fill1=1)),
        ("a lone edge beside a square", polygon(sq(0, 0, 200), fill1=1) +
         [("style", (500, 500), None, None, None, None), ("line", 100, 50)]),
        ("hole touching its outline at a corner", polygon(sq(0, 0, 400), fill1=1) +
         polygon([(0, 0), (200, 100), (100, 200)], fill1=1)),
        ("two fills sharing an edge", [("style", (0, 0), None, 1, None, None), ("hline", 200),
                                       ("style", None, 2, None, None, None), ("vline", 200),
                                       ("style", None, 0, None, None, None), ("hline", -200), ("vline", -200),
                                       ("style", (200, 0), 0, 2, None, None), ("hline", 200), ("vline", 200),
                                       ("hline", -200)]),
        ("curved hole in a square", polygon(sq(0, 0, 2000), fill1=1) + ellipse(1000, 1000, 600, 300, fill1=1)),
    ]
    out = []
    for name, records in cases:
        fills = [("solid", RED), ("solid", GREEN)]
        out.append((name, 3, fills, records))
    return out


def shape_movie():
    """The tessellation cases, every edge and style form, every shape tag, new style arrays, lines."""
    m = Movie(640, 480)
    m.shapes, m.fonts, m.unlisted = [], [], set()
    notes = []
    cid = 1
    for name, version, fills, records in tessellation_cases():
        code, body = define_shape(cid, version, (0, 2000, 0, 2000), fills, [], records)
        m.add(code, body, long_form=True)
        m.shapes.append((cid, records))
        notes.append("%d fill %s" % (cid, name))
        cid += 1

    # every fill style kind, and both colour forms
    grad = [(0, (255, 0, 0, 255)), (255, (0, 0, 255, 128))]
    mat = {"scale": (65536 * 2, 65536), "rotate": (100, -100), "translate": (20, -40)}
    kinds = [("solid", (1, 2, 3, 40)), ("linear", mat, grad), ("radial", mat, grad), ("focal", mat, grad, -128),
             ("bitmap", 0, 7, mat), ("bitmap", 1, 7, mat), ("bitmap", 2, 7, mat), ("bitmap", 3, 7, mat)]
    sqr = polygon(square(0, 0, 100), fill1=1)
    for version in (1, 2, 3, 4):
        lines = [(20, (9, 8, 7, 6), 0), (40, (1, 1, 1, 1), 2), (60, None, 0, ("solid", (5, 5, 5, 5)))] \
            if version == 4 else [(20, (9, 8, 7, 6)), (40, (1, 1, 1, 1))]
        records = [("style", (0, 0), None, 1, 1, None), ("hline", 100), ("vline", 100), ("line", -100, -100)]
        fills = kinds if version >= 3 else kinds[:1] + kinds[1:4] + kinds[4:]
        code, body = define_shape(cid, version, (0, 100, 0, 100), fills, lines, records)
        m.add(code, body, long_form=True)
        m.shapes.append((cid, records))
        notes.append("%d styles %d" % (cid, version))
        cid += 1

    # new style arrays in the middle of a shape; index 1 counts from the new arrays
    records = sqr + [("style", (300, 0), 0, 1, 1, ([("solid", (0, 0, 255, 255))], [(80, (0, 255, 0, 255))])),
                     ("hline", 100), ("vline", 100), ("hline", -100), ("vline", -100)]
    code, body = define_shape(cid, 2, (0, 400, 0, 100), [("solid", RED)], [(20, RED)], records)
    m.add(code, body, long_form=True)
    m.shapes.append((cid, records))
    notes.append("%d newstyles" % cid)
    cid += 1

    # line flattening: curves whose chords are 5, 9.95, 10.05, 15, 19.95, 20.05 and 25 pixels (100 to 500 twips)
    records = [("style", (0, 0), None, None, 1, None)]
    for chord in (100, 199, 201, 300, 399, 401, 500):
        records += [("curve", chord // 2, 60, chord - chord // 2, -60), ("style", (0, 0), None, None, None, None)]
    records += [("hline", 300), ("vline", 300), ("line", -300, -300)]
    code, body = define_shape(cid, 1, (0, 600, 0, 600), [], [(20, RED)], records)
    m.add(code, body, long_form=True)
    m.shapes.append((cid, records))
    notes.append("%d lines" % cid)
    cid += 1

    # 255 fill styles: one byte in DefineShape, a 16-bit count after 255 in DefineShape2
    many = [("solid", (i, 0, 0, 255)) for i in range(255)]
    for version in (1, 2):
        code, body = define_shape(cid, version, (0, 100, 0, 100), many, [],
                                  polygon(square(0, 0, 100), fill1=255))
        m.add(code, body, long_form=True)
        m.shapes.append((cid, polygon(square(0, 0, 100), fill1=255)))
        if version == 1:
            m.unlisted.add(cid)  # yaswfp reads 255 as the extended form in every version
        notes.append("%d count255 %d" % (cid, version))
        cid += 1

    # style indices past the arrays: the edges are filed under no style
    records = polygon(square(0, 0, 100), fill0=3, fill1=1)
    code, body = define_shape(cid, 3, (0, 100, 0, 100), [("solid", RED)], [], records, index_bits=(2, 0))
    m.add(code, body, long_form=True)
    m.shapes.append((cid, records))
    notes.append("%d pastarrays" % cid)
    cid += 1

    # morph shapes: a square turning into a wider one, a straight edge that is curved at the end
    fills = [("solid", RED, GREEN), ("linear", mat, {"translate": (5, 5)}, [((0, RED), (10, GREEN)), ((255, GREEN), (200, RED))]),
             ("bitmap", 1, 7, mat, {"scale": (65536, 65536)})]
    start = polygon(square(0, 0, 200), fill0=1) + polygon(square(400, 0, 200), fill0=2) + \
        polygon(square(800, 0, 200), fill0=3, line=1)
    end = [("style", (0, 0), None, None, None, None), ("hline", 300), ("curve", 50, 100, -50, 100), ("hline", -300),
           ("vline", -200),
           ("style", (400, 0), None, None, None, None), ("hline", 200), ("vline", 300), ("hline", -200), ("vline", -300),
           ("style", (800, 0), None, None, None, None), ("hline", 200), ("vline", 200), ("hline", -200), ("vline", -200)]
    code, body = define_morph_shape(cid, (0, 1000, 0, 200), (0, 1100, 0, 300), fills, [(20, 40, RED, GREEN)], start, end)
    m.add(code, body, long_form=True)
    notes.append("%d morph" % cid)
    cid += 1
    m.add("DefineMorphShape2", struct.pack("<H", cid) + bytes(30))
    cid += 1
    m.show_frame()
    return m, notes


# ---- fonts and texts from DejaVu outlines (python3-fonttools)

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# composite glyphs whose parts overlap (such as the c and cedilla of U+00E7) are left out:
# their overlap is filled by both parts, which the even-odd area check does not take
FONT_CHARS = [chr(c) for c in range(0x21, 0x7F)] + list("ÄÖÜßéèåñ©®°µ€")


def glyph_records(font, name, scale):
    """A TrueType glyph's contours as glyph shape records, in twips with y pointing down."""
    glyf = font["glyf"]
    g = glyf[name]
    records = []
    if g.numberOfContours == 0:
        return records
    coords, ends, flags = g.getCoordinates(glyf)
    start = 0
    first = True
    pen = None
    for end in ends:
        pts = [(round(coords[i][0] * scale), round(-coords[i][1] * scale), flags[i] & 1) for i in range(start, end + 1)]
        start = end + 1
        # begin at an on-curve point; insert the implied on-curve midpoints
        k = next((i for i, p in enumerate(pts) if p[2]), None)
        if k is None:
            a, b = pts[0], pts[1]
            pts.insert(0, ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2, 1))
            k = 0
        pts = pts[k:] + pts[:k]
        seq = []
        for i, p in enumerate(pts):
            q = pts[(i + 1) % len(pts)]
            seq.append(p)
            if not p[2] and not q[2]:
                seq.append(((p[0] + q[0]) // 2, (p[1] + q[1]) // 2, 1))
        seq.append(seq[0])
        move = (seq[0][0], seq[0][1])
        records.append(("style", move, 1 if first else None, None, None, None))
        first = False
        pen = move
        i = 1
        while i < len(seq):
            p = seq[i]
            if p[2]:
                dx, dy = p[0] - pen[0], p[1] - pen[1]
                if dx or dy:
                    records.append(("vline", dy) if dx == 0 else ("hline", dx) if dy == 0 else ("line", dx, dy))
                pen = (p[0], p[1])
                i += 1
            else:
                a = seq[i + 1]
                records.append(("curve", p[0] - pen[0], p[1] - pen[1], a[0] - p[0], a[1] - p[1]))
                pen = (a[0], a[1])
                i += 2
    return records


def define_font(code_name, cid, name, chars, layout=True):
    from fontTools.ttLib import TTFont
    font = TTFont(DEJAVU)
    cmap = font.getBestCmap()
    scale = 1024.0 / font["head"].unitsPerEm
    outlines = []
    glyph_list = []
    for ch in chars:
        gname = cmap[ord(ch)]
        records = glyph_records(font, gname, scale)
        w = BitWriter()
        shape_records(w, records, 1, 0)
        outlines.append(w.data())
        glyph_list.append((ch, gname, records))
    wide = True
    n = len(chars)
    table = 4 * (n + 1) if wide else 2 * (n + 1)
    offsets = [table]
    for o in outlines:
        offsets.append(offsets[-1] + len(o))
    w = BitWriter()
    w.u16(cid)
    w.byte((0x80 if layout else 0) | 0x08 | 0x04)  # layout, wide offsets, wide codes
    w.byte(1)
    w.byte(len(name))
    w.raw(name.encode())
    w.u16(n)
    for o in offsets:
        w.u32(o)
    for o in outlines:
        w.raw(o)
    for ch in chars:
        w.u16(ord(ch))
    if layout:
        hhea = font["hhea"]
        w.raw(struct.pack("<hhh", round(hhea.ascent * scale), round(-hhea.descent * scale), 0))
        for ch in chars:
            w.raw(struct.pack("<h", round(font["hmtx"][cmap[ord(ch)]][0] * scale)))
        for _ in chars:
            w.rect(0, 0, 0, 0)
        w.u16(1)
        w.raw(struct.pack("<HHh", ord("A"), ord("V"), -40))
    return code_name, w.data(), glyph_list


def define_text(cid, rgba, records, glyph_bits=7, advance_bits=9):
    """records: (flags fields dict, [(index, advance)])."""
    w = BitWriter()
    w.u16(cid)
    w.rect(0, 4000, 0, 1000)
    w.matrix(scale=(65536, 65536), translate=(100, 200))
    w.byte(glyph_bits)
    w.byte(advance_bits)
    for fields, glyphs in records:
        flags = 0x80 | (8 if "font" in fields else 0) | (4 if "color" in fields else 0) | \
            (1 if "x" in fields else 0) | (2 if "y" in fields else 0)
        w.byte(flags)
        if "font" in fields:
            w.u16(fields["font"])
        if "color" in fields:
            colour(w, fields["color"], rgba)
        if "x" in fields:
            w.raw(struct.pack("<h", fields["x"]))
        if "y" in fields:
            w.raw(struct.pack("<h", fields["y"]))
        if "font" in fields:
            w.u16(fields["height"])
        w.byte(len(glyphs))
        for index, advance in glyphs:
            w.u(glyph_bits, index)
            w.s(advance_bits, advance)
        w.align()
    w.byte(0)
    return "DefineText2" if rgba else "DefineText", w.data()


def define_edit_text(cid, text=None, variable="", font=None, color=None, max_length=None, layout=None,
                     flags=(), font_class=None, bounds=(0, 2000, 0, 400)):
    names = ["wordwrap", "multiline", "password", "readonly", "autosize", "noselect", "border", "wasstatic", "html",
             "outlines"]
    w = BitWriter()
    w.u16(cid)
    w.rect(*bounds)
    w.align()  # the box is padded to a whole byte
    bits = [text is not None, "wordwrap" in flags, "multiline" in flags, "password" in flags, "readonly" in flags,
            color is not None, max_length is not None, font is not None, font_class is not None, "autosize" in flags,
            layout is not None, "noselect" in flags, "border" in flags, "wasstatic" in flags, "html" in flags,
            "outlines" in flags]
    assert all(f in names for f in flags)
    for b in bits:
        w.u(1, b)
    if font is not None:
        w.u16(font[0])
        w.u16(font[1])
    if font_class is not None:
        w.raw(font_class.encode() + b"\0")
    if color is not None:
        w.byte(*color)
    if max_length is not None:
        w.u16(max_length)
    if layout is not None:
        w.byte(layout[0])
        w.raw(struct.pack("<HHHh", *layout[1:]))
    w.raw(variable.encode() + b"\0")
    if text is not None:
        w.raw(text.encode("latin-1") + b"\0")
    return "DefineEditText", w.data()


def text_movie():
    m = Movie(640, 480)
    m.shapes, m.fonts, m.unlisted = [], [], set()
    notes = []
    code, body, glyphs = define_font("DefineFont3", 1, "fonts/DejaVu_Sans", FONT_CHARS)
    m.add(code, body, long_form=True)
    m.fonts.append((1, glyphs))
    notes.append("font 1 %d" % len(FONT_CHARS))
    code, body, glyphs = define_font("DefineFont2", 2, "Small", list("oO8"), layout=False)
    m.add(code, body, long_form=True)
    m.fonts.append((2, glyphs))
    notes.append("font 2 3")
    # a name that would leave the fonts folder: the default font stands in
    code, body, _ = define_font("DefineFont2", 3, "../../etc/x", [], layout=True)
    m.add(code, body, long_form=True)
    m.unlisted.add(3)
    notes.append("font 3 0")
    texts = [
        (10, False, [({"font": 1, "color": (10, 20, 30, 99), "x": -50, "y": 700, "height": 480}, [(3, 200), (4, -5)]),
                     ({"x": 300}, [(5, 12)]),
                     ({"color": (1, 2, 3, 4)}, [])]),
        (11, True, [({"font": 2, "color": (10, 20, 30, 99), "height": 240}, [(0, 255), (2, -256)]),
                    ({"y": -20}, [(1, 0)] * 3)]),
        (12, False, []),
    ]
    for cid, rgba, records in texts:
        code, body = define_text(cid, rgba, records)
        m.add(code, body)
    edits = [
        define_edit_text(20, variable="score"),
        define_edit_text(21, text="<p align=\"left\">One &amp; two</p><p>three &lt;4&gt; &nbsp;&quot;&apos;</p>",
                         variable="_root.msg", font=(1, 360), color=(9, 8, 7, 6), max_length=32,
                         layout=(2, 40, 60, 80, -20), flags=("wordwrap", "multiline", "html", "border", "noselect"),
                         font_class="ignored"),
        define_edit_text(22, text="plain <b>bold</b> & more", flags=("password", "readonly", "autosize",
                                                                    "wasstatic", "outlines")),
    ]
    for code, body in edits:
        m.add(code, body)
    m.show_frame()
    return m, notes


def check_with_yaswfp(path, movie):
    """python3-yaswfp reads the shape records and font outlines as written."""
    from yaswfp import swfparser
    import io
    with open(path, "rb") as f:
        tags = swfparser.SWFParser(io.BytesIO(f.read())).tags
    shapes = {cid: records for cid, records in movie.shapes if cid not in movie.unlisted}
    fonts = {cid: glyphs for cid, glyphs in movie.fonts}
    seen = 0
    for t in tags:
        if t.name.startswith("DefineShape") and getattr(t, "ShapeId", None) in shapes:
            listed = yaswfp_records(t.Shapes.ShapeRecords)
            assert listed == comparable(shapes[t.ShapeId]), (t.ShapeId, listed[:5])
            seen += 1
        elif t.name in ("DefineFont2", "DefineFont3") and t.FontID in fonts and t.FontID not in movie.unlisted:
            for shape, (ch, _, records) in zip(t.GlyphShapeTable, fonts[t.FontID]):
                assert yaswfp_records(shape.ShapeRecords) == comparable(records), ch
            assert t.CodeTable == [ord(ch) for ch, _, _ in fonts[t.FontID]]
            seen += 1
    assert seen == len(shapes) + len(fonts), seen


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


SHAPE_SEED_KIND = {"DefineShape": 1, "DefineShape2": 2, "DefineShape3": 3, "DefineShape4": 4, "DefineMorphShape": 5}


def shape_fixtures(data_dir, corpus_dir):
    """The shape and text movies, their notes, their seeds; checked with python3-yaswfp."""
    for target in ("SWFLoad", "SWFShape"):
        os.makedirs(os.path.join(corpus_dir, target), exist_ok=True)
    seed = 0
    for name, (movie, notes) in (("shapes", shape_movie()), ("texts", text_movie())):
        path = os.path.join(data_dir, name + ".swf")
        write(path, movie.data())
        assert yaswfp_names(path) == movie.names(), name
        check_with_yaswfp(path, movie)
        with open(os.path.join(data_dir, name + ".txt"), "w") as f:
            f.write("\n".join(notes) + "\n")
        write(os.path.join(corpus_dir, "SWFLoad", name), movie.data())
        # first byte: 1-4 the DefineShape version, 5 a morph shape, 6 a glyph outline; then the body
        # after the character identifier
        for code, body, _ in movie.tags:
            if code in SHAPE_SEED_KIND:
                write(os.path.join(corpus_dir, "SWFShape", "%02d_%s" % (seed, code)),
                      bytes([SHAPE_SEED_KIND[code]]) + body[2:])
                seed += 1
        for _, glyphs in movie.fonts:
            for ch, gname, records in glyphs[:: max(1, len(glyphs) // 6)]:
                w = BitWriter()
                shape_records(w, records, 1, 0)
                write(os.path.join(corpus_dir, "SWFShape", "%02d_glyph_%s" % (seed, gname)), bytes([6]) + w.data())
                seed += 1


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--shapes":
        # only the shape and text fixtures: needs python3-fonttools and python3-yaswfp
        shape_fixtures(sys.argv[2] if len(sys.argv) > 2 else "swf/tests/data",
                       sys.argv[3] if len(sys.argv) > 3 else "fuzz/corpus")
        return
    data_dir = sys.argv[1] if len(sys.argv) > 1 else "swf/tests/data"
    corpus_dir = sys.argv[2] if len(sys.argv) > 2 else "fuzz/corpus"
    os.makedirs(data_dir, exist_ok=True)
    rnd = random.Random(83)

    bits, lines = bit_tables(rnd)
    write(os.path.join(data_dir, "bits.bin"), bits)
    with open(os.path.join(data_dir, "bits.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    movies = {
        "frames.swf": frames_movie(),
        "frames_c.swf": frames_movie(compressed=True, version=9),
        "images.swf": image_movie(data_dir),
        "unsupported.swf": unsupported_movie(),
        "everytag.swf": every_tag_movie(),
    }
    for name, movie in movies.items():
        path = os.path.join(data_dir, name)
        write(path, movie.data())
        # the independent reader sees the tags as written
        written = [n for n in movie.names()]
        listed = yaswfp_names(path)
        assert listed == written, (name, listed, written)

    ffmpeg_movie(os.path.join(data_dir, "ffmpeg.swf"))
    freehep_movie(os.path.join(data_dir, "freehep.swf"))
    for name in ("ffmpeg.swf", "freehep.swf"):
        with open(os.path.join(data_dir, name.replace(".swf", ".tags")), "w") as f:
            f.write("\n".join(yaswfp_names(os.path.join(data_dir, name))) + "\n")

    # seeds: every movie here, and the image tag bodies alone for the decoder targets (read alone, and packed)
    for target in ("SWFLoad", "SWFImage", "SWFImageAtlas"):
        os.makedirs(os.path.join(corpus_dir, target), exist_ok=True)
    for name in list(movies) + ["ffmpeg.swf", "freehep.swf"]:
        with open(os.path.join(data_dir, name), "rb") as f:
            write(os.path.join(corpus_dir, "SWFLoad", name.replace(".swf", "")), f.read())
    shape_fixtures(data_dir, corpus_dir)
    seed = 0
    for movie in (movies["images.swf"], movies["everytag.swf"]):
        for code, body, _ in movie.tags:
            if code in ("DefineBits", "JPEGTables", "DefineBitsJPEG2", "DefineBitsJPEG3", "DefineBitsLossless",
                        "DefineBitsLossless2"):
                # first byte: the tag code the target hands the body to
                for target in ("SWFImage", "SWFImageAtlas"):
                    write(os.path.join(corpus_dir, target, "%02d_%s" % (seed, code)), bytes([TAG[code]]) + body)
                seed += 1


if __name__ == "__main__":
    main()
