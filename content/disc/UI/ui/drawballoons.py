#!/usr/bin/env python3
# Writes the professor's speech balloons' content of the storage "UI"
# (standard library only): the sheet ui/balloons.png ("BalloonSheet") with
# the small balloon's frame "ProfessorBalloonSmall0", the task's condition
# icons "TaskWindPowerIcon0" to "TaskWindPowerIcon4" (no wind, then one to
# four bars), "TaskGravityIcon0" to "TaskGravityIcon2" (Earth, Moon, space)
# and the wind direction's base "MenuEditorWindDirectionBase0" and arrow
# "MenuEditorWindDirectionArrow0" (pointing up), joined to "UISpriteSet"
# (ui/cursors.json keeps its other cells); and the layouts
# ui/balloonsmall.json and ui/balloonlarge.json, each with its 16:9 twin.
# Run it again after changing them; it rewrites every file it writes.
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "BalloonSheet"
WIDTH, HEIGHT = 512, 128
CLEAR = (0, 0, 0, 0)
BALLOON_FILL = (250, 246, 214, 255)
BALLOON_FRAME = (70, 60, 40, 255)
ICON_FILL = (60, 110, 170, 255)
ICON_EDGE = (20, 40, 70, 255)
BAR = (250, 250, 250, 255)
EARTH = (70, 160, 90, 255)
MOON = (200, 200, 190, 255)
SPACE = (30, 30, 60, 255)
STAR = (250, 240, 150, 255)
ARROW = (230, 80, 40, 255)
ICON = 48


class Picture:
    def __init__(self):
        self.rows = [[CLEAR] * WIDTH for _ in range(HEIGHT)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.rows[y][x] = colour

    def shape(self, x0, y0, x1, y1, inside, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                if inside(x + 0.5 - x0, y + 0.5 - y0):
                    self.rows[y][x] = colour


def disc(r, cx=ICON / 2, cy=ICON / 2):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < r * r


def draw():
    p = Picture()
    cells = []

    def cell(name, x, y, w=ICON, h=ICON):
        cells.append({"name": name, "texture": TEXTURE, "rect": [x, y, x + w, y + h]})

    # ProfessorBalloonSmall0: 64 x 64 at (0, 0), a cream fill in a dark frame.
    p.rect(0, 0, 64, 64, BALLOON_FRAME)
    p.rect(3, 3, 61, 61, BALLOON_FILL)
    cell("ProfessorBalloonSmall0", 0, 0, 64, 64)
    # TaskWindPowerIcon0..4: a blue disc with as many rising bars as the force.
    for force in range(5):
        x = 64 + force * ICON
        p.shape(x, 0, x + ICON, ICON, disc(23), ICON_EDGE)
        p.shape(x, 0, x + ICON, ICON, disc(20), ICON_FILL)
        for bar in range(force):
            p.rect(x + 10 + bar * 8, 34 - bar * 5, x + 15 + bar * 8, 38, BAR)
        if force == 0:
            p.rect(x + 12, 22, x + 36, 26, BAR)
        cell("TaskWindPowerIcon%d" % force, x, 0)
    # TaskGravityIcon0..2: the Earth, the Moon, space with a star.
    for index, (fill, star) in enumerate(((EARTH, False), (MOON, False), (SPACE, True))):
        x = index * ICON
        p.shape(x, 64, x + ICON, 64 + ICON, disc(23), ICON_EDGE)
        p.shape(x, 64, x + ICON, 64 + ICON, disc(20), fill)
        if star:
            p.shape(x, 64, x + ICON, 64 + ICON, disc(5), STAR)
        cell("TaskGravityIcon%d" % index, x, 64)
    # MenuEditorWindDirectionBase0: a ring; MenuEditorWindDirectionArrow0: an arrow up.
    x = 3 * ICON
    p.shape(x, 64, x + ICON, 64 + ICON, lambda u, v: 17 * 17 < (u - 24) ** 2 + (v - 24) ** 2 < 22 * 22, ICON_EDGE)
    cell("MenuEditorWindDirectionBase0", x, 64)
    x = 4 * ICON
    p.shape(x, 64, x + ICON, 64 + ICON, lambda u, v: abs(u - 24) < 3 and 14 < v < 40, ARROW)
    p.shape(x, 64, x + ICON, 64 + ICON, lambda u, v: 6 <= v <= 18 and abs(u - 24) < (v - 6) * 0.8, ARROW)
    cell("MenuEditorWindDirectionArrow0", x, 64)
    write_png(os.path.join(HERE, "balloons.png"), p.rows)
    return cells


def root(children):
    return {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
            "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": children}


def write(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def layouts():
    # The small balloon: top right of the picture, beside the professor.
    small = {"class": "FCanvasPanel", "name": "BalloonSmallCanvasPanel", "rect": [240, 40, 600, 160],
             "flags": {"IgnoreHitTest": True},
             "children": [{"class": "FTextBlock", "name": "BalloonSmallTextBlock", "rect": [20, 14, 340, 106],
                           "flags": {"IgnoreHitTest": True}}]}
    write("balloonsmall.json", root([small]))
    # The large balloon: the task's text, the three condition icons below it
    # (the arrow over its base) and the OK button's panel.
    icon = 48
    row = 214

    def label(name, left):
        return {"class": "FLabel", "name": name, "rect": [left, row, left + icon, row + icon]}

    large = {"class": "FCanvasPanel", "name": "BalloonLargeCanvasPanel", "rect": [180, 80, 600, 380],
             "children": [
                 {"class": "FTextBlock", "name": "BalloonLargeTextBlock", "rect": [24, 20, 396, 200],
                  "flags": {"IgnoreHitTest": True}},
                 label("WindPowerLabel", 24),
                 label("WindDirectionLabel", 88),
                 label("WindDirectionArrowLabel", 88),
                 label("GravityLabel", 152),
                 {"class": "FCanvasPanel", "name": "BalloonOKCanvasPanel", "rect": [300, 226, 396, 282],
                  "children": [{"class": "FButton", "name": "BalloonOKButton", "rect": [24, 4, 72, 52]}]},
             ]}
    write("balloonlarge.json", root([large]))


join_cells(os.path.join(HERE, "cursors.json"), TEXTURE, draw())
layouts()
