#!/usr/bin/env python3
"""Writes LightWave object files ("LWO2" and the older "LWOB") for the reader's tests, fuzz seeds and benchmark.

Written from the chunk layouts alone, independently of the reader. Every number is big-endian; a chunk is a
four-character identifier, a U4 size and its data padded to even length; sub-chunks (inside surfaces, texture
blocks, clips and envelopes) have a U2 size. S0 strings end with a zero and are padded to even length; VX
indices take 2 bytes below 0xFF00 and 4 bytes (0xFF then 24 bits) otherwise, or when forced.

  lwo_writer.py --fixtures DIR     the named fixtures listed in FIXTURES (good files and damaged ones)
  lwo_writer.py --fuzz-seeds DIR   every fixture, as seeds for the reader's fuzz target
  lwo_writer.py --big OUT [--grid N]  a large "LWO2" grid of N x N quads with a UV map, for the benchmark
  lwo_writer.py --check-assimp     reads the "LWO2" fixtures back with `assimp dump` (Debian's assimp-utils)
                                   and checks that its points are ours, up to one swap and flip of axes

The fixtures and what they hold are described beside each builder below; tests read the same numbers back.
"""

import argparse
import math
import os
import struct
import sys


# ---- field encoders -------------------------------------------------------------------------------------

def u1(v):
    return struct.pack(">B", v & 0xFF)


def i1(v):
    return struct.pack(">b", v)


def u2(v):
    return struct.pack(">H", v & 0xFFFF)


def i2(v):
    return struct.pack(">h", v)


