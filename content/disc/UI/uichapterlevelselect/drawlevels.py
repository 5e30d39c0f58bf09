#!/usr/bin/env python3
# Writes the level choice's content of the storage "UIChapterLevelSelect"
# (standard library only): per chapter n the paper "C0<n>PaperModel" (a
# skeletal model: the sheet on its bone "C0<n>PaperBone" and, for each level
# l, a spot on the bone "C0<n>L<ll>Bone" with a dark tab at its top and the
# overlay part "PaperO<n*10+l>" in front of it, hidden until the screen
# shows it), its three clips (open: down from above onto the scroll;
# intro2: the same, quicker; close: up and out of the picture), the
# layout "C0<n>LevelSelectCanvasPanel" (with its 16:9 twin) with a button
# "C0<n>L<ll>Button" over each spot as a direct child, and the two overlay
# shaders "LevelCompleteOverlayShader" (a green plate covering the spot)
# and "LevelLockedOverlayShader" (a dark slate covering it). Run it
# again after changing the paper; it rewrites every file it writes.
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIChapterLevelSelect"
LEVELS = 10

# The sheet: centre and size, in front of the scroll, clear of the open
# chapter's sign at the top left.
PAPER = (0.35, -0.05, -0.7)
SHEET = (3.3, 2.1)
# The spots: two rows of five.
COLUMNS = 5
PITCH = (0.6, 0.85)
SPOT = 0.44
PIP = 0.05
ABOVE = 4.6

# The chapters' colours, as on their signs.
COLOURS = [
    [0.85, 0.18, 0.15],
    [0.95, 0.6, 0.1],
    [0.2, 0.7, 0.25],
    [0.15, 0.4, 0.9],
    [0.6, 0.25, 0.8],
]
SHEET_COLOUR = [0.93, 0.9, 0.8]
PIP_COLOUR = [0.12, 0.1, 0.1]
LOCKED = [0.28, 0.3, 0.34]
COMPLETE = [0.2, 0.8, 0.3]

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


def lit(colour):
    shade = [round(c * 0.6, 3) for c in colour] + [1]
    glow = [round(c * 0.3, 3) for c in colour] + [1]
    return {"kind": "wii", "ambient": shade, "diffuse": shade, "emissive": glow}


# Lit as the spots are and drawn in their pass, after them: the overlay of
# a spot follows the spot in the part list.
LOCKED_SHADER = lit(LOCKED)
COMPLETE_SHADER = lit(COMPLETE)


def spot_centre(level):
    row, column = divmod(level, COLUMNS)
    x = PAPER[0] + (column - (COLUMNS - 1) / 2.0) * PITCH[0]
    y = PAPER[1] + 0.42 - row * PITCH[1]
    return (round(x, 4), round(y, 4), PAPER[2] - 0.02)


def names(chapter, level):
    menu = "C0%dL%02d" % (chapter, level + 1)
    return menu + "Button", menu + "Bone", "PaperO%d" % (chapter * 10 + level + 1)


def paper(chapter):
    colour = COLOURS[chapter - 1]
    plate = [round(0.55 + 0.45 * c, 3) for c in colour]
    sheet_bone = "C0%dPaperBone" % chapter
    bones = [{"name": sheet_bone, "position": list(PAPER)}]
    parts = [{"name": "Sheet", "shape": {"type": "quad", "size": list(SHEET)},
              "position": list(PAPER), "bone": sheet_bone, "shader": lit(SHEET_COLOUR)}]
    for level in range(LEVELS):
        _, bone, overlay = names(chapter, level)
        x, y, z = spot_centre(level)
        bones.append({"name": bone, "position": [x, y, z]})
        parts.append({"name": "Spot%02d" % (level + 1), "shape": {"type": "quad", "size": [SPOT, SPOT]},
                      "position": [x, y, z], "bone": bone, "shader": lit(plate)})
        # A dark tab along the spot's top edge.
        parts.append({"name": "Tab%02d" % (level + 1), "shape": {"type": "quad", "size": [SPOT * 0.6, PIP]},
                      "position": [x, round(y + SPOT / 2 - PIP, 4), z - 0.01], "bone": bone,
                      "shader": lit(PIP_COLOUR)})
        parts.append({"name": overlay, "shape": {"type": "quad", "size": [SPOT, SPOT]},
                      "position": [x, y, z - 0.02], "bone": bone, "shader": LOCKED_SHADER})
    return {"kind": "skeletal", "bones": bones, "parts": parts}


def clips(chapter):
    model = {"storage": STORAGE, "path": "C0%dPaperModel" % chapter}
    bones = ["C0%dPaperBone" % chapter] + [names(chapter, level)[1] for level in range(LEVELS)]

    def clip(name, duration, keys):
        dump("paper%02d%s.json" % (chapter, name),
             {"model": model, "duration": duration, "cycle": False, "bones": {bone: keys for bone in bones}})

    # Down from above with a small overshoot, at rest.
    clip("open", 0.5, [{"time": 0, "translation": [0, ABOVE]}, {"time": 0.36, "translation": [0, -0.08]},
                       {"time": 0.5}])
    clip("intro2", 0.35, [{"time": 0, "translation": [0, ABOVE]}, {"time": 0.26, "translation": [0, -0.06]},
                          {"time": 0.35}])
    # A little lift, then up out of the picture.
    clip("close", 0.45, [{"time": 0}, {"time": 0.1, "translation": [0, -0.1]},
                         {"time": 0.45, "translation": [0, ABOVE]}])


def layout(chapter):
    children = []
    for level in range(LEVELS):
        button, _, _ = names(chapter, level)
        x, y, z = spot_centre(level)
        l, t = design(x - SPOT / 2, y + SPOT / 2, z)
        r, b = design(x + SPOT / 2, y - SPOT / 2, z)
        children.append({"class": "FButton", "name": button, "rect": [round(l), round(t), round(r), round(b)]})
    dump("levelselect%02d.json" % chapter, {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                            "flags": {"IgnoreHitTest": True, "Focusable": False},
                                            "children": children})


for n in range(1, 6):
    dump("paper%02d.json" % n, paper(n))
    clips(n)
    layout(n)
dump("lockedoverlay.json", LOCKED_SHADER)
dump("completeoverlay.json", COMPLETE_SHADER)
