#!/usr/bin/env python3
# Draws the cells of the level's settings in the editor into
# ../ui/editorsettings.png (the texture "EditorSettingsSheet" of "UI",
# standard library only) and joins them to the UI sprite set's description,
# ../ui/cursors.json, keeping every other cell: the gravity menu's faces
# "MenuEditorGravityRadioButton0" to "...5" (even: checked, in a gold frame),
# the theme menu's "MenuEditorThemesRadioButton0" to "...15" (a landscape
# swatch per theme, even checked) and the lock face "...16", the wind menu's
# power icons, track and thumb, and the task sheet's highlights, icons
# (time, top, low); the switch's track "EditorSlider0" and thumb
# "EditorDragButton0" are the customise menus' (drawcustomize.py). Writes the four players' gravity, theme and wind
# layouts (gravity<n>.json, themes<n>.json, wind<n>.json, 160 x 190, no
# 16:9 twin) and the task sheet's layout ../ui/task.json (with its twin).
# Run it again after a change.
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.normpath(os.path.join(HERE, "..", "ui"))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "EditorSettingsSheet"
W, H = 256, 256
CLEAR = (0, 0, 0, 0)
KEY = (240, 236, 224, 255)
KEY_EDGE = (90, 80, 60, 255)
GOLD = (240, 190, 30, 255)
DARK = (40, 40, 40, 255)
BALL = (60, 90, 200, 255)

pixels = [[CLEAR] * W for _ in range(H)]
cells = []


def put(x, y, colour):
    if 0 <= x < W and 0 <= y < H:
        pixels[y][x] = colour


def box(x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, colour)


def frame(x0, y0, x1, y1, colour, width=2):
    box(x0, y0, x1, y0 + width, colour)
    box(x0, y1 - width, x1, y1, colour)
    box(x0, y0, x0 + width, y1, colour)
    box(x1 - width, y0, x1, y1, colour)


def disc(cx, cy, r, colour):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                put(x, y, colour)


def line(x0, y0, x1, y1, colour, width=2.0):
    n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(n + 1):
        t = i / n
        disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, colour)


def cell(name, x, y, w, h):
    cells.append({"name": name, "texture": TEXTURE, "rect": [x, y, x + w, y + h]})


def key(x, y, w, h, checked):
    box(x, y, x + w, y + h, KEY)
    frame(x, y, x + w, y + h, GOLD if checked else KEY_EDGE, 3 if checked else 2)


# Row 0 (y 0, 40 x 40): the gravity faces, normal, low and none, each
# checked (even) and not (odd): a ball over the floor with a long, a short
# or no arrow down.
for setting in range(3):
    for checked in (1, 0):
        n = 2 * setting + (0 if checked else 1)
        x = 40 * n
        key(x, 0, 40, 40, checked)
        box(x + 6, 32, x + 34, 35, DARK)
        disc(x + 20, 10, 5, BALL)
        if setting < 2:
            end = 28 if setting == 0 else 20
            line(x + 20, 16, x + 20, end, DARK)
            line(x + 15, end - 5, x + 20, end, DARK)
            line(x + 25, end - 5, x + 20, end, DARK)
        cell("MenuEditorGravityRadioButton%d" % n, x, 0, 40, 40)

# Rows 1 to 4 (y 40, 48 x 30): the eight themes' swatches, checked (even)
# and not (odd), then the lock face 16.
THEMES = [((90, 190, 230), (230, 210, 140)),  # Caribbean: sky, sand
          ((170, 140, 230), (120, 220, 230)),  # crystal
          ((240, 200, 120), (200, 150, 70)),  # desert
          ((90, 30, 30), (230, 90, 20)),  # lava
          ((140, 200, 240), (80, 170, 70)),  # green land
          ((210, 235, 250), (250, 250, 255)),  # ice
          ((20, 20, 50), (120, 120, 140)),  # space
          ((120, 140, 200), (150, 150, 150))]  # construction room


