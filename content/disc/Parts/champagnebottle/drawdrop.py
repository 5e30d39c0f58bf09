#!/usr/bin/env python3
# Draws the bottle's foam and splinter particle (standard library only):
# drop.png, 16 x 16 texels, a soft white round drop on a clear ground, which
# the foam and the burst tint. Run it again after changing the shape.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
from drawshapes import soft_speck  # noqa: E402
SIZE = 16

if __name__ == "__main__":
    write_png(os.path.join(HERE, "drop.png"), SIZE, SIZE, soft_speck(SIZE))
