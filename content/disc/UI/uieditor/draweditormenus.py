#!/usr/bin/env python3
# Draws the editor menus' cells into ../ui/editormenus.png (the texture
# "EditorMenusSheet" of "UI", standard library only) and joins them to the
# UI sprite set's description, ../ui/cursors.json, keeping every other cell:
# the panels' near-white backgrounds "EditorPropertiesMenu0" and
# "EditorPartMenu0" (each menu tints its panel with its player's colour),
# the main menu's buttons (parts, themes, gravity, wind, clear; gravity and
# wind also locked, grey with a padlock) and the clear menu's four buttons.
# Writes the four players' layouts of the main menu, the part picker and the
# clear menu (menu<n>.json, parts<n>.json, clear<n>.json). Run it again
# after a change.
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.normpath(os.path.join(HERE, "..", "ui"))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "EditorMenusSheet"
W, H = 256, 256
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
PANEL = (246, 246, 246, 255)
FRAME = (150, 150, 150, 255)
KEY = (240, 236, 224, 255)
KEY_EDGE = (90, 80, 60, 255)
DARK = (40, 40, 40, 255)

pixels = [[CLEAR] * W for _ in range(H)]
cells = []


def put(x, y, colour):
    if 0 <= x < W and 0 <= y < H:
        pixels[y][x] = colour


def rounded(x0, y0, w, h, r, fill, edge, border=2):
    # A rounded box with a border of the edge colour.
    for y in range(h):
        for x in range(w):
            dx = max(r - x - 0.5, 0, x + 0.5 - (w - r))
            dy = max(r - y - 0.5, 0, y + 0.5 - (h - r))
            d = math.hypot(dx, dy)
            if d > r:
                continue
            inner = x >= border and y >= border and x < w - border and y < h - border and d <= r - border
            put(x0 + x, y0 + y, fill if inner else edge)


def disc(cx, cy, r, colour):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                put(x, y, colour)


def box(x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, colour)


def line(x0, y0, x1, y1, colour, width=2.0):
    n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(n + 1):
        t = i / n
        disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, colour)


def cell(name, x, y, w, h):
    cells.append({"name": name, "texture": TEXTURE, "rect": [x, y, x + w, y + h]})


def key(x, y, size=48):
    rounded(x, y, size, size, 8, KEY, KEY_EDGE)


def padlock(x, y):
    # A small padlock at the key's lower right corner.
    box(x + 30, y + 32, x + 44, y + 44, (200, 160, 40, 255))
    for a in range(0, 181, 6):
        t = math.radians(a)
        disc(x + 37 + 5 * math.cos(t), y + 32 - 6 * math.sin(t), 1.2, (120, 100, 40, 255))


def grey(x0, y0, w, h):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            r, g, b, a = pixels[y][x]
            v = (r + g + b) // 3
            pixels[y][x] = (v, v, v, a)


# Row 0: the two panel backgrounds (64 x 64, stretched over the panels).
rounded(0, 0, 64, 64, 12, PANEL, FRAME, 3)
cell("EditorPropertiesMenu0", 0, 0, 64, 64)
rounded(64, 0, 64, 64, 12, PANEL, FRAME, 3)
# A darker band under the category row, so that its white counter reads.
box(70, 52, 122, 61, (120, 120, 120, 255))
cell("EditorPartMenu0", 64, 0, 64, 64)

# Row 1 (y 64): the main menu's keys, 48 x 48.
x, y = 0, 64
key(x, y)  # parts: three stacked blocks
box(x + 12, y + 28, x + 36, y + 38, (200, 60, 50, 255))
box(x + 16, y + 18, x + 32, y + 28, (60, 120, 200, 255))
box(x + 20, y + 8, x + 28, y + 18, (70, 160, 70, 255))
cell("MenuEditorPartsButton0", x, y, 48, 48)
x = 48
key(x, y)  # themes: a sun over a hill
disc(x + 32, y + 16, 7, (240, 190, 40, 255))
for yy in range(48):
    for xx in range(48):
        if yy > 30 + 6 * math.cos((xx - 14) / 9.0) and yy < 42 and 6 <= xx < 42:
            put(x + xx, y + yy, (70, 150, 70, 255))
cell("MenuEditorThemesButton0", x, y, 48, 48)
for n, (x, name) in enumerate(((96, "MenuEditorGravityButton"), (192, "MenuEditorGravityButton"))):
    key(x, y)  # gravity: a ball falling on an arrow
    disc(x + 24, y + 14, 6, (60, 90, 200, 255))
    line(x + 24, y + 22, x + 24, y + 38, DARK)
    line(x + 16, y + 31, x + 24, y + 39, DARK)
    line(x + 32, y + 31, x + 24, y + 39, DARK)
    if n:
        grey(x, y, 48, 48)
        padlock(x, y)
    cell("%s%d" % (name, n), x, y, 48, 48)
