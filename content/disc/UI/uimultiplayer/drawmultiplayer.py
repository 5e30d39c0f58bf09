#!/usr/bin/env python3
# Writes the multiplayer screens' content of the storage "UIMultiplayer"
# (standard library only): the login board "MPBoardModel" (a board on
# "BoardBone" with four icon places, each an icon back "IconBack<k>", a
# colour plane and an icon "Icon<k>" on the bone "Icon<k>Bone") with its
# intro, outro and the four icon hover clips; the remote "MPRemoteModel"
# (a body on "RemoteBone" with the four lamps "LED00" to "LED03") with the
# intro and outro of each of the four places and the three shifts one
# place down; the four colour shaders; the stand-in icon
# "DefaultIconTexture"; the login's layout "MPLoginCanvasPanel" (with its
# 16:9 twin), its captions and tool tips; and the countdown
# "CountdownModel" (the plates 3, 2 and 1) with its three-second clip.
# Run it again after changing the board; it rewrites every file it writes.
import json
import math
import os
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import Picture  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STORAGE = "UIMultiplayer"


def dump(name, value):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def write_text(name, text):
    with open(os.path.join(HERE, name), "w") as out:
        out.write(text)


# The UI camera: eye (0, 0.2, -8) looking along +z, vertical field 0.58 rad;
# a point of the plane z = 0 lands on the 640 x 480 design space so.
EYE_Y = 0.2
HALF_HEIGHT = 8.0 * math.tan(0.29)
SCALE = 240.0 / HALF_HEIGHT


def world(px, py):
    return round((px - 320.0) / SCALE, 4), round(EYE_Y - (py - 240.0) / SCALE, 4)


def units(pixels):
    return round(pixels / SCALE, 4)


def lit(colour, emissive=0.3):
    r, g, b = (c / 255.0 for c in colour)
    return {"kind": "wii", "ambient": [r * 0.7, g * 0.7, b * 0.7, 1], "diffuse": [r * 0.5, g * 0.5, b * 0.5, 1],
            "emissive": [r * emissive, g * emissive, b * emissive, 1]}


def textured(texture, blended=False):
    stage = {"texture": {"storage": STORAGE, "path": texture}, "colorOp": "Modulate"}
    shader = {"kind": "wii", "stages": [stage],
              "ambient": [0.6, 0.6, 0.6, 1], "diffuse": [0.4, 0.4, 0.4, 1], "emissive": [0.3, 0.3, 0.3, 1]}
    if blended:
        # The digit's clear texels let the plate show through.
        stage["alphaOp"] = "Modulate"
        shader["opaque"] = False
    return shader


# ---- the board ---------------------------------------------------------------------------------
BOARD = (50, 30, 590, 220)  # design rectangle
PLACE_X = [125, 255, 385, 515]  # the icon places' centres
PLACE_Y = 105
ICON = 80
ICON_BACK = 96
PLANE_Y = 178
PLANE = (96, 16)
PLANES = ["BluePlane", "RedPlane", "GreenPlane", "YellowPlane"]
COLOURS = [(0, 0, 255), (255, 0, 0), (0, 255, 0), (255, 255, 0)]
SHADERS = ["BlueShader", "RedShader", "GreenShader", "YellowShader"]


def board_model():
    cx, cy = world((BOARD[0] + BOARD[2]) / 2.0, (BOARD[1] + BOARD[3]) / 2.0)
    bones = [{"name": "BoardBone", "position": [cx, cy]}]
    parts = [{"name": "Board", "shape": {"type": "box", "size": [units(BOARD[2] - BOARD[0]), units(BOARD[3] - BOARD[1]), 0.1]},
              "position": [cx, cy, -0.2], "bone": "BoardBone", "shader": lit((90, 64, 40), 0.35)}]
    for k, px in enumerate(PLACE_X):
        x, y = world(px, PLACE_Y)
        bone = "Icon%dBone" % k
        bones.append({"name": bone, "parent": "BoardBone", "position": [x, y]})
        parts.append({"name": "IconBack%d" % k, "shape": {"type": "quad", "size": [units(ICON_BACK)] * 2},
                      "position": [x, y, -0.3], "bone": bone, "shader": lit((230, 222, 200), 0.5)})
        parts.append({"name": "Icon%d" % k, "shape": {"type": "quad", "size": [units(ICON)] * 2},
                      "position": [x, y, -0.34], "bone": bone, "shader": textured("DefaultIconTexture")})
        px2, py2 = world(px, PLANE_Y)
        parts.append({"name": PLANES[k], "shape": {"type": "quad", "size": [units(PLANE[0]), units(PLANE[1])]},
                      "position": [px2, py2, -0.3], "bone": "BoardBone", "shader": lit(COLOURS[k], 0.6)})
    return {"kind": "skeletal", "bones": bones, "parts": parts}


