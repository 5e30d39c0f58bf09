#!/usr/bin/env python3
# Writes the multiplayer game type's content of the storage "UIMultiplayer"
# (standard library only): the five boxes "MPXBox1Model", "MPXBox2Model",
# "MP2Box1Model", "MP2Box2Model" and "MP3Box1Model" (each a skeletal model:
# the box on its bone named after its menu button, "MPX1Bone", "MPX2Bone",
# "MP21Bone", "MP22Bone", "MP3Bone", and its lid on the child bone
# "<button>LidBone" at the lid's back edge; a body in the box's own colour,
# a lighter plate on its front with a dark pip for each player the game
# type takes, on lit Wii shaders), each box's four clips (intro: in from
# above, one after the other; outro: down out of the picture; open: to the
# open box's place at the top left, the lid swinging up; close: back from
# there, the lid shutting), the three layouts "MP2ChapterCanvasPanel" (the
# five buttons; one player uses it too), "MP3ChapterCanvasPanel" (MPX1,
# MPX2, MP3) and "MP4ChapterCanvasPanel" (MPX1, MPX2), each with its 16:9
# twin and a button "<button>Button" over each of its boxes as a direct
# child, and the buttons' tool-tip texts. Run it again after changing the
# boxes; it rewrites every file it writes.
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIMultiplayer"

# The boxes: (model, menu-button name, centre x, centre y, players, colour).
BOX_Z = -0.6
BOXES = [
    ("MPXBox1", "MPX1", -0.75, 1.0, 4, [0.1, 0.6, 0.65]),
    ("MPXBox2", "MPX2", 0.75, 1.0, 4, [0.9, 0.68, 0.1]),
    ("MP2Box1", "MP21", -1.5, -0.45, 2, [0.8, 0.15, 0.2]),
    ("MP2Box2", "MP22", 0.0, -0.45, 2, [0.2, 0.65, 0.25]),
    ("MP3Box1", "MP3", 1.5, -0.45, 3, [0.55, 0.25, 0.8]),
]
# Body (width, height, depth), lid height and overhang.
BODY = (1.0, 0.7, 0.6)
LID = 0.12
OVERHANG = 0.04
PLATE = (0.62, 0.26)
PIP = 0.07
PIP_COLOUR = [0.12, 0.1, 0.1]
# The open box's place, left of the level choice's paper; the lid's angle there.
OPEN = (-2.1, 1.05)
LID_OPEN = 100
# Above and below the picture.
ABOVE = 4.5
BELOW = -4.5

# The layouts: the menu-button names each shows.
LAYOUTS = [
    ("MP2Chapter", ["MPX1", "MPX2", "MP21", "MP22", "MP3"]),
    ("MP3Chapter", ["MPX1", "MPX2", "MP3"]),
    ("MP4Chapter", ["MPX1", "MPX2"]),
]
TIPS = {
    "MPX1": ("Race for up to four", "Every player races a machine of their own; the first to reach the end wins."),
    "MPX2": ("Points for up to four", "Every player scores with their machine until the level ends; most points win."),
    "MP21": ("Race for two", "Two players race their machines; the first to reach the end wins."),
    "MP22": ("Points for two", "Two players score with their machines until the level ends; most points win."),
    "MP3": ("Race for up to three", "Up to three players race their machines; the first to reach the end wins."),
}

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


def write_text(name, text):
    with open(os.path.join(HERE, name), "w") as out:
        out.write(text + "\n")


def lit(colour):
    shade = [round(c * 0.55, 3) for c in colour[:3]] + [1]
    glow = [round(c * 0.25, 3) for c in colour[:3]] + [1]
    return {"kind": "wii", "ambient": shade, "diffuse": shade, "emissive": glow}


def lighter(colour):
    return [round(0.45 + 0.55 * c, 3) for c in colour[:3]]


