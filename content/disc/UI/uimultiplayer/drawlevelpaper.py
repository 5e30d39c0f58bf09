#!/usr/bin/env python3
# Writes the multiplayer level choice's content of the storage
# "UIMultiplayer" (standard library only). For each of the five game types,
# named by its prefix <P> ("MPX1", "MPX2", "MP21", "MP22", "MP31") and its
# box's resource stem <B> ("MPXBox1", "MPXBox2", "MP2Box1", "MP2Box2",
# "MP3Box1"): the paper "<B>PaperModel" (a skeletal model: the sheet on its
# bone "<B>PaperBone" and, for each level l from 1 to 10, a spot on the bone
# "<P>L<l>Bone" with a dark tab along its top and the covering paper part
# "<P>L<l>OPaper" in front of it, which the screen shows over a locked
# level), its two clips "<B>OpenPaperAnimation" (down from above onto the
# open box) and "<B>ClosePaperAnimation" (up and out of the picture), and
# the layout "<P>CanvasPanel" (with its 16:9 twin) holding a button
# "<P>L<l>Button" over each spot as a direct child; each button's tool-tip
# text is "MPLevelScoreText", the score hint. Run it again after changing
# the paper; it rewrites every file it writes.
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIMultiplayer"
LEVELS = 10

# (prefix, resource stem, sheet colour, spot colour) per game type, in the
# order of the game-type index.
GAME_TYPES = [
    ("MPX1", "MPXBox1", [0.93, 0.9, 0.8], [0.95, 0.55, 0.2]),
    ("MPX2", "MPXBox2", [0.93, 0.9, 0.8], [0.85, 0.3, 0.3]),
    ("MP21", "MP2Box1", [0.9, 0.92, 0.86], [0.25, 0.6, 0.85]),
    ("MP22", "MP2Box2", [0.9, 0.92, 0.86], [0.3, 0.75, 0.4]),
    ("MP31", "MP3Box1", [0.92, 0.88, 0.9], [0.65, 0.35, 0.8]),
]

# The sheet: centre and size, in front of the scroll, right of the open box
# at the top left.
PAPER = (0.35, -0.2, -0.9)
SHEET = (3.4, 2.0)
# The spots: two rows of five.
COLUMNS = 5
PITCH = (0.62, 0.82)
SPOT = 0.46
TAB = 0.05
ABOVE = 4.6
TAB_COLOUR = [0.12, 0.1, 0.1]
COVER_COLOUR = [0.55, 0.52, 0.46]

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
        out.write(text)


def lit(colour):
    shade = [round(c * 0.6, 3) for c in colour] + [1]
    glow = [round(c * 0.3, 3) for c in colour] + [1]
    return {"kind": "wii", "ambient": shade, "diffuse": shade, "emissive": glow}


def spot_centre(level):
    row, column = divmod(level, COLUMNS)
    x = PAPER[0] + (column - (COLUMNS - 1) / 2.0) * PITCH[0]
    y = PAPER[1] + 0.41 - row * PITCH[1]
    return (round(x, 4), round(y, 4), PAPER[2] - 0.02)


def names(prefix, level):
    menu = "%sL%d" % (prefix, level + 1)
    return menu + "Button", menu + "Bone", menu + "OPaper"


def paper(prefix, stem, sheet, spot):
    sheet_bone = stem + "PaperBone"
    bones = [{"name": sheet_bone, "position": list(PAPER)}]
    parts = [{"name": "Sheet", "shape": {"type": "quad", "size": list(SHEET)},
              "position": list(PAPER), "bone": sheet_bone, "shader": lit(sheet)}]
    for level in range(LEVELS):
        _, bone, cover = names(prefix, level)
        x, y, z = spot_centre(level)
        bones.append({"name": bone, "position": [x, y, z]})
        parts.append({"name": "Spot%02d" % (level + 1), "shape": {"type": "quad", "size": [SPOT, SPOT]},
                      "position": [x, y, z], "bone": bone, "shader": lit(spot)})
        parts.append({"name": "Tab%02d" % (level + 1), "shape": {"type": "quad", "size": [SPOT * 0.6, TAB]},
                      "position": [x, round(y + SPOT / 2 - TAB, 4), z - 0.01], "bone": bone,
                      "shader": lit(TAB_COLOUR)})
        # The covering paper of a locked level, a little larger than the spot.
        parts.append({"name": cover, "shape": {"type": "quad", "size": [SPOT + 0.04, SPOT + 0.04]},
                      "position": [x, y, z - 0.02], "bone": bone, "shader": lit(COVER_COLOUR)})
    return {"kind": "skeletal", "bones": bones, "parts": parts}


def clips(prefix, stem):
    model = {"storage": STORAGE, "path": stem + "PaperModel"}
    bones = [stem + "PaperBone"] + [names(prefix, level)[1] for level in range(LEVELS)]

    def clip(kind, duration, keys):
        dump("levelpaper%s%s.json" % (prefix.lower(), kind),
             {"model": model, "duration": duration, "cycle": False, "bones": {bone: keys for bone in bones}})

    # Down from above with a small overshoot, at rest.
    clip("open", 0.5, [{"time": 0, "translation": [0, ABOVE]}, {"time": 0.36, "translation": [0, -0.08]},
                       {"time": 0.5}])
    # A little lift, then up out of the picture.
    clip("close", 0.45, [{"time": 0}, {"time": 0.1, "translation": [0, -0.1]},
                         {"time": 0.45, "translation": [0, ABOVE]}])


def layout(prefix):
    children = []
    for level in range(LEVELS):
        button, _, _ = names(prefix, level)
        x, y, z = spot_centre(level)
        l, t = design(x - SPOT / 2, y + SPOT / 2, z)
        r, b = design(x + SPOT / 2, y - SPOT / 2, z)
        children.append({"class": "FButton", "name": button, "rect": [round(l), round(t), round(r), round(b)],
                         "toolTipText": "MPLevelScoreText"})
    dump("levels%s.json" % prefix.lower(), {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                            "flags": {"IgnoreHitTest": True, "Focusable": False},
                                            "children": children})


for prefix, stem, sheet, spot in GAME_TYPES:
    dump("levelpaper%s.json" % prefix.lower(), paper(prefix, stem, sheet, spot))
    clips(prefix, stem)
    layout(prefix)
# The score hint under a level's name: the score the profile holds for it.
write_text("levelscore.txt", "Best score: %d")
