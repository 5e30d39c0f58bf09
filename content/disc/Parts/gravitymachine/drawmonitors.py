#!/usr/bin/env python3
# Draws the gravity machine's monitor pictures and its shockwave ring
# (standard library only), 32 x 32 texels each: earth.png (a blue planet
# with green land on black), moon.png (a grey cratered moon), stars.png
# (scattered white stars on black) and ring.png (a soft white ring on
# transparent black). Run it again after changing a picture.
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
SIZE = 32


def picture(name, texel):
    rows = [[texel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    write_png(os.path.join(HERE, name), SIZE, SIZE, rows)


def disc(x, y):
    return math.hypot(x - 15.5, y - 15.5) / 11.0


def earth(x, y):
    r = disc(x, y)
    if r > 1.0:
        return (0, 0, 8, 255)
    land = math.sin(x * 0.55) + math.cos(y * 0.45 + x * 0.2) > 0.6
    return (40, 150, 50, 255) if land else (30, 80, 200, 255)


def moon(x, y):
    r = disc(x, y)
    if r > 1.0:
        return (0, 0, 0, 255)
    crater = any(math.hypot(x - cx, y - cy) < cr for cx, cy, cr in ((12, 12, 3), (20, 18, 4), (14, 22, 2)))
    value = 120 if crater else 180
    return (value, value, value + 5, 255)


def stars(x, y):
    lit = (x * 7 + y * 13) % 29 == 0 or (x * 11 + y * 5) % 37 == 0
    return (255, 255, 240, 255) if lit else (0, 0, 10, 255)


def ring(x, y):
    d = abs(disc(x, y) * 11.0 / 15.0 - 0.8)
    alpha = max(0, int(255 * (1.0 - d / 0.2)))
    return (255, 255, 255, alpha)


if __name__ == "__main__":
    picture("earth.png", earth)
    picture("moon.png", moon)
    picture("stars.png", stars)
    picture("ring.png", ring)
