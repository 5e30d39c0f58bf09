#!/usr/bin/env python3
# Writes the part help box's layout of the storage "UI" (standard library
# only): ui/testmode.json, "TestModeCanvasPanel" with its 16:9 twin. The
# box stands at the top right, beside the test box in which the
# demonstration level is drawn (52 to 432 across, 48 to 378 down) and above
# the place where the professor stands to watch it: the help text above,
# the cancel button's panel below it. Its cells ("TestBox0", "DialogButton0",
# "DialogButton2") are those of the credits box and the message box. Run it
# again after changing it; it rewrites the file it writes.
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def layout():
    box = {"class": "FCanvasPanel", "name": "TestBoxCanvasPanel", "rect": [440, 20, 616, 222],
           "children": [
               {"class": "FTextBlock", "name": "TestBoxTextBlock", "rect": [12, 12, 164, 140],
                "flags": {"IgnoreHitTest": True}},
               {"class": "FCanvasPanel", "name": "TestBoxCancelCanvasPanel", "rect": [40, 142, 136, 198],
                "children": [{"class": "FButton", "name": "TestBoxCancelButton", "rect": [24, 4, 72, 52]}]},
           ]}
    return {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
            "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": [box]}


with open(os.path.join(HERE, "testmode.json"), "w") as out:
    json.dump(layout(), out, indent=1)
    out.write("\n")