def u4(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def i4(v):
    return struct.pack(">i", v)


def f4(v):
    return struct.pack(">f", v)


def f4s(*vals):
    return b"".join(f4(v) for v in vals)


def id4(text):
    data = text.encode("ascii")
    assert len(data) == 4, text
    return data


def vx(index, long_form=False):
    if index < 0xFF00 and not long_form:
        return u2(index)
    assert index < (1 << 24)
    return bytes([0xFF, (index >> 16) & 0xFF, (index >> 8) & 0xFF, index & 0xFF])


def s0(text):
    data = text.encode("latin-1") + b"\0"
    if len(data) & 1:
        data += b"\0"
    return data


def pad(data):
    return data + b"\0" if len(data) & 1 else data


def chunk(ident, data, size=None):
    """A chunk; `size` overrides the stored size (damaged files) while the data stays as given."""
    return id4(ident) + u4(len(data) if size is None else size) + pad(data)


def sub(ident, data, size=None):
    return id4(ident) + u2(len(data) if size is None else size) + pad(data)


def form(kind, chunks, form_size=None):
    body = id4(kind) + b"".join(chunks)
    return id4("FORM") + u4(len(body) if form_size is None else form_size) + body


# ---- "LWO2" chunks --------------------------------------------------------------------------------------

def tags(names):
    return chunk("TAGS", b"".join(s0(n) for n in names))


def layr(index, name, flags=0, pivot=(0.0, 0.0, 0.0), parent=None):
    data = u2(index) + u2(flags) + f4s(*pivot) + s0(name)
    if parent is not None:
        data += u2(parent)
    return chunk("LAYR", data)


def pnts(points):
    return chunk("PNTS", b"".join(f4s(*p) for p in points))


def bbox(lo, hi):
    return chunk("BBOX", f4s(*lo, *hi))


def pols(polygons, kind="FACE", long_vx=False, flags=0):
    """polygons: lists of point indices; `flags` (high 6 bits of the count word) goes on every polygon."""
    data = id4(kind)
    for poly in polygons:
        data += u2((len(poly) & 0x3FF) | flags)
        data += b"".join(vx(p, long_vx) for p in poly)
    return chunk("POLS", data)


def ptag(kind, pairs):
    return chunk("PTAG", id4(kind) + b"".join(vx(p) + vx(v) for p, v in pairs))


def vmap(kind, dim, name, entries, per_polygon=False):
    """entries: (point, values) for "VMAP", (point, polygon, values) for "VMAD"."""
    data = id4(kind) + u2(dim) + s0(name)
    for entry in entries:
        if per_polygon:
            point, poly, values = entry
            data += vx(point) + vx(poly)
        else:
            point, values = entry
            data += vx(point)
        assert len(values) == dim
        data += f4s(*values)
    return chunk("VMAD" if per_polygon else "VMAP", data)


# ---- surfaces and texture blocks ----------------------------------------------------------------------

def surf(name, source, subs):
    return chunk("SURF", s0(name) + s0(source) + b"".join(subs))


def value_env(ident, value, envelope=0):
    return sub(ident, f4(value) + vx(envelope))


def tmap(size=(1.0, 1.0, 1.0), centre=(0.0, 0.0, 0.0), rotation=(0.0, 0.0, 0.0), falloff=None, oref=None, csys=None):
    subs = sub("SIZE", f4s(*size) + vx(0)) + sub("CNTR", f4s(*centre) + vx(0)) + sub("ROTA", f4s(*rotation) + vx(0))
    if falloff is not None:
        kind, vec = falloff
        subs += sub("FALL", u2(kind) + f4s(*vec) + vx(0))
    if oref is not None:
        subs += sub("OREF", s0(oref))
    if csys is not None:
        subs += sub("CSYS", u2(csys))
    return sub("TMAP", subs)


def texture_header(ordinal, channel, opacity=None, enabled=None, negative=None, axis=None):
    subs = sub("CHAN", id4(channel))
    if opacity is not None:
        kind, value = opacity
        subs += sub("OPAC", u2(kind) + f4(value) + vx(0))
    if enabled is not None:
        subs += sub("ENAB", u2(enabled))
    if negative is not None:
        subs += sub("NEGA", u2(negative))
    if axis is not None:
        subs += sub("AXIS", u2(axis))
    return s0(ordinal) + subs


def blok(block_type, header, attributes):
    """A "BLOK" sub-chunk: block type, header sub-chunk (its type repeats the block type), attributes."""
    head = sub(block_type, header)
    return sub("BLOK", head + attributes)


def imap_block(ordinal, channel, clip, projection=5, vmap_name="uvmap"):
    attrs = (tmap(size=(2.0, 2.0, 2.0), centre=(0.5, 0.0, 0.0), falloff=(1, (0.25, 0.0, 0.0)), oref="(none)", csys=1)
             + sub("PROJ", u2(projection)) + sub("AXIS", u2(2)) + sub("IMAG", vx(clip))
             + sub("WRAP", u2(1) + u2(2)) + value_env("WRPW", 3.0) + value_env("WRPH", 4.0)
             + sub("VMAP", s0(vmap_name)) + sub("AAST", u2(1) + f4(0.75)) + sub("PIXB", u2(1))
             + value_env("STCK", 0.5) + value_env("TAMP", 2.5))
    return blok("IMAP", texture_header(ordinal, channel, opacity=(0, 0.5), enabled=1, negative=0, axis=1), attrs)


def proc_block(ordinal, channel, func="Turbulence", data=b"\x01\x02\x03\x04"):
    attrs = tmap() + sub("AXIS", u2(0)) + sub("VALU", f4s(0.25, 0.5, 0.75)) + sub("FUNC", s0(func) + data)
    return blok("PROC", texture_header(ordinal, channel), attrs)


def grad_block(ordinal, channel, keys, ikeys):
    attrs = (tmap() + sub("PNAM", s0("Previous Layer")) + sub("INAM", s0("(none)")) + sub("GRST", f4(0.0))
             + sub("GREN", f4(1.0)) + sub("GRPT", u2(1))
             + sub("FKEY", b"".join(f4(inp) + f4s(*rgba) for inp, rgba in keys))
             + sub("IKEY", b"".join(u2(k) for k in ikeys)))
    return blok("GRAD", texture_header(ordinal, channel), attrs)


def shader_block(ordinal, name, data=b"\x00\x07", enabled=1):
    head = s0(ordinal) + sub("ENAB", u2(enabled))
    return sub("BLOK", sub("SHDR", head) + sub("FUNC", s0(name) + data))


# ---- clips and envelopes ------------------------------------------------------------------------------

def clip(index, source, attrs=b""):
    return chunk("CLIP", u4(index) + source + attrs)


def clip_still(name):
    return sub("STIL", s0(name))


def clip_sequence(digits, flags, offset, start, end, prefix, suffix):
    return sub("ISEQ", u1(digits) + u1(flags) + i2(offset) + i2(start) + i2(end) + s0(prefix) + s0(suffix))


def clip_attrs():
    return (sub("TIME", f4s(0.0, 2.0, 30.0)) + value_env("CONT", 0.5) + value_env("BRIT", 0.25)
            + value_env("SATR", 0.75) + value_env("HUE ", 0.125) + value_env("GAMM", 2.2)
            + sub("NEGA", u2(1)) + sub("IFLT", s0("Blur") + u2(3) + b"\x09\x08")
            + sub("PFLT", s0("Sharpen") + u2(4) + b"\x07\x06"))


def envl(index, keys, spans, kind=0x301, name="Position.X", pre=1, post=5, chan=None):
    """keys: (time, value); spans: (key position in file order, shape, parameters) following that key."""
    data = vx(index) + sub("TYPE", u2(kind)) + sub("NAME", s0(name)) + sub("PRE ", u2(pre)) + sub("POST", u2(post))
    for n, (time, value) in enumerate(keys):
        data += sub("KEY ", f4s(time, value))
        for at, shape, params in spans:
            if at == n:
                data += sub("SPAN", id4(shape) + f4s(*params))
    if chan is not None:
        data += sub("CHAN", s0(chan) + u2(0) + b"\x05\x05")
    return chunk("ENVL", data)


# ---- "LWOB" chunks ------------------------------------------------------------------------------------

def srfs(names):
    return chunk("SRFS", b"".join(s0(n) for n in names))


def pols5(polygons):
    """polygons: (point indices, surface number[, detail polygons]); a negative number carries details."""
    def encode(entry):
        points, surface = entry[0], entry[1]
        data = u2(len(points)) + b"".join(u2(p) for p in points) + i2(surface)
        if surface < 0:
            details = entry[2]
            data += u2(len(details)) + b"".join(encode(d) for d in details)
        return data
    return chunk("POLS", b"".join(encode(p) for p in polygons))


def surf5(name, subs):
    return chunk("SURF", s0(name) + b"".join(subs))


# ---- shared geometry ----------------------------------------------------------------------------------

# A box of distinct extents on each axis, so that a reader's axis swap shows.
CUBE_LO = (-1.0, -3.0, -5.0)
CUBE_HI = (2.0, 4.0, 6.0)
CUBE_POINTS = [(x, y, z) for z in (CUBE_LO[2], CUBE_HI[2])
               for x, y in ((CUBE_LO[0], CUBE_LO[1]), (CUBE_HI[0], CUBE_LO[1]), (CUBE_HI[0], CUBE_HI[1]), (CUBE_LO[0], CUBE_HI[1]))]
# Outward faces, listed clockwise seen from outside as the format wants.
CUBE_FACES = [[0, 1, 2, 3], [4, 7, 6, 5], [0, 4, 5, 1], [1, 5, 6, 2], [2, 6, 7, 3], [3, 7, 4, 0]]
CUBE_UVS = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0), (0.0, 0.25), (1.0, 0.25), (1.0, 0.75), (0.0, 0.75)]


