#!/usr/bin/env python3
"""Draws the page's home-screen icons (icon-192.png, icon-512.png) into the folder given: a pink
sun over a winding road on the game's night purple, drawn from shapes in code (no picture is
read), written as PNG with zlib alone. Called by the web build after linking."""
import math
import os
import struct
import sys
import zlib

BACKGROUND = (18, 12, 34)
PINK = (255, 122, 182)
LILAC = (205, 184, 255)
ROAD = (42, 31, 74)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def pixel(u, v):
    """The colour at (u, v) in 0..1, y down; shapes are edged over one pixel's width."""
    colour = mix(BACKGROUND, (42, 20, 70), v)
    # The sun, a disc above the middle.
    d = math.hypot(u - 0.5, v - 0.42) - 0.2
    colour = mix(colour, PINK, max(0.0, min(1.0, 0.5 - d * SIZE)))
    # The road: a band that winds from the bottom towards the sun, narrowing with distance.
    if v > 0.55:
        t = (v - 0.55) / 0.45
        centre = 0.5 + 0.12 * math.sin(t * 5.0) * t
        half = 0.03 + 0.3 * t
        e = abs(u - centre) - half
        colour = mix(colour, ROAD, max(0.0, min(1.0, 0.5 - e * SIZE)))
        stripe = abs(u - centre) < 0.012 + 0.01 * t and int(t * 9) % 2 == 0
        if stripe:
            colour = LILAC
    return colour


def png(size):
    global SIZE
    SIZE = size
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel((x + 0.5) / size, (y + 0.5) / size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


SIZE = 1
if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for size in (192, 512):
        path = os.path.join(out, "icon-%d.png" % size)
        data = png(size)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old != data:
            with open(path, "wb") as f:
                f.write(data)
