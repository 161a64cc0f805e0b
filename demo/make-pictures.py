#!/usr/bin/env python3
"""Writes the small demo pictures that `make run` puts in its working directory.

Standard library only (zlib and struct make the PNG chunks). The names mix letter case on
purpose: the listing's file mask matches them without regard to case. Run it from anywhere;
the pictures land beside this script. The output is the same byte for byte on every run.
"""

import math
import struct
import zlib
from pathlib import Path

WIDTH, HEIGHT = 160, 120


def png(pixels):
    """An 8-bit RGB PNG of rows of (r, g, b) tuples."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def picture(shade):
    return [[shade(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]


def sunset(x, y):
    horizon = 80
    if math.hypot(x - 80, y - horizon) < 22 and y < horizon:
        return (255, 214, 92)
    if y < horizon:
        return mix((70, 40, 120), (250, 130, 60), y / horizon)
    ripple = 12 * math.sin(x / 6 + y)
    return mix((200, 90, 60), (30, 30, 80), (y - horizon + ripple / 4) / (HEIGHT - horizon))


def harbour(x, y):
    if 70 <= y < 78 and (20 <= x < 60 or 95 <= x < 130) and y - 70 < 8 - abs((x % 40) - 20) // 3:
        return (120, 60, 40)            # hulls
    if 40 <= y < 70 and x in (40, 112):
        return (90, 90, 90)             # masts
    if y < 60:
        return mix((150, 200, 240), (230, 240, 250), y / 60)
    return mix((40, 110, 160), (10, 50, 90), (y - 60) / 60 + 0.08 * math.sin(x / 5))


def forest(x, y):
    for cx in range(8, WIDTH, 22):
        top = 30 + (cx * 7) % 25
        if y >= top and abs(x - cx) <= (y - top) * 0.35:
            return mix((20, 90, 40), (10, 50, 20), (y - top) / 80)
    if y > 105:
        return (90, 70, 40)
    return mix((180, 220, 200), (120, 170, 150), y / HEIGHT)


def lake(x, y):
    ridge = 50 + 14 * math.sin(x / 17) + 6 * math.sin(x / 5)
    if y < ridge:
        return mix((120, 170, 230), (200, 225, 250), y / ridge)
    if y < 70:
        return mix((80, 90, 110), (60, 70, 80), (y - ridge) / 20)
    return mix((70, 130, 170), (30, 80, 120), (y - 70) / 50)


def dunes(x, y):
    crest = 60 + 18 * math.sin(x / 23) + 8 * math.cos(x / 9)
    if y < crest:
        return mix((250, 200, 120), (140, 190, 240), 1 - y / crest)
    return mix((230, 170, 90), (170, 110, 50), (y - crest) / (HEIGHT - crest + 1))


def orchard(x, y):
    for cx in range(20, WIDTH, 40):
        for cy in (35, 85):
            d = math.hypot(x - cx, y - cy)
            if d < 4 and (x + y) % 3 == 0:
                return (200, 30, 30)    # apples
            if d < 15:
                return (40, 130, 50)
            if abs(x - cx) < 3 and cy < y < cy + 22:
                return (100, 70, 40)
    return mix((200, 230, 160), (120, 170, 90), y / HEIGHT)


PICTURES = {
    "SUNSET.PNG": sunset,
    "harbour.png": harbour,
    "Forest.png": forest,
    "LAKE.PNG": lake,
    "dunes.PNG": dunes,
    "Orchard.Png": orchard,
}


def main():
    here = Path(__file__).resolve().parent
    for name, shade in PICTURES.items():
        (here / name).write_bytes(png(picture(shade)))
        print(name)


if __name__ == "__main__":
    main()
