#!/usr/bin/env python3
# Draws the producer's bar strip, bar.png (standard library only): 64 x 8
# texels, eight cells of 8 texels side by side, the left half lit green and
# the right half dark, with a thin dark gap between cells. A setting bar
# shows step n by moving its texture n eighths to the left, so one more
# cell of the lit half comes into the bar's window per step. Run it again
# after changing the strip.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT, CELL = 64, 8, 8
LIT = (90, 230, 80, 255)
DARK = (30, 40, 30, 255)
GAP = (10, 12, 10, 255)


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for texel in row for v in texel) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


def texel(x, y):
    if x % CELL == CELL - 1 or y in (0, HEIGHT - 1):
        return GAP
    return LIT if x < WIDTH // 2 else DARK


rows = [[texel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
write_png(os.path.join(HERE, "bar.png"), WIDTH, HEIGHT, rows)