def board_clips():
    ref = {"storage": STORAGE, "path": "MPBoardModel"}
    intro = {"BoardBone": [{"time": 0, "translation": [0, 4.5]}, {"time": 0.45, "translation": [0, -0.08]},
                           {"time": 0.6}]}
    dump("boardintro.json", {"model": ref, "duration": 0.6, "cycle": False, "bones": intro})
    outro = {"BoardBone": [{"time": 0}, {"time": 0.5, "translation": [0, 4.5]}]}
    dump("boardoutro.json", {"model": ref, "duration": 0.5, "cycle": False, "bones": outro})
    for k in range(4):
        bone = "Icon%dBone" % k
        keys = [{"time": 0}, {"time": 0.15, "rotation": [0, 0, 8]}, {"time": 0.45, "rotation": [0, 0, -8]},
                {"time": 0.6}]
        dump("icon%dhover.json" % k, {"model": ref, "duration": 0.6, "cycle": True, "bones": {bone: keys}})


# ---- the remote ---------------------------------------------------------------------------------
REMOTE_Y = 270
REMOTE = (36, 100)
AWAY = -3.5


def remote_model():
    x, y = world(PLACE_X[0], REMOTE_Y)
    parts = [{"name": "Body", "shape": {"type": "box", "size": [units(REMOTE[0]), units(REMOTE[1]), 0.2]},
              "position": [x, y, -0.5], "bone": "RemoteBone", "shader": lit((245, 245, 245), 0.6)},
             {"name": "PadButton", "shape": {"type": "disc", "radius": units(7), "segments": 12},
              "position": [x, round(y + units(30), 4), -0.62], "bone": "RemoteBone", "shader": lit((150, 150, 160))}]
    for led in range(4):
        lx = round(x + units(-12 + 8 * led), 4)
        parts.append({"name": "LED0%d" % led, "shape": {"type": "quad", "size": [units(5), units(5)]},
                      "position": [lx, round(y - units(40), 4), -0.62], "bone": "RemoteBone",
                      "shader": lit((40, 140, 255), 0.9)})
    return {"kind": "skeletal", "bones": [{"name": "RemoteBone", "position": [x, y]}], "parts": parts}


def remote_clips():
    ref = {"storage": STORAGE, "path": "MPRemoteModel"}

    def at(place):
        return units(PLACE_X[place] - PLACE_X[0])

    for p in range(4):
        intro = [{"time": 0, "translation": [at(p), AWAY]}, {"time": 0.4, "translation": [at(p), 0.06]},
                 {"time": 0.5, "translation": [at(p), 0]}]
        dump("remote%dintro.json" % p, {"model": ref, "duration": 0.5, "cycle": False, "bones": {"RemoteBone": intro}})
        outro = [{"time": 0, "translation": [at(p), 0]}, {"time": 0.4, "translation": [at(p), AWAY]}]
        dump("remote%doutro.json" % p, {"model": ref, "duration": 0.4, "cycle": False, "bones": {"RemoteBone": outro}})
    for p in range(1, 4):
        shift = [{"time": 0, "translation": [at(p), 0]}, {"time": 0.1, "translation": [at(p), 0.25]},
                 {"time": 0.35, "translation": [at(p - 1), 0.25]}, {"time": 0.45, "translation": [at(p - 1), 0]}]
        dump("remote%dto%d.json" % (p, p - 1),
             {"model": ref, "duration": 0.45, "cycle": False, "bones": {"RemoteBone": shift}})


def colour_shaders():
    for name, colour in zip(SHADERS, COLOURS):
        r, g, b = (c / 255.0 for c in colour)
        dump(name.lower() + ".json", {"class": "FWiiShader", "properties": {
            "AmbientColor": {"r": r * 0.7, "g": g * 0.7, "b": b * 0.7},
            "DiffuseColor": {"r": r * 0.5, "g": g * 0.5, "b": b * 0.5},
            "EmissiveColor": {"r": r * 0.6, "g": g * 0.6, "b": b * 0.6}}})


# ---- the layout ---------------------------------------------------------------------------------
BUTTON_Y = (332, 376)
BUTTONS = [
    # name, centre, colour, caption, tool-tip heading, tool-tip line
    ("Login", 110, (0.2, 0.55, 0.25, 1), "Join", "Join in", "Put your remote on the board."),
    ("Logout", 250, (0.6, 0.25, 0.2, 1), "Leave", "Leave", "Take your remote off the board."),
    ("QuickStart", 390, (0.75, 0.5, 0.1, 1), "Quick", "Quick start", "Play a level chosen at random."),
    ("Play", 530, (0.2, 0.35, 0.7, 1), "Play", "Play", "Go on with the players on the board."),
]


