#!/usr/bin/env python3
# Writes the result page's content of the storage "UISummary" (standard
# library only): the page "SummaryPageModel" (a sheet of paper on one bone)
# with its intro and outro clips, the button board "SummaryButtonsModel"
# (three bones "RetryBone", "NextBone" and "MenuBone", each carrying a
# shadow, a gear wheel and a label) with the intro and outro clips of its
# three button sets, the page's layout "SPSummaryCanvasPanel" and the
# multiplayer page's layout "MPSummaryCanvasPanel" (each with its 16:9 twin)
# and the pictures. It also draws the page's cells "WinnerTime0",
# "Separator0" and "SummaryFailedIcon0" (../ui/summary.png) and joins them
# to "UISpriteSet" (../ui/cursors.json keeps its other cells). Run it again
# after changing the page; it rewrites every file it writes.
import json
import math
import os
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import Picture  # noqa: E402
from uicells import join_cells  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.normpath(os.path.join(HERE, "..", "ui"))
STORAGE = "UISummary"


def dump(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


# The UI camera: eye (0, 0.2, -8) looking along +z, vertical field 0.58 rad;
# a point of the plane z = 0 lands on the 640 x 480 design space so.
EYE_Y = 0.2
HALF_HEIGHT = 8.0 * math.tan(0.29)
SCALE = 240.0 / HALF_HEIGHT
# The screen draws the button board 0.5 units lower than the page.
BOARD_DROP = 0.5


def world(px, py):
    return (px - 320.0) / SCALE, EYE_Y - (py - 240.0) / SCALE


# ---- the page --------------------------------------------------------------------
PAGE = (160, 16, 480, 404)  # design rectangle
# A dark board, so that the white and gold writing on it reads well.
PAGE_COLOUR = (44, 70, 96, 255)


def wii(texture, blended=False):
    stage = {"texture": {"storage": STORAGE, "path": texture}, "colorOp": "Modulate"}
    shader = {"kind": "wii", "stages": [stage],
              "ambient": [0.6, 0.6, 0.6, 1], "diffuse": [0.5, 0.5, 0.5, 1], "emissive": [0.2, 0.2, 0.2, 1]}
    if blended:
        # The label's clear texels let the gear wheel show through.
        stage["alphaOp"] = "Modulate"
        shader["opaque"] = False
    return shader


def page_model():
    cx, cy = world((PAGE[0] + PAGE[2]) / 2.0, (PAGE[1] + PAGE[3]) / 2.0)
    size = [(PAGE[2] - PAGE[0]) / SCALE, (PAGE[3] - PAGE[1]) / SCALE]
    return {"kind": "skeletal", "bones": [{"name": "PageBone", "position": [round(cx, 4), round(cy, 4)]}],
            "parts": [{"name": "Page", "shape": {"type": "quad", "size": [round(size[0], 4), round(size[1], 4)]},
                       "position": [round(cx, 4), round(cy, 4), 0.3], "bone": "PageBone",
                       "shader": wii("SummaryPageTexture")}]}


def page_clips():
    ref = {"storage": STORAGE, "path": "SummaryPageModel"}
    # The page turns in about its upright axis, then settles.
    intro = {"PageBone": [{"time": 0, "rotation": [0, 90, 0]}, {"time": 0.4, "rotation": [0, -6, 0]},
                          {"time": 0.55}]}
    dump("pageintro.json", {"model": ref, "duration": 0.6, "cycle": False, "bones": intro})
    outro = {"PageBone": [{"time": 0}, {"time": 0.45, "translation": [0, 5.5]}]}
    dump("pageoutro.json", {"model": ref, "duration": 0.5, "cycle": False, "bones": outro})


# ---- the button board ------------------------------------------------------------------
BUTTON_ROW = (120, 398, 520, 470)  # the button stack's rectangle
BUTTON_SIZE = 64
# Bone, the button's centre along the row (design x), its colour and its label's picture.
BUTTONS = [
    ("Retry", 188, (220, 150, 40)),
    ("Next", 320, (60, 160, 80)),
    ("Menu", 452, (70, 110, 190)),
]
BUTTON_Y = (BUTTON_ROW[1] + BUTTON_ROW[3]) / 2.0


def board_model():
    bones, parts = [], []
    radius = BUTTON_SIZE / 2.0 / SCALE
    for name, px, colour in BUTTONS:
        x, y = world(px, BUTTON_Y)
        y += BOARD_DROP
        at = [round(x, 4), round(y, 4)]
        bones.append({"name": name + "Bone", "position": at})
        shadow = {"kind": "wii", "ambient": [0.1, 0.1, 0.12, 1], "diffuse": [0, 0, 0, 1], "emissive": [0.05, 0.05, 0.06, 1]}
        gear = {"kind": "wii", "ambient": [c / 255.0 * 0.7 for c in colour] + [1],
                "diffuse": [c / 255.0 * 0.5 for c in colour] + [1], "emissive": [c / 255.0 * 0.3 for c in colour] + [1]}
        parts.append({"name": "Shadow" + name, "shape": {"type": "disc", "radius": round(radius * 1.08, 4), "segments": 24},
                      "position": [at[0] + 0.05, at[1] - 0.05, 0.04], "bone": name + "Bone", "shader": shadow})
        parts.append({"name": "GearWheel" + name, "shape": {"type": "disc", "radius": round(radius, 4), "segments": 12},
                      "position": [at[0], at[1], 0.0], "bone": name + "Bone", "shader": gear})
        parts.append({"name": "Label" + name, "shape": {"type": "quad", "size": [round(radius * 1.2, 4)] * 2},
                      "position": [at[0], at[1], -0.04], "bone": name + "Bone",
                      "shader": wii("Summary%sTexture" % name, True)})
    return {"kind": "skeletal", "bones": bones, "parts": parts}


# The three sets: clip names and the bones that come in (the others stay below the picture).
SETS = [
    ("SummaryButtons", ["Retry", "Next", "Menu"]),
    ("SummaryButtonsEditorTest", ["Retry"]),
    ("SummaryButtonsEditorPlay", ["Retry", "Menu"]),
]
AWAY = [0, -6]


def board_clips():
    ref = {"storage": STORAGE, "path": "SummaryButtonsModel"}
    for prefix, shown in SETS:
        intro, outro = {}, {}
        for i, (name, _, _) in enumerate(BUTTONS):
            bone = name + "Bone"
            if name not in shown:
                intro[bone] = [{"time": 0, "translation": AWAY}, {"time": 0.5, "translation": AWAY}]
                outro[bone] = [{"time": 0, "translation": AWAY}, {"time": 0.4, "translation": AWAY}]
                continue
            start = round(0.06 * shown.index(name), 2)
            keys = [{"time": 0, "translation": [0, -2.5]}]
            if start:
                keys.append({"time": start, "translation": [0, -2.5]})
            intro[bone] = keys + [{"time": round(start + 0.3, 2), "translation": [0, 0.08]},
                                  {"time": round(start + 0.38, 2)}]
            outro[bone] = [{"time": 0}, {"time": 0.35, "translation": [0, -2.5]}]
        dump(prefix.lower() + "intro.json", {"model": ref, "duration": 0.5, "cycle": False, "bones": intro})
        dump(prefix.lower() + "outro.json", {"model": ref, "duration": 0.4, "cycle": False, "bones": outro})


# ---- the layout ----------------------------------------------------------------------------
ROW_WIDTH = 280


def label(name, rect):
    return {"class": "FLabel", "name": name, "rect": rect, "flags": {"IgnoreHitTest": True}}


def row(index, height=28, lines=False):
    top = 8 if lines else 2
    children = [label("SPSummary%dLabel" % index, [4, top, 182, top + 24]),
                label("SPSummary%dIconLabel" % index, [186, top, 210, top + 24]),
                label("SPSummary%dScoreLabel" % index, [210, top, ROW_WIDTH - 4, top + 24])]
    if lines:
        children.insert(0, label("SPSummaryLine1Label", [0, 0, ROW_WIDTH, 4]))
        children.append(label("SPSummaryLine2Label", [0, height - 4, ROW_WIDTH, height]))
    return {"class": "FCanvasPanel", "name": "SPSummary%dCanvasPanel" % index, "width": ROW_WIDTH,
            "height": height, "flags": {"IgnoreHitTest": True}, "visibility": "hidden", "children": children}


def buttons(canvas, entries):
    children = []
    for prefix, centre, tip in entries:
        left = centre - BUTTON_ROW[0] - BUTTON_SIZE // 2
        top = (BUTTON_ROW[3] - BUTTON_ROW[1] - BUTTON_SIZE) // 2
        children.append({"class": "FButton", "name": prefix + "Button",
                         "rect": [left, top, left + BUTTON_SIZE, top + BUTTON_SIZE],
                         "toolTipHead": "Summary%sHeadText" % tip, "toolTipText": "Summary%sText" % tip})
    return {"class": "FCanvasPanel", "name": canvas, "width": BUTTON_ROW[2] - BUTTON_ROW[0],
            "height": BUTTON_ROW[3] - BUTTON_ROW[1], "visibility": "hidden",
            "flags": {"IgnoreHitTest": True}, "children": children}


TIPS = {
    "PlayAgain": ("Play again", "Build this level once more."),
    "Continue": ("Next level", "Go on to the next level you have not solved."),
    "Menu": ("Chapters", "Back to the choice of chapters."),
    "Shelf": ("Level shelf", "Back to your own levels."),
    "Back": ("Back", "Back to editing the level."),
}


def layout():
    failure = {"class": "FCanvasPanel", "name": "SPSummary7CanvasPanel", "width": ROW_WIDTH, "height": 92,
               "flags": {"IgnoreHitTest": True}, "visibility": "hidden",
               "children": [label("SPSummary7Label", [0, 4, ROW_WIDTH, 34]),
                            label("SPSummary7IconLabel", [ROW_WIDTH // 2 - 16, 40, ROW_WIDTH // 2 + 16, 72]),
                            label("SPSummary7SeparatorLabel", [0, 82, ROW_WIDTH, 88])]}
    separator2 = {"class": "FLabel", "name": "SPSummarySeparator2Label", "width": ROW_WIDTH, "height": 8,
                  "flags": {"IgnoreHitTest": True}, "visibility": "hidden"}
    column = {"class": "FStackPanel", "name": "SPSummaryStackPanel", "rect": [180, 146, 180 + ROW_WIDTH, 396],
              "direction": "toptobottom", "alignment": "start", "flags": {"IgnoreHitTest": True},
              "children": [row(0), row(1), row(2), row(3), separator2, row(4), row(5), row(6, 40, True), failure]}
    board = {"class": "FStackPanel", "name": "SPSummaryButtonsStackPanel", "rect": list(BUTTON_ROW),
             "direction": "toptobottom", "alignment": "start", "flags": {"IgnoreHitTest": True},
             "children": [buttons("SPSummaryButtons3CanvasPanel",
                                  [("SPSummaryB3PlayAgain", 188, "PlayAgain"), ("SPSummaryB3Continue", 320, "Continue"),
                                   ("SPSummaryB3Menu", 452, "Menu")]),
                          buttons("SPSummaryButtons2CanvasPanel",
                                  [("SPSummaryB2PlayAgain", 188, "PlayAgain"), ("SPSummaryB2Menu", 452, "Shelf")]),
                          buttons("SPSummaryButtons1CanvasPanel", [("SPSummaryB1Back", 188, "Back")])]}
    root = {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
            "flags": {"IgnoreHitTest": True, "Focusable": False},
            "children": [
                label("SPSummaryTitleChapterLabel", [180, 30, 460, 54]),
                {"class": "FTextBlock", "name": "SPSummaryLevelNameTextBlock", "rect": [180, 58, 460, 98],
                 "flags": {"IgnoreHitTest": True}},
                label("SPSummaryTimeIconLabel", [236, 104, 260, 128]),
                label("SPSummaryTimeLabel", [266, 106, 420, 128]),
                label("SPSummarySeparator1Label", [180, 134, 460, 140]),
                column, board]}
    dump("summarylayout.json", root)
    for key, (head, text) in TIPS.items():
        with open(os.path.join(HERE, "tip_%s_head.txt" % key.lower()), "w") as out:
            out.write(head)
        with open(os.path.join(HERE, "tip_%s.txt" % key.lower()), "w") as out:
            out.write(text)


# ---- the multiplayer result page's layout ----------------------------------------------------
MP_ROWS = ["Winner", "Second", "Third", "Fourth"]
MP_ROW_WIDTH = 300


def mp_row(name):
    children = [label("%sPlaceLabel" % name, [4, 4, 34, 40]),
                label("%sIconLabel" % name, [38, 2, 78, 42]),
                label("%sNameLabel" % name, [84, 4, 214, 40]),
                label("%sScoresLabel" % name, [214, 4, MP_ROW_WIDTH - 4, 40])]
    return {"class": "FCanvasPanel", "name": "%sCanvasPanel" % name, "width": MP_ROW_WIDTH, "height": 46,
            "flags": {"IgnoreHitTest": True}, "children": children}


def mp_layout():
    column = {"class": "FStackPanel", "name": "MPSummaryStackPanel", "rect": [170, 140, 170 + MP_ROW_WIDTH, 330],
              "direction": "toptobottom", "alignment": "start", "flags": {"IgnoreHitTest": True},
              "children": [mp_row(name) for name in MP_ROWS]}
    board = {"class": "FStackPanel", "name": "MPSummaryButtonsStackPanel", "rect": list(BUTTON_ROW),
             "direction": "toptobottom", "alignment": "start", "flags": {"IgnoreHitTest": True},
             "children": [buttons("MPSummaryButtons3CanvasPanel",
                                  [("MPSummaryB3PlayAgain", 188, "PlayAgain"), ("MPSummaryB3Continue", 320, "Continue"),
                                   ("MPSummaryB3Menu", 452, "Menu")]),
                          buttons("MPSummaryButtons2CanvasPanel",
                                  [("MPSummaryB2PlayAgain", 188, "PlayAgain"), ("MPSummaryB2Menu", 452, "Shelf")]),
                          buttons("MPSummaryButtons1CanvasPanel", [("MPSummaryB1Back", 188, "Back")])]}
    root = {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
            "flags": {"IgnoreHitTest": True, "Focusable": False},
            "children": [label("MPSummaryTitleLabel", [180, 30, 460, 70]),
                         label("MPSummaryTimeIconLabel", [230, 84, 262, 116]),
                         label("MPSummaryTimeLabel", [266, 80, 430, 120]),
                         column, board]}
    dump("mpsummarylayout.json", root)


# ---- pictures ------------------------------------------------------------------------------
def pictures():
    p = Picture(128, 128, (150, 120, 80, 255))
    p.rect(3, 3, 125, 125, (30, 48, 66, 255))
    p.rect(8, 8, 120, 120, PAGE_COLOUR)
    p.write(os.path.join(HERE, "page.png"))
    white = (255, 255, 255, 255)
    clear = (0, 0, 0, 0)
    # Play again: a round arrow; next: an arrow to the right; menu: three lines.
    r = Picture(64, 64, clear)
    r.shape(lambda x, y: 14 ** 2 <= (x - 32) ** 2 + (y - 32) ** 2 <= 22 ** 2 and not (x > 32 and y < 32), white)
    r.shape(lambda x, y: y >= 6 and y <= 22 and x >= 32 and x <= 32 + (y - 6) * 0.9 + 2, white)
    r.write(os.path.join(HERE, "retry.png"))
    n = Picture(64, 64, clear)
    n.rect(10, 26, 38, 38, white)
    n.shape(lambda x, y: x >= 36 and x <= 56 - abs(y - 32) * 0.95 and abs(y - 32) <= 20, white)
    n.write(os.path.join(HERE, "next.png"))
    m = Picture(64, 64, clear)
    for top in (14, 28, 42):
        m.rect(12, top, 52, top + 8, white)
    m.write(os.path.join(HERE, "menu.png"))


# ---- the page's cells, joined to "UISpriteSet" ------------------------------------------
SHEET = "SummarySheet"


def cells():
    p = Picture(128, 64, (0, 0, 0, 0))
    # The clock: a white face in a dark ring with two hands.
    p.shape(lambda x, y: (x - 16) ** 2 + (y - 16) ** 2 <= 15 ** 2, (60, 60, 70, 255))
    p.shape(lambda x, y: (x - 16) ** 2 + (y - 16) ** 2 <= 12 ** 2, (250, 250, 250, 255))
    p.rect(15, 6, 17, 17, (40, 40, 40, 255))
    p.rect(15, 15, 24, 17, (40, 40, 40, 255))
    # The failed row's icon: a white cross on a red disc.
    p.shape(lambda x, y: (x - 48) ** 2 + (y - 16) ** 2 <= 15 ** 2, (200, 40, 40, 255))
    p.shape(lambda x, y: (x - 48) ** 2 + (y - 16) ** 2 <= 11 ** 2 and
            (abs((x - 48) - (y - 16)) <= 2.5 or abs((x - 48) + (y - 16)) <= 2.5), (255, 255, 255, 255))
    # The separator: a brown line with lighter edges.
    p.rect(0, 40, 128, 48, (200, 180, 140, 255))
    p.rect(0, 42, 128, 46, (120, 90, 50, 255))
    p.write(os.path.join(UI, "summary.png"))
    made = [{"name": "WinnerTime0", "texture": SHEET, "rect": [0, 0, 32, 32]},
            {"name": "SummaryFailedIcon0", "texture": SHEET, "rect": [32, 0, 64, 32]},
            {"name": "Separator0", "texture": SHEET, "rect": [0, 40, 128, 48]}]
    join_cells(os.path.join(UI, "cursors.json"), SHEET, made)


dump("page.json", page_model())
page_clips()
dump("buttons.json", board_model())
board_clips()
layout()
mp_layout()
pictures()
cells()
