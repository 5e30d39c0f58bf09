#!/usr/bin/env python3
# Draws exhaust.png: a soft white spot in grey and alpha (32 x 32), the particle
# of the helicopter's exhaust, which its shader tints by each particle's
# colour (standard library only). Run it again after a change.
import os
import struct
import zlib

SIZE = 32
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
        d = min(1.0, (dx * dx + dy * dy) ** 0.5)
        # Full in the middle, fading smoothly to nothing at the rim.
        spot = 1.0 - d
        alpha = spot * spot * (3.0 - 2.0 * spot)
        rows += bytes((255, int(round(255 * alpha))))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 4, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 9))
png += chunk(b"IEND", b"")
with open(os.path.join(HERE, "exhaust.png"), "wb") as out:
    out.write(png)
