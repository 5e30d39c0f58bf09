#!/usr/bin/env python3
# Draws the customise menu's and the budget gauge's cells into
# ../ui/customize.png (the texture "CustomizeSheet" of "UI", standard
# library only) and joins them to the UI sprite set's description,
# ../ui/cursors.json, keeping every other cell: the white colour key
# "EditorPlayerColor0" (tinted per colour variant), the players' boxes
# "EditorPlayerID0" to "...3" (checked) and "...4" to "...7" (unchecked), the
# options' boxes "EditorOptions0" to "...9" (checked, unchecked: loose, belt
# wheel, mirror, activate, mount), the value sliders' icons, track and
# thumb, the digit keys and label, the clock's colon, and the gauge's track
# "EditorBudgetSlider0" and thumb "EditorBudgetDragButton0". Writes the four
# players' customise layouts (customize<n>.json: a 160 x 190 panel whose
# first child is the main stack of the ten value panels) and the gauge's
# layout (budget.json, with its 16:9 twin). Run it again after a change.
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.normpath(os.path.join(HERE, "..", "ui"))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "CustomizeSheet"
W, H = 256, 256
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
KEY = (240, 236, 224, 255)
EDGE = (90, 80, 60, 255)
DARK = (40, 40, 40, 255)
GREEN = (60, 170, 70, 255)
GREY = (150, 150, 150, 255)

pixels = [[CLEAR] * W for _ in range(H)]
cells = []


def put(x, y, colour):
    if 0 <= x < W and 0 <= y < H:
        pixels[int(y)][int(x)] = colour


def box(x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, colour)


def frame(x0, y0, w, h, fill, edge, border=2):
    box(x0, y0, x0 + w, y0 + h, edge)
    box(x0 + border, y0 + border, x0 + w - border, y0 + h - border, fill)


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


def tick(x, y, colour=GREEN):
    line(x + 6, y + 13, x + 10, y + 18, colour, 3)
    line(x + 10, y + 18, x + 19, y + 7, colour, 3)


# Row 0 (y 0): the white colour key; the players' boxes, checked with the
# player's number in a green box, unchecked grey.
frame(0, 0, 24, 24, WHITE, EDGE)
cell("EditorPlayerColor0", 0, 0, 24, 24)
DIGITS = {1: [(2, 0, 2, 6)], 2: [(0, 0, 4, 0), (4, 0, 4, 3), (4, 3, 0, 3), (0, 3, 0, 6), (0, 6, 4, 6)],
          3: [(0, 0, 4, 0), (4, 0, 4, 6), (0, 3, 4, 3), (0, 6, 4, 6)], 4: [(0, 0, 0, 3), (0, 3, 4, 3), (4, 0, 4, 6)]}
for n in range(8):
    x, y = 24 + 24 * n, 0
    checked = n < 4
    frame(x, y, 24, 24, (200, 240, 200, 255) if checked else (225, 225, 225, 255), GREEN if checked else GREY)
    for (a, b, c, d) in DIGITS[n % 4 + 1]:
        line(x + 10 + a, y + 8 + b * 1.3, x + 10 + c, y + 8 + d * 1.3, DARK, 1.6)
    cell("EditorPlayerID%d" % n, x, y, 24, 24)

# Row 1 (y 24): the option boxes, checked (even) with a tick, unchecked (odd)
# grey, each with its sign: a padlock open or shut, a wheel, a mirror, a
# lightning, a hook.
def sign(kind, x, y):
    if kind == 0:
        box(x + 7, y + 11, x + 17, y + 19, (200, 160, 40, 255))
        line(x + 9, y + 11, x + 9, y + 6, DARK, 1.5)
        line(x + 9, y + 6, x + 15, y + 6, DARK, 1.5)
        line(x + 15, y + 6, x + 15, y + 11, DARK, 1.5)
    elif kind == 1:
        disc(x + 12, y + 12, 7, DARK)
        disc(x + 12, y + 12, 4, (200, 200, 200, 255))
    elif kind == 2:
        line(x + 12, y + 4, x + 12, y + 20, DARK, 1.5)
        line(x + 5, y + 12, x + 10, y + 8, (60, 120, 200, 255), 2)
        line(x + 19, y + 12, x + 14, y + 8, (60, 120, 200, 255), 2)
    elif kind == 3:
        line(x + 14, y + 4, x + 9, y + 12, (230, 180, 20, 255), 2.5)
        line(x + 9, y + 12, x + 15, y + 12, (230, 180, 20, 255), 2.5)
        line(x + 15, y + 12, x + 10, y + 20, (230, 180, 20, 255), 2.5)
    else:
        line(x + 12, y + 4, x + 12, y + 14, DARK, 2)
        for a in range(0, 181, 10):
            t = math.radians(a)
            disc(x + 12 - 4 * math.cos(t), y + 14 + 4 * math.sin(t), 1.0, DARK)


for kind in range(5):
    for checked in (True, False):
        n = 2 * kind + (0 if checked else 1)
        x, y = 24 * n, 24
        frame(x, y, 24, 24, (200, 240, 200, 255) if checked else (225, 225, 225, 255), GREEN if checked else GREY)
        sign(kind, x, y)
        cell("EditorOptions%d" % n, x, y, 24, 24)

