#!/usr/bin/env python3
# Draws the start-up pictures of the storage "Intro" (standard library only):
# the wrist-strap notice in English, French and Spanish, the engine's and
# the game's name pictures shown by the logo sequence, the title's loading
# sheet (its backdrop cell and the two gears in six poses) and the menu
# wall's texture. Lettering is set in block letters of 5 x 7 squares. Run it
# again after changing a picture; it rewrites the PNG files beside it.
import math
import os
import sys

# The shared PNG writer of the content folder.
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")))
from pngimage import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# 5 x 7 block letters, one string of five marks per row.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "Ñ": ["01101", "10010", "10001", "11001", "10101", "10011", "10001"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
}


class Picture:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.rows[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[x] = colour

    def shape(self, x0, y0, x1, y1, inside, colour):
        # Every pixel of the box whose centre the shape holds.
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                if inside(x + 0.5, y + 0.5):
                    self.rows[y][x] = colour

    def text(self, line, cx, top, square, colour, shadow=None):
        # One line of block letters centred on cx, squares of the given side.
        advance = 6 * square
        width = len(line) * advance - square
        left = cx - width // 2
        for i, letter in enumerate(line):
            glyph = GLYPHS[letter]
            for gy, marks in enumerate(glyph):
                for gx, mark in enumerate(marks):
                    if mark != "1":
                        continue
                    x = left + i * advance + gx * square
                    y = top + gy * square
                    if shadow:
                        self.rect(x + square // 3, y + square // 3, x + square + square // 3,
                                  y + square + square // 3, shadow)
                    self.rect(x, y, x + square, y + square, colour)

    def write(self, name):
        write_png(os.path.join(HERE, name), self.rows)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


WHITE = (255, 255, 255, 255)

# ---- the wrist-strap notice: 640 x 480, a remote hanging from its strap
# around a wrist, and three lines of text -----------------------------------
STRAP_GROUND = (32, 96, 160, 255)   # the notice's colour, also at its edges
STRAP_TEXT = WHITE
STRAP_SHADOW = (20, 48, 96, 255)
REMOTE = (236, 238, 242, 255)
REMOTE_EDGE = (120, 128, 140, 255)
STRAP = (250, 200, 40, 255)
ARM = (232, 186, 150, 255)

NOTICES = {
    "en": ["PLEASE USE THE", "WRIST STRAP", "SLIP IT OVER YOUR HAND BEFORE YOU PLAY."],
    "fr": ["UTILISEZ LA", "DRAGONNE", "PASSEZ-LA AUTOUR DU POIGNET AVANT DE JOUER."],
    "esp": ["USA LA CORREA", "DE MUÑECA", "PASALA POR TU MANO ANTES DE JUGAR."],
}


def notice(language, lines):
    p = Picture(640, 480, STRAP_GROUND)
    # A frame a little inside the edge.
    p.rect(16, 16, 624, 20, STRAP_SHADOW)
    p.rect(16, 460, 624, 464, STRAP_SHADOW)
    p.rect(16, 16, 20, 464, STRAP_SHADOW)
    p.rect(620, 16, 624, 464, STRAP_SHADOW)
    # The forearm coming in from the left, the strap's loop around the wrist,
    # its cord down to the remote.
    p.rect(60, 92, 250, 140, ARM)
    p.shape(226, 84, 282, 148, disc(252, 116, 30), ARM)
    p.shape(200, 80, 240, 156, ring(220, 116, 38, 30), STRAP)
    p.rect(216, 150, 224, 210, STRAP)
    # The remote, upright, with its pad and button.
    p.rect(196, 206, 244, 380, REMOTE_EDGE)
    p.rect(200, 210, 240, 376, REMOTE)
    p.rect(214, 228, 226, 260, REMOTE_EDGE)
    p.rect(204, 238, 236, 250, REMOTE_EDGE)
    p.shape(208, 272, 232, 296, disc(220, 284, 10), REMOTE_EDGE)
    # The text on the right.
    p.text(lines[0], 440, 160, 4, STRAP_TEXT, STRAP_SHADOW)
    p.text(lines[1], 440, 210, 5, STRAP, STRAP_SHADOW)
    p.text(lines[2], 320, 410, 2, STRAP_TEXT)
    p.write("strapusage_%s.png" % language)


# ---- the logo sequence's two name pictures: 640 x 480 on white ----------
def logo(name, title, subtitle, colour, accent):
    p = Picture(640, 480, WHITE)
    p.rect(120, 170, 520, 178, accent)
    p.text(title, 320, 196, 10, colour)
    p.rect(120, 282, 520, 290, accent)
    p.text(subtitle, 320, 306, 3, accent)
    p.write(name)


for language, lines in NOTICES.items():
    notice(language, lines)
logo("logo_engine.png", "ORVIX", "GAME ENGINE", (60, 60, 70, 255), (230, 120, 30, 255))
logo("logo_game.png", "ZORBIX", "WII EDITION", (30, 110, 60, 255), (40, 96, 168, 255))


# ---- the menu wall's texture: 64 x 64 tiles of warm bricks, repeated over
# the wall; and the soft dot of its drifting particles, 32 x 32 white with
# the alpha falling off from the centre ------------------------------------
def wall():
    p = Picture(64, 64, (150, 84, 52, 255))
    mortar = (196, 170, 140, 255)
    for row in range(4):
        y = row * 16
        p.rect(0, y, 64, y + 2, mortar)
        shift = 16 if row % 2 else 0
        for x in range(shift, 64 + shift, 32):
            p.rect((x % 64), y, (x % 64) + 2, y + 16, mortar)
    p.write("menuwall.png")


def dot():
    p = Picture(32, 32, (255, 255, 255, 0))
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16) / 16
            a = max(0.0, 1.0 - d) ** 1.5
            p.rows[y][x] = (255, 255, 255, int(round(255 * a)))
    p.write("uipsys.png")


wall()
dot()


# ---- the title's loading sheet, 128 x 64: the curtain's backdrop cell
# (32 x 32 at 0, 0), the big gear (48 x 48 at 32, 0) and the small gear
# (32 x 32 at 80, 0), light grey with a dark hub -----------------------------
def gear(p, x0, y0, size, teeth):
    c = size / 2
    outer, inner, hub = c - 1, c * 0.72, c * 0.28

    def inside(x, y):
        dx, dy = x - x0 - c, y - y0 - c
        r = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        tooth = (math.cos(a * teeth) > 0.2)
        return hub <= r <= (outer if tooth else inner)
    p.shape(x0, y0, x0 + size, y0 + size, inside, (222, 226, 232, 255))


def loading():
    p = Picture(128, 64, (0, 0, 0, 0))
    p.rect(0, 0, 32, 32, (24, 28, 60, 255))
    gear(p, 32, 0, 48, 10)
    gear(p, 80, 0, 32, 7)
    p.write("loading.png")


# ---- the title board's lettering, 256 x 64: the game's name on a dark
# plate with a light rim ----------------------------------------------------
def lettering():
    p = Picture(256, 64, (236, 200, 60, 255))
    p.rect(4, 4, 252, 60, (40, 52, 110, 255))
    p.text("ZORBIX WII", 128, 18, 4, (250, 236, 190, 255), (16, 20, 48, 255))
    p.write("titleboard.png")


loading()
lettering()
