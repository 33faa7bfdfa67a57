#!/usr/bin/env python3
"""Draws the application icon: a dark rounded tile with a cyan ring and a
warm core, the console's palette. Writes icon.png (256x256 RGBA, the one the
console embeds), icon-128.png and icon-48.png (the same drawing, each pixel
the mean of 4x4 samples) and icon.svg (the same shapes, for any size)."""
import math, struct, zlib, pathlib

N = 256
TILE, TILE_HALF, TILE_RADIUS = (14, 20, 34), 124, 28
RING, RING_RADIUS, RING_WIDTH = (56, 220, 235), 78, 20
EDGE, EDGE_WIDTH = (28, 90, 110), 4
CORE, CORE_RADIUS = (255, 176, 72), 34
CORE_EDGE = 3

def pixel(cx, cy):
    """The colour at (cx, cy), in pixels of the 256 drawing from its centre."""
    # rounded square tile
    q = max(abs(cx) - (TILE_HALF - TILE_RADIUS), 0), max(abs(cy) - (TILE_HALF - TILE_RADIUS), 0)
    corner = math.hypot(*q) - TILE_RADIUS
    if corner > 0.5:
        return (0, 0, 0, 0)
    alpha = 255 if corner < -0.5 else int(255 * (0.5 - corner))
    r = math.hypot(cx, cy)
    col = TILE
    if abs(r - RING_RADIUS) < RING_WIDTH / 2:
        col = RING
    elif r < CORE_RADIUS:
        col = CORE
    elif abs(r - RING_RADIUS) < RING_WIDTH / 2 + EDGE_WIDTH or abs(r - CORE_RADIUS) < CORE_EDGE:
        col = EDGE
    return col + (alpha,)

def sampled(x, y, size, samples):
    if samples == 1:
        return pixel(x - 127.5, y - 127.5)
    scale = N / size
    acc = [0.0] * 4
    for i in range(samples):
        for j in range(samples):
            sx = (x + (i + 0.5) / samples) * scale - 128
            sy = (y + (j + 0.5) / samples) * scale - 128
            r, g, b, a = pixel(sx, sy)
            acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a]
    alpha = acc[3] / (samples * samples)
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),)

def png(size, samples):
    rows = b"".join(b"\x00" + b"".join(bytes(sampled(x, y, size, samples)) for x in range(size)) for y in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")

def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb

def svg():
    c, edge = N // 2, TILE_HALF
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{N}" height="{N}" viewBox="0 0 {N} {N}">
  <rect x="{c - edge}" y="{c - edge}" width="{2 * edge}" height="{2 * edge}" rx="{TILE_RADIUS}" fill="{hex_colour(TILE)}"/>
  <circle cx="{c}" cy="{c}" r="{RING_RADIUS}" fill="none" stroke="{hex_colour(EDGE)}" stroke-width="{RING_WIDTH + 2 * EDGE_WIDTH}"/>
  <circle cx="{c}" cy="{c}" r="{RING_RADIUS}" fill="none" stroke="{hex_colour(RING)}" stroke-width="{RING_WIDTH}"/>
  <circle cx="{c}" cy="{c}" r="{CORE_RADIUS + CORE_EDGE}" fill="{hex_colour(EDGE)}"/>
  <circle cx="{c}" cy="{c}" r="{CORE_RADIUS}" fill="{hex_colour(CORE)}"/>
</svg>
"""

here = pathlib.Path(__file__).parent
(here / "icon.png").write_bytes(png(N, 1))
for size in (128, 48):
    (here / f"icon-{size}.png").write_bytes(png(size, 4))
(here / "icon.svg").write_text(svg())
