# Joins a drawing script's cells to "UISpriteSet"'s description,
# disc/UI/ui/cursors.json (standard library only): the cells of the
# script's sheet replace the ones that sheet had, the sheet is named among
# the textures once, and the other sheets' cells, the poses and the
# animations stay as they are, so each script keeps the others' work.
import json


def table(entries):
    return "[\n" + ",\n".join("    " + json.dumps(e) for e in entries) + "\n  ]"


def join_cells(path, texture, cells):
    with open(path) as source:
        uiset = json.load(source)
    if texture not in uiset["textures"]:
        uiset["textures"].append(texture)
    kept = [c for c in uiset["cells"] if c.get("texture") != texture]
    with open(path, "w") as out:
        parts = ['  "textures": %s' % json.dumps(uiset["textures"]), '  "cells": %s' % table(kept + cells)]
        for key in ("poses", "animations"):
            if key in uiset:
                parts.append('  "%s": %s' % (key, table(uiset[key])))
        out.write("{\n" + ",\n".join(parts) + "\n}\n")
