#!/usr/bin/env python3
# Writes the content of the levels between friends (standard library only):
# the sheet ui/friends.png ("FriendsSheet") with the roster's and the
# inbox's cells "ListBox0" (the box's background), "DialogButton3" (delete),
# "DialogButton4" (store), "DefaultIcon0" (a friend without a Mii face) and
# "DialogIcon3" (the letter shown while no level is shown), joined to
# "UISpriteSet" (ui/cursors.json keeps its other cells), and the layouts of
# "UIEditor": uieditor/buddylist.json ("BuddyListCanvasPanel" and its 16:9
# twin: the box with the title, six friend buttons, the name and page
# labels, the arrows and the cancel panel) and uieditor/inboxlayout.json
# ("InboxCanvasPanel" and its twin: the box with the thumbnail, the message,
# page and icon labels, the arrows and the store, delete and cancel panels).
# Run it again after a change; it rewrites every file it writes.
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.normpath(os.path.join(HERE, "..", "ui"))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "FriendsSheet"
WIDTH, HEIGHT = 256, 128
CLEAR = (0, 0, 0, 0)
PAPER = (246, 238, 214, 255)
FRAME = (96, 70, 40, 255)
RED = (200, 50, 40, 255)
DARK_RED = (110, 20, 15, 255)
GREEN = (60, 170, 70, 255)
DARK_GREEN = (20, 90, 30, 255)
GREY = (150, 150, 160, 255)
DARK_GREY = (90, 90, 100, 255)
LETTER = (250, 250, 240, 255)
LETTER_EDGE = (120, 110, 90, 255)

rows = [[CLEAR] * WIDTH for _ in range(HEIGHT)]


def put(x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        rows[y][x] = colour


def rect(x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, colour)


def disc(cx, cy, r, colour):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                put(x, y, colour)


# "ListBox0" (0, 0, 64, 64): paper in a frame three pixels wide.
rect(0, 0, 64, 64, FRAME)
rect(3, 3, 61, 61, PAPER)
# "DialogButton3" (64, 0, 112, 48): a red bin with a lid.
disc(88, 24, 22, FRAME)
disc(88, 24, 20, RED)
rect(76, 12, 100, 16, LETTER)
rect(79, 18, 97, 38, LETTER)
for x in (83, 88, 93):
    rect(x, 20, x + 2, 36, DARK_RED)
# "DialogButton4" (112, 0, 160, 48): a green arrow down onto a tray.
disc(136, 24, 22, FRAME)
disc(136, 24, 20, GREEN)
rect(132, 9, 140, 24, LETTER)
for i in range(10):
    rect(126 + i, 24 + i, 146 - i, 25 + i, LETTER)
rect(122, 36, 150, 39, DARK_GREEN)
# "DefaultIcon0" (160, 0, 224, 64): a grey head and shoulders.
rect(160, 0, 224, 64, (220, 220, 228, 255))
disc(192, 24, 13, GREY)
disc(192, 66, 26, DARK_GREY)
rect(160, 62, 224, 64, (220, 220, 228, 255))
# "DialogIcon3" (0, 64, 64, 128): a letter.
rect(4, 78, 60, 114, LETTER_EDGE)
rect(6, 80, 58, 112, LETTER)
for i in range(26):
    put(6 + i, 80 + i * 16 // 26, LETTER_EDGE)
    put(57 - i, 80 + i * 16 // 26, LETTER_EDGE)
cells = [
    {"name": "ListBox0", "texture": TEXTURE, "rect": [0, 0, 64, 64]},
    {"name": "DialogButton3", "texture": TEXTURE, "rect": [64, 0, 112, 48]},
    {"name": "DialogButton4", "texture": TEXTURE, "rect": [112, 0, 160, 48]},
    {"name": "DefaultIcon0", "texture": TEXTURE, "rect": [160, 0, 224, 64]},
    {"name": "DialogIcon3", "texture": TEXTURE, "rect": [0, 64, 64, 128]},
]
write_png(os.path.join(UI, "friends.png"), rows)
join_cells(os.path.join(UI, "cursors.json"), TEXTURE, cells)

HIT = {"IgnoreHitTest": True}


def label(name, r):
    return {"class": "FLabel", "name": name, "rect": r, "flags": HIT}


def button(name, r):
    return {"class": "FButton", "name": name, "rect": r}


def frame(name, left, top, inner):
    return {"class": "FCanvasPanel", "name": name, "rect": [left, top, left + 96, top + 56],
            "children": [button(inner, [24, 4, 72, 52])]}


def write_layout(path, box, rect_, children):
    root = {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
            "flags": {"IgnoreHitTest": True, "Focusable": False},
            "children": [{"class": "FCanvasPanel", "name": box, "rect": rect_, "children": children}]}
    with open(path, "w") as out:
        json.dump(root, out, indent=1)
        out.write("\n")


# The roster: a 420 x 360 box, two rows of three faces of 64 on a pitch of 110 x 88.
roster = [label("TitleLabel", [20, 12, 400, 44])]
for i in range(6):
    left = 83 + 110 * (i % 3)
    top = 56 + 88 * (i // 3)
    roster.append(button("Buddy%dButton" % i, [left, top, left + 64, top + 64]))
roster += [
    label("NameLabel", [20, 236, 400, 270]),
    button("ArrowLeftButton", [12, 108, 44, 140]),
    button("ArrowRightButton", [376, 108, 408, 140]),
    label("PageNumberLabel", [20, 286, 150, 340]),
    frame("CancelCanvasPanel", 300, 286, "CancelButton"),
]
write_layout(os.path.join(HERE, "buddylist.json"), "BuddyListBoxCanvasPanel", [110, 60, 530, 420], roster)

# The inbox: a 440 x 360 box, the thumbnail at 192 x 192 above the two lines
# of sender and level name, the page label and the three frames below.
inbox = [
    label("ThumbnailLabel", [124, 14, 316, 206]),
    label("BoxIconLabel", [188, 78, 252, 142]),
    label("MessageLabel", [20, 212, 420, 278]),
    button("ArrowLeftButton", [12, 94, 44, 126]),
    button("ArrowRightButton", [396, 94, 428, 126]),
    label("PageNumberLabel", [8, 288, 136, 340]),
    frame("SaveCanvasPanel", 140, 286, "SaveButton"),
    frame("DeleteCanvasPanel", 240, 286, "DeleteButton"),
    frame("CancelCanvasPanel", 340, 286, "CancelButton"),
]
write_layout(os.path.join(HERE, "inboxlayout.json"), "InboxBoxCanvasPanel", [100, 60, 540, 420], inbox)
