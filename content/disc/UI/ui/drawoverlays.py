#!/usr/bin/env python3
# Draws the in-game overlays' cells into overlays.png (plain shapes, standard
# library only): the tool-tip box, the A and B button hints, the parts menu's
# top and bottom caps and its slot, and the coin. The parts menu's cells are
# near white, since each player's menu tints them with his colour. The cells
# are written to overlays.json and joined to "UISpriteSet": the sprite set's
# description, cursors.json, keeps its own cells and gets these (those of the
# texture "OverlaySheet") replaced. Run it again after changing a shape.
import os
import sys

# The shared PNG writer of the content folder.
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells, table  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 256
TEXTURE = "OverlaySheet"

TIP_FILL = (252, 244, 196, 255)
TIP_FRAME = (96, 84, 40, 255)
HINT_FILL = (236, 236, 240, 255)
HINT_FRAME = (60, 60, 72, 255)
LETTER = (30, 60, 170, 255)
MENU_FILL = (244, 244, 244, 255)
MENU_FRAME = (150, 150, 150, 255)
SLOT_INNER = (214, 214, 214, 255)
COIN_FILL = (236, 184, 36, 255)
COIN_RIM = (150, 104, 16, 255)
COIN_MARK = (255, 232, 120, 255)

pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
cells = []


def paint(rect, shape, colour):
    # Every texel of the rectangle whose centre the shape holds (cell coordinates).
    l, t, r, b = rect
    for y in range(t, b):
        for x in range(l, r):
            if shape(x - l + 0.5, y - t + 0.5):
                pixels[y][x] = colour


def bar(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def polygon(points):
    def inside(px, py):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def cell(name, rect, layers):
    for shape, colour in layers:
        paint(rect, shape, colour)
    cells.append({"name": name, "texture": TEXTURE, "rect": list(rect)})


def framed(w, h, fill, frame, edge=2):
    return [(bar(0, 0, w, h), frame), (bar(edge, edge, w - edge, h - edge), fill)]


# The tool-tip box: a pale fill in a thin frame, stretched over the box.
cell("Tooltip0", (0, 0, 32, 32), framed(32, 32, TIP_FILL, TIP_FRAME, 1))
# The button hints: a round key with its letter.
LETTER_A = union(polygon([(24, 9), (14, 39), (19, 39), (24, 22), (29, 39), (34, 39)]), bar(19, 28, 29, 32))
LETTER_B = union(bar(16, 10, 21, 38), disc(25, 17, 7), disc(26, 31, 8))
LETTER_B_HOLES = union(bar(21, 15, 25, 19), disc(25, 17, 2.5), bar(21, 28, 26, 34), disc(26, 31, 3))
cell("ButtonA0", (32, 0, 80, 48), [(disc(24, 24, 23), HINT_FRAME), (disc(24, 24, 20), HINT_FILL), (LETTER_A, LETTER)])
cell("ButtonB0", (80, 0, 128, 48), [(disc(24, 24, 23), HINT_FRAME), (disc(24, 24, 20), HINT_FILL), (LETTER_B, LETTER),
                                    (LETTER_B_HOLES, HINT_FILL)])
# The parts menu: the top cap, the bottom cap (rounded on their outer side)
# and the slot with a sunken middle for the part's icon.
cell("MenuGamePartsCaps0", (0, 48, 64, 64),
     [(union(bar(8, 0, 56, 16), bar(0, 8, 64, 16), disc(8, 8, 8), disc(56, 8, 8)), MENU_FRAME),
      (union(bar(9, 2, 55, 16), bar(2, 9, 62, 16), disc(9, 9, 7), disc(55, 9, 7)), MENU_FILL)])
cell("MenuGamePartsCaps1", (64, 48, 128, 64),
     [(union(bar(8, 0, 56, 16), bar(0, 0, 64, 8), disc(8, 8, 8), disc(56, 8, 8)), MENU_FRAME),
      (union(bar(9, 0, 55, 14), bar(2, 0, 62, 7), disc(9, 7, 7), disc(55, 7, 7)), MENU_FILL)])
cell("MenuGamePartsMiddle0", (128, 0, 192, 64),
     [(bar(0, 0, 64, 64), MENU_FRAME), (bar(2, 0, 62, 64), MENU_FILL), (bar(8, 6, 56, 58), SLOT_INNER)])
# The coin.
cell("CoinIcon1", (192, 0, 224, 32),
     [(disc(16, 16, 15), COIN_RIM), (disc(16, 16, 12.5), COIN_FILL), (bar(14, 8, 18, 24), COIN_MARK)])


write_png(os.path.join(HERE, "overlays.png"), pixels)
with open(os.path.join(HERE, "overlays.json"), "w") as out:
    out.write('{\n  "textures": ["%s"],\n  "cells": %s\n}\n' % (TEXTURE, table(cells)))

# Joined to the UI sprite set: its other cells as they are, ours after them.
join_cells(os.path.join(HERE, "cursors.json"), TEXTURE, cells)
