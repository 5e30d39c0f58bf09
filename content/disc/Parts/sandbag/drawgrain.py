#!/usr/bin/env python3
# Draws grain.png: a grain of sand or a drop of water in grey and alpha (32 x 32), the
# particle of the sand bag's streams and drops, which its shader tints by each
# particle's colour (standard library only). Run it again after a change.
import os
import sys

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import GREY_ALPHA, write_raw  # noqa: E402


rows = b""
for y in range(SIZE):
    rows += b"\x00"
    for x in range(SIZE):
        dx = (x + 0.5 - SIZE / 2) / (SIZE / 2)
        dy = (y + 0.5 - SIZE / 2) / (SIZE / 2)
        # A round grain, soft at its edge.
        u = (dx * dx + dy * dy) ** 0.5
        inside = max(0.0, min(1.0, (1.0 - u) / 0.25))
        alpha = inside * inside * (3.0 - 2.0 * inside)
        grey = 255
        rows += bytes((grey, int(round(255 * alpha))))
write_raw(os.path.join(HERE, "grain.png"), SIZE, SIZE, GREY_ALPHA, rows)