# Row 2 (y 48): the value sliders' icons, low and high.
icons = [("AxleSpeedIcon", 2), ("RobotStrengthIcon", 2), ("TubeAngleIcon", 2), ("ProducerIcon", 4)]
x = 0
for name, count in icons:
    for k in range(count):
        high = k % 2 == 1
        frame(x, 48, 24, 24, KEY, EDGE)
        size = 7 if high else 3
        if name.startswith("TubeAngle"):
            line(x + 5, 48 + 17, x + 19, 48 + (7 if high else 15), DARK, 3)
        else:
            disc(x + 12, 48 + 12, size, (60, 120, 200, 255) if k < 2 else (200, 60, 50, 255))
        cell("%s%d" % (name, k), x, 48, 24, 24)
        x += 24

# Row 3 (y 72): the value slider's track and thumb, the digit keys and label,
# the clock's colon.
box(0, 72 + 5, 96, 72 + 11, DARK)
cell("EditorSlider0", 0, 72, 96, 16)
frame(96, 72, 12, 16, (250, 210, 90, 255), EDGE)
cell("EditorDragButton0", 96, 72, 12, 16)
for n, up in enumerate((True, False)):
    x = 112 + 32 * n
    frame(x, 72, 28, 14, KEY, EDGE)
    for i in range(6):
        w = i if up else 5 - i
        box(x + 14 - w, 72 + 4 + i, x + 14 + w, 72 + 5 + i, DARK)
    cell("NumControlButton%d" % n, x, 72, 28, 14)
frame(176, 72, 28, 28, WHITE, EDGE)
cell("NumControlLabel0", 176, 72, 28, 28)
disc(212, 80, 2, DARK)
disc(212, 92, 2, DARK)
cell("Clockseparator0", 208, 72, 8, 28)

# Row 4 (y 104): the gauge's track (green to red) and its thumb.
for xx in range(128):
    t = xx / 127.0
    colour = (int(60 + 180 * t), int(180 - 120 * t), 50, 255)
    box(xx, 104 + 4, xx + 1, 104 + 12, colour)
box(0, 104 + 3, 128, 104 + 4, DARK)
box(0, 104 + 12, 128, 104 + 13, DARK)
cell("EditorBudgetSlider0", 0, 104, 128, 16)
frame(128, 104, 8, 16, WHITE, DARK)
cell("EditorBudgetDragButton0", 128, 104, 8, 16)

write_png(os.path.join(UI, "customize.png"), pixels)
join_cells(os.path.join(UI, "cursors.json"), TEXTURE, cells)


def tip(element, name):
    element["toolTipHead"] = "Customize%sHeadText" % name
    element["toolTipText"] = "Customize%sText" % name
    return element


def canvas(name, w, h, children, cls="FCanvasPanel"):
    return {"class": cls, "name": name, "width": w, "height": h, "children": children}


def at(cls, name, rect, **keys):
    element = {"class": cls, "name": name, "rect": rect}
    element.update(keys)
    return element


def sized(cls, name, w, h, **keys):
    element = {"class": cls, "name": name, "width": w, "height": h}
    element.update(keys)
    return element


colors = canvas("CustomizeColorCanvasPanel", 160, 30, [
    tip(at("FRadioButton", "Color%dRadioButton" % (i + 1), [10 + 29 * i, 3, 34 + 29 * i, 27]), "Color")
    for i in range(5)])
ids = canvas("CustomizeIDCanvasPanel", 160, 30, [
    tip(at("FCheckBox", "Player%dCheckbox" % (i + 1), [18 + 32 * i, 3, 42 + 32 * i, 27]), "Player")
    for i in range(4)])
types = {"class": "FStackPanel", "name": "CustomizeTypesStackPanel", "width": 160, "height": 30,
         "direction": "lefttoright", "alignment": "center",
         "children": [tip(sized("FButton", "Type%dButton" % (i + 1), 30, 30), "Type") for i in range(5)]}
option_names = ["Lock", "Belt", "Mirror", "Activate", "Mount"]
options = {"class": "FStackPanel", "name": "CustomizeOptionsStackPanel", "width": 160, "height": 30,
           "direction": "lefttoright", "alignment": "center",
           "children": [tip(sized("FCheckBox", "Option%sCheckBox" % n, 30, 30), "Option%s" % n)
                        for n in option_names]}


def slider_row(low, high, slider, top, tipname):
    return [
        at("FLabel", low, [4, top, 28, top + 24], flags={"IgnoreHitTest": True}),
        tip(at("FSlider", slider, [32, top + 4, 128, top + 20], flags={"IgnoreHitTest": True}), tipname),
        at("FLabel", high, [132, top, 156, top + 24], flags={"IgnoreHitTest": True}),
    ]


def slider_panel(name, rows):
    children = []
    for i, row in enumerate(rows):
        children += slider_row(*row, 6 + 32 * i, row[2].replace("Slider", ""))
    return canvas(name, 160, 8 + 32 * len(rows), children)


