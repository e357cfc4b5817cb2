#!/usr/bin/python3
"""Measures rendered PCM independently of the renderer, with numpy.

    analyse_render.py FILE RATE CHANNELS FROM TO

FILE holds signed 16-bit little-endian frames; FROM and TO are frame numbers.
Prints one "name value" line each: the strongest frequency of each channel
(Hann window, zero-padded FFT, parabolic peak) and each channel's RMS and peak.
"""

import sys

import numpy as np


def strongest(x, rate):
    if not np.any(x):
        return 0.0
    w = x * np.hanning(len(x))
    n = 1 << int(np.ceil(np.log2(len(x) * 8)))
    spectrum = np.abs(np.fft.rfft(w, n))
    k = int(np.argmax(spectrum[1:])) + 1
    if 1 <= k < len(spectrum) - 1:
        a, b, c = np.log(spectrum[k - 1: k + 2] + 1e-12)
        k = k + 0.5 * (a - c) / (a - 2 * b + c)
    return k * rate / n


def main():
    path, rate, channels, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    frames = np.fromfile(path, dtype="<i2").astype(np.float64).reshape(-1, channels)[start:end]
    for c, name in enumerate(["left", "right"][:channels]):
        x = frames[:, c]
        print(f"pitch_{name} {strongest(x, rate):.3f}")
        print(f"rms_{name} {np.sqrt(np.mean(x * x)):.3f}")
        print(f"peak_{name} {np.max(np.abs(x)):.1f}")


if __name__ == "__main__":
    main()
