# The PNG writer the parts' draw scripts share (standard library only): an
# 8-bit picture of the colour type given, each row led by filter byte 0,
# the rows compressed at level 9 into one data chunk. A script in a part's
# folder takes it with:
#   sys.path.insert(0, os.path.dirname(HERE))
#   from drawpng import write_png
import struct
import zlib

GREY_ALPHA = 4
RGB = 2
RGBA = 6


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_raw(path, width, height, colour_type, raw):
    """raw: the rows as they are stored, each led by its filter byte."""
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def write_png(path, width, height, rows, colour_type=RGBA):
    """rows: height rows of width texels, each a tuple of the type's channels."""
    raw = b"".join(b"\x00" + bytes(v for texel in row for v in texel) for row in rows)
    write_raw(path, width, height, colour_type, raw)
