#!/usr/bin/env python3
"""Draws the demonstration product's logo: an 8-bit Windows bitmap, 128 by 128 pixels.

Run it from this folder to remake logo.bmp; the build uses the committed file."""
import math
import struct

W = H = 128
palette = []
for i in range(256):
    if i < 128:   # sky: pale to deeper blue
        t = i / 127
        palette.append((int(250 - 90 * t), int(240 - 60 * t), int(200 - 120 * t)))  # B,G,R
    elif i < 224:  # sea: deep teal bands
        t = (i - 128) / 95
        palette.append((int(160 - 90 * t), int(120 - 60 * t), int(20 + 10 * t)))
    elif i < 240:  # sun
        palette.append((60, 200, 255))
    else:          # white foam and outline
        palette.append((255, 255, 255) if i == 240 else (40, 30, 20))

rows = []
for y in range(H):          # y = 0 is the top row
    row = bytearray()
    for x in range(W):
        wave = 70 + 8 * math.sin(x / 9.0) + 4 * math.sin(x / 3.7 + 1)
        sun = (x - 88) ** 2 + (y - 36) ** 2
        if x < 3 or y < 3 or x >= W - 3 or y >= H - 3:
            c = 241
        elif abs(y - wave) < 1.5:
            c = 240
        elif y > wave:
            band = int((y - wave) / 6) % 2
            c = 128 + min(95, int((y - wave) * 1.6)) - band * 6
        elif sun < 18 ** 2:
            c = 224
        else:
            c = min(127, y * 2)
        row.append(c)
    rows.append(bytes(row))

bits = b"".join(reversed(rows))     # bottom-up, rows already a multiple of four
colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for b, g, r in palette)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
offset = 14 + len(info) + len(colours)
header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
with open("logo.bmp", "wb") as f:
    f.write(header + info + colours + bits)