def box_model(entry):
    _, menu, x, y, players, colour = entry
    bone, lid_bone = menu + "Bone", menu + "LidBone"
    top = y + BODY[1] / 2
    hinge = (0, BODY[1] / 2, BODY[2] / 2)
    front = BOX_Z - BODY[2] / 2
    parts = [
        {"name": "Body", "shape": {"type": "box", "size": list(BODY)},
         "position": [x, y, BOX_Z], "bone": bone, "shader": lit(colour)},
        {"name": "Plate", "shape": {"type": "quad", "size": list(PLATE)},
         "position": [x, y, round(front - 0.01, 4)], "bone": bone, "shader": lit(lighter(colour))},
    ]
    # The players the game type takes: a pip each across the plate.
    for k in range(players):
        px = x + (k - (players - 1) / 2.0) * (PIP * 1.8)
        parts.append({"name": "Pip%d" % (k + 1), "shape": {"type": "quad", "size": [PIP, PIP]},
                      "position": [round(px, 4), y, round(front - 0.02, 4)], "bone": bone,
                      "shader": lit(PIP_COLOUR)})
    parts.append({"name": "Lid", "shape": {"type": "box", "size": [BODY[0] + 2 * OVERHANG, LID, BODY[2] + 2 * OVERHANG]},
                  "position": [x, round(top + LID / 2, 4), BOX_Z], "bone": lid_bone, "shader": lit(lighter(colour))})
    bones = [{"name": bone, "position": [x, y, BOX_Z]},
             {"name": lid_bone, "parent": bone, "position": list(hinge)}]
    return {"kind": "skeletal", "bones": bones, "parts": parts}


def clips(index, entry):
    name, menu, x, y, _, _ = entry
    model = {"storage": STORAGE, "path": name + "Model"}
    bone, lid_bone = menu + "Bone", menu + "LidBone"
    opened = [round(OPEN[0] - x, 4), round(OPEN[1] - y, 4), 0]
    halfway = [round(opened[0] / 2, 4), round(opened[1] / 2 + 0.3, 4), 0]
    delay = round(0.06 * index, 3)

    def clip(kind, duration, bones):
        dump("%s%s.json" % (name.lower(), kind), {"model": model, "duration": duration, "cycle": False, "bones": bones})

    # In from above one after the other, a small overshoot, at rest.
    clip("intro", round(delay + 0.5, 3), {bone: [
        {"time": 0, "translation": [0, ABOVE]}, {"time": delay + 0.001, "translation": [0, ABOVE]},
        {"time": round(delay + 0.38, 3), "translation": [0, -0.08]}, {"time": round(delay + 0.5, 3)}]})
    # Down out of the picture.
    clip("outro", 0.4, {bone: [{"time": 0}, {"time": 0.1, "translation": [0, 0.12]},
                               {"time": 0.4, "translation": [0, BELOW]}]})
    # To the open box's place, the lid swinging up on the way (keys 45 degrees apart at most).
    clip("open", 0.5, {bone: [{"time": 0}, {"time": 0.25, "translation": halfway}, {"time": 0.5, "translation": opened}],
                       lid_bone: [{"time": 0}, {"time": 0.2}, {"time": 0.32, "rotation": [40, 0, 0]},
                                  {"time": 0.42, "rotation": [80, 0, 0]}, {"time": 0.5, "rotation": [LID_OPEN, 0, 0]}]})
    clip("close", 0.5, {bone: [{"time": 0, "translation": opened}, {"time": 0.25, "translation": halfway},
                               {"time": 0.5}],
                        lid_bone: [{"time": 0, "rotation": [LID_OPEN, 0, 0]}, {"time": 0.08, "rotation": [80, 0, 0]},
                                   {"time": 0.18, "rotation": [40, 0, 0]}, {"time": 0.3}, {"time": 0.5}]})


def button_rect(entry):
    _, _, x, y, _, _ = entry
    left, top = design(x - BODY[0] / 2 - OVERHANG, y + BODY[1] / 2 + LID, BOX_Z)
    right, bottom = design(x + BODY[0] / 2 + OVERHANG, y - BODY[1] / 2, BOX_Z)
    return [round(left), round(top), round(right), round(bottom)]


def layouts():
    by_menu = {entry[1]: entry for entry in BOXES}
    for layout, menus in LAYOUTS:
        children = []
        for menu in menus:
            children.append({"class": "FButton", "name": menu + "Button", "rect": button_rect(by_menu[menu]),
                             "toolTipHead": menu + "HeadText", "toolTipText": menu + "Text"})
        dump("%s.json" % layout.lower(), {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                          "flags": {"IgnoreHitTest": True, "Focusable": False},
                                          "children": children})
    for menu, (head, text) in TIPS.items():
        write_text("gametype_%s_head.txt" % menu.lower(), head)
        write_text("gametype_%s.txt" % menu.lower(), text)


for number, box in enumerate(BOXES):
    dump("%s.json" % box[0].lower(), box_model(box))
    clips(number, box)
layouts()
