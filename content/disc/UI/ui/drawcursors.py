#!/usr/bin/env python3
# Draws the players' pointer shapes into cursors.png and the dialogue boxes'
# cells into dialogs.png, and writes the sprite set description of both,
# cursors.json (plain shapes, standard library only). Each pointer shape comes
# as a grey base cell ("...0") and one cell per player colour ("...1" blue to
# "...4" yellow) drawn over it; the bite figure has two frames per player and
# a shadow. The dialogue cells are the box's background, the button panels'
# background, the tick and cross buttons and the box's icon; the error box of
# the storage "Intro", which has to show without the disc, gets the same sheet
# and cells as ../../../errorbox.png and ../../../errorboxsprites.json. Run it
# again after changing a shape.
import json
import math
import os
import sys

# The shared PNG writer of the content folder.
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

CELL = 32
SIZE = 256
HERE = os.path.dirname(os.path.abspath(__file__))

GREY = (128, 128, 128, 255)
OUTLINE = (40, 40, 40, 255)
PLAYERS = [(40, 90, 255, 255), (235, 40, 40, 255), (40, 200, 60, 255), (245, 220, 30, 255)]
SHADOW = (0, 0, 0, 110)

pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def put(x, y, colour):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        pixels[y][x] = colour


def fill(x0, y0, inside, colour):
    # Every texel of the cell at (x0, y0) whose centre the shape holds.
    for y in range(CELL):
        for x in range(CELL):
            if inside(x + 0.5, y + 0.5):
                put(x0 + x, y0 + y, colour)


