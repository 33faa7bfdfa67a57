#!/usr/bin/env python3
"""Draws the 256x256 RGBA application icon (icon.png): a dark rounded tile
with a cyan ring and a warm core, the console's palette."""
import math, struct, zlib, pathlib

N = 256

def pixel(x, y):
    cx, cy = x - 127.5, y - 127.5
    # rounded square tile
    q = max(abs(cx) - 96, 0), max(abs(cy) - 96, 0)
    corner = math.hypot(*q) - 28
    if corner > 0.5:
        return (0, 0, 0, 0)
    alpha = 255 if corner < -0.5 else int(255 * (0.5 - corner))
    r = math.hypot(cx, cy)
    col = (14, 20, 34)
    if abs(r - 78) < 10:
        col = (56, 220, 235)
    elif r < 34:
        col = (255, 176, 72)
    elif abs(r - 78) < 14 or abs(r - 34) < 3:
        col = (28, 90, 110)
    return col + (alpha,)

rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(N)) for y in range(N))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
pathlib.Path(__file__).with_name("icon.png").write_bytes(png)
