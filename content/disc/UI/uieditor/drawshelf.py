#!/usr/bin/env python3
# Writes the level-slot shelf's content of the storage "UIEditor" beside it
# (standard library only): the ten clipboards "MenuEditorCB01Model" to
# "...CB10Model" (a board, a clip and the paper "CBPaper<nn>" on one bone
# each; the paper's Wii shader carries the texture the shelf replaces with
# the slot's thumbnail) with their five clips, the detail view's backdrop
# "MenuEditorDetailModel" and the mailbox "InboxModel" (with the letters
# "Letter01" to "Letter03") with two clips each, the stand-in picture
# "_DummyTexture", the layouts (ten slot buttons and the mailbox button; the
# detail view's Play, Edit, Delete and Send with their captions), each with
# its 16:9 twin, and the buttons' tool-tip texts. Run it again after changing
# a number; it rewrites every file it writes.
import json
import math
import os
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIEditor"

# Clipboard n (1 to 10) hangs in row (n - 1) // 5 at column (n - 1) % 5, in
# front of the menu scroll (z SHELF_Z); the mailbox stands right of the rows.
COLUMN_X = [-2.1, -1.2, -0.3, 0.6, 1.5]
ROW_Y = [1.15, -0.35]
SHELF_Z = -0.6
BOARD = [0.72, 1.0]
PAPER = [0.56, 0.56]
CLIP = [0.32, 0.1]
MAILBOX = [2.35, 0.4]
# Where a chosen clipboard stands in the detail view, and the backdrop.
DETAIL = [0.0, 0.55, -3.0]
BACKDROP = [0.0, 0.45, -1.5]
ABOVE = 5.0
BELOW = -5.0

EMPTY_TIP = "An empty slot: create a new level here."
FILLED_TIP = "%s"
INBOX_HEAD = "Mailbox"
INBOX_TIP = "Levels your friends sent you."
DETAIL_BUTTONS = [
    ("Play", "Play", "Play the level.", [0.2, 0.6, 0.25, 1]),
    ("Edit", "Edit", "Change the level in the editor.", [0.25, 0.4, 0.75, 1]),
    ("Delete", "Delete", "Delete the level from its slot.", [0.7, 0.25, 0.2, 1]),
    ("Send", "Send", "Send the level to a friend.", [0.85, 0.6, 0.15, 1]),
]