def polygon(points):
    def inside(px, py):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def bar(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def shrink(shape, cx, cy, k):
    # The shape scaled by k about (cx, cy): the inner fill over an outline.
    return lambda x, y: shape(cx + (x - cx) / k, cy + (y - cy) / k)


ARROW = polygon([(1, 1), (1, 26), (8, 20), (13, 30), (17, 28), (12, 18), (21, 18)])
ROPE = union(ARROW, ring(23, 23, 7, 4))
LOGIC = union(ARROW, bar(17, 20, 31, 24), bar(25, 16, 29, 28))
BELT = union(ARROW, ring(24, 24, 7, 3), bar(14, 17, 31, 18))
GRAB = union(bar(6, 12, 26, 28), bar(6, 4, 10, 14), bar(12, 2, 16, 14), bar(18, 2, 22, 14), bar(24, 6, 28, 16))
MOVE = union(bar(14, 3, 18, 29), bar(3, 14, 29, 18), polygon([(16, 0), (10, 7), (22, 7)]),
             polygon([(16, 32), (10, 25), (22, 25)]), polygon([(0, 16), (7, 10), (7, 22)]),
             polygon([(32, 16), (25, 10), (25, 22)]))
AIM = union(ring(16, 16, 12, 9), bar(15, 1, 17, 10), bar(15, 22, 17, 31), bar(1, 15, 10, 17), bar(22, 15, 31, 17))
PRECISE = union(bar(15, 2, 17, 30), bar(2, 15, 30, 17), ring(16, 16, 4, 2))
NO_PLACING = union(ring(16, 16, 14, 10), polygon([(7, 9), (9, 7), (25, 23), (23, 25)]))


def bite(open_mouth):
    # A round head with a mouth wedge, open or nearly closed.
    angle = 0.6 if open_mouth else 0.15
    body = disc(16, 16, 13)

    def inside(x, y):
        if not body(x, y):
            return False
        a = math.atan2(y - 16, x - 16)
        return not (abs(a) < angle and x > 16)
    return inside


def cell_rect(column, row):
    return [column * CELL, row * CELL, column * CELL + CELL, row * CELL + CELL]


cells = []


def add(name, column, row, shape, colour, centred):
    fill(column * CELL, row * CELL, shape, OUTLINE)
    fill(column * CELL, row * CELL, shrink(shape, 16, 16, 0.85), colour)
    entry = {"name": name, "rect": cell_rect(column, row)}
    if centred:
        entry["offset"] = [-16, -16]
        entry["bounds"] = [-16, -16, 16, 16]
    cells.append(entry)


SHAPES = [("Cursor", ARROW, False), ("CursorRope", ROPE, False), ("CursorLogic", LOGIC, False),
          ("CursorBelt", BELT, False), ("CursorGrab", GRAB, True), ("CursorMove", MOVE, True),
          ("CursorAim", AIM, True), ("CursorPrecise", PRECISE, True)]
for row, (stem, shape, centred) in enumerate(SHAPES):
    add(stem + "0", 0, row, shape, GREY, centred)
    for n, colour in enumerate(PLAYERS, 1):
        add(stem + str(n), n, row, shape, colour, centred)
add("NoPlacingIcon0", 5, 0, NO_PLACING, (230, 30, 30, 255), True)

poses = []
animations = []
for n, colour in enumerate(PLAYERS, 1):
    frames = []
    for k, open_mouth in enumerate((True, False)):
        name = "CursorBite%d%s" % (n, "AB"[k])
        add(name, 6 + k, n - 1, bite(open_mouth), colour, True)
        poses.append({"name": name, "cells": [{"cell": name}]})
        frames.append({"pose": name, "seconds": 0.15})
    animations.append({"name": "CursorBite%dAnim" % n, "frames": frames})
frames = []
for k, open_mouth in enumerate((True, False)):
    name = "CursorBiteShadow%s" % "AB"[k]
    column, row = 6 + k, 4
    fill(column * CELL, row * CELL, bite(open_mouth), SHADOW)
    cells.append({"name": name, "rect": cell_rect(column, row), "offset": [-14, -14], "bounds": [-16, -16, 16, 16]})
    poses.append({"name": name, "cells": [{"cell": name}]})
    frames.append({"pose": name, "seconds": 0.15})
animations.append({"name": "CursorBiteShadowAnim", "frames": frames})


# The dialogue sheet: the message box's cells, each drawn once. The sprite
# brushes stretch a cell over its element, so the box's background is half
# the box's size (420 x 268) and keeps its frame even when stretched.
DIALOG_SIZE = 256
BOX_FILL = (226, 234, 246, 255)
BOX_FRAME = (44, 64, 112, 255)
PANEL_FILL = (196, 208, 228, 255)
PANEL_FRAME = (120, 136, 168, 255)
OK_FILL = (48, 150, 72, 255)
CANCEL_FILL = (196, 52, 52, 255)
ICON_FILL = (40, 90, 200, 255)
WHITE = (255, 255, 255, 255)

dialog = [[(0, 0, 0, 0)] * DIALOG_SIZE for _ in range(DIALOG_SIZE)]


def rounded(w, h, r):
    # A w x h rectangle with corners rounded by r.
    def inside(x, y):
        cx = min(max(x, r), w - r)
        cy = min(max(y, r), h - r)
        return 0 <= x <= w and 0 <= y <= h and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def stroke(x0, y0, x1, y1, half):
    # Every point within half of the segment from (x0, y0) to (x1, y1).
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= half * half
    return inside


def paint(rect, shape, colour):
    left, top, right, bottom = rect
    for y in range(top, bottom):
        for x in range(left, right):
            if shape(x - left + 0.5, y - top + 0.5):
                dialog[y][x] = colour


dialog_cells = []


def dialog_cell(name, rect, layers):
    # layers: (shape, colour) painted in order over the cell.
    for shape, colour in layers:
        paint(rect, shape, colour)
    dialog_cells.append({"name": name, "texture": "DialogSheet", "rect": rect})


BOX = [0, 0, 210, 134]
dialog_cell("MessageBox0", BOX, [(rounded(210, 134, 10), BOX_FRAME), (shrink(rounded(210, 134, 10), 105, 67, 0.96),
                                                                       BOX_FILL)])
dialog_cell("DialogButton0", [0, 140, 96, 196], [(rounded(96, 56, 10), PANEL_FRAME),
                                                 (shrink(rounded(96, 56, 10), 48, 28, 0.93), PANEL_FILL)])
# The tick and the cross are centred in their 48 x 48 cells: the tick's box
# is x 12 to 36, y 14 to 34.
TICK = union(stroke(15, 25, 21, 31, 3), stroke(21, 31, 33, 17, 3))
CROSS = union(stroke(16, 16, 32, 32, 3), stroke(32, 16, 16, 32, 3))
BUTTON = disc(24, 24, 23)
dialog_cell("DialogButton1", [100, 140, 148, 188], [(BUTTON, OUTLINE), (disc(24, 24, 21), OK_FILL), (TICK, WHITE)])
dialog_cell("DialogButton2", [152, 140, 200, 188], [(BUTTON, OUTLINE), (disc(24, 24, 21), CANCEL_FILL), (CROSS, WHITE)])
dialog_cell("DialogIcon0", [204, 140, 252, 188], [(BUTTON, OUTLINE), (disc(24, 24, 21), ICON_FILL),
                                                   (bar(21, 9, 27, 29), WHITE), (disc(24, 36, 3.5), WHITE)])


def table(entries):
    return "[\n" + ",\n".join("    " + json.dumps(e) for e in entries) + "\n  ]"


write_png(os.path.join(HERE, "cursors.png"), pixels)
write_png(os.path.join(HERE, "dialogs.png"), dialog)
# Other scripts join their sheets' cells to the same sprite set: those stay
# as they are, after these.
OWN = ["CursorSheet", "DialogSheet"]
set_path = os.path.join(HERE, "cursors.json")
other_textures, other_cells = [], []
if os.path.exists(set_path):
    with open(set_path) as source:
        earlier = json.load(source)
    other_textures = [t for t in earlier.get("textures", []) if t not in OWN]
    other_cells = [c for c in earlier.get("cells", []) if c.get("texture", OWN[0]) not in OWN]
with open(set_path, "w") as out:
    out.write('{\n  "textures": %s,\n  "cells": %s,\n  "poses": %s,\n  "animations": %s\n}\n'
              % (json.dumps(OWN + other_textures), table(cells + dialog_cells + other_cells), table(poses),
                 table(animations)))

# The error box's copy in "Intro": the same picture and cells under the names
# that storage gives them.
CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
write_png(os.path.join(CONTENT, "errorbox.png"), dialog)
intro_cells = [dict(c, texture="MessageErrorBoxSheet") for c in dialog_cells]
with open(os.path.join(CONTENT, "errorboxsprites.json"), "w") as out:
    out.write('{\n  "textures": ["MessageErrorBoxSheet"],\n  "cells": %s\n}\n' % table(intro_cells))