def cube_lwo2(extra_chunks=(), faces=CUBE_FACES, ptags=None, with_bbox=True,
              vmad_entries=((0, 0, (0.5, 0.5)), (2, 0, (0.9, 0.9)))):
    """cube_lwo2: tags "red" "blue"; layer 0 "cube" (pivot 0.5 0 0); the 8 CUBE_POINTS; BBOX CUBE_LO..CUBE_HI (or none); 6 FACE
    quads; PTAG SURF faces 0-2 tag 0, 3-5 tag 1; PTAG SMGP all 0; VMAP TXUV "uvmap" over the 8 points; VMAD
    TXUV "uvmap" with (point 0, polygon 0) and (point 2, polygon 0); SURF "red" only (so "blue"
    is a default surface): COLR (1, 0, 0), DIFF 0.8, SMAN 0.5, SIDE 3, LINE (flags 1, size 2), an IMAP colour
    layer ordinal "\\x80", a PROC colour layer ordinal "\\x70" (sorted after it: ordinal bytes compare as signed), a GRAD bump layer of two
    keys, a texture for channel "XXXX" (dropped) and a shader "SuperShader"; CLIP 1 still "images/red.tga"
    with every attribute; CLIP 2 sequence "seq/frame" ".tga"; ENVL 1 of three keys, given out of time order."""
    chunks = [tags(["red", "blue"]), layr(0, "cube", pivot=(0.5, 0.0, 0.0)), pnts(CUBE_POINTS)]
    if with_bbox:
        chunks.append(bbox(CUBE_LO, CUBE_HI))
    chunks.append(pols(faces))
    if ptags is None:
        ptags = [(i, 0 if i < 3 else 1) for i in range(len(faces))]
    chunks.append(ptag("SURF", ptags))
    chunks.append(ptag("SMGP", [(i, 0) for i in range(len(faces))]))
    chunks.append(vmap("TXUV", 2, "uvmap", [(i, uv) for i, uv in enumerate(CUBE_UVS)]))
    chunks.append(vmap("TXUV", 2, "uvmap", vmad_entries, per_polygon=True))
    chunks.append(surf("red", "", [
        sub("COLR", f4s(1.0, 0.0, 0.0) + vx(0)), value_env("DIFF", 0.8), sub("SMAN", f4(0.5)), sub("SIDE", u2(3)),
        sub("LINE", u2(1) + f4(2.0)),
        imap_block("\x80", "COLR", 1), proc_block("\x70", "COLR"),
        grad_block("\x80", "BUMP", [(0.0, (1.0, 0.0, 0.0, 1.0)), (1.0, (0.0, 0.0, 1.0, 1.0))], [0, 1]),
        proc_block("\x80", "XXXX"), shader_block("\x80", "SuperShader")]))
    chunks.append(clip(1, clip_still("images/red.tga"), clip_attrs()))
    chunks.append(clip(2, clip_sequence(3, 1, 0, 1, 30, "seq/frame", ".tga")))
    chunks.append(envl(1, [(1.0, 10.0), (0.0, 0.0), (2.0, 5.0)],
                       [(0, "TCB ", (0.5, 0.0, 0.0)), (1, "LINE", ()), (2, "BEZ2", (0.1, 0.2, 0.3, 0.4))],
                       chan="Noise"))
    chunks.extend(extra_chunks)
    return form("LWO2", chunks)


