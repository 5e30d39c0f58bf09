#!/usr/bin/env python3
# Writes the green land's sources (standard library only): the farm
# "GreenlandStaticModel" (static.json: a sky beyond the fog's end, so the
# picture's far corners take the fog colour, hills, the ground, the barn and
# the windmill's tower), the four props as skeletal models with their clips
# (the barn door's pitchfork, the windmill's rotor, the tractor with its
# "Smoke" tag, the weathercock), the particles, the spot they draw and the
# music's recipe. Run it again after a change.
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
import themekit as tk  # noqa: E402

S = "Greenland"
GREEN = (0.35, 0.6, 0.2)
RED = (0.65, 0.15, 0.1)
BARN = (-22.0, -9.0, 40.0)   # the barn's foot
MILL = (24.0, -9.0, 60.0)    # the windmill tower's foot
HUB = (MILL[0], 13.0, MILL[2] - 3.2)
VANE = (BARN[0], 7.2, BARN[2])
TRACTOR = (-26.0, -9.0, 26.0)

static = {"kind": "simple", "parts": [
    # Beyond the fog's end (400 from the camera): drawn in the fog colour.
    tk.part("GreenlandSkyMesh", tk.quad(1400, 700), (0, 60, 460), (0.45, 0.7, 1.0), emissive=0.6),
    tk.part("GreenlandGroundMesh", tk.box(1400, 1, 600), (0, -9.5, 290), GREEN),
    tk.part("GreenlandHill1Mesh", tk.sphere(60), (-120, -40, 220), (0.3, 0.55, 0.2)),
    tk.part("GreenlandHill2Mesh", tk.sphere(80), (90, -55, 300), (0.32, 0.5, 0.18)),
    tk.part("GreenlandHill3Mesh", tk.sphere(50), (10, -38, 180), (0.38, 0.6, 0.22)),
    tk.part("GreenlandBarnMesh", tk.box(14, 12, 10), (BARN[0], BARN[1] + 6, BARN[2]), RED),
    tk.part("GreenlandBarnRoofMesh", {"type": "extrude", "points": [[-8, 0], [8, 0], [0, 5]], "depth": 11},
            (BARN[0], BARN[1] + 12, BARN[2]), (0.35, 0.3, 0.3)),
    tk.part("GreenlandTowerMesh", {"type": "extrude", "points": [[-3, 0], [3, 0], [1.5, 23], [-1.5, 23]],
                                   "depth": 5}, MILL, (0.85, 0.82, 0.75)),
    tk.part("GreenlandFenceMesh", tk.box(60, 1.2, 0.3), (0, -8.4, 24), (0.55, 0.4, 0.25)),
]}
tk.write_json(HERE, "static.json", static)

# The barn door with its pitchfork, turning out of the door on bone "Fork".
fork_pivot = (BARN[0] + 3.0, BARN[1] + 2.0, BARN[2] - 5.3)
fork = tk.skeletal(
    [{"name": "Door", "position": [BARN[0], BARN[1], BARN[2] - 5.2]},
     {"name": "Fork", "parent": "Door", "position": [3.0, 2.0, -0.1]}],
    [tk.part("GreenlandBarnDoorMesh", tk.box(6, 7, 0.3), (BARN[0], BARN[1] + 3.5, BARN[2] - 5.2), (0.5, 0.12, 0.08),
             bone="Door"),
     tk.part("GreenlandForkHandleMesh", tk.box(0.25, 5, 0.25), (fork_pivot[0], fork_pivot[1] + 2.5, fork_pivot[2]),
             (0.6, 0.45, 0.25), bone="Fork"),
     tk.part("GreenlandForkTinesMesh", tk.box(1.2, 1.2, 0.2), (fork_pivot[0], fork_pivot[1] + 5.4, fork_pivot[2]),
             (0.7, 0.7, 0.75), bone="Fork")])
tk.write_json(HERE, "fork.json", fork)
tk.write_json(HERE, "forkclip.json", tk.clip(S, "GreenlandBarnDoorForkModel", 2.0, {"Fork": [
    {"time": 0}, {"time": 0.6, "rotation": 35}, {"time": 1.2, "rotation": -30}, {"time": 2.0}]}))
tk.write_json(HERE, "forkgold.json", tk.clip(S, "GreenlandBarnDoorForkModel", 4.5, {"Fork": [
    {"time": 0}, {"time": 0.8, "rotation": 40}, {"time": 1.6, "rotation": -40}, {"time": 2.4, "rotation": 40},
    {"time": 3.233, "rotation": 0, "translation": [0, 1.5]}, {"time": 4.5, "translation": [0, 1.5]}]}))

# The rotor: four sails on bone 0 at the hub, turned about z by the theme.
sails = []
for i in range(4):
    a = math.radians(45 + 90 * i)
    sails.append(tk.part("GreenlandRotorSail%dMesh" % (i + 1), tk.box(1.6, 7.5, 0.2),
                         (HUB[0] + 4.0 * math.sin(a), HUB[1] + 4.0 * math.cos(a), HUB[2]), (0.95, 0.93, 0.88),
                         bone="Rotor", angle=-math.degrees(a)))
