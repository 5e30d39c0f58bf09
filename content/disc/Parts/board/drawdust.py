#!/usr/bin/env python3
# Draws the saw dust particle (standard library only):
# dust.png, 16 x 16 texels, a soft white round speck on a clear ground, which
# the dust clusters tint. Run it again after changing the shape.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16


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


def dust():
    rows = []
    centre = (SIZE - 1) / 2.0
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5 / (SIZE / 2.0)
            alpha = max(0.0, min(1.0, (1.0 - d) * 2.0))
            row.append((255, 255, 255, int(round(alpha * 255))))
        rows.append(row)
    return rows


if __name__ == "__main__":
    write_png(os.path.join(HERE, "dust.png"), SIZE, SIZE, dust())