def swatch_at(n):
    return 48 * (n % 5), 40 + 30 * (n // 5)


for theme, (sky, ground) in enumerate(THEMES):
    for checked in (1, 0):
        n = 2 * theme + (0 if checked else 1)
        x, y = swatch_at(n)
        box(x, y, x + 48, y + 30, sky + (255,))
        for xx in range(48):
            top = y + 18 + int(3 * math.sin((xx + theme * 7) / 6.0))
            box(x + xx, top, x + xx + 1, y + 30, ground + (255,))
        frame(x, y, x + 48, y + 30, GOLD if checked else KEY_EDGE, 3 if checked else 2)
        cell("MenuEditorThemesRadioButton%d" % n, x, y, 48, 30)
x, y = swatch_at(16)
box(x, y, x + 48, y + 30, (150, 150, 150, 255))
frame(x, y, x + 48, y + 30, (90, 90, 90, 255))
box(x + 18, y + 13, x + 30, y + 25, (200, 160, 40, 255))
for a in range(0, 181, 6):
    t = math.radians(a)
    disc(x + 24 + 4 * math.cos(t), y + 13 - 5 * math.sin(t), 1.2, (120, 100, 40, 255))
cell("MenuEditorThemesRadioButton16", x, y, 48, 30)

# Row 5 (y 160, 24 x 24): the wind's power icons (a leaf in a breath, a
# bent tree in a storm), the wind thumb, the task's icons and its thumb.
x, y = 96, 130
box(x, y, x + 24, y + 24, CLEAR)
line(x + 4, y + 12, x + 20, y + 12, (60, 140, 200, 255), 2)
cell("MenuEditorWindPowerIcon0", x, y, 24, 24)
x = 120
for row in range(3):
    line(x + 2, y + 6 + row * 6, x + 22, y + 6 + row * 6, (60, 140, 200, 255), 2.5)
cell("MenuEditorWindPowerIcon1", x, y, 24, 24)
x = 144
box(x, y, x + 16, y + 24, (230, 230, 230, 255))
frame(x, y, x + 16, y + 24, KEY_EDGE)
cell("MenuEditorWindPowerDragButton0", x, y, 16, 24)
x = 160  # time: a clock
disc(x + 12, y + 12, 10, DARK)
disc(x + 12, y + 12, 8, (250, 250, 250, 255))
line(x + 12, y + 12, x + 12, y + 6, DARK, 1.5)
line(x + 12, y + 12, x + 16, y + 12, DARK, 1.5)
cell("TaskIcon0", x, y, 24, 24)
x = 184  # top: an arrow up
line(x + 12, y + 20, x + 12, y + 4, (40, 160, 60, 255), 3)
line(x + 6, y + 10, x + 12, y + 4, (40, 160, 60, 255), 3)
line(x + 18, y + 10, x + 12, y + 4, (40, 160, 60, 255), 3)
cell("TaskIcon1", x, y, 24, 24)
x = 208  # low: an arrow down
line(x + 12, y + 4, x + 12, y + 20, (200, 60, 40, 255), 3)
line(x + 6, y + 14, x + 12, y + 20, (200, 60, 40, 255), 3)
line(x + 18, y + 14, x + 12, y + 20, (200, 60, 40, 255), 3)
cell("TaskIcon2", x, y, 24, 24)
x = 232
box(x, y, x + 16, y + 24, (250, 220, 120, 255))
frame(x, y, x + 16, y + 24, KEY_EDGE)
# (The task's switch takes the thumb "EditorDragButton0" and the track
# "EditorSlider0" the customise menus draw, drawn here too but not named.)

# Row 6 (y 160, 128 x 16): the wind's track and the task's switch track.
for n, (x, name) in enumerate(((0, "MenuEditorWindPowerSlider0"), (128, None))):
    box(x, 160, x + 128, 176, (200, 200, 200, 255))
    box(x + 4, 166, x + 124, 170, (110, 110, 110, 255))
    if name:
        cell(name, x, 160, 128, 16)

# Row 7 (y 176, 64 x 32): the task's highlights behind the name and the text.
for n, name in enumerate(("TaskTitleButton0", "TaskTextButton0")):
    x = 64 * n
    box(x, 176, x + 64, 208, (255, 240, 170, 160))
    cell(name, x, 176, 64, 32)

write_png(os.path.join(UI, "editorsettings.png"), pixels)
join_cells(os.path.join(UI, "cursors.json"), TEXTURE, cells)


def write(path, tree):
    with open(path, "w") as out:
        json.dump(tree, out, indent=1)
        out.write("\n")


def panel(children):
    return {"class": "FCanvasPanel", "width": 160, "height": 190, "flags": {"Focusable": False},
            "children": children}


def element(kind, name, rect, tip=None, **extra):
    made = {"class": kind, "name": name, "rect": rect}
    if tip:
        made["toolTipHead"] = "%sHeadText" % tip
        made["toolTipText"] = "%sText" % tip
    made.update(extra)
    return made


# The gravity menu: exactly three radio buttons in a column, normal first.
gravity = [element("FRadioButton", "MenuEditorGravity%dButton" % (i + 1), [56, 14 + 57 * i, 104, 62 + 57 * i],
                   "MenuEditorGravity%d" % (i + 1), properties={"Group": "EditorGravitation"})
           for i in range(3)]
# The theme menu: exactly eight radio buttons, two columns of four.
themes = [element("FRadioButton", "MenuEditorThemes%dRadioButton" % (i + 1),
                  [8 + 76 * (i % 2), 12 + 44 * (i // 2), 76 + 76 * (i % 2), 52 + 44 * (i // 2)],
                  "MenuEditorThemes%d" % (i + 1))
          for i in range(8)]
# The wind menu: the direction's base with the arrow over its middle and
# the direction button over both (the arrow turns about the middle of its
# box, where the button measures the pointer's angle), then the power row.
wind = [
    {"class": "FCanvasPanel", "name": "WindDirectionBaseCanvasPanel", "rect": [32, 8, 128, 104],
     "flags": {"IgnoreHitTest": True}},
    element("FLabel", "WindDirectionArrowLabel", [48, 24, 112, 88], "MenuEditorWindDirection"),
    element("FButton", "WindDirectionButton", [32, 8, 128, 104], "MenuEditorWindDirection"),
    element("FLabel", "WindPowerLowLabel", [6, 130, 30, 154], "MenuEditorWindPowerLow"),
    element("FSlider", "WindPowerSlider", [34, 134, 126, 150], "MenuEditorWindPower",
            minimum=0, maximum=4, stepSize=1, largeStepSize=1, value=0, flags={"IgnoreHitTest": True}),
    element("FLabel", "WindPowerHighLabel", [130, 130, 154, 154], "MenuEditorWindPowerHigh"),
]
for player in range(1, 5):
    write(os.path.join(HERE, "gravity%d.json" % player), panel(gravity))
    write(os.path.join(HERE, "themes%d.json" % player), panel(themes))
    write(os.path.join(HERE, "wind%d.json" % player), panel(wind))

# The task sheet: the box "TaskCanvasPanel" in the root with the name and
# the text buttons, the two switches between their icons and the OK
# button's panel.
box_children = [
    element("FButton", "TaskTitleButton", [20, 16, 380, 56]),
    element("FButton", "TaskTextButton", [20, 64, 380, 184], "TaskTextButton"),
    element("FLabel", "TaskScoreIconLabel", [40, 200, 72, 232], flags={"IgnoreHitTest": True}),
    element("FSlider", "TaskScoreTimeSlider", [84, 204, 316, 228], "TaskScoreTimeSlider",
            minimum=0, maximum=1, stepSize=1, largeStepSize=1, value=1, flags={"IgnoreHitTest": True}),
    element("FLabel", "TaskTimeIconLabel", [328, 200, 360, 232], flags={"IgnoreHitTest": True}),
    element("FLabel", "TaskTopIconLabel", [40, 244, 72, 276], flags={"IgnoreHitTest": True}),
    element("FSlider", "TaskTopLowSlider", [84, 248, 316, 272], "TaskTopLowSlider",
            minimum=0, maximum=1, stepSize=1, largeStepSize=1, value=1, flags={"IgnoreHitTest": True}),
    element("FLabel", "TaskLowIconLabel", [328, 244, 360, 276], flags={"IgnoreHitTest": True}),
    {"class": "FCanvasPanel", "name": "TaskOKCanvasPanel", "rect": [152, 292, 248, 348],
     "children": [element("FButton", "TaskOKButton", [24, 4, 72, 52], "TaskOKButton")]},
]
write(os.path.join(UI, "task.json"),
      {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
       "flags": {"IgnoreHitTest": True, "Focusable": False},
       "children": [{"class": "FCanvasPanel", "name": "TaskCanvasPanel", "rect": [120, 60, 520, 420],
                     "children": box_children}]})