def two_layers():
    """two_layers: no tags; layer 3 "base" (two PNTS chunks of 3 points each and two POLS chunks: the second
    chunk's triangle (0, 1, 2) addresses the second PNTS chunk, so it reads as 3, 4, 5), then layer 4 "top"
    with parent 3 whose triangle uses 4-byte VX indices and carries the high flag bits 0x0400; an unknown chunk
    "JUNK" of odd size 3 between them."""
    return form("LWO2", [
        layr(3, "base"),
        pnts([(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]), pols([[0, 1, 2]]),
        pnts([(0.0, 0.0, 1.0), (1.0, 0.0, 1.0), (0.0, 1.0, 1.0)]), pols([[0, 1, 2]]),
        chunk("JUNK", b"abc"),
        layr(4, "top", parent=3),
        pnts([(0.0, 0.0, 2.0), (0.0, 1.0, 2.0), (1.0, 0.0, 2.0)]),
        pols([[0, 1, 2]], long_vx=True, flags=0x0400)])


def cube_lwob(extra_subs=(), polygons=None):
    """cube_lwob: SRFS "white" "black"; 8 points; six quads: faces 0-3 surface 1, face 4 surface 2, face 5
    surface -2 with one detail triangle (0, 1, 2) of surface 1; SURF "white": COLR (255, 128, 0), FLAG 0x104,
    DIFF 0.75 (192/256), GLOS 1024, RIMG "images/env (sequence)", a CTEX "Planar Image Map" with TFLG 4
    (axis 2), TSIZ (2, 2, 2), TCTR (0, 0, 0), TVEL (1, 0, 0), TIMG "images/wall.tga", TAAS 0.5, TOPC 0.5; a
    DTEX procedural "Fractal Noise" with TCLR and TVAL; SHDR "plastic" with SDAT."""
    if polygons is None:
        polygons = [(f, 1) for f in CUBE_FACES[:4]] + [(CUBE_FACES[4], 2), (CUBE_FACES[5], -2, [([0, 1, 2], 1)])]
    subs = [sub("COLR", bytes([255, 128, 0, 0])), sub("FLAG", u2(0x104)), sub("DIFF", i2(192)), sub("GLOS", u2(1024)),
            sub("RIMG", s0("images/env (sequence)")),
            sub("CTEX", b"Planar Image Map\0"), sub("TFLG", u2(4)), sub("TSIZ", f4s(2.0, 2.0, 2.0)),
            sub("TCTR", f4s(0.0, 0.0, 0.0)), sub("TVEL", f4s(1.0, 0.0, 0.0)), sub("TIMG", s0("images/wall.tga")),
            sub("TAAS", f4(0.5)), sub("TOPC", f4(0.5)),
            sub("DTEX", b"Fractal Noise\0"), sub("TCLR", bytes([0, 255, 51, 0])), sub("TVAL", i2(128)),
            sub("SHDR", b"plastic\0"), sub("SDAT", b"\x01\x02")]
    subs.extend(extra_subs)
    return form("LWOB", [srfs(["white", "black"]), pnts(CUBE_POINTS), pols5(polygons), surf5("white", subs)])


def big_grid(n):
    """An n x n grid of quads in one layer, with a UV map and one surface: the benchmark's file."""
    points = [(float(x), float(y), 0.0) for y in range(n + 1) for x in range(n + 1)]
    faces = [[y * (n + 1) + x, y * (n + 1) + x + 1, (y + 1) * (n + 1) + x + 1, (y + 1) * (n + 1) + x]
             for y in range(n) for x in range(n)]
    uvs = [(i, (p[0] / n, p[1] / n)) for i, p in enumerate(points)]
    return form("LWO2", [tags(["grid"]), layr(0, "grid"), pnts(points), pols(faces),
                         ptag("SURF", [(i, 0) for i in range(len(faces))]), vmap("TXUV", 2, "uv", uvs),
                         surf("grid", "", [sub("SMAN", f4(math.radians(45.0)))])])


# ---- damaged files ------------------------------------------------------------------------------------

def damaged():
    """Damaged files: each must be refused, or read where the comment says so, and never crash or hang."""
    good = cube_lwo2()
    files = {
        "short_header": good[:11],
        "not_form": b"MROF" + good[4:],
        "other_type": good[:8] + b"LWO3" + good[12:],
        "cut_in_header": good[:14],
        "cut_in_points": good[:60],
        "cut_mid_file": good[:len(good) // 2],
        "cut_before_last": good[:-3],
        # A chunk size of 2^31 and more is negative as a count.
        "negative_chunk": form("LWO2", [chunk("JUNK", b"ab", size=0x80000000), pnts(CUBE_POINTS)]),
        "huge_points": form("LWO2", [chunk("PNTS", f4s(1, 2, 3), size=0x7FFFFFF0)]),
        "form_too_long": form("LWO2", [pnts(CUBE_POINTS)], form_size=0x7FFFFFFF),
        "empty_points": form("LWO2", [chunk("PNTS", b"")]),
        "short_points": form("LWO2", [chunk("PNTS", f4s(1.0, 2.0))]),
        "polygons_type_only": form("LWO2", [pnts(CUBE_POINTS), chunk("POLS", id4("FACE"))]),
        "corner_out_of_range": form("LWO2", [pnts(CUBE_POINTS), pols([[0, 1, 8]])]),
        "corner_far_out": form("LWO2", [pnts(CUBE_POINTS), pols([[0, 1, 0xFFFFFF]], long_vx=True)]),
        "corners_past_block": form("LWO2", [pnts(CUBE_POINTS),
                                            chunk("POLS", id4("FACE") + u2(4) + vx(0) + vx(1))]),
        "ptag_polygon_out_of_range": cube_lwo2(ptags=[(0, 0), (6, 1)]),
        "ptag_tag_out_of_range": cube_lwo2(ptags=[(0, 2)]),
        "vmap_point_out_of_range": form("LWO2", [pnts(CUBE_POINTS), vmap("TXUV", 2, "uv", [(8, (0.0, 0.0))])]),
        "vmad_polygon_out_of_range": form("LWO2", [pnts(CUBE_POINTS), pols([CUBE_FACES[0]]),
                                                   vmap("TXUV", 2, "uv", [(0, 1, (0.0, 0.0))], per_polygon=True)]),
        "vmap_no_entries": form("LWO2", [pnts(CUBE_POINTS), vmap("TXUV", 2, "uv", [])]),
        "tag_without_terminator": form("LWO2", [chunk("TAGS", b"ab")]),
        # Polygons but no tags at all: read, the polygons unsmoothed on the default surface.
        "polygons_without_tags": form("LWO2", [pnts(CUBE_POINTS), pols(CUBE_FACES)]),
        "func_without_data": cube_lwo2(extra_chunks=[surf("blue", "", [sub("BLOK", sub("PROC", texture_header(
            "\x80", "COLR")) + sub("FUNC", s0("Noise")))])]),
        "fkey_too_short": cube_lwo2(extra_chunks=[surf("blue", "", [grad_block("\x80", "COLR", [], [0])])]),
        "span_before_key": form("LWO2", [chunk("ENVL", vx(1) + sub("SPAN", id4("LINE")))]),
        "envelope_overrun": form("LWO2", [chunk("ENVL", vx(1) + id4("KEY ") + u2(40) + f4s(0.0, 1.0))]),
        "clip_overrun": form("LWO2", [chunk("CLIP", u4(1) + id4("STIL") + u2(40) + s0("a.tga"))]),
        "anim_without_data": form("LWO2", [clip(1, sub("ANIM", s0("movie") + s0("server")))]),
        "filter_without_data": form("LWO2", [clip(1, clip_still("a.tga"), sub("IFLT", s0("Blur") + u2(0)))]),
        "subchunk_overrun": cube_lwo2(extra_chunks=[chunk("SURF", s0("blue") + s0("") + id4("COLR") + u2(200)
                                                          + f4s(1.0, 1.0, 1.0))]),
        # Older form.
        "lwob_surface_zero": cube_lwob(polygons=[(CUBE_FACES[0], 0)]),
        "lwob_corner_out_of_range": cube_lwob(polygons=[([0, 1, 9], 1)]),
        "lwob_corners_past_block": form("LWOB", [srfs(["a"]), pnts(CUBE_POINTS), chunk("POLS", u2(5) + u2(0) + u2(1))]),
        # Texture sub-chunks before any texture are ignored; a clip named "(sequence)..." has an empty prefix.
        "lwob_texture_first": form("LWOB", [srfs(["a"]), pnts(CUBE_POINTS), pols5([(CUBE_FACES[0], 1)]),
                                            surf5("a", [sub("TFLG", u2(4)), sub("TSIZ", f4s(1, 1, 1)),
                                                        sub("TVEL", f4s(1, 0, 0)), sub("SDAT", b"xy"),
                                                        sub("RIMG", s0("(sequence)"))])]),
    }
    return files


FIXTURES = {
    "cube_lwo2.lwo": lambda: cube_lwo2(),
    "cube_lwo2_nobbox.lwo": lambda: cube_lwo2(with_bbox=False),
    "two_layers.lwo": two_layers,
    # A "VMAD" entry whose point is not a corner of its polygon is dropped.
    "vmad_stray.lwo": lambda: cube_lwo2(vmad_entries=((0, 0, (0.5, 0.5)), (5, 0, (0.9, 0.9)))),
    "cube_lwob.lwo": lambda: cube_lwob(),
}


# The "LWO2" files whose points another reader must agree with. Two "PNTS" chunks in one layer and stray
# "VMAD" entries are read as this format's loader defines them, which general tools do not follow.
ASSIMP_CHECKED = {
    "cube_lwo2.lwo": lambda: CUBE_POINTS,
    "cube_lwo2_nobbox.lwo": lambda: CUBE_POINTS,
    "big.lwo": lambda: [(float(x), float(y), 0.0) for y in range(21) for x in range(21)],
}


def check_assimp():
    import itertools
    import re
    import subprocess
    import tempfile
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, expected in ASSIMP_CHECKED.items():
            data = big_grid(20) if name == "big.lwo" else FIXTURES[name]()
            src = os.path.join(tmp, name)
            dump = os.path.join(tmp, name + ".xml")
            write(src, data)
            run = subprocess.run(["assimp", "dump", src, dump], capture_output=True, text=True, timeout=120)
            if run.returncode != 0 or not os.path.exists(dump):
                print("%s: assimp could not read it: %s" % (name, run.stdout[-300:] + run.stderr[-300:]))
                failures += 1
                continue
            text = open(dump).read()
            theirs = set()
            for block in re.findall(r"<Positions[^>]*>(.*?)</Positions>", text, re.S):
                nums = [float(v) for v in block.split()]
                theirs.update(tuple(round(v, 4) for v in nums[i:i + 3]) for i in range(0, len(nums), 3))
            ours = [tuple(round(v, 4) for v in p) for p in expected()]
            match = None
            for perm in itertools.permutations(range(3)):
                for signs in itertools.product((1.0, -1.0), repeat=3):
                    mapped = {tuple(round(signs[k] * p[perm[k]], 4) + 0.0 for k in range(3)) for p in ours}
                    if mapped == theirs:
                        match = (perm, signs)
            if match is None:
                print("%s: assimp's %d points are not our %d" % (name, len(theirs), len(set(ours))))
                failures += 1
            else:
                print("%s: %d points agree (axes %s, signs %s)" % (name, len(theirs), match[0], match[1]))
    return 1 if failures else 0


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fixtures", metavar="DIR")
    parser.add_argument("--fuzz-seeds", metavar="DIR")
    parser.add_argument("--big", metavar="OUT")
    parser.add_argument("--grid", type=int, default=300)
    parser.add_argument("--check-assimp", action="store_true")
    args = parser.parse_args()
    if args.check_assimp:
        return check_assimp()
    if not (args.fixtures or args.fuzz_seeds or args.big):
        parser.error("nothing to write")
    files = {name: make() for name, make in FIXTURES.items()}
    files.update({"bad_" + name + ".lwo": data for name, data in damaged().items()})
    if args.fixtures:
        for name, data in files.items():
            write(os.path.join(args.fixtures, name), data)
    if args.fuzz_seeds:
        for name, data in files.items():
            write(os.path.join(args.fuzz_seeds, name.replace(".lwo", "")), data)
    if args.big:
        write(args.big, big_grid(args.grid))
    return 0


if __name__ == "__main__":
    sys.exit(main())
