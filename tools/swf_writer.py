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

The tests read only what this writes and need none of these tools. Writing the
fixtures again needs Debian's libjpeg-turbo-progs, python3-yaswfp, ffmpeg,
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


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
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

    # seeds: every movie here, and the image tag bodies alone for the decoder targets
    for target in ("SWFLoad", "SWFImage"):
        os.makedirs(os.path.join(corpus_dir, target), exist_ok=True)
    for name in list(movies) + ["ffmpeg.swf", "freehep.swf"]:
        with open(os.path.join(data_dir, name), "rb") as f:
            write(os.path.join(corpus_dir, "SWFLoad", name.replace(".swf", "")), f.read())
    seed = 0
    for movie in (movies["images.swf"], movies["everytag.swf"]):
        for code, body, _ in movie.tags:
            if code in ("DefineBits", "JPEGTables", "DefineBitsJPEG2", "DefineBitsJPEG3", "DefineBitsLossless",
                        "DefineBitsLossless2"):
                # first byte: the tag code the target hands the body to
                write(os.path.join(corpus_dir, "SWFImage", "%02d_%s" % (seed, code)), bytes([TAG[code]]) + body)
                seed += 1


if __name__ == "__main__":
    main()
