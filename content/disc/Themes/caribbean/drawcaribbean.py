#!/usr/bin/env python3
# Writes the Caribbean's sources (standard library only): the island
# "CaribbeanStaticModel" (static.json: a sky beyond the fog's end, so the
# picture's far corners take the fog colour, the sea's two flowing parts,
# the clouds, the island, the cliff and its waterfalls), the treasure chest
# with its three clips, the particles, the textures and the music's recipe.
# Run it again after a change.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
import themekit as tk  # noqa: E402

S = "Caribbean"
SEA = (0.1, 0.45, 0.7)
SAND = (0.95, 0.85, 0.6)
CHEST = (-13.0, -8.0, 18.0)


def part(name, shape, position, colour, texture=None, stages=1, angle=0):
    data = tk.part(name, shape, position, colour, angle=angle)
    if texture:
        data["shader"] = tk.textured(colour, S, texture, stages)
    return data


tk.draw_stripes(os.path.join(HERE, "water.png"), (0.6, 0.85, 1.0), (0.15, 0.45, 0.75))
tk.draw_stripes(os.path.join(HERE, "clouds.png"), (1.0, 1.0, 1.0), (0.7, 0.85, 1.0), bands=2)
tk.draw_stripes(os.path.join(HERE, "falls.png"), (0.85, 0.95, 1.0), (0.35, 0.6, 0.85), vertical=True)
tk.write_json(HERE, "static.json", {"kind": "simple", "parts": [
    # Beyond the fog's end (350 from the camera): drawn in the fog colour.
    tk.part("CaribbeanSkyMesh", tk.quad(1200, 600), (0, 60, 400), (0.5, 0.75, 1.0), emissive=0.6),
    # The sea: two slabs of 400 side by side, flowing right and wrapped.
    part("CaribbeanWater1Mesh", tk.box(400, 0.5, 360), (0, -10, 190), SEA, "CaribbeanWaterTexture", stages=2),
    part("CaribbeanWater2Mesh", tk.box(400, 0.5, 360), (-400, -10, 190), SEA, "CaribbeanWaterTexture", stages=2),
    part("CaribbeanCloudsMesh", tk.quad(300, 40), (0, 70, 300), (1, 1, 1), "CaribbeanCloudsTexture"),
    part("CaribbeanClouds2Mesh_PIVOT", tk.quad(200, 25), (40, 45, 250), (1, 1, 1), "CaribbeanCloudsTexture"),
    tk.part("CaribbeanIslandMesh", tk.sphere(40), (-40, -38, 90), SAND),
    tk.part("CaribbeanBeachMesh", tk.box(40, 1, 14), (-14, -9.5, 20), SAND),
    tk.part("CaribbeanCliffMesh", tk.box(30, 40, 20), (45, 8, 80), (0.45, 0.4, 0.35)),
    part("CaribbeanWaterfall_PIVOT", tk.quad(6, 38), (38, 8, 69.8), (1, 1, 1), "CaribbeanFallsTexture"),
    part("CaribbeanWaterfallTranslateMesh_PIVOT", tk.quad(4, 38), (50, 8, 69.7), (1, 1, 1), "CaribbeanFallsTexture"),
    tk.part("CaribbeanPalmTrunkMesh", tk.box(0.8, 10, 0.8), (-20, -4, 22), (0.5, 0.35, 0.2), angle=-8),
    tk.part("CaribbeanPalmLeavesMesh", tk.disc(4, segments=7), (-19.3, 1.2, 22), (0.2, 0.6, 0.2)),
]})

C = CHEST
tk.write_json(HERE, "chest.json", tk.skeletal(
    [{"name": "Chest", "position": list(C)}, {"name": "Lid", "parent": "Chest", "position": [0, 1.6, 0.9]}],
    [tk.part("CaribbeanChestBoxMesh", tk.box(3, 1.6, 1.8), (C[0], C[1] + 0.8, C[2]), (0.55, 0.32, 0.12), bone="Chest"),
     tk.part("CaribbeanChestGoldMesh", tk.box(2.6, 0.3, 1.4), (C[0], C[1] + 1.5, C[2]), (1.0, 0.85, 0.2), bone="Chest",
             emissive=0.5),
     tk.part("CaribbeanChestLidMesh", tk.box(3.1, 0.5, 1.9), (C[0], C[1] + 1.85, C[2]), (0.6, 0.35, 0.14),
             bone="Lid")]))
tk.write_json(HERE, "open.json", tk.clip(S, "CaribbeanTreasureChestModel", 0.8, {"Lid": [
    {"time": 0}, {"time": 0.8, "rotation": [70, 0, 0]}]}))
tk.write_json(HERE, "close.json", tk.clip(S, "CaribbeanTreasureChestModel", 0.8, {"Lid": [
    {"time": 0, "rotation": [70, 0, 0]}, {"time": 0.8}]}))
tk.write_json(HERE, "gold.json", tk.clip(S, "CaribbeanTreasureChestModel", 2.5, {"Lid": [
    {"time": 0}, {"time": 0.6, "rotation": [80, 0, 0]}, {"time": 1.5, "rotation": [80, 0, 0],
                                                        "translation": [0, 0.6]},
    {"time": 2.5, "rotation": [80, 0, 0]}]}))

tk.draw_spot(os.path.join(HERE, "spot.png"))
tk.write_json(HERE, "spotshader.json", tk.spot_shader(S, "CaribbeanSpotTexture"))
effect = tk.particles(
    S, "CaribbeanSpotShader",
    [("SprayEmitter", (45, -9, 68), (14, 1, 1), True),
     ("TreasureChestEmitter", (C[0], C[1] + 2.2, C[2] - 0.5), (1.2, 0.3, 0.6), True)],
    64, 20, 1.2, 1.0, (0.4, 0.2), ((1.0, 1.0, 0.9, 0.9), (1.0, 0.85, 0.3, 0.0)))
tk.write_json(HERE, "psys.json", effect)
tk.music(HERE, [392, 494, 587, 494, 440, 523, 659, 523], [196, 220])
