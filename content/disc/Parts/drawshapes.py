# Shapes more than one part's draw script paints (standard library only),
# each returned as rows of RGBA texels for drawpng.write_png. A script in a
# part's folder takes them with:
#   sys.path.insert(0, os.path.dirname(HERE))
#   from drawshapes import soft_speck


def soft_speck(size):
    """A soft white round speck on a clear ground, size x size texels: opaque
    within half the radius, its alpha falling off linearly to nothing at the
    rim, for a shader to tint."""
    rows = []
    centre = (size - 1) / 2.0
    for y in range(size):
        row = []
        for x in range(size):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5 / (size / 2.0)
            alpha = max(0.0, min(1.0, (1.0 - d) * 2.0))
            row.append((255, 255, 255, int(round(alpha * 255))))
        rows.append(row)
    return rows


# Segments a to g of a seven-segment figure: top, upper right, lower right,
# bottom, lower left, upper left, middle; each box x0, y0, x1, y1 within a
# 16 x 16 cell, the ends left out.
SEGMENTS = {0: "abcdef", 1: "bc", 2: "abdeg", 3: "abcdg", 4: "bcfg", 5: "acdfg", 6: "acdefg", 7: "abc",
            8: "abcdefg", 9: "abcdfg"}
BOXES = {"a": (4, 2, 12, 4), "b": (11, 3, 13, 8), "c": (11, 8, 13, 13), "d": (4, 12, 12, 14),
         "e": (3, 8, 5, 13), "f": (3, 3, 5, 8), "g": (4, 7, 12, 9)}
DIGIT_CELL = 16
DIGIT_CELLS = 16


def digit_strip(order, ground, ink):
    """A digit strip: sixteen cells of 16 x 16 texels in one column, cell n
    holding the digit order[n] as a seven-segment figure in ink on the
    ground, the cells past the digits left bare ground."""
    rows = [[ground] * DIGIT_CELL for _ in range(DIGIT_CELL * DIGIT_CELLS)]
    for cell, digit in enumerate(order):
        for segment in SEGMENTS[digit]:
            x0, y0, x1, y1 = BOXES[segment]
            for y in range(y0, y1):
                for x in range(x0, x1):
                    rows[cell * DIGIT_CELL + y][x] = ink
    return rows
