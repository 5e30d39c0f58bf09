#!/usr/bin/env python3
# Writes the profile selection's content beside it (standard library only):
# the five monitors (a case, a screen and an icon plate on one bone each)
# with their six clips, the remote with its two clips, the screens' noise
# texture and the icon plate's own texture, the noise and steady shaders,
# and the two layouts (five monitor buttons; the detail view's four
# buttons with their captions). Run it again after changing a number; it
# rewrites every file it owns byte for byte.
import json
import os
import random
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIProfileSelection"

# Monitor n (1 to 5) stands at MONITOR_X[n - 1], MONITOR_Y, on the desk
# line; the UI camera at z -8 sees about 100 pixels a unit.
MONITOR_X = [-2.4, -1.2, 0.0, 1.2, 2.4]
MONITOR_Y = 0.45
CASE = [1.0, 0.85]
SCREEN = [0.8, 0.6]
ICON = [0.5, 0.5]
# Where the selected monitor stands in its detail view.
DETAIL = [0.0, 0.55, -3.0]
UNITS = 100.4  # pixels a unit at z 0


def dump(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def ref(path):
    return {"storage": STORAGE, "path": path}


def monitor(n):
    x = MONITOR_X[n - 1]
    return {
        "kind": "skeletal",
        "bones": [{"name": "Monitor", "position": [x, MONITOR_Y]}],
        "parts": [
            {"name": "MonitorCaseM%d" % n, "shape": {"type": "quad", "size": CASE},
             "position": [x, MONITOR_Y, 0.02], "bone": "Monitor",
             "shader": {"kind": "wii", "ambient": [0.35, 0.36, 0.4, 1], "diffuse": [0.5, 0.5, 0.55, 1],
                        "emissive": [0.15, 0.15, 0.17, 1]}},
            {"name": "MonitorScreenM%d" % n, "shape": {"type": "quad", "size": SCREEN},
             "position": [x, MONITOR_Y, 0.0], "bone": "Monitor",
             "shader": ref("Monitor%dScreenNoiseShader" % n)},
            {"name": "IconM%d" % n, "shape": {"type": "quad", "size": ICON},
             "position": [x, MONITOR_Y, -0.02], "bone": "Monitor",
             "shader": {"kind": "wii", "stages": [{"texture": ref("ProfileSelectionIconPlateTexture"),
                                                   "colorOp": "Modulate", "alphaOp": "Modulate"}],
                        "ambient": [0.5, 0.5, 0.5, 1], "diffuse": [0.5, 0.5, 0.5, 1], "emissive": [0.1, 0.1, 0.1, 1]}},
        ],
    }


def clip(model, duration, keys, cycle=False):
    return {"model": ref(model), "duration": duration, "cycle": cycle, "bones": {"Monitor" if "Remote" not in model else "Remote": keys}}


def monitor_clips(n):
    x = MONITOR_X[n - 1]
    model = "ProfileSelectionM%dModel" % n
    below = [0, -3.2]
    # The detail place relative to the monitor's rest.
    to = [DETAIL[0] - x, DETAIL[1] - MONITOR_Y, DETAIL[2]]
    delay = 0.06 * (n - 1)
    return {
        "DetailIn": clip(model, 0.6, [{"time": 0}, {"time": 0.6, "translation": to}]),
        "DetailOut": clip(model, 0.5, [{"time": 0, "translation": to},
                                       {"time": 0.5, "translation": [to[0], to[1] + 3.5, to[2]]}]),
        "DetailBack": clip(model, 0.6, [{"time": 0, "translation": to}, {"time": 0.6}]),
        "Hover": clip(model, 0.8, [{"time": 0}, {"time": 0.2, "rotation": [0, 0, 4]},
                                   {"time": 0.6, "rotation": [0, 0, -4]}, {"time": 0.8}], cycle=True),
        "Intro": clip(model, 0.5 + delay, [{"time": 0, "translation": below},
                                           {"time": 0.01 + delay, "translation": below},
                                           {"time": 0.5 + delay}]),
        "Outro": clip(model, 0.5, [{"time": 0}, {"time": 0.5, "translation": below}]),
    }


# The remote rests off the picture on the right; its intro brings it in
# beside the detail view, its outro takes it back.
def remote():
    return {
        "kind": "skeletal",
        "bones": [{"name": "Remote", "position": [4.8, -1.55]}],
        "parts": [
            {"name": "RemoteBody", "shape": {"type": "quad", "size": [1.3, 0.32]},
             "position": [4.8, -1.55, 0], "bone": "Remote",
             "shader": {"kind": "wii", "ambient": [0.9, 0.9, 0.92, 1], "diffuse": [0.9, 0.9, 0.92, 1],
                        "emissive": [0.3, 0.3, 0.3, 1]}},
            {"name": "RemoteButton", "shape": {"type": "quad", "size": [0.14, 0.14]},
             "position": [4.35, -1.55, -0.02], "bone": "Remote",
             "shader": {"kind": "wii", "ambient": [0.2, 0.4, 0.9, 1], "diffuse": [0.2, 0.4, 0.9, 1],
                        "emissive": [0.1, 0.2, 0.4, 1]}},
        ],
    }


def noise_png():
    rng = random.Random(130)
    rows = []
    for _y in range(32):
        row = []
        for _x in range(32):
            v = rng.randrange(40, 230)
            row.append((v, v, v, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "noise.png"), rows)


def plate_png():
    # A pale rounded frame: what the icon plate shows before a face is put on it.
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            edge = x in (0, 15) or y in (0, 15)
            row.append((200, 210, 230, 255) if edge else (120, 130, 160, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "plate.png"), rows)


def rect(cx, cy, w, h):
    return [round(cx - w / 2), round(cy - h / 2), round(cx + w / 2), round(cy + h / 2)]


def layouts():
    monitors = []
    for n in range(1, 6):
        px = 320 + MONITOR_X[n - 1] * UNITS
        py = 240 - (MONITOR_Y - 0.2) * UNITS
        monitors.append({"class": "FButton", "name": "Monitor%dButton" % n,
                         "rect": rect(px, py, CASE[0] * UNITS, CASE[1] * UNITS),
                         "toolTipHead": "ProfileSelectionEmptySlotText",
                         "toolTipText": "ProfileSelectionEmptySlotTipText"})
    dump("main.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                       "flags": {"Focusable": False}, "children": monitors})
    buttons = []
    names = ["Play", "Icon", "Delete", "Back"]
    colours = [[0.2, 0.6, 0.25, 1], [0.25, 0.4, 0.75, 1], [0.7, 0.25, 0.2, 1], [0.45, 0.45, 0.5, 1]]
    for i, name in enumerate(names):
        r = [88 + 120 * i, 326, 88 + 120 * i + 104, 366]
        buttons.append({"class": "FButton", "name": "ProfileSelectionDetail%sButton" % name, "rect": r,
                        "background": {"color": colours[i]},
                        "toolTipHead": "ProfileSelectionDetail%sText" % name,
                        "toolTipText": "ProfileSelectionDetail%sTipText" % name})
        buttons.append({"class": "FTextBlock", "name": "ProfileSelectionDetail%sCaption" % name, "rect": r,
                        "font": "ProfileSelectionFont", "text": "ProfileSelectionDetail%sText" % name,
                        "flags": {"IgnoreHitTest": True},
                        "properties": {"TextColor": {"r": 1, "g": 1, "b": 1, "a": 1}, "Center": True}})
    dump("detail.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                         "flags": {"Focusable": False}, "children": buttons})


def main():
    for n in range(1, 6):
        dump("monitor%d.json" % n, monitor(n))
        for kind, value in monitor_clips(n).items():
            dump("monitor%d%s.json" % (n, kind.lower()), value)
        dump("noise%d.json" % n, {"stages": [{"texture": ref("ProfileSelectionNoiseTexture"), "colorOp": "Modulate",
                                              "scale": [1.5 + 0.25 * n, 1.2]}],
                                  "ambient": [0.55, 0.6, 0.65, 1], "diffuse": [0.55, 0.6, 0.65, 1],
                                  "emissive": [0.25, 0.25, 0.28, 1]})
    dump("screen.json", {"ambient": [0.1, 0.16, 0.3, 1], "diffuse": [0.12, 0.2, 0.38, 1],
                         "emissive": [0.05, 0.08, 0.16, 1]})
    dump("remote.json", remote())
    dump("remoteintro.json", {"model": ref("ProfileSelectionRemoteModel"), "duration": 0.5, "cycle": False,
                              "bones": {"Remote": [{"time": 0}, {"time": 0.5, "translation": [-2.5, 0]}]}})
    dump("remoteoutro.json", {"model": ref("ProfileSelectionRemoteModel"), "duration": 0.5, "cycle": False,
                              "bones": {"Remote": [{"time": 0, "translation": [-2.5, 0]}, {"time": 0.5}]}})
    noise_png()
    plate_png()
    layouts()


if __name__ == "__main__":
    main()
