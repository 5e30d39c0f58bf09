#!/usr/bin/env python3
# Writes the desert's sources (standard library only): the canyon
# "DesertStaticModel" (static.json: a backdrop in the fog colour far behind,
# sand, mesas and cacti), the mine wagon and the three rock towers as
# skeletal models with their clips, the particles, the spot they draw and
# the music's recipe. Run it again after a change.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
import themekit as tk  # noqa: E402

S = "Desert"
FOG = (0.8, 0.8, 0.5)
SAND = (0.85, 0.7, 0.4)
ROCK = (0.7, 0.38, 0.2)
WAGON = (-20.0, -9.0, 30.0)
TOWERS = [(14.0, -9.0, 45.0), (20.0, -9.0, 52.0), (27.0, -9.0, 47.0)]

tk.write_json(HERE, "static.json", {"kind": "simple", "parts": [
    # The far plane (1200) ends the picture before the fog does (1500): the
    # backdrop is the fog colour itself.
    tk.backdrop("DesertSkyMesh", (2600, 1400), (0, 100, 1100), FOG),
    tk.part("DesertGroundMesh", tk.box(1600, 1, 1200), (0, -9.5, 590), SAND),
    tk.part("DesertMesa1Mesh", tk.box(120, 60, 60), (-180, 20, 400), ROCK),
    tk.part("DesertMesa2Mesh", tk.box(90, 80, 50), (160, 30, 600), ROCK),
    tk.part("DesertCactus1Mesh", tk.box(1.2, 7, 1.2), (-8, -5.5, 35), (0.3, 0.55, 0.25)),
    tk.part("DesertCactus1ArmMesh", tk.box(2.6, 0.9, 0.9), (-7.2, -4, 35), (0.3, 0.55, 0.25)),
    tk.part("DesertTrackMesh", tk.box(40, 0.4, 2.2), (WAGON[0] + 14, WAGON[1] + 0.2, WAGON[2]), (0.35, 0.3, 0.25)),
]})

W = WAGON
tk.write_json(HERE, "wagon.json", tk.skeletal(
    [{"name": "Wagon", "position": list(W)}],
    [tk.part("DesertMineWagonBodyMesh", tk.box(3.6, 2.0, 2.4), (W[0], W[1] + 1.8, W[2]), (0.4, 0.3, 0.22),
             bone="Wagon"),
     tk.part("DesertMineWagonGoldMesh", tk.box(3.0, 0.5, 2.0), (W[0], W[1] + 2.9, W[2]), (0.95, 0.8, 0.2),
             bone="Wagon", emissive=0.5),
     tk.part("DesertMineWagonWheel1Mesh", tk.disc(0.6, depth=0.3), (W[0] - 1.1, W[1] + 0.6, W[2] - 1.2),
             (0.15, 0.15, 0.15), bone="Wagon"),
     tk.part("DesertMineWagonWheel2Mesh", tk.disc(0.6, depth=0.3), (W[0] + 1.1, W[1] + 0.6, W[2] - 1.2),
             (0.15, 0.15, 0.15), bone="Wagon")]))
# Down the track and back (dust from 7.63 s on), the winner tipping its load.
tk.write_json(HERE, "wagonclip.json", tk.clip(S, "DesertMineWagonModel", 9.0, {"Wagon": [
    {"time": 0}, {"time": 4.0, "translation": [28, 0]}, {"time": 7.63, "translation": [2, 0]}, {"time": 9.0}]}))
tk.write_json(HERE, "winnerclip.json", tk.clip(S, "DesertMineWagonModel", 9.0, {"Wagon": [
    {"time": 0}, {"time": 4.0, "translation": [28, 0]}, {"time": 6.0, "translation": [28, 0], "rotation": 40},
    {"time": 9.0, "translation": [28, 0], "rotation": 40}]}))

for i, (x, y, z) in enumerate(TOWERS):
    n = i + 1
    height = 14.0 - 2.0 * i
    tk.write_json(HERE, "tower%d.json" % n, tk.skeletal(
        [{"name": "Tower", "position": [x, y, z]}],
        [tk.part("DesertRockTower%dBaseMesh" % n, tk.box(4, height * 0.6, 4), (x, y + height * 0.3, z), ROCK,
                 bone="Tower"),
         tk.part("DesertRockTower%dTopMesh" % n, tk.box(3, height * 0.4, 3), (x, y + height * 0.8, z),
                 (0.75, 0.45, 0.25), bone="Tower")]))
    # A wobble, then the top settles a little lower (rubble from 1.17 s on).
    tk.write_json(HERE, "tower%dclip.json" % n, tk.clip(S, "DesertRockTower%dModel" % n, 2.5, {"Tower": [
        {"time": 0}, {"time": 0.5, "rotation": 6}, {"time": 1.17, "rotation": -6},
        {"time": 2.5, "translation": [0, -1.5]}]}))

tk.draw_spot(os.path.join(HERE, "spot.png"))
tk.write_json(HERE, "spotshader.json", tk.spot_shader(S, "DesertSpotTexture"))
tk.write_json(HERE, "sand.json", tk.particles(
    S, "DesertSpotShader", [("SandEmitter", (0, -6, 35), (70, 4, 10), True)], 48, 8, 4.0, 3.0, (0.3, 0.6),
    ((0.9, 0.8, 0.5, 0.6), (0.9, 0.8, 0.5, 0.0)), direction="X"))
tk.write_json(HERE, "gold.json", tk.particles(
    S, "DesertSpotShader", [("GoldEmitter", (W[0] + 28, W[1] + 3, W[2] - 1), (1.5, 0.5, 0.5), False)], 64, 24, 1.5,
    2.0, (0.3, 0.15), ((1.0, 0.85, 0.2, 1.0), (1.0, 0.7, 0.1, 0.0))))
tk.write_json(HERE, "dust.json", tk.particles(
    S, "DesertSpotShader", [("DustEmitter", (W[0] + 2, W[1] + 0.5, W[2] - 1.5), (2, 0.3, 0.5), False)], 32, 16, 1.0,
    1.0, (0.4, 1.0), ((0.8, 0.7, 0.5, 0.6), (0.8, 0.7, 0.5, 0.0))))
tk.write_json(HERE, "rubble.json", tk.particles(
    S, "DesertSpotShader", [("RubbleEmitter", (TOWERS[0][0], TOWERS[0][1] + 6, TOWERS[0][2] - 2.2), (2, 3, 0.5),
                             False)], 32, 20, 1.0, 1.0, (0.5, 1.2), ((0.7, 0.45, 0.3, 0.7), (0.7, 0.45, 0.3, 0.0))))
tk.music(HERE, [294, 349, 440, 392, 349, 294, 262, 294], [147, 110])
