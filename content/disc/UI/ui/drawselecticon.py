#!/usr/bin/env python3
# Draws the icon choice's arrows into selecticon.png ("Arrows0" points left,
# "Arrows1" right, 32 x 32 each, standard library only), joins their cells
# (those of the texture "SelectIconSheet") to the UI sprite set's
# description, cursors.json, keeping every other cell, and writes the
# layout "MenuSelectIconMiiCanvasPanel" (selecticon.json): the title, eight
# icon buttons in two rows of four, the name and page labels, the two
# arrows and the cancel panel with its button. Run it again after a change.
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "SelectIconSheet"
W, H = 64, 32
CLEAR = (0, 0, 0, 0)
FILL = (250, 214, 72, 255)
EDGE = (120, 80, 20, 255)

pixels = [[CLEAR] * W for _ in range(H)]


def arrow(x0, left):
    # A triangle with a dark edge, its tip 4 pixels from the cell's side.
    for y in range(H):
        for x in range(32):
            u = x if left else 31 - x
            half = (u - 4) * 12.0 / 22.0  # half height at this column
            dy = abs(y + 0.5 - 16)
            if u < 4 or u > 26 or dy > half + 0.5:
                continue
            pixels[y][x0 + x] = EDGE if (dy > half - 1.5 or u > 25) else FILL


arrow(0, True)
arrow(32, False)
cells = [{"name": "Arrows0", "texture": TEXTURE, "rect": [0, 0, 32, 32]},
         {"name": "Arrows1", "texture": TEXTURE, "rect": [32, 0, 64, 32]}]
write_png(os.path.join(HERE, "selecticon.png"), pixels)


join_cells(os.path.join(HERE, "cursors.json"), TEXTURE, cells)

# The layout: 420 x 330, icons of 64 on a pitch of 84.
children = [{"class": "FLabel", "name": "TitleLabel", "rect": [20, 12, 400, 48], "flags": {"IgnoreHitTest": True}}]
for s in range(8):
    left = 52 + 84 * (s % 4)
    top = 60 + 84 * (s // 4)
    children.append({"class": "FButton", "name": "Icon%dButton" % s, "rect": [left, top, left + 64, top + 64]})
children += [
    {"class": "FLabel", "name": "NameLabel", "rect": [20, 228, 400, 256], "flags": {"IgnoreHitTest": True}},
    {"class": "FButton", "name": "ArrowLeftButton", "rect": [12, 100, 44, 132]},
    {"class": "FButton", "name": "ArrowRightButton", "rect": [376, 100, 408, 132]},
    {"class": "FLabel", "name": "PageNumberLabel", "rect": [20, 262, 150, 314], "flags": {"IgnoreHitTest": True}},
    {"class": "FCanvasPanel", "name": "CancelCanvasPanel", "rect": [300, 262, 396, 318],
     "children": [{"class": "FButton", "name": "CancelButton", "rect": [24, 4, 72, 52]}]},
]
with open(os.path.join(HERE, "selecticon.json"), "w") as out:
    json.dump({"class": "FCanvasPanel", "width": 420, "height": 330, "children": children}, out, indent=1)
    out.write("\n")
