#!/usr/bin/env python3
# Writes the award display's content of the storage "Awards" (standard
# library only): the display "AwardsModel" (awards.json: a wooden back board
# with four shelves on the root bone "Shelf", and the 24 tags "AwardTag00"
# to "AwardTag23" on that bone, six to a shelf), its intro and outro clips
# (the board drops in from above and rises out again), the screen's layout
# with a button "AwardNNButton" over each tag (placed through the UI camera,
# with its 16:9 twin), and the 24 award models "AwardNNModel" (a small
# extruded shape each, its own number of corners and its own colour, on an
# unlit Wii shader); and the award pop-up's panel "AwardPopupCanvasPanel"
# (awardpopup.json: the base panel, the award's name and prize labels right
# of the place where the award's model turns) with its camera
# "AwardsCamera" (awardscamera.json). Run it again after changing the display; it rewrites
# every file it writes.
import colorsys
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

COLUMNS = 6
ROWS = 4
PITCH_X = 0.8
ROW_Y = [1.35, 0.55, -0.25, -1.05]
TAG_Z = -0.7
AWARD_RADIUS = 0.25
BUTTON_HALF = 0.36
BOARD = (5.0, 3.4)
BOARD_CENTRE = (0.0, 0.2)
WOOD = [0.45, 0.3, 0.16, 1]
SHELF_WOOD = [0.3, 0.18, 0.08, 1]

# The UI camera: eye (0, 0.2, -8) looking along +z, vertical field 0.58 rad.
EYE_Y = 0.2
EYE_Z = -8.0
TAN = math.tan(0.29)


def design(x, y, z):
    scale = 240.0 / ((z - EYE_Z) * TAN)
    return 320.0 + x * scale, 240.0 - (y - EYE_Y) * scale


def dump(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def tag_position(n):
    row, column = divmod(n, COLUMNS)
    return (-2.0 + column * PITCH_X, ROW_Y[row], TAG_Z)


def unlit(colour):
    return {"kind": "wii", "ambient": colour, "diffuse": colour, "specular": [0, 0, 0, 1], "emissive": colour}


def display():
    parts = [{"name": "Board", "shape": {"type": "quad", "size": list(BOARD)},
              "position": [BOARD_CENTRE[0], BOARD_CENTRE[1], -0.2], "bone": "Shelf", "shader": unlit(WOOD)}]
    for r, y in enumerate(ROW_Y):
        parts.append({"name": "Shelf%d" % r, "shape": {"type": "box", "size": [4.9, 0.08, 0.6]},
                      "position": [0, y - AWARD_RADIUS - 0.06, -0.5], "bone": "Shelf", "shader": unlit(SHELF_WOOD)})
    tags = [{"name": "AwardTag%02d" % n, "bone": "Shelf", "position": list(tag_position(n))} for n in range(24)]
    return {"kind": "skeletal", "bones": [{"name": "Shelf"}], "parts": parts, "tags": tags}


def clips():
    model = {"storage": "Awards", "path": "AwardsModel"}
    dump("awardsintro.json", {"model": model, "duration": 0.8, "cycle": False, "bones": {"Shelf": [
        {"time": 0, "translation": [0, 5.0]}, {"time": 0.6, "translation": [0, -0.1]}, {"time": 0.8}]}})
    dump("awardsoutro.json", {"model": model, "duration": 0.6, "cycle": False, "bones": {"Shelf": [
        {"time": 0}, {"time": 0.6, "translation": [0, 5.0]}]}})


def layout():
    children = []
    for n in range(24):
        x, y, z = tag_position(n)
        l, t = design(x - BUTTON_HALF, y + BUTTON_HALF, z)
        r, b = design(x + BUTTON_HALF, y - BUTTON_HALF, z)
        children.append({"class": "FButton", "name": "Award%02dButton" % n,
                         "rect": [round(l), round(t), round(r), round(b)]})
    dump("awardslayout.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                               "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": children})


def popup():
    # The award pop-up: 300 x 100; the model turns over its left 133 units.
    popup = {"class": "FCanvasPanel", "width": 300, "height": 100,
             "flags": {"IgnoreHitTest": True, "Focusable": False},
             "children": [
                 {"class": "FCanvasPanel", "name": "AwardBaseCanvasPanel", "rect": [0, 0, 300, 100],
                  "flags": {"IgnoreHitTest": True}},
                 {"class": "FLabel", "name": "AwardNameLabel", "rect": [136, 14, 290, 54],
                  "flags": {"IgnoreHitTest": True}},
                 {"class": "FLabel", "name": "AwradCoinsLabel", "rect": [136, 54, 290, 86],
                  "flags": {"IgnoreHitTest": True}},
             ]}
    dump("awardpopup.json", popup)
    # The pop-up's camera: 2.4 units in front of the model, looking along +z.
    camera = {"class": "FCamera", "properties": {
        "Orthogonal": False, "Eye": {"x": 0, "y": 0, "z": -2.4}, "Target": {"x": 0, "y": 0, "z": 0},
        "Up": {"x": 0, "y": 1, "z": 0}, "VerticalFOV": 0.872665, "ZNear": 1, "ZFar": 100}}
    dump("awardscamera.json", camera)


def award(n):
    corners = 3 + n % 6
    turn = math.pi / 2
    points = [[round(AWARD_RADIUS * math.cos(turn + 2 * math.pi * k / corners), 4),
               round(AWARD_RADIUS * math.sin(turn + 2 * math.pi * k / corners), 4)] for k in range(corners)]
    red, green, blue = colorsys.hsv_to_rgb(n / 24.0, 0.85, 0.95)
    colour = [round(red, 3), round(green, 3), round(blue, 3), 1]
    return {"kind": "simple", "parts": [{"name": "Award", "shape": {"type": "extrude", "points": points, "depth": 0.12},
                                         "shader": unlit(colour)}]}


dump("awards.json", display())
clips()
layout()
popup()
for n in range(24):
    dump("award%02d.json" % n, award(n))