axle = slider_panel("CustomizeAxleSpeedCanvasPanel", [("AxleSpeedLowLabel", "AxleSpeedHighLabel", "AxleSpeedSlider")])
robot = slider_panel("CustomizeRobotStrengthCanvasPanel",
                     [("RobotStrengthLowLabel", "RobotStrengthHighLabel", "RobotStrengthSlider")])
tube = slider_panel("CustomizeTubeAngleCanvasPanel", [("TubeAngleLowLabel", "TubeAngleHighLabel", "TubeAngleSlider")])
producer = slider_panel("CustomizeLogicProducerCanvasPanel",
                        [("ProducerFrequencyLowLabel", "ProducerFrequencyHighLabel", "ProducerFrequencySlider"),
                         ("ProducerSpeedLowLabel", "ProducerSpeedHighLabel", "ProducerSpeedSlider")])


def digit(sub, left):
    return at("FCanvasPanel", sub + "CanvasPanel", [left, 2, left + 28, 62], children=[
        tip(at("FRepeatButton", sub + "UpRepeatButton", [0, 0, 28, 14], delay=0.4, interval=0.15), "DigitUp"),
        at("FLabel", sub + "Label", [0, 16, 28, 44], flags={"IgnoreHitTest": True}),
        tip(at("FRepeatButton", sub + "DownRepeatButton", [0, 46, 28, 60], delay=0.4, interval=0.15), "DigitDown"),
    ])


clock = canvas("CustomizeClockCanvasPanel", 160, 64, [
    digit("ClockMins", 36), at("FLabel", "ClockLabel", [66, 18, 74, 46], flags={"IgnoreHitTest": True}),
    digit("ClockSecs10", 76), digit("ClockSecs1", 106)])
counter = canvas("CustomizeCounterCanvasPanel", 160, 64, [
    digit("Counter100", 36), digit("Counter10", 66), digit("Counter1", 96)])
stack = {"class": "FStackPanel", "name": "CustomizeMainStackPanel", "rect": [0, 4, 160, 190],
         "direction": "toptobottom", "alignment": "start",
         "children": [colors, ids, types, options, axle, robot, tube, producer, clock, counter]}
for player in range(1, 5):
    with open(os.path.join(HERE, "customize%d.json" % player), "w") as out:
        json.dump({"class": "FCanvasPanel", "width": 160, "height": 190, "flags": {"Focusable": False},
                   "children": [stack]}, out, indent=1)
        out.write("\n")

# The gauge: a 200 x 16 slider at the top of the picture, beside the
# simulation-state button's corner.
with open(os.path.join(HERE, "budget.json"), "w") as out:
    json.dump({"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True, "flags": {"Focusable": False},
               "children": [{"class": "FSlider", "name": "EditorBudgetSlider", "rect": [220, 40, 420, 56],
                             "toolTipHead": "EditorBudgetHeadText", "toolTipText": "EditorBudgetText"}]},
              out, indent=1)
    out.write("\n")

# The tool tips' texts.
TIPS = {
    "CustomizeColorHead": "Colour", "CustomizeColor": "Gives the part this colour.",
    "CustomizePlayerHead": "Players", "CustomizePlayer": "Chooses the players who may operate the part.",
    "CustomizeTypeHead": "Type", "CustomizeType": "Changes the part's type.",
    "CustomizeOptionLockHead": "Loose", "CustomizeOptionLock": "Fixes the part in place or lets it move freely.",
    "CustomizeOptionBeltHead": "Belt wheel", "CustomizeOptionBelt": "Gives the part a wheel for a belt.",
    "CustomizeOptionMirrorHead": "Mirror", "CustomizeOptionMirror": "Mirrors the part.",
    "CustomizeOptionActivateHead": "Active", "CustomizeOptionActivate": "Switches the part on or off at the start.",
    "CustomizeOptionMountHead": "Mount", "CustomizeOptionMount": "Mounts the part on the wall.",
    "CustomizeAxleSpeedHead": "Speed", "CustomizeAxleSpeed": "Sets how fast the axle turns.",
    "CustomizeRobotStrengthHead": "Strength", "CustomizeRobotStrength": "Sets how hard the robot pushes.",
    "CustomizeTubeAngleHead": "Angle", "CustomizeTubeAngle": "Tilts the tube.",
    "CustomizeProducerFrequencyHead": "Frequency", "CustomizeProducerFrequency": "Sets how often a signal comes.",
    "CustomizeProducerSpeedHead": "Length", "CustomizeProducerSpeed": "Sets how long a signal lasts.",
    "CustomizeDigitUpHead": "Up", "CustomizeDigitUp": "Raises the digit.",
    "CustomizeDigitDownHead": "Down", "CustomizeDigitDown": "Lowers the digit.",
    "EditorBudgetHead": "Part budget", "EditorBudget": "Shows how much of the level's part budget is used.",
}
for name, text in TIPS.items():
    with open(os.path.join(HERE, "%s.txt" % name.lower()), "w") as out:
        out.write(text)
