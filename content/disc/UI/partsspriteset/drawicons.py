#!/usr/bin/env python3
# Draws the parts menus' icons into icons.png and writes the sprite set
# "PartsSpriteSet" (icons.json), plain tiles drawn with the standard library
# only: one 32 x 32 tile for every cell a part description can ask for, and
# "Default0". A description's first icon names the cells: "<IconName><k>"
# for the icon number k = (number of "Color" entries) x type + colour, over
# the values of its "Type" and "Color" entries (0 without any; a part
# without colours may answer its type as its colour), the colour alone for
# the boxing glove and 0 for the form, and "<IconName><Value>" for the part
# picker. A tile shows the part's own hue in a band at the top, the colour
# entry's colour (or the hue) as its body and one mark per type step; a
# part issue that wants drawn icons replaces its tiles. Run it again after
# adding a part or changing a description's entries.
import glob
import json
import os
import sys
import zlib

# The shared PNG writer of the content folder.
sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PARTS = os.path.join(HERE, "..", "..", "Parts")
TILE = 32
COLUMNS = 32
TEXTURE = "PartsIconSheet"
FRAME = (30, 30, 36, 255)
MARK = (255, 255, 255, 255)


def icon_numbers(name, description):
    colours = [e.get("EntryValue", 0) for e in description.get("Color", [])]
    types = [e.get("EntryValue", 0) for e in description.get("Type", [])] or [0]
    if name == "Form":
        return [0]
    if name == "BoxingGlove":
        return sorted(set(colours or [0]))
    answers = sorted(set((colours or [0]) + ([] if colours else types)))
    return sorted({len(colours) * t + c for t in types for c in answers})


def hue(name):
    # A stable colour of the part's own, from its name.
    h = zlib.crc32(name.encode()) % 360
    c, x = 200, int(200 * (1 - abs((h / 60.0) % 2 - 1)))
    r, g, b = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)][h // 60]
    return (r + 40, g + 40, b + 40, 255)


def body_colour(description, k):
    colours = description.get("Color", [])
    if colours:
        rgb = colours[k % len(colours)].get("Color")
        if rgb:
            return tuple(int(max(0.0, min(1.0, v)) * 255) for v in rgb[:3]) + (255,)
    return None


tiles = []  # (cell name, band colour, body colour, type marks)
# Each part folder's description, and the descriptions of a storage that
# serves several part types (<DESC>.description.json; one icon per name).
sources = glob.glob(os.path.join(PARTS, "*", "description.json"))
sources += glob.glob(os.path.join(PARTS, "*", "*.description.json"))
for path in sorted(sources):
    with open(path) as source:
        description = json.load(source)
    icons = description.get("PartIcon", [])
    if not icons:
        continue
    name = icons[0]["IconName"]
    colours = max(1, len(description.get("Color", [])))
    numbers = set(icon_numbers(name, description))
    numbers.add(icons[0].get("Value", 0))
    for k in sorted(numbers):
        if any(t[0] == "%s%d" % (name, k) for t in tiles):
            continue
        band = hue(name)
        tiles.append(("%s%d" % (name, k), band, body_colour(description, k) or band, k // colours))
tiles.append(("Default0", (128, 128, 128, 255), (180, 180, 180, 255), 0))

rows = (len(tiles) + COLUMNS - 1) // COLUMNS
height = 1
while height < rows * TILE:
    height *= 2
width = COLUMNS * TILE
pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
for i, (_, band, body, marks) in enumerate(tiles):
    x0, y0 = (i % COLUMNS) * TILE, (i // COLUMNS) * TILE
    for y in range(TILE):
        for x in range(TILE):
            edge = x in (0, TILE - 1) or y in (0, TILE - 1)
            colour = FRAME if edge else band if y < 9 else body
            if 22 <= y <= 26 and not edge and marks > 0:
                slot = (x - 4) // 6
                if 0 <= slot < min(marks, 4) and (x - 4) % 6 < 4:
                    colour = MARK
            pixels[y0 + y][x0 + x] = colour


def write_grid(path, texture, names):
    # A sprite set's description: the tiles' names over a grid of the texture.
    with open(path, "w") as out:
        out.write('{\n  "textures": ["%s"],\n  "cells": [\n' % texture)
        out.write('    { "grid": { "texture": "%s", "origin": [0, 0], "size": [%d, %d], "columns": %d },\n'
                  % (texture, TILE, TILE, COLUMNS))
        out.write('      "names": [\n')
        lines = []
        for i in range(0, len(names), 8):
            lines.append("        " + ", ".join(json.dumps(n) for n in names[i:i + 8]))
        out.write(",\n".join(lines) + "\n      ] }\n  ]\n}\n")


write_png(os.path.join(HERE, "icons.png"), pixels)
write_grid(os.path.join(HERE, "icons.json"), TEXTURE, [t[0] for t in tiles])


# The customise menu's type buttons: "PartsTypesSpriteSet" holds the cells
# "<part><t>" for t = 0 to 4 of every part whose description lists "Type"
# entries, <part> the storage name of the part's manifest (its class name
# less "ZBWii"): the part's tile with the type's number t + 1 on it, written
# to ../partstypesspriteset/types.png and types.json.
TYPES_DIR = os.path.join(HERE, "..", "partstypesspriteset")
TYPES_TEXTURE = "PartsTypesSheet"
NUMERALS = {1: ["010", "110", "010", "010", "111"], 2: ["110", "001", "010", "100", "111"],
            3: ["110", "001", "010", "001", "110"], 4: ["101", "101", "111", "001", "001"],
            5: ["111", "100", "110", "001", "110"]}
type_tiles = []  # (cell name, band colour, body colour, number)
for path in sorted(glob.glob(os.path.join(PARTS, "*", "description.json"))):
    with open(path) as source:
        description = json.load(source)
    if not description.get("Type"):
        continue
    folder = os.path.dirname(path)
    storage = None
    with open(folder + ".manifest") as manifest:
        for text in manifest:
            words = text.split()
            if len(words) >= 2 and words[0] == "storage":
                storage = words[1]
    icons = description.get("PartIcon", [])
    band = hue(icons[0]["IconName"] if icons else storage)
    for t in range(5):
        type_tiles.append(("%s%d" % (storage, t), band, body_colour(description, 0) or band, t + 1))

rows = (len(type_tiles) + COLUMNS - 1) // COLUMNS
height = 1
while height < rows * TILE:
    height *= 2
pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
for i, (_, band, body, number) in enumerate(type_tiles):
    x0, y0 = (i % COLUMNS) * TILE, (i // COLUMNS) * TILE
    for y in range(TILE):
        for x in range(TILE):
            edge = x in (0, TILE - 1) or y in (0, TILE - 1)
            pixels[y0 + y][x0 + x] = FRAME if edge else band if y < 9 else body
    # The type's number, 3 x 5 dots of 3 pixels with a dark outline.
    for row, bits in enumerate(NUMERALS[number]):
        for column, bit in enumerate(bits):
            if bit != "1":
                continue
            for dy in range(-1, 4):
                for dx in range(-1, 4):
                    px, py = x0 + 11 + column * 3 + dx, y0 + 11 + row * 3 + dy
                    inner = 0 <= dx < 3 and 0 <= dy < 3
                    if inner:
                        pixels[py][px] = MARK
                    elif pixels[py][px] != MARK:
                        pixels[py][px] = FRAME
os.makedirs(TYPES_DIR, exist_ok=True)
write_png(os.path.join(TYPES_DIR, "types.png"), pixels)
write_grid(os.path.join(TYPES_DIR, "types.json"), TYPES_TEXTURE, [t[0] for t in type_tiles])
