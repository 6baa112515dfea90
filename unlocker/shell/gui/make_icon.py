#!/usr/bin/env python3
"""Draws the unlocker's application icon: an open padlock over a wave, 256 by 256 pixels,
written as unlocker_icon.png (RGBA). Pure Python, 4 x 4 samples a pixel for smooth edges.

Run it from this folder to remake the icon; the build uses the committed file."""
import math
import struct
import zlib

N = 256
S = 4  # samples a pixel along each axis

BG_TOP, BG_BOTTOM = (38, 110, 160), (20, 62, 104)
BODY, BODY_EDGE = (250, 196, 60), (160, 108, 18)
SHACKLE = (222, 228, 236)
KEYHOLE = (60, 40, 10)
WAVE = (255, 255, 255)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def colour_at(x, y):
    """The colour at one sample point, or None outside the icon."""
    if not inside_rounded(x, y, 8, 8, 248, 248, 44):
        return None
    t = (y - 8) / 240
    c = tuple(int(a + (b - a) * t) for a, b in zip(BG_TOP, BG_BOTTOM))
    # A wave along the bottom: the sea the demonstration product is about.
    wave = 206 + 9 * math.sin(x / 17.0)
    if abs(y - wave) < 4:
        c = WAVE
    # The shackle: a ring, its right leg lifted free of the body (open: unlocked).
    sx, sy, r_out, r_in = 118, 92, 50, 32
    d = math.hypot(x - sx, y - sy)
    on_ring = r_in <= d <= r_out and y <= sy
    left_leg = sx - r_out <= x <= sx - r_in and sy <= y <= 128
    if on_ring or left_leg:
        c = SHACKLE
    right_leg = sx + r_in <= x <= sx + r_out and sy <= y <= 104
    if right_leg:
        c = SHACKLE
    # The body with its edge and keyhole.
    if inside_rounded(x, y, 46, 120, 190, 214, 16):
        c = BODY_EDGE
        if inside_rounded(x, y, 52, 126, 184, 208, 12):
            c = BODY
            if math.hypot(x - 118, y - 156) <= 12 or (112 <= x <= 124 and 156 <= y <= 186):
                c = KEYHOLE
    return c


rows = []
for py in range(N):
    row = bytearray([0])  # filter type: none
    for px in range(N):
        acc = [0, 0, 0]
        covered = 0
        for sy in range(S):
            for sx in range(S):
                c = colour_at(px + (sx + 0.5) / S, py + (sy + 0.5) / S)
                if c is not None:
                    covered += 1
                    for i in range(3):
                        acc[i] += c[i]
        if covered:
            row += bytes(a // covered for a in acc) + bytes([255 * covered // (S * S)])
        else:
            row += bytes(4)
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
with open("unlocker_icon.png", "wb") as f:
    f.write(png)