def layout():
    children = []
    for name, centre, colour, caption, head, tip in BUTTONS:
        rect = [centre - 60, BUTTON_Y[0], centre + 60, BUTTON_Y[1]]
        children.append({"class": "FButton", "name": "MPLogin%sButton" % name, "rect": rect,
                         "background": {"color": list(colour)},
                         "toolTipHead": "MPLogin%sHeadText" % name, "toolTipText": "MPLogin%sTipText" % name})
        children.append({"class": "FTextBlock", "name": "MPLogin%sCaption" % name, "rect": rect,
                         "font": "MPLoginFont", "text": "MPLogin%sText" % name, "flags": {"IgnoreHitTest": True},
                         "properties": {"TextColor": {"r": 1, "g": 1, "b": 1, "a": 1}, "Center": True}})
        write_text("%s.txt" % name.lower(), caption)
        write_text("%s_head.txt" % name.lower(), head)
        write_text("%s_tip.txt" % name.lower(), tip)
    for k, px in enumerate(PLACE_X):
        half = ICON_BACK // 2
        children.append({"class": "FButton", "name": "MPLoginIcon%dButton" % k,
                         "rect": [px - half, PLACE_Y - half, px + half, PLACE_Y + half],
                         "toolTipHead": "MPLoginIconHeadText", "toolTipText": "MPLoginIconTipText"})
    write_text("icon_head.txt", "Your face")
    write_text("icon_tip.txt", "Choose the face of your place.")
    dump("loginlayout.json", {"class": "FCanvasPanel", "width": 640, "height": 480, "wide": True,
                              "flags": {"IgnoreHitTest": True, "Focusable": False}, "children": children})


# ---- the countdown ------------------------------------------------------------------------------
COUNT_Y = 200
OFF = 6.0


def countdown_model():
    x, y = world(320, COUNT_Y)
    bones, parts = [], []
    for n in (3, 2, 1):
        bone = "Count%dBone" % n
        bones.append({"name": bone, "position": [x, y]})
        parts.append({"name": "Plate%d" % n, "shape": {"type": "disc", "radius": 0.8, "segments": 32},
                      "position": [x, y, -0.5], "bone": bone, "shader": lit((230, 140, 30), 0.5)})
        parts.append({"name": "Digit%d" % n, "shape": {"type": "quad", "size": [1.1, 1.1]},
                      "position": [x, y, -0.6], "bone": bone, "shader": textured("Countdown%dTexture" % n, True)})
    return {"kind": "skeletal", "bones": bones, "parts": parts}


def countdown_clip():
    ref = {"storage": STORAGE, "path": "CountdownModel"}
    bones = {}
    for n in (3, 2, 1):
        start = float(3 - n)
        keys = []
        if start > 0:
            keys += [{"time": 0, "translation": [0, OFF]}, {"time": round(start - 0.01, 2), "translation": [0, OFF]}]
        keys += [{"time": start, "translation": [0, 0]}, {"time": round(start + 0.9, 2), "translation": [0, 0]},
                 {"time": start + 1.0, "translation": [0, OFF]}]
        bones["Count%dBone" % n] = keys
    dump("countdown.json", {"model": ref, "duration": 3.0, "cycle": False, "bones": bones})


# ---- pictures -----------------------------------------------------------------------------------
# The seven segments of a digit on a 64 x 64 picture: a to g.
SEGMENTS = {"a": (18, 8, 46, 16), "b": (42, 10, 50, 32), "c": (42, 32, 50, 54), "d": (18, 48, 46, 56),
            "e": (14, 32, 22, 54), "f": (14, 10, 22, 32), "g": (18, 28, 46, 36)}
DIGITS = {1: "bc", 2: "abged", 3: "abgcd"}


def pictures():
    clear = (0, 0, 0, 0)
    white = (255, 255, 255, 255)
    for n, lit_segments in DIGITS.items():
        p = Picture(64, 64, clear)
        for s in lit_segments:
            p.rect(*SEGMENTS[s], white)
        p.write(os.path.join(HERE, "count%d.png" % n))
    # The stand-in icon: a grey head and shoulders on a light ground.
    p = Picture(64, 64, (205, 210, 220, 255))
    p.shape(lambda x, y: (x - 32) ** 2 + (y - 24) ** 2 <= 12 ** 2, (110, 115, 125, 255))
    p.shape(lambda x, y: y >= 40 and ((x - 32) / 22.0) ** 2 + ((y - 62) / 20.0) ** 2 <= 1.0, (110, 115, 125, 255))
    p.write(os.path.join(HERE, "defaulticon.png"))


dump("board.json", board_model())
board_clips()
dump("remote.json", remote_model())
remote_clips()
colour_shaders()
layout()
dump("countdownmodel.json", countdown_model())
countdown_clip()
pictures()
