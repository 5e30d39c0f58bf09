#!/usr/bin/env python3
# Writes the main menu's content of the storage "UIMainMenu" (standard
# library only): the board of seven signs "MainMenuModel" (mainmenu.json),
# its intro, outro and interact clips, the menu's layout with a button over
# each sign (mainmenulayout.json, placed from the signs' positions through
# the UI camera), the credits box's layout, and the pictures: each sign's
# lettering, the crank's wood, the editor's icon and its locked twin. It
# also draws the credits box's cell "TestBox0" (../ui/menubox.png) and joins
# it to "UISpriteSet" (../ui/cursors.json keeps its other cells). Run it
# again after changing the board; it rewrites every file it writes.
import json
import math
import os
import sys

# The shared PNG writer of the content folder.
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
import pngimage  # noqa: E402
from uicells import join_cells  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.normpath(os.path.join(HERE, "..", "ui"))

# 5 x 7 block letters, one string of five marks per row.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    " ": ["00000"] * 7,
}


class Picture(pngimage.Picture):
    """The picture with lettering in the block glyphs above."""

    def text(self, line, cx, top, square, colour):
        advance = 6 * square
        left = cx - (len(line) * advance - square) // 2
        for i, letter in enumerate(line):
            for gy, marks in enumerate(GLYPHS[letter]):
                for gx, mark in enumerate(marks):
                    if mark == "1":
                        x = left + i * advance + gx * square
                        y = top + gy * square
                        self.rect(x, y, x + square, y + square, colour)


