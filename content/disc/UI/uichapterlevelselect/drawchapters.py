#!/usr/bin/env python3
# Writes the chapter selection's content of the storage "UIChapterLevelSelect"
# (standard library only): the five chapter signs "C01Model" to "C05Model"
# (each a skeletal model of one bone "ChapterSelect<n>Bone" at the sign's
# place: a board in the chapter's own colour, a lighter plate on its front
# with n dark pips for the chapter's number, and a post below, on lit Wii
# shaders), each sign's five clips (intro: in
# from above, one after the other; outro: down out of the picture; open: to
# the chapter's place at the top left; close: back from there; intro2: in
# from above straight to that place), the screen's layout with a button
# "ChapterSelect<n>Button" over each sign (placed through the UI camera,
# with its 16:9 twin) and the buttons' tool-tip texts. Run it again after
# changing the signs; it rewrites every file it writes.
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIChapterLevelSelect"

# The signs: centres across the scroll, size of the board.
PITCH_X = 0.98
SIGN_Y = 0.35
SIGN_Z = -0.6
BOARD = (0.78, 1.0)
PLATE = (0.44, 0.44)
POST = (0.12, 0.7)
# The place of an open chapter, where the level choice shows it.
OPEN = (-2.0, 1.45, SIGN_Z)
# Above and below the picture.
ABOVE = 4.5
BELOW = -4.5

# Each chapter's colour: red, orange, green, blue, violet.
COLOURS = [
    [0.85, 0.18, 0.15, 1],
    [0.95, 0.6, 0.1, 1],
    [0.2, 0.7, 0.25, 1],
    [0.15, 0.4, 0.9, 1],
    [0.6, 0.25, 0.8, 1],
]
POST_COLOUR = [0.35, 0.25, 0.15, 1]
PIP = 0.06
PIP_COLOUR = [0.12, 0.1, 0.1, 1]

TIPS = [
    ("Chapter 1: First machines", "Balls, baskets and gates: the first parts and how they meet."),
    ("Chapter 2: On the move", "Spring boards, belts and seesaws carry what lies on them."),
    ("Chapter 3: Power on", "Sockets, cables, motors and gear wheels drive the machines."),
    ("Chapter 4: Steam and light", "Steam, air, light and lightning, one family at a time."),
    ("Chapter 5: Fire and wheels", "Fire, explosives, vehicles and creatures for the last puzzles."),
]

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


def centre(n):
    return ((n - 3) * PITCH_X, SIGN_Y, SIGN_Z)


def lit(colour):
    shade = [round(c * 0.55, 3) for c in colour[:3]] + [1]
    glow = [round(c * 0.25, 3) for c in colour[:3]] + [1]
    return {"kind": "wii", "ambient": shade, "diffuse": shade, "emissive": glow}


def sign(n):
    x, y, z = centre(n)
    bone = "ChapterSelect%dBone" % n
    colour = COLOURS[n - 1]
    plate = [round(0.5 + 0.5 * c, 3) for c in colour[:3]] + [1]
    parts = [
        {"name": "Board", "shape": {"type": "box", "size": [BOARD[0], BOARD[1], 0.1]},
         "position": [x, y, z], "bone": bone, "shader": lit(colour)},
        {"name": "Plate", "shape": {"type": "quad", "size": list(PLATE)},
         "position": [x, y + 0.12, z - 0.06], "bone": bone, "shader": lit(plate)},
    ]
    # The chapter's number: n pips in a row across the plate.
    for k in range(n):
        px = x + (k - (n - 1) / 2.0) * (PIP * 1.5)
        parts.append({"name": "Pip%d" % (k + 1), "shape": {"type": "quad", "size": [PIP, PIP]},
                      "position": [round(px, 4), y + 0.12, z - 0.07], "bone": bone, "shader": lit(PIP_COLOUR)})
    parts += [
        {"name": "Post", "shape": {"type": "box", "size": [POST[0], POST[1], 0.08]},
         "position": [x, y - BOARD[1] / 2 - POST[1] / 2 + 0.05, z + 0.05], "bone": bone, "shader": lit(POST_COLOUR)},
    ]
    return {"kind": "skeletal", "bones": [{"name": bone, "position": [x, y, z]}], "parts": parts}


def clips(n):
    model = {"storage": STORAGE, "path": "C%02dModel" % n}
    bone = "ChapterSelect%dBone" % n
    x, y, z = centre(n)
    opened = [round(OPEN[0] - x, 4), round(OPEN[1] - y, 4), round(OPEN[2] - z, 4)]
    delay = round(0.06 * (n - 1), 3)

    def clip(name, duration, keys):
        dump("c%02d%s.json" % (n, name), {"model": model, "duration": duration, "cycle": False, "bones": {bone: keys}})

    # In from above one after the other, a small overshoot, at rest.
    clip("intro", round(delay + 0.5, 3), [
        {"time": 0, "translation": [0, ABOVE]}, {"time": delay + 0.001, "translation": [0, ABOVE]},
        {"time": round(delay + 0.38, 3), "translation": [0, -0.08]}, {"time": round(delay + 0.5, 3)}])
    # Down out of the picture.
    clip("outro", 0.4, [{"time": 0}, {"time": 0.1, "translation": [0, 0.12]}, {"time": 0.4, "translation": [0, BELOW]}])
    # To the open chapter's place, turning a little on the way.
    clip("open", 0.5, [{"time": 0}, {"time": 0.25, "rotation": [0, 20, 0],
                                      "translation": [round(opened[0] / 2, 4), round(opened[1] / 2 + 0.3, 4),
                                                      round(opened[2] / 2, 4)]},
                       {"time": 0.5, "translation": opened}])
    clip("close", 0.5, [{"time": 0, "translation": opened},
                        {"time": 0.25, "rotation": [0, -20, 0],
                         "translation": [round(opened[0] / 2, 4), round(opened[1] / 2 + 0.3, 4), round(opened[2] / 2, 4)]},
                        {"time": 0.5}])
    # In from above straight to the open chapter's place.
    clip("intro2", 0.5, [{"time": 0, "translation": [opened[0], ABOVE, opened[2]]},
                         {"time": 0.38, "translation": [opened[0], round(opened[1] - 0.08, 4), opened[2]]},
                         {"time": 0.5, "translation": opened}])


def layout():
    children = []
    for n in range(1, 6):
        x, y, z = centre(n)
        l, t = design(x - BOARD[0] / 2, y + BOARD[1] / 2, z)
        r, b = design(x + BOARD[0] / 2, y - BOARD[1] / 2, z)
        children.append({"class": "FButton", "name": "ChapterSelect%dButton" % n,
                         "rect": [round(l), round(t), round(r), round(b)],
                         "toolTipHead": "ChapterSelect%dHeadText" % n, "toolTipText": "ChapterSelect%dText" % n})
        head, text = TIPS[n - 1]
        with open(os.path.join(HERE, "tip_c%02d_head.txt" % n), "w") as out:
            out.write(head + "\n")
        with open(os.path.join(HERE, "tip_c%02d.txt" % n), "w") as out:
            out.write(text + "\n")
    dump("chapterselectlayout.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                      "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": children})


for chapter in range(1, 6):
    dump("c%02d.json" % chapter, sign(chapter))
    clips(chapter)
layout()
