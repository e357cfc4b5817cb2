#!/usr/bin/env python3
"""Writes the wave fixtures of the sound tests into this folder.

sox makes the plain, 8-bit and MS-ADPCM files; the rest (extensible PCM, an ADPCM file
whose last block is cut short) is put together here. Every ADPCM file gets a ".decoded"
companion: the 16-bit little-endian samples an independent model of the decoder gives.
Run it again only to change the fixtures: sox (see setup.sh) must be installed.
"""

import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ADAPT = [230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230]


def sox(*args):
    subprocess.run(["sox", *args], check=True)


def chunks(data):
    pos, out = 12, []
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        out.append((cid, pos + 8, size))
        pos += 8 + size + (size & 1)
    return out


def riff(body_chunks):
    body = b"".join(cid + struct.pack("<I", len(b)) + b + (b"\0" if len(b) & 1 else b"") for cid, b in body_chunks)
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body


def decode_adpcm(data):
    """The decoder as the sample loader describes it, written apart from the engine's."""
    fmt = data_chunk = None
    for cid, off, size in chunks(data):
        if cid == b"fmt " and fmt is None:
            fmt = data[off:off + size]
        if cid == b"data" and data_chunk is None:
            data_chunk = data[off:off + size]
    channels, block = struct.unpack("<H", fmt[2:4])[0], struct.unpack("<H", fmt[12:14])[0]
    spb = struct.unpack("<H", fmt[18:20])[0]
    coefs = [struct.unpack("<hh", fmt[22 + 4 * i:26 + 4 * i]) for i in range(7)]
    out = []
    for b in range(len(data_chunk) // block):
        p = data_chunk[b * block:(b + 1) * block]
        st = []
        for ch in range(channels):
            idx = min(p[ch], 6)
            st.append({"c1": coefs[idx][0], "c2": coefs[idx][1]})
        o = channels
        for key in ("delta", "s1", "s2"):
            for ch in range(channels):
                v = struct.unpack("<h" if key != "delta" else "<H", p[o:o + 2])[0]
                st[ch][key] = v
                o += 2
        out += [st[ch]["s2"] for ch in range(channels)] + [st[ch]["s1"] for ch in range(channels)]
        codes = (spb - 2) * channels

        def nib(s, c):
            sc = c - 16 if c & 8 else c
            num = s["s1"] * s["c1"] + s["s2"] * s["c2"]
            pred = abs(num) // 256 * (1 if num >= 0 else -1)
            new = max(-32768, min(32767, pred + sc * s["delta"]))
            d = s["delta"] * ADAPT[c]
            s["delta"] = d >> 8 if d >= 4096 else 16
            s["s2"], s["s1"] = s["s1"], new
            return new

        for i in range(0, codes, 2):
            byte = p[o]
            o += 1
            out.append(nib(st[0], byte >> 4))
            if i + 1 < codes:
                out.append(nib(st[channels - 1], byte & 15))
    return struct.pack("<%dh" % len(out), *out)


def main():
    os.chdir(HERE)
    sox("-n", "-r", "22050", "-c", "1", "-b", "16", "pcm16_mono.wav", "synth", "0.05", "sine", "440")
    sox("-n", "-r", "22050", "-c", "2", "-b", "16", "pcm16_stereo.wav", "synth", "0.05", "sine", "440", "sine", "660")
    sox("-n", "-r", "22050", "-c", "1", "-b", "8", "pcm8.wav", "synth", "0.05", "sine", "440")
    sox("-n", "-r", "8000", "-c", "1", "-e", "ms-adpcm", "adpcm_mono_256.wav", "synth", "0.1", "sine", "300")
    sox("-n", "-r", "22050", "-c", "1", "-e", "ms-adpcm", "adpcm_mono_512.wav", "synth", "0.05", "sine", "500")
    sox("-n", "-r", "22050", "-c", "2", "-e", "ms-adpcm", "adpcm_stereo_1024.wav", "synth", "0.1",
        "sine", "300", "square", "200")

    # three whole blocks and 100 bytes of a fourth
    sox("-n", "-r", "8000", "-c", "1", "-e", "ms-adpcm", "tmp.wav", "synth", "0.25", "sine", "700")
    data = open("tmp.wav", "rb").read()
    os.remove("tmp.wav")
    parts = {cid: data[off:off + size] for cid, off, size in reversed(chunks(data))}
    open("adpcm_partial.wav", "wb").write(riff([(b"fmt ", parts[b"fmt "]), (b"data", parts[b"data"][:3 * 256 + 100])]))

    # the mono PCM file again as extensible PCM
    data = open("pcm16_mono.wav", "rb").read()
    parts = {cid: data[off:off + size] for cid, off, size in reversed(chunks(data))}
    pcm_guid = bytes([1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    fmt = b"\xfe\xff" + parts[b"fmt "][2:16] + struct.pack("<HHI", 22, 16, 4) + pcm_guid
    open("pcm16_extensible.wav", "wb").write(riff([(b"fmt ", fmt), (b"data", parts[b"data"])]))

    for name in ("adpcm_mono_256", "adpcm_mono_512", "adpcm_stereo_1024", "adpcm_partial"):
        open(name + ".decoded", "wb").write(decode_adpcm(open(name + ".wav", "rb").read()))


if __name__ == "__main__":
    main()
