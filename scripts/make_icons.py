#!/usr/bin/env python3
"""Draws the kit's two application icons, 256 x 256 RGBA, 4 x 4 samples a pixel for smooth
edges, in pure Python:

- the order desk's: an order form on a teal tile, sealed with a gold check mark, as
  orvandel/shell/images/orvandel.png and orvandel.svg;
- the unlocker's: an open padlock over a wave, as unlocker/shell/gui/unlocker_icon.png;
- the desk's icon at the icon theme's smaller sizes (16 to 128 pixels), for the package, as
  packaging/icons/NxN.png.

Run it to remake them; the build and the desktop file use the committed files."""
import math
import struct
import zlib
from pathlib import Path

SIZE = 256
SS = 4  # samples per pixel along each axis


def in_round_rect(x, y, r):
    left, top, right, bottom, rad = r
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + rad), right - rad)
    cy = min(max(y, top + rad), bottom - rad)
    return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad


def render(colour_at, mean, size=SIZE):
    """The PNG rows of a `size` x `size` icon: each pixel the mean of its samples' colours (by
    `mean(total, count)`), its opacity the share of samples inside the icon. Smaller icons
    take more samples a pixel, so that they are as smooth."""
    ss = SS * SIZE // size
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for j in range(ss):
                for i in range(ss):
                    c = colour_at((px + (i + 0.5) / ss) * scale, (py + (j + 0.5) / ss) * scale)
                    if c is not None:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits:
                row += bytes([mean(a, hits) for a in acc]) + bytes([mean(255 * hits, ss * ss)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels, size=SIZE):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


# The order desk's icon.
TEAL_TOP = (18, 92, 112)
TEAL_BOTTOM = (10, 52, 74)
PAPER = (250, 248, 240)
INK = (120, 136, 150)
GOLD = (232, 170, 40)
GOLD_RIM = (176, 118, 20)
WHITE = (255, 255, 255)

TILE = (16, 16, 240, 240, 40)        # left, top, right, bottom, corner radius
SHEET = (62, 40, 178, 200, 10)
FOLD = 30                              # the dog-ear at the sheet's top right
LINES = [(80, 78 + 22 * i, 160 if i < 4 else 124) for i in range(5)]  # x0, y, x1
LINE_W = 8
SEAL = (176, 176, 42, 6)               # centre x, y, radius, rim width
CHECK = [(156, 178), (171, 193), (198, 162)]
CHECK_W = 11


def in_sheet(x, y):
    left, top, right, bottom, _ = SHEET
    if not in_round_rect(x, y, SHEET):
        return False
    return (right - x) + (y - top) >= FOLD  # the corner folded away


def in_fold(x, y):
    """The flap folded down over the sheet, below the cut corner."""
    left, top, right, bottom, _ = SHEET
    return right - FOLD <= x <= right and top <= y <= top + FOLD and (right - x) + (y - top) >= FOLD


def seg_dist(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def desk_colour_at(x, y):
    """The colour and opacity of one sample."""
    if not in_round_rect(x, y, TILE):
        return None
    sx, sy, sr, rim = SEAL
    d = math.hypot(x - sx, y - sy)
    if min(seg_dist(x, y, CHECK[0], CHECK[1]), seg_dist(x, y, CHECK[1], CHECK[2])) <= CHECK_W / 2:
        return WHITE
    if d <= sr - rim:
        return GOLD
    if d <= sr:
        return GOLD_RIM
    if in_fold(x, y):
        return (214, 210, 196)
    if in_sheet(x, y):
        for x0, ly, x1 in LINES:
            if x0 <= x <= x1 and abs(y - ly) <= LINE_W / 2:
                return INK
        return PAPER
    t = (y - TILE[1]) / (TILE[3] - TILE[1])
    return tuple(round(a + (b - a) * t) for a, b in zip(TEAL_TOP, TEAL_BOTTOM))


def svg():
    hexc = lambda c: "#%02x%02x%02x" % c
    l, t, r, b, rad = TILE
    sl, st, sr_, sb, srad = SHEET
    sx, sy, radius, rim = SEAL
    sheet = (f"M{sl + srad},{st} L{sr_ - FOLD},{st} L{sr_},{st + FOLD} L{sr_},{sb - srad} "
             f"Q{sr_},{sb} {sr_ - srad},{sb} L{sl + srad},{sb} Q{sl},{sb} {sl},{sb - srad} "
             f"L{sl},{st + srad} Q{sl},{st} {sl + srad},{st} Z")
    lines = "\n".join(
        f'  <line x1="{x0}" y1="{y}" x2="{x1}" y2="{y}" stroke="{hexc(INK)}" stroke-width="{LINE_W}"/>'
        for x0, y, x1 in LINES)
    check = " ".join(f"{x},{y}" for x, y in CHECK)
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hexc(TEAL_TOP)}"/>
      <stop offset="1" stop-color="{hexc(TEAL_BOTTOM)}"/>
    </linearGradient>
  </defs>
  <rect x="{l}" y="{t}" width="{r - l}" height="{b - t}" rx="{rad}" fill="url(#tile)"/>
  <path d="{sheet}" fill="{hexc(PAPER)}"/>
  <path d="M{sr_ - FOLD},{st} L{sr_ - FOLD},{st + FOLD} L{sr_},{st + FOLD} Z" fill="#d6d2c4"/>
{lines}
  <circle cx="{sx}" cy="{sy}" r="{radius - rim / 2}" fill="{hexc(GOLD)}" stroke="{hexc(GOLD_RIM)}" stroke-width="{rim}"/>
  <polyline points="{check}" fill="none" stroke="#ffffff" stroke-width="{CHECK_W}" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
'''


# The unlocker's icon.
BG_TOP, BG_BOTTOM = (38, 110, 160), (20, 62, 104)
BODY, BODY_EDGE = (250, 196, 60), (160, 108, 18)
SHACKLE = (222, 228, 236)
KEYHOLE = (60, 40, 10)
WAVE = (255, 255, 255)


def unlocker_colour_at(x, y):
    """The colour at one sample point, or None outside the icon."""
    if not in_round_rect(x, y, (8, 8, 248, 248, 44)):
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
    if in_round_rect(x, y, (46, 120, 190, 214, 16)):
        c = BODY_EDGE
        if in_round_rect(x, y, (52, 126, 184, 208, 12)):
            c = BODY
            if math.hypot(x - 118, y - 156) <= 12 or (112 <= x <= 124 and 156 <= y <= 186):
                c = KEYHOLE
    return c


if __name__ == "__main__":
    root = Path(__file__).resolve().parent.parent
    desk = root / "orvandel" / "shell" / "images"
    (desk / "orvandel.png").write_bytes(png(render(desk_colour_at, lambda t, n: round(t / n))))
    (desk / "orvandel.svg").write_text(svg())
    theme = root / "packaging" / "icons"
    theme.mkdir(exist_ok=True)
    for size in (16, 24, 32, 48, 64, 128):
        (theme / f"{size}x{size}.png").write_bytes(
            png(render(desk_colour_at, lambda t, n: round(t / n), size), size))
    (root / "unlocker" / "shell" / "gui" / "unlocker_icon.png").write_bytes(
        png(render(unlocker_colour_at, lambda t, n: t // n)))
