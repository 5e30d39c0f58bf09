#!/usr/bin/env python3
# Draws the game's eight own face icons (the faces a profile may take in place
# of a Mii) into icons/icon00.png to icons/icon07.png: a disc in the icon's
# colour with a white sign on it (star, moon, sun, heart, leaf, drop, bolt,
# cloud), 64 x 64, each pixel from 4 x 4 samples (plain shapes, standard
# library only). Run it again after changing a shape.
import math
import os
import sys

# The shared PNG writer of the content folder.
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

SIZE = 64
SAMPLES = 4
HERE = os.path.dirname(os.path.abspath(__file__))

WHITE = (255, 255, 255)
RIM = (40, 40, 40)


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def star(x, y):
    points = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        r = 20 if k % 2 == 0 else 8.5
        points.append((32 + r * math.cos(a), 33 + r * math.sin(a)))
    return inside_polygon(x, y, points)


def moon(x, y):
    return disc(x, y, 32, 32, 18) and not disc(x, y, 40, 26, 15)


def sun(x, y):
    if disc(x, y, 32, 32, 10):
        return True
    a = math.atan2(y - 32, x - 32)
    d = math.hypot(x - 32, y - 32)
    return 13 <= d <= 21 and math.cos(8 * a) > 0.6


def heart(x, y):
    return (disc(x, y, 24.5, 26, 8.5) or disc(x, y, 39.5, 26, 8.5) or
            inside_polygon(x, y, [(16.5, 29), (47.5, 29), (32, 47)]))


def leaf(x, y):
    u, v = (x - 32) * 0.7071 + (y - 32) * 0.7071, -(x - 32) * 0.7071 + (y - 32) * 0.7071
    body = (u / 21) ** 2 + (v / 10) ** 2 <= 1
    stem = -3 <= v <= 0 and 14 <= u <= 25
    return body or stem


def drop(x, y):
    return disc(x, y, 32, 37, 11) or inside_polygon(x, y, [(21.5, 35), (42.5, 35), (32, 13)])


def bolt(x, y):
    return inside_polygon(x, y, [(36, 11), (20, 35), (31, 35), (27, 53), (44, 27), (33, 27)])


def cloud(x, y):
    return (disc(x, y, 23, 36, 8) or disc(x, y, 33, 29, 11) or disc(x, y, 43, 36, 8) or
            (23 <= x <= 43 and 32 <= y <= 44))


ICONS = [
    (star, (220, 60, 50)),
    (moon, (40, 60, 150)),
    (sun, (240, 170, 20)),
    (heart, (210, 50, 120)),
    (leaf, (50, 150, 60)),
    (drop, (40, 140, 210)),
    (bolt, (130, 60, 170)),
    (cloud, (90, 170, 230)),
]


def pixel(shape, colour, px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            d = math.hypot(x - 32, y - 32)
            if d > 30:
                continue
            if d > 28:
                c = RIM
            elif shape(x, y):
                c = WHITE
            else:
                c = colour
            for k in range(3):
                acc[k] += c[k]
            acc[3] += 255
    n = SAMPLES * SAMPLES
    covered = acc[3] / 255
    if covered == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(acc[k] / covered)) for k in range(3)) + (int(round(acc[3] / n)),)


def main():
    for n, (shape, colour) in enumerate(ICONS):
        rows = [[pixel(shape, colour, x, y) for x in range(SIZE)] for y in range(SIZE)]
        write_png(os.path.join(HERE, "icons", "icon%02d.png" % n), rows)


if __name__ == "__main__":
    main()
