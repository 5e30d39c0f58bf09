#!/usr/bin/env python3
# Draws the rope's texture (standard library only): rope.png, 32 x 32 texels,
# three strands twisted around the tube: diagonal bands of light hemp between
# darker grooves, running once round the tube (u, across) and once along one
# unit of rope (v, along), so the twist repeats seamlessly. Run it again after
# changing the pattern.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32
STRANDS = 3


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for texel in row for v in texel) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def texel(x, y):
    # Position across one strand's band, 0 to 1, along the diagonal.
    phase = ((x + y) * STRANDS / SIZE) % 1.0
    # Light in the middle of a strand, dark in the groove between two.
    light = 1.0 - abs(phase - 0.5) * 2.0
    shade = 0.45 + 0.55 * light
    return (int(205 * shade), int(170 * shade), int(110 * shade))


def main():
    rows = [[texel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    write_png(os.path.join(HERE, "rope.png"), SIZE, SIZE, rows)


if __name__ == "__main__":
    main()