sails.append(tk.part("GreenlandRotorHubMesh", tk.disc(0.9, depth=0.8), HUB, (0.4, 0.3, 0.2), bone="Rotor"))
tk.write_json(HERE, "rotor.json", tk.skeletal([{"name": "Rotor", "position": list(HUB)}], sails))

# The tractor on bone "Body"; its exhaust carries the tag "Smoke".
T = TRACTOR
tractor = tk.skeletal(
    [{"name": "Body", "position": list(T)}],
    [tk.part("GreenlandTractorBodyMesh", tk.box(4.2, 1.8, 2.2), (T[0], T[1] + 1.9, T[2]), (0.15, 0.55, 0.2),
             bone="Body"),
     tk.part("GreenlandTractorCabMesh", tk.box(1.8, 2.0, 2.0), (T[0] - 0.9, T[1] + 3.8, T[2]), (0.2, 0.6, 0.25),
             bone="Body"),
     tk.part("GreenlandTractorBackWheelMesh", tk.disc(1.3, depth=0.6), (T[0] - 1.2, T[1] + 1.3, T[2] - 1.2),
             (0.1, 0.1, 0.1), bone="Body"),
     tk.part("GreenlandTractorFrontWheelMesh", tk.disc(0.8, depth=0.5), (T[0] + 1.5, T[1] + 0.8, T[2] - 1.2),
             (0.1, 0.1, 0.1), bone="Body"),
     tk.part("GreenlandTractorExhaustMesh", tk.box(0.25, 1.4, 0.25), (T[0] + 1.2, T[1] + 3.5, T[2]), (0.3, 0.3, 0.3),
             bone="Body")],
    [{"name": "Smoke", "bone": "Body", "position": [1.2, 4.3, 0]}])
tk.write_json(HERE, "tractor.json", tractor)
tk.write_json(HERE, "tractor1.json", tk.clip(S, "GreenlandTractorModel", 10.0, {"Body": [
    {"time": 0}, {"time": 10.0, "translation": [52, 0]}]}))
tk.write_json(HERE, "tractor2.json", tk.clip(S, "GreenlandTractorModel", 6.0, {"Body": [
    {"time": 0}, {"time": 3.0, "translation": [20, 0]}, {"time": 6.0}]}))
tk.write_json(HERE, "tractor3.json", tk.clip(S, "GreenlandTractorModel", 8.0, {"Body": [
    {"time": 0}, {"time": 4.0, "translation": [36, 0], "rotation": 3}, {"time": 8.0}]}))

# The weathercock: a cockerel on an arrow on bone 0 atop the barn.
V = VANE
tk.write_json(HERE, "weathercock.json", tk.skeletal(
    [{"name": "Vane", "position": list(V)}],
    [tk.part("GreenlandWeatherCockRodMesh", tk.box(0.15, 2.4, 0.15), (V[0], V[1] + 1.2, V[2]), (0.2, 0.2, 0.2),
             bone="Vane"),
     tk.part("GreenlandWeatherCockArrowMesh", tk.box(3.2, 0.2, 0.2), (V[0], V[1] + 2.2, V[2]), (0.2, 0.2, 0.2),
             bone="Vane"),
     tk.part("GreenlandWeatherCockBirdMesh", {"type": "polygon", "points": [[-0.8, 0], [0.9, 0], [0.6, 1.4],
                                                                              [-0.2, 1.0]]},
             (V[0], V[1] + 2.4, V[2]), (0.85, 0.7, 0.2), bone="Vane")]))

# Pollen over the meadow, the tractor's smoke, the barn's gold.
tk.draw_spot(os.path.join(HERE, "spot.png"))
tk.write_json(HERE, "spotshader.json", tk.spot_shader(S, "GreenlandSpotTexture"))
tk.write_json(HERE, "pollen.json", tk.particles(
    S, "GreenlandSpotShader", [("PollenEmitter", (0, 2, 30), (60, 8, 10), True)], 64, 6, 6.0, 0.4, (0.25, 0.35),
    ((1.0, 1.0, 0.8, 0.8), (1.0, 1.0, 0.6, 0.0)), direction="X"))
tk.write_json(HERE, "smoke.json", tk.particles(
    S, "GreenlandSpotShader", [("SmokeEmitter", (T[0] + 1.2, T[1] + 4.3, T[2]), (0.1, 0.1, 0.1), True)], 48, 12, 1.6,
    1.2, (0.4, 1.4), ((0.3, 0.3, 0.3, 0.7), (0.6, 0.6, 0.6, 0.0))))
tk.write_json(HERE, "gold.json", tk.particles(
    S, "GreenlandSpotShader", [("GoldEmitter", (fork_pivot[0], fork_pivot[1] + 6, fork_pivot[2] - 0.5), (1.0, 0.5, 0.5),
                                False)], 64, 24, 1.5, 2.0, (0.3, 0.15), ((1.0, 0.85, 0.2, 1.0), (1.0, 0.7, 0.1, 0.0))))

tk.music(HERE, [392, 330, 392, 440, 392, 330, 294, 330], [131, 196])
