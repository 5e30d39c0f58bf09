#!/usr/bin/env python3
# Draws steampuff.png: a soft round white puff in its alpha (16 x 16, RGBA),
# the particle of the steam parts' puffs, which their shader tints by each
# particle's colour (standard library only). Run it again after a change.
import os
import struct
import zlib

SIZE = 16
HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b""
for y in range(SIZE):
    rows += b"\x00"
    for x in range(SIZE):
        dx = (x + 0.5 - SIZE / 2) / (SIZE / 2)
        dy = (y + 0.5 - SIZE / 2) / (SIZE / 2)
        # Dense in the middle, thinning out to nothing at the rim.
        alpha = max(0.0, 1.0 - (dx * dx + dy * dy) ** 0.5) ** 2
        rows += bytes((255, 255, 255, int(round(255 * alpha))))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 9))
png += chunk(b"IEND", b"")
with open(os.path.join(HERE, "steampuff.png"), "wb") as out:
    out.write(png)