for n, x in enumerate((144, 0)):
    yy0 = y if n == 0 else 112
    key(x, yy0)  # wind: three wavy strokes
    for row in range(3):
        base = yy0 + 14 + row * 10
        prev = None
        for xx in range(10, 40):
            p = (x + xx, base + 3 * math.sin(xx / 4.0))
            if prev:
                line(prev[0], prev[1], p[0], p[1], (60, 140, 200, 255), 2.0)
            prev = p
    if n:
        grey(x, yy0, 48, 48)
        padlock(x, yy0)
    cell("MenuEditorWindButton%d" % n, x, yy0, 48, 48)

# Row 2 (y 112): the clear key.
x, y = 48, 112
key(x, y)  # clear: a red cross
line(x + 14, y + 14, x + 34, y + 34, (200, 40, 40, 255), 4)
line(x + 34, y + 14, x + 14, y + 34, (200, 40, 40, 255), 4)
cell("MenuEditorClearButton0", x, y, 48, 48)

# Rows 3 and 4 (y 160, 208): the clear menu's keys, 128 x 40, each with its
# sign on the left: everything, parts and logic, logic, wall sections.
signs = ["all", "parts", "logic", "walls"]
for n, sign in enumerate(signs):
    x = (n % 2) * 128
    y = 160 + (n // 2) * 48
    rounded(x, y, 128, 40, 8, KEY, KEY_EDGE)
    cx, cy = x + 20, y + 20
    if sign == "all":
        box(cx - 10, cy - 10, cx + 10, cy + 10, (200, 200, 200, 255))
    elif sign == "parts":
        box(cx - 10, cy - 2, cx + 2, cy + 10, (60, 120, 200, 255))
        disc(cx + 5, cy - 4, 6, (200, 60, 50, 255))
    elif sign == "logic":
        box(cx - 8, cy - 8, cx + 8, cy + 8, (70, 160, 70, 255))
        line(cx - 14, cy - 4, cx - 8, cy - 4, DARK, 2)
        line(cx - 14, cy + 4, cx - 8, cy + 4, DARK, 2)
        line(cx + 8, cy, cx + 14, cy, DARK, 2)
    else:
        for by in range(3):
            for bx in range(2):
                off = 5 if by % 2 else 0
                box(cx - 12 + bx * 12 + off, cy - 10 + by * 7, cx - 2 + bx * 12 + off, cy - 5 + by * 7,
                    (170, 90, 60, 255))
    line(x + 44, y + 12, x + 60, y + 28, (200, 40, 40, 255), 3)
    line(x + 60, y + 12, x + 44, y + 28, (200, 40, 40, 255), 3)
    cell("MenuEditorClearMenuButton%d" % n, x, y, 128, 40)

write_png(os.path.join(UI, "editormenus.png"), pixels)


join_cells(os.path.join(UI, "cursors.json"), TEXTURE, cells)


def write_layout(name, children):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump({"class": "FCanvasPanel", "width": 160, "height": 190, "flags": {"Focusable": False},
                   "children": children}, out, indent=1)
        out.write("\n")


def button(name, rect, tip=None):
    element = {"class": "FButton", "name": name, "rect": rect}
    if tip:
        element["toolTipHead"] = "MenuEditor%sHeadText" % tip
        element["toolTipText"] = "MenuEditor%sText" % tip
    return element


# The main menu: five keys of 48 in three rows; children 2 and 3 are the
# gravity and wind keys, which the menu also finds by name.
main = [
    button("MenuEditorPartsButton", [24, 14, 72, 62], "Parts"),
    button("MenuEditorThemesButton", [88, 14, 136, 62], "Themes"),
    button("MenuEditorGravityButton", [24, 72, 72, 120], "Gravity"),
    button("MenuEditorWindButton", [88, 72, 136, 120], "Wind"),
    button("MenuEditorClearButton", [56, 130, 104, 178], "Clear"),
]
# The part picker: nine icons of 44 in three rows, then the arrows beside
# the category label.
parts = []
for i in range(9):
    left = 8 + 50 * (i % 3)
    top = 8 + 48 * (i // 3)
    parts.append(button("EditorPartMenuIcon%dButton" % i, [left, top, left + 44, top + 44]))
parts += [
    {"class": "FLabel", "name": "EditorPartMenuCategoryLabel", "rect": [42, 152, 118, 184],
     "flags": {"IgnoreHitTest": True}},
    button("EditorPartMenuLeftButton", [8, 152, 40, 184], "PartsPrevious"),
    button("EditorPartMenuRightButton", [120, 152, 152, 184], "PartsNext"),
]
# The clear menu: exactly four keys, in the order of the choices (logic,
# everything, everything but the walls, the walls).
clear = [button("MenuEditorClearMenu%dButton" % i, [16, 12 + 44 * i, 144, 52 + 44 * i], "Clear%d" % i)
         for i in range(4)]
for player in range(1, 5):
    write_layout("menu%d.json" % player, main)
    write_layout("parts%d.json" % player, parts)
    write_layout("clear%d.json" % player, clear)
