#!/usr/bin/env python3
# Writes the options screen's content of the storage "UI" (standard library
# only): the sheet ui/options.png ("OptionsSheet") with the box's background
# "InfoBox0", the volume picture "MenuOptionsSoundLabel0" (a note at the
# left for the music, a loudspeaker at the right for the effects), the
# slider's track "MenuOptionsSlider0" and its thumb "MenuOptionsDragButton0",
# joined to "UISpriteSet" (ui/cursors.json keeps its other cells), and the
# layout ui/options.json: the box in the root, the title, the picture, the
# slider (with its tool tip) and the OK button's panel in the box. Run it
# again after changing them; it rewrites every file it writes.
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..")))
from pngimage import write_png  # noqa: E402
from uicells import join_cells  # noqa: E402

TEXTURE = "OptionsSheet"
WIDTH, HEIGHT = 256, 128
CLEAR = (0, 0, 0, 0)
BOX_FILL = (40, 70, 120, 255)
BOX_FRAME = (200, 220, 250, 255)
LABEL = (250, 230, 140, 255)
TRACK = (30, 30, 40, 255)
TRACK_EDGE = (160, 170, 190, 255)
THUMB = (240, 120, 40, 255)
THUMB_EDGE = (120, 50, 10, 255)


class Picture:
    def __init__(self):
        self.rows = [[CLEAR] * WIDTH for _ in range(HEIGHT)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.rows[y][x] = colour

    def shape(self, x0, y0, x1, y1, inside, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                if inside(x + 0.5, y + 0.5):
                    self.rows[y][x] = colour


def draw():
    p = Picture()
    # InfoBox0: 64 x 64 at (0, 0), a frame round a blue fill.
    p.rect(0, 0, 64, 64, BOX_FRAME)
    p.rect(3, 3, 61, 61, BOX_FILL)
    # MenuOptionsSoundLabel0: 160 x 24 at (64, 0): a note, a loudspeaker.
    p.shape(64, 0, 224, 24, lambda x, y: (x - 74) ** 2 + (y - 18) ** 2 < 20, LABEL)
    p.rect(77, 3, 79, 18, LABEL)
    p.rect(77, 3, 84, 6, LABEL)
    p.rect(202, 8, 208, 16, LABEL)
    p.shape(208, 2, 218, 22, lambda x, y: abs(y - 12) < (x - 206), LABEL)
    # MenuOptionsSlider0: 128 x 16 at (0, 64), a dark groove.
    p.rect(0, 64, 128, 80, TRACK_EDGE)
    p.rect(2, 66, 126, 78, TRACK)
    # MenuOptionsDragButton0: 16 x 32 at (128, 64).
    p.rect(128, 64, 144, 96, THUMB_EDGE)
    p.rect(130, 66, 142, 94, THUMB)
    write_png(os.path.join(HERE, "options.png"), p.rows)
    return [
        {"name": "InfoBox0", "texture": TEXTURE, "rect": [0, 0, 64, 64]},
        {"name": "MenuOptionsSoundLabel0", "texture": TEXTURE, "rect": [64, 0, 224, 24]},
        {"name": "MenuOptionsSlider0", "texture": TEXTURE, "rect": [0, 64, 128, 80]},
        {"name": "MenuOptionsDragButton0", "texture": TEXTURE, "rect": [128, 64, 144, 96]},
    ]


def layout():
    box = {"class": "FCanvasPanel", "name": "MenuOptionsBoxCanvasPanel", "rect": [120, 110, 520, 370],
           "children": [
               {"class": "FLabel", "name": "MenuOptionsTitleLabel", "rect": [0, 12, 400, 64],
                "flags": {"IgnoreHitTest": True}},
               {"class": "FLabel", "name": "MenuOptionsVolumeLabel", "rect": [40, 80, 360, 112],
                "flags": {"IgnoreHitTest": True}},
               {"class": "FSlider", "name": "MenuOptionsVolumeSlider", "rect": [40, 120, 360, 160],
                "minimum": 0, "maximum": 20, "stepSize": 1, "largeStepSize": 1, "value": 10,
                "flags": {"IgnoreHitTest": True},
                "toolTipHead": "MenuOptionsSliderHeadText", "toolTipText": "MenuOptionsSliderText"},
               {"class": "FCanvasPanel", "name": "MBOKCanvasPanel", "rect": [152, 180, 248, 236],
                "children": [{"class": "FButton", "name": "MBOKButton", "rect": [24, 4, 72, 52],
                              "toolTipHead": "MenuOptionsOkHeadText", "toolTipText": "MenuOptionsOkText"}]},
           ]}
    value = {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
             "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": [box]}
    with open(os.path.join(HERE, "options.json"), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


join_cells(os.path.join(HERE, "cursors.json"), TEXTURE, draw())
layout()
