#!/usr/bin/env python3
# Draws the form's texture (standard library only): grain.png, 32 x 32
# texels of light grey with darker streaks along x and a faint cross-hatch,
# so that the material shaders' colours show a grain that tiles once per
# grid unit as the form grows. Run it again after changing the pattern.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32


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


def grain():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            streak = (y * 7 + (x // 8) * 3) % 11 in (0, 1)
            hatch = (x + y) % 16 == 0 or (x - y) % 16 == 0
            edge = x == 0 or y == 0
            value = 200
            if streak:
                value -= 45
            if hatch:
                value -= 20
            if edge:
                value -= 60
            row.append((value, value, value, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "grain.png"), SIZE, SIZE, rows)


if __name__ == "__main__":
    grain()
