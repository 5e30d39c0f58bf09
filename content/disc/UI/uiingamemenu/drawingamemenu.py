#!/usr/bin/env python3
# Writes the pause menu's content of the storage "UIIngameMenu" (standard
# library only): the column of four signs "IngameMenuModel" (ingamemenu.json)
# with a bone per sign, its intro and outro clips, the layout with a button
# over each sign (ingamemenulayout.json, placed through the UI camera, its
# 16:9 twin made by the storage builder), the signs' tool tips and their
# pictures: a symbol on a coloured board each. Run it again after changing
# the column; it rewrites every file it writes.
import json
import math
import os
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIIngameMenu"

# name, the sign's centre (model units), board colour, tool tip.
SIGN_SIZE = (2.3, 0.52)
SIGNS = [
    ("Encyclopedia", (0.0, 1.35), (70, 120, 190), ("Encyclopedia", "Read about every part of the game.")),
    ("Award", (0.0, 0.65), (215, 150, 40), ("Awards", "See the awards you have won so far.")),
    ("Options", (0.0, -0.05), (120, 100, 170), ("Options", "Set the balance of music and sound effects.")),
    ("Exit", (0.0, -0.75), (190, 70, 60), ("Exit", "Leave this level.")),
]

# The UI camera: eye (0, 0.2, -8) along +z, vertical field 0.58 rad.
PIXELS_PER_UNIT = 240.0 / (8.0 * math.tan(0.29))


def to_design(x, y):
    return 320.0 + x * PIXELS_PER_UNIT, 240.0 - (y - 0.2) * PIXELS_PER_UNIT


def write_json(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def model():
    bones = [{"name": n + "Bone", "position": list(c)} for n, c, _, _ in SIGNS]
    parts = [{"name": n + "Sign", "shape": {"type": "quad", "size": list(SIGN_SIZE)}, "position": list(c),
              "bone": n + "Bone",
              "shader": {"kind": "wii",
                         "stages": [{"texture": {"storage": STORAGE, "path": "IngameMenu%sTexture" % n},
                                     "colorOp": "Modulate"}],
                         "ambient": [0.5, 0.5, 0.5, 1], "diffuse": [0.5, 0.5, 0.5, 1],
                         "emissive": [0.15, 0.15, 0.15, 1]}}
             for n, c, _, _ in SIGNS]
    write_json("ingamemenu.json", {"kind": "skeletal", "bones": bones, "parts": parts})


def clips():
    ref = {"storage": STORAGE, "path": "IngameMenuModel"}
    # In: the signs swing in from the left, one after another, and settle.
    intro = {}
    for i, (name, _, _, _) in enumerate(SIGNS):
        start = round(0.06 * i, 2)
        waiting = [{"time": start, "translation": [-6, 0]}] if start else []
        intro[name + "Bone"] = [{"time": 0, "translation": [-6, 0]}] + waiting + [
            {"time": round(start + 0.4, 2), "translation": [0.1, 0]}, {"time": round(start + 0.5, 2)}]
    write_json("ingamemenuintro.json", {"model": ref, "duration": 0.8, "cycle": False, "bones": intro})
    # Out: they leave to the right, the last first.
    outro = {}
    for i, (name, _, _, _) in enumerate(reversed(SIGNS)):
        start = round(0.05 * i, 2)
        waiting = [{"time": start}] if start else []
        outro[name + "Bone"] = [{"time": 0}] + waiting + [{"time": round(start + 0.35, 2), "translation": [6, 0]}]
    write_json("ingamemenuoutro.json", {"model": ref, "duration": 0.6, "cycle": False, "bones": outro})


def layout():
    children = []
    for name, (x, y), _, (head, text) in SIGNS:
        l, t = to_design(x - SIGN_SIZE[0] / 2, y + SIGN_SIZE[1] / 2)
        r, b = to_design(x + SIGN_SIZE[0] / 2, y - SIGN_SIZE[1] / 2)
        children.append({"class": "FButton", "name": name + "Button", "rect": [round(l), round(t), round(r), round(b)],
                         "toolTipHead": "IngameMenu%sHeadText" % name, "toolTipText": "IngameMenu%sText" % name})
        for suffix, line in (("_head", head), ("", text)):
            with open(os.path.join(HERE, "tip_%s%s.txt" % (name.lower(), suffix)), "w") as out:
                out.write(line + "\n")
    write_json("ingamemenulayout.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                         "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": children})


# ---- pictures: 256 x 64 boards with a white symbol at the left -------------------------
def symbol(name, x, y):
    # x, y in the symbol's 48 x 48 square.
    if name == "Encyclopedia":  # an open book
        return 4 <= y <= 42 and (4 <= x <= 22 or 26 <= x <= 44) and not (x > 8 and x < 20 and y % 8 == 0)
    if name == "Award":  # a medal on its ribbon
        return (x - 24) ** 2 + (y - 30) ** 2 <= 14 ** 2 or (18 <= x <= 30 and y <= 16)
    if name == "Options":  # a toothed wheel
        r = math.hypot(x - 24, y - 24)
        teeth = 19 + 4 * (math.cos(8 * math.atan2(y - 24, x - 24)) > 0)
        return 7 <= r <= teeth
    return 10 <= x <= 36 and 4 <= y <= 44 and not (14 <= x <= 32 and 8 <= y <= 44)  # a door frame


def board(name, colour):
    dark = tuple(c * 3 // 5 for c in colour) + (255,)
    rows = []
    for y in range(64):
        row = []
        for x in range(256):
            if x < 4 or x >= 252 or y < 4 or y >= 60:
                row.append(dark)
            elif 8 <= x < 56 and 8 <= y < 56 and symbol(name, x - 8, y - 8):
                row.append((255, 255, 255, 255))
            else:
                row.append(tuple(colour) + (255,))
        rows.append(row)
    write_png(os.path.join(HERE, "sign_%s.png" % name.lower()), rows)


model()
clips()
layout()
for sign_name, _, sign_colour, _ in SIGNS:
    board(sign_name, sign_colour)