def dump(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


# ---- the board ---------------------------------------------------------------
# The seven entries: name, the sign's centre (model units), its lettering and
# colour. The crank is a wheel with a handle on a bone of its own that the
# interact clip turns.
SIGN_SIZE = (2.1, 0.62)
SIGNS = [
    ("SinglePlayer", (-1.45, 1.55), "SINGLE PLAYER", (60, 120, 200)),
    ("MultiPlayer", (1.45, 1.55), "MULTIPLAYER", (200, 90, 60)),
    ("Editor", (-1.45, 0.75), "EDITOR", (70, 160, 90)),
    ("Options", (1.45, 0.75), "OPTIONS", (150, 110, 190)),
    ("Award", (-1.45, -0.05), "AWARDS", (220, 120, 50)),
    ("Credits", (1.45, -0.05), "CREDITS", (90, 150, 160)),
]
CRANK = (0.0, -1.2)
CRANK_RADIUS = 0.5
ICON = (-2.24, 0.75)
ICON_SIZE = 0.34
TIPS = {
    "SinglePlayer": ("Single player", "Solve the puzzles of the five chapters on your own."),
    "MultiPlayer": ("Multiplayer", "Build and race with up to four players."),
    "Editor": ("Editor", "Build levels of your own in ten slots. Earn points to open it."),
    "Options": ("Options", "Set the balance of music and sound effects."),
    "Award": ("Awards", "See the awards you have won and those still to win."),
    "Credits": ("Credits", "Who and what made this game."),
}

# The UI camera: eye (0, 0.2, -8) looking along +z, vertical field 0.58 rad;
# a point of the plane z = 0 lands on the 640 x 480 design space so.
EYE_Y = 0.2
HALF_HEIGHT = 8.0 * math.tan(0.29)
SCALE = 240.0 / HALF_HEIGHT


def design(x, y):
    return 320.0 + x * SCALE, 240.0 - (y - EYE_Y) * SCALE


def box(centre, size):
    l, t = design(centre[0] - size[0] / 2, centre[1] + size[1] / 2)
    r, b = design(centre[0] + size[0] / 2, centre[1] - size[1] / 2)
    return [round(l), round(t), round(r), round(b)]


def wii(texture):
    return {"kind": "wii",
            "stages": [{"texture": {"storage": "UIMainMenu", "path": texture}, "colorOp": "Modulate"}],
            "ambient": [0.5, 0.5, 0.5, 1], "diffuse": [0.5, 0.5, 0.5, 1], "emissive": [0.15, 0.15, 0.15, 1]}


def model():
    bones, parts = [], []
    for name, (x, y), _, _ in SIGNS:
        bones.append({"name": name + "Bone", "position": [x, y]})
        parts.append({"name": name + "Sign", "shape": {"type": "quad", "size": list(SIGN_SIZE)},
                      "position": [x, y], "bone": name + "Bone", "shader": wii("MainMenu%sTexture" % name)})
    bones.append({"name": "CrankBone", "position": list(CRANK)})
    bones.append({"name": "CrankHandleBone", "parent": "CrankBone"})
    parts.append({"name": "EditorIcon", "shape": {"type": "quad", "size": [ICON_SIZE, ICON_SIZE]},
                  "position": [ICON[0], ICON[1], -0.02], "bone": "EditorBone",
                  "shader": {"storage": "UIMainMenu", "path": "EditorLockedIconShader"}})
    parts.append({"name": "CrankWheel", "shape": {"type": "disc", "radius": CRANK_RADIUS, "segments": 32},
                  "position": list(CRANK), "bone": "CrankBone", "shader": wii("MainMenuCrankTexture")})
    parts.append({"name": "CrankHandle", "shape": {"type": "quad", "size": [0.46, 0.12]},
                  "position": [CRANK[0] + 0.23, CRANK[1], -0.02], "bone": "CrankHandleBone",
                  "shader": wii("MainMenuHandleTexture")})
    parts.append({"name": "CrankKnob", "shape": {"type": "disc", "radius": 0.1, "segments": 16},
                  "position": [CRANK[0] + 0.42, CRANK[1], -0.04], "bone": "CrankHandleBone",
                  "shader": wii("MainMenuHandleTexture")})
    return {"kind": "skeletal", "bones": bones, "parts": parts}


def clips():
    names = [s[0] for s in SIGNS]
    ref = {"storage": "UIMainMenu", "path": "MainMenuModel"}
    # The intro: the signs drop in one after another, the crank rises.
    intro = {}
    for i, name in enumerate(names):
        land = 0.45 + 0.07 * i
        keys = [{"time": 0, "translation": [0, 4.5]}]
        if i:
            keys.append({"time": round(0.05 * i, 2), "translation": [0, 4.5]})
        intro[name + "Bone"] = keys + [{"time": round(land, 2), "translation": [0, -0.12]},
                                       {"time": round(land + 0.15, 2)}]
    intro["CrankBone"] = [{"time": 0, "translation": [0, -2.5]}, {"time": 0.8, "translation": [0, 0.08]},
                          {"time": 0.95}]
    dump("mainmenuintro.json", {"model": ref, "duration": 1.0, "cycle": False, "bones": intro})
    # The outro: everything leaves upwards, the crank downwards.
    outro = {}
    for i, name in enumerate(names):
        keys = [{"time": 0}] + ([{"time": round(0.04 * i, 2)}] if i else [])
        outro[name + "Bone"] = keys + [{"time": round(0.4 + 0.04 * i, 2), "translation": [0, 5]}]
    outro["CrankBone"] = [{"time": 0}, {"time": 0.5, "translation": [0, -3]}]
    dump("mainmenuoutro.json", {"model": ref, "duration": 0.7, "cycle": False, "bones": outro})
    # The interact clip: the handle twice round, clockwise on the screen, in
    # steps of 45 degrees.
    turn = [{"time": round(k / 16.0, 4), "rotation": -45 * k} for k in range(17)]
    dump("mainmenuinteract.json", {"model": ref, "duration": 1.0, "cycle": True, "bones": {"CrankHandleBone": turn}})


def layouts():
    children = []
    for name, centre, _, _ in SIGNS:
        head, text = TIPS[name]
        children.append({"class": "FButton", "name": name + "Button", "rect": box(centre, SIGN_SIZE),
                         "toolTipHead": "MainMenu%sHeadText" % name, "toolTipText": "MainMenu%sText" % name})
    d = 2 * CRANK_RADIUS
    children.append({"class": "FButton", "name": "CrankButton", "rect": box(CRANK, (d, d))})
    # The crank first among the signs' order of the table: single player,
    # multiplayer, options, award, crank, credits, editor.
    order = ["SinglePlayer", "MultiPlayer", "Options", "Award", "Crank", "Credits", "Editor"]
    children.sort(key=lambda c: order.index(c["name"][:-len("Button")]))
    dump("mainmenulayout.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                                 "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": children})
    for name, _, _, _ in SIGNS:
        head, text = TIPS[name]
        with open(os.path.join(HERE, "tip_%s_head.txt" % name.lower()), "w") as out:
            out.write(head + "\n")
        with open(os.path.join(HERE, "tip_%s.txt" % name.lower()), "w") as out:
            out.write(text + "\n")
    credits = {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
               "flags": {"IgnoreHitTest": True, "Focusable": False},
               "children": [{"class": "FCanvasPanel", "name": "CreditsBoxCanvasPanel", "rect": [120, 50, 520, 430],
                             "children": [
                                 {"class": "FLabel", "name": "CreditsLabel", "rect": [16, 16, 384, 308],
                                  "flags": {"IgnoreHitTest": True}},
                                 {"class": "FCanvasPanel", "name": "MBCancelCanvasPanel", "rect": [152, 316, 248, 372],
                                  "children": [{"class": "FButton", "name": "MBCancelButton",
                                                "rect": [24, 4, 72, 52]}]}]}]}
    dump("creditslayout.json", credits)


# ---- pictures --------------------------------------------------------------------
def shade(colour, f):
    return tuple(max(0, min(255, int(c * f))) for c in colour) + (255,)


def signs():
    for name, _, lettering, colour in SIGNS:
        p = Picture(256, 76, shade(colour, 0.55))
        p.rect(4, 4, 252, 72, shade(colour, 1.0))
        p.rect(8, 8, 248, 68, shade(colour, 1.15))
        square = 3 if len(lettering) > 10 else 4
        p.text(lettering, 128, 38 - 7 * square // 2, square, (255, 255, 255, 255))
        p.write(os.path.join(HERE, "sign_%s.png" % name.lower()))


def crank():
    p = Picture(64, 64, (120, 78, 40, 255))
    p.shape(lambda x, y: (x - 32) ** 2 + (y - 32) ** 2 <= 27 ** 2, (164, 110, 60, 255))
    p.shape(lambda x, y: (x - 32) ** 2 + (y - 32) ** 2 <= 6 ** 2, (70, 44, 24, 255))
    p.write(os.path.join(HERE, "crank.png"))
    h = Picture(32, 32, (60, 60, 68, 255))
    h.rect(2, 2, 30, 30, (200, 200, 210, 255))
    h.write(os.path.join(HERE, "handle.png"))


def icons():
    # The editor's icon: a hammer on green; locked: a padlock on grey.
    p = Picture(64, 64, (40, 110, 60, 255))
    p.rect(4, 4, 60, 60, (90, 180, 110, 255))
    p.rect(28, 22, 36, 54, (120, 78, 40, 255))
    p.rect(16, 12, 48, 24, (80, 80, 90, 255))
    p.write(os.path.join(HERE, "editoricon.png"))
    q = Picture(64, 64, (70, 70, 76, 255))
    q.rect(4, 4, 60, 60, (150, 150, 156, 255))
    q.shape(lambda x, y: 9 ** 2 <= (x - 32) ** 2 + (y - 26) ** 2 <= 14 ** 2 and y < 28, (60, 60, 66, 255))
    q.rect(16, 28, 48, 54, (210, 170, 40, 255))
    q.rect(30, 36, 34, 46, (60, 60, 66, 255))
    q.write(os.path.join(HERE, "editorlocked.png"))


# ---- the credits box's cell, joined to "UISpriteSet" -------------------------------
BOX_TEXTURE = "MenuBoxSheet"
BOX_FILL = (238, 228, 200, 255)
BOX_FRAME = (120, 96, 60, 255)


def menubox():
    p = Picture(64, 64, BOX_FRAME)
    p.rect(3, 3, 61, 61, BOX_FILL)
    p.write(os.path.join(UI, "menubox.png"))
    cells = [{"name": "TestBox0", "texture": BOX_TEXTURE, "rect": [0, 0, 64, 64]}]
    join_cells(os.path.join(UI, "cursors.json"), BOX_TEXTURE, cells)


dump("mainmenu.json", model())
clips()
layouts()
signs()
crank()
icons()
menubox()