def dump(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def write_text(name, text):
    with open(os.path.join(HERE, name), "w") as out:
        out.write(text + "\n")


# The UI camera: eye (0, 0.2, -8) looking along +z, vertical field 0.58 rad;
# a point's place in the 640 x 480 design space.
EYE_Y = 0.2
EYE_Z = -8.0
TAN = math.tan(0.29)


def design(x, y, z):
    scale = 240.0 / ((z - EYE_Z) * TAN)
    return 320.0 + x * scale, 240.0 - (y - EYE_Y) * scale


def ref(path):
    return {"storage": STORAGE, "path": path}


def lit(colour, glow=0.25):
    return {"kind": "wii", "ambient": [round(c * 0.6, 3) for c in colour[:3]] + [1],
            "diffuse": [round(c * 0.6, 3) for c in colour[:3]] + [1],
            "emissive": [round(c * glow, 3) for c in colour[:3]] + [1]}


def place(n):
    return COLUMN_X[(n - 1) % 5], ROW_Y[(n - 1) // 5]


def clipboard(n):
    x, y = place(n)
    return {
        "kind": "skeletal",
        "bones": [{"name": "Clipboard", "position": [x, y, SHELF_Z]}],
        "parts": [
            {"name": "CBBoard%02d" % n, "shape": {"type": "quad", "size": BOARD},
             "position": [x, y, SHELF_Z + 0.02], "bone": "Clipboard", "shader": lit([0.62, 0.44, 0.25])},
            # The paper: its texture lit as the other screens' pictures are.
            {"name": "CBPaper%02d" % n, "shape": {"type": "quad", "size": PAPER},
             "position": [x, y - 0.06, SHELF_Z], "bone": "Clipboard",
             "shader": {"kind": "wii", "stages": [{"texture": ref("_DummyTexture"), "colorOp": "Modulate",
                                                   "alphaOp": "Modulate"}],
                        "ambient": [0.5, 0.5, 0.5, 1], "diffuse": [0.5, 0.5, 0.5, 1], "emissive": [0.1, 0.1, 0.1, 1]}},
            {"name": "CBClip%02d" % n, "shape": {"type": "quad", "size": CLIP},
             "position": [x, y + BOARD[1] / 2 - 0.07, SHELF_Z - 0.02], "bone": "Clipboard",
             "shader": lit([0.75, 0.75, 0.8])},
        ],
    }


def anim(model, bone, duration, keys):
    return {"model": ref(model), "duration": round(duration, 3), "cycle": False, "bones": {bone: keys}}


def clipboard_clips(n):
    x, y = place(n)
    model = "MenuEditorCB%02dModel" % n
    to = [round(DETAIL[0] - x, 4), round(DETAIL[1] - y, 4), round(DETAIL[2] - SHELF_Z, 4)]
    up = [to[0], round(to[1] + 4.0, 4), to[2]]
    # One after the other: the tenth comes in last.
    delay = round(0.04 * (n - 1), 3)

    def c(duration, keys):
        return anim(model, "Clipboard", duration, keys)
    return {
        "intro": c(0.45 + delay, [{"time": 0, "translation": [0, ABOVE]},
                                  {"time": round(0.001 + delay, 3), "translation": [0, ABOVE]},
                                  {"time": round(0.45 + delay, 3)}]),
        "outro": c(0.4, [{"time": 0}, {"time": 0.4, "translation": [0, BELOW]}]),
        "detailin": c(0.5, [{"time": 0}, {"time": 0.5, "translation": to}]),
        "detailback": c(0.5, [{"time": 0, "translation": to}, {"time": 0.5}]),
        "detailout": c(0.4, [{"time": 0, "translation": to}, {"time": 0.4, "translation": up}]),
    }


def backdrop():
    x, y, z = BACKDROP
    return {
        "kind": "skeletal",
        "bones": [{"name": "Backdrop", "position": [x, y]}],
        "parts": [{"name": "DetailBoard", "shape": {"type": "quad", "size": [4.6, 2.9]},
                   "position": [x, y, z], "bone": "Backdrop", "shader": lit([0.3, 0.35, 0.45], 0.5)}],
    }


def mailbox():
    x, y = MAILBOX
    parts = [
        {"name": "InboxBox", "shape": {"type": "quad", "size": [0.7, 0.6]}, "position": [x, y, SHELF_Z + 0.02],
         "bone": "Inbox", "shader": lit([0.75, 0.15, 0.12])},
        {"name": "InboxPost", "shape": {"type": "quad", "size": [0.1, 0.9]}, "position": [x, y - 0.75, SHELF_Z + 0.04],
         "bone": "Inbox", "shader": lit([0.35, 0.25, 0.15])},
    ]
    for k in range(1, 4):
        parts.append({"name": "Letter%02d" % k, "shape": {"type": "quad", "size": [0.44, 0.1]},
                      "position": [x + 0.05 * (k - 2), y + 0.08 + 0.1 * (k - 2), SHELF_Z - 0.01 - 0.005 * k],
                      "bone": "Inbox", "shader": lit([0.95, 0.95, 0.9], 0.6)})
    return {"kind": "skeletal", "bones": [{"name": "Inbox", "position": [x, y, SHELF_Z]}], "parts": parts}


def dummy_png():
    # A sheet of squared paper: what a level without a picture shows.
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            line = x % 8 == 0 or y % 8 == 0
            row.append((170, 190, 220, 255) if line else (240, 240, 232, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "dummy.png"), rows)


# The design rectangle over a w x h box centred at (x, y) at the shelf's depth.
def rect(x, y, w, h):
    l, t = design(x - w / 2, y + h / 2, SHELF_Z)
    r, b = design(x + w / 2, y - h / 2, SHELF_Z)
    return [round(l), round(t), round(r), round(b)]


def layouts():
    shelf = []
    for n in range(1, 11):
        x, y = place(n)
        shelf.append({"class": "FButton", "name": "MenuEditorSlot%02dButton" % n,
                      "rect": rect(x, y, BOARD[0], BOARD[1]),
                      "toolTipHead": "MenuEditorEmptySlotText", "toolTipText": "MenuEditorFilledSlotText"})
    x, y = MAILBOX
    shelf.append({"class": "FButton", "name": "MenuEditorInboxButton",
                  "rect": rect(x, y, 0.7, 0.6),
                  "toolTipHead": "MenuEditorInboxText", "toolTipText": "MenuEditorInboxTipText"})
    dump("shelf.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                        "flags": {"Focusable": False}, "children": shelf})
    buttons = []
    for i, (name, caption, tip, colour) in enumerate(DETAIL_BUTTONS):
        r = [88 + 120 * i, 362, 88 + 120 * i + 104, 402]
        buttons.append({"class": "FButton", "name": "MenuEditorDetail%sButton" % name, "rect": r,
                        "background": {"color": colour},
                        "toolTipHead": "MenuEditorDetail%sText" % name,
                        "toolTipText": "MenuEditorDetail%sTipText" % name})
        buttons.append({"class": "FTextBlock", "name": "MenuEditorDetail%sCaption" % name, "rect": r,
                        "font": "MenuEditorShelfFont", "text": "MenuEditorDetail%sText" % name,
                        "flags": {"IgnoreHitTest": True},
                        "properties": {"TextColor": {"r": 1, "g": 1, "b": 1, "a": 1}, "Center": True}})
        write_text("detail%s.txt" % name.lower(), caption)
        write_text("detail%stip.txt" % name.lower(), tip)
    dump("shelfdetail.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                              "flags": {"Focusable": False}, "children": buttons})
    write_text("emptyslot.txt", EMPTY_TIP)
    write_text("filledslot.txt", FILLED_TIP)
    write_text("inbox.txt", INBOX_HEAD)
    write_text("inboxtip.txt", INBOX_TIP)


def main():
    for n in range(1, 11):
        dump("cb%02d.json" % n, clipboard(n))
        for kind, value in clipboard_clips(n).items():
            dump("cb%02d%s.json" % (n, kind), value)
    dump("detail.json", backdrop())
    dump("detailintro.json", anim("MenuEditorDetailModel", "Backdrop", 0.5,
                                  [{"time": 0, "translation": [0, BELOW]}, {"time": 0.5}]))
    dump("detailoutro.json", anim("MenuEditorDetailModel", "Backdrop", 0.5,
                                  [{"time": 0}, {"time": 0.5, "translation": [0, BELOW]}]))
    dump("inbox.json", mailbox())
    dump("inboxintro.json", anim("InboxModel", "Inbox", 0.5, [{"time": 0, "translation": [4.0, 0]}, {"time": 0.5}]))
    dump("inboxoutro.json", anim("InboxModel", "Inbox", 0.4, [{"time": 0}, {"time": 0.4, "translation": [4.0, 0]}]))
    dummy_png()
    layouts()


if __name__ == "__main__":
    main()
