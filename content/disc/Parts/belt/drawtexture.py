#!/usr/bin/env python3
# Draws the belt's texture (standard library only): belt.png, 32 x 8
# texels, dark rubber with two lighter ridges across it, so that the belt's
# motion shows as it scrolls; the belt repeats it a whole number of times
# round its loop. Run it again after changing the pattern.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 32, 8


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for texel in row for v in texel) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def belt():
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            edge = y == 0 or y == HEIGHT - 1
            ridge = x % 16 in (0, 1)
            value = 40 if edge else (110 if ridge else 70)
            row.append((value, value, value + 6, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "belt.png"), WIDTH, HEIGHT, rows)


if __name__ == "__main__":
    belt()
