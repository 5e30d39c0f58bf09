#!/usr/bin/env python3
# Draws the signposts' digit strip, signdigits.png: 32 x 256 texels, the
# glyphs 1 2 3 4 5 6 7 8 9 0 from the top, each in a band of 23 texels (the
# game moves the digit parts' texture by 23/256 per glyph), drawn as seven
# white segments on a dark ground. Run it again after changing a glyph.
import os
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

WIDTH = 32
HEIGHT = 256
BAND = 23
GROUND = (20, 24, 30, 255)
LIT = (250, 250, 240, 255)
# Segments a to g of each digit.
SEGMENTS = {
    1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd",
    6: "afgedc", 7: "abc", 8: "abcdefg", 9: "abcdfg", 0: "abcdef",
}


def segment_boxes(top):
    # x0, y0, x1, y1 (exclusive) of each segment within a band starting at top.
    l, r, t, m, b, w = 8, 24, top + 2, top + 11, top + 20, 3
    return {
        "a": (l, t, r, t + w), "g": (l, m - 1, r, m + 2), "d": (l, b - w + 1, r, b + 1),
        "f": (l, t, l + w, m + 1), "b": (r - w, t, r, m + 1),
        "e": (l, m, l + w, b + 1), "c": (r - w, m, r, b + 1),
    }


def main():
    rows = [[GROUND] * WIDTH for _ in range(HEIGHT)]
    for slot, digit in enumerate([1, 2, 3, 4, 5, 6, 7, 8, 9, 0]):
        boxes = segment_boxes(slot * BAND)
        for s in SEGMENTS[digit]:
            x0, y0, x1, y1 = boxes[s]
            for y in range(y0, y1):
                for x in range(x0, x1):
                    rows[y][x] = LIT
    write_png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "signdigits.png"), rows)


if __name__ == "__main__":
    main()
