#!/usr/bin/env python3
# Writes the crystal cave's sources (standard library only): the cave
# "CrystalStaticModel" (static.json: a dark wall beyond the fog's end, so
# the picture's far corners take the fog colour, the floor and rocks), the
# three singing crystals and the planet (simple models, the crystals' glow
# on their first part's shader), their notes' recipes, the particles, the
# spot they draw and the music's recipe. Run it again after a change.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
import themekit as tk  # noqa: E402

S = "Crystal"
ROCK = (0.3, 0.2, 0.35)
CRYSTALS = [(-16.0, -9.0, 22.0, (0.6, 0.3, 1.0)), (-11.0, -9.0, 26.0, (0.3, 0.7, 1.0)),
            (-6.0, -9.0, 22.0, (1.0, 0.4, 0.8))]
PLANET = (18.0, 18.0, 60.0)

tk.write_json(HERE, "static.json", {"kind": "simple", "parts": [
    # Beyond the fog's end (250 from the camera): drawn in the fog colour.
    tk.part("CrystalBackWallMesh", tk.quad(900, 500), (0, 40, 300), ROCK),
    tk.part("CrystalFloorMesh", tk.box(600, 1, 300), (0, -9.5, 140), (0.25, 0.18, 0.3)),
    tk.part("CrystalRock1Mesh", tk.sphere(25), (-70, -15, 120), ROCK),
    tk.part("CrystalRock2Mesh", tk.sphere(35), (80, -20, 160), ROCK),
    tk.part("CrystalStalactiteMesh", {"type": "polygon", "points": [[-6, 0], [6, 0], [0, -18]]}, (-30, 40, 90),
            (0.4, 0.3, 0.45)),
]})
for i, (x, y, z, colour) in enumerate(CRYSTALS):
    tk.write_json(HERE, "crystal%d.json" % (i + 1), {"kind": "simple", "parts": [
        tk.part("CrystalCrystal%dMesh" % (i + 1), {"type": "extrude", "points": [[-1, 0], [1, 0], [1.2, 4], [0, 6],
                                                                                   [-1.2, 4]], "depth": 1.6},
                (x, y, z), colour, emissive=0.3)]})
    tk.write_json(HERE, "note%d.wav.json" % (i + 1), {"format": "wav", "rate": 22050, "channels": 1, "bits": 16,
                                                       "length": 1.2, "layers": [
        {"wave": "sine", "frequency": [784, 988, 1175][i], "gain": 0.3, "attack": 0.005, "hold": 0.1, "decay": 1.0,
         "start": 0.0},
        {"wave": "sine", "frequency": [1568, 1976, 2350][i], "gain": 0.1, "attack": 0.005, "hold": 0.05,
         "decay": 0.6, "start": 0.0}]})
tk.write_json(HERE, "planet.json", {"kind": "simple", "parts": [
    tk.part("CrystalPlanetMesh", tk.sphere(5, segments=20), PLANET, (0.3, 0.5, 0.9), emissive=0.4),
    tk.part("CrystalPlanetRingMesh", tk.disc(8, segments=32), PLANET, (0.8, 0.7, 0.5))]})

tk.draw_spot(os.path.join(HERE, "spot.png"))
tk.write_json(HERE, "spotshader.json", tk.spot_shader(S, "CrystalSpotTexture"))
tk.write_json(HERE, "glowworms.json", tk.particles(
    S, "CrystalSpotShader", [("GlowWormEmitter", (0, 10, 40), (60, 20, 10), True)], 48, 6, 5.0, 0.2, (0.3, 0.3),
    ((0.5, 1.0, 0.6, 0.9), (0.5, 1.0, 0.6, 0.0)), direction="X"))
tk.write_json(HERE, "planetpsys.json", tk.particles(
    S, "CrystalSpotShader", [("PlanetEmitter", PLANET, (6, 6, 1), False)], 48, 16, 2.0, 1.5, (0.4, 0.1),
    ((0.7, 0.8, 1.0, 1.0), (0.7, 0.8, 1.0, 0.0))))
tk.music(HERE, [523, 659, 784, 659, 587, 698, 880, 698], [131, 175])
