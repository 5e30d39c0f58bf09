#!/usr/bin/env python3
# Draws the vase's burst particle (standard library only): shard.png, 16 x 16
# texels, a small white splinter (a triangle with soft edges) on a clear
# ground, which the burst tints the vase's colours. Run it again after
# changing the shape.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
SIZE = 16


def inside(x, y):
    # The triangle (2, 13), (13, 11), (6, 2), by the signs of its edges.
    points = [(2.0, 13.0), (13.0, 11.0), (6.0, 2.0)]
    signs = []
    for i in range(3):
        ax, ay = points[i]
        bx, by = points[(i + 1) % 3]
        signs.append((bx - ax) * (y - ay) - (by - ay) * (x - ax))
    return all(s >= 0 for s in signs) or all(s <= 0 for s in signs)


def shard():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            hits = sum(inside(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75))
            row.append((255, 255, 255, hits * 255 // 4))
        rows.append(row)
    write_png(os.path.join(HERE, "shard.png"), SIZE, SIZE, rows)


if __name__ == "__main__":
    shard()
