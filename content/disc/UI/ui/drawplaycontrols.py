#!/usr/bin/env python3
# Writes the play controls' content of the storage "UI"
# (standard library only): the sheet ui/playcontrols.png ("PlayControlsSheet")
# with the simulation state button's pictures "Mode0" (stopped: a green
# start triangle), "Mode1" (running: a red stop square) and "Mode2" (paused:
# two amber bars) and the award pop-up's background "AwardPopup0", joined to
# "UISpriteSet" (ui/cursors.json keeps its other cells); and the button's
# layout ui/simstate.json with its 16:9 twin. Run it again after changing
# them; it rewrites every file it writes.
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "PlayControlsSheet"
WIDTH, HEIGHT = 256, 128
CLEAR = (0, 0, 0, 0)
FACE = (236, 236, 240, 255)
RIM = (50, 56, 70, 255)
GO = (40, 170, 70, 255)
STOP = (210, 50, 40, 255)
PAUSE = (230, 170, 30, 255)
POPUP_FILL = (250, 240, 200, 235)
POPUP_FRAME = (120, 90, 30, 255)
BUTTON = 64


class Picture:
    def __init__(self):
        self.rows = [[CLEAR] * WIDTH for _ in range(HEIGHT)]

    def shape(self, x0, y0, x1, y1, inside, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                if inside(x + 0.5 - x0, y + 0.5 - y0):
                    self.rows[y][x] = colour


def disc(r, c=BUTTON / 2):
    return lambda x, y: (x - c) ** 2 + (y - c) ** 2 < r * r


def draw():
    p = Picture()
    cells = []

    def cell(name, x, y, w, h):
        cells.append({"name": name, "texture": TEXTURE, "rect": [x, y, x + w, y + h]})

    marks = (
        ("Mode0", GO, lambda x, y: 22 <= x <= 46 and abs(y - 32) < (46 - x) * 0.6),
        ("Mode1", STOP, lambda x, y: 20 <= x < 44 and 20 <= y < 44),
        ("Mode2", PAUSE, lambda x, y: 20 <= y < 44 and (20 <= x < 28 or 36 <= x < 44)),
    )
    for index, (name, colour, mark) in enumerate(marks):
        x = index * BUTTON
        p.shape(x, 0, x + BUTTON, BUTTON, disc(31), RIM)
        p.shape(x, 0, x + BUTTON, BUTTON, disc(27), FACE)
        p.shape(x, 0, x + BUTTON, BUTTON, mark, colour)
        cell(name, x, 0, BUTTON, BUTTON)
    # AwardPopup0: a rounded cream plate in a brown frame, stretched over the panel.
    def plate(inset, radius):
        def inside(x, y):
            w, h = 128 - 2 * inset, 64 - 2 * inset
            x, y = x - inset, y - inset
            if x < 0 or y < 0 or x >= w or y >= h:
                return False
            dx = max(radius - x, 0, x - (w - radius))
            dy = max(radius - y, 0, y - (h - radius))
            return dx * dx + dy * dy <= radius * radius
        return inside
    p.shape(0, 64, 128, 128, plate(0, 12), POPUP_FRAME)
    p.shape(0, 64, 128, 128, plate(3, 9), POPUP_FILL)
    cell("AwardPopup0", 0, 64, 128, 64)
    write_png(os.path.join(HERE, "playcontrols.png"), p.rows)
    return cells


def write(folder, name, value):
    with open(os.path.join(folder, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def layouts():
    # The state button: lower right, above the edge of the picture.
    button = {"class": "FButton", "name": "SimStateButton", "rect": [556, 392, 620, 456],
              "toolTipText": "UISimStateToolTipText"}
    write(HERE, "simstate.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                  "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": [button]})


join_cells(os.path.join(HERE, "cursors.json"), TEXTURE, draw())
layouts()
