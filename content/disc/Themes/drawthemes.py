#!/usr/bin/env python3
"""Writes the sources of the ice, lava and space packages (standard library
only): every model, clip, particle effect, shader and picture of
Themes/ice/, Themes/lava/ and Themes/space/, and each theme's music recipe.
Run from anywhere; it writes beside itself."""
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def png(path, width, height, pixel):
    """An RGBA picture, pixel(x, y) -> (r, g, b, a)."""
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(data)


def colour(rgb, emissive=None, unlit=False, stages=None, opaque=True):
    r, g, b = rgb
    shader = {"kind": "wii", "ambient": [r * 0.35, g * 0.35, b * 0.35, 1], "diffuse": [r, g, b, 1],
              "specular": [0.15, 0.15, 0.15, 1], "power": 16}
    if emissive:
        shader["emissive"] = list(emissive) + [1]
    if unlit:
        shader["unlit"] = True
    if stages:
        shader["stages"] = stages
    if not opaque:
        shader["opaque"] = False
        shader["noDepthWrite"] = True
    return shader


# Parts are drawn rigidly by their bone (and picked where the bone holds
# them) unless a theme skins them on the processor.
RIGID = [True]


def part(name, shape, position, shader, skin="Body", angle=None, rigid=None):
    """A part on one bone: rigid, or skinned wholly on it by the processor."""
    p = {"name": name, "shape": shape, "position": position, "shader": shader}
    if RIGID[0] if rigid is None else rigid:
        p["bone"] = skin
    else:
        p["weights"] = {skin: 1}
    if angle is not None:
        p["angle"] = angle
    return p


def box(x, y, z):
    return {"type": "box", "size": [x, y, z]}


def sphere(r, segments=12):
    return {"type": "sphere", "radius": r, "segments": segments}


def disc(r, depth=0.3, segments=16):
    return {"type": "disc", "radius": r, "segments": segments, "depth": depth}


def prop(centre, parts, tags=None, extra_bones=None):
    """A prop on the bones "Root" and "Body" (bone 1, at the prop's centre)."""
    bones = [{"name": "Root"}, {"name": "Body", "parent": "Root", "position": centre}]
    bones += extra_bones or []
    model = {"kind": "skeletal", "bones": bones, "parts": parts}
    if tags:
        model["tags"] = tags
    return model


def clip(storage, model, duration, keys, cycle=False, bone="Body", more=None):
    bones = {bone: keys}
    bones.update(more or {})
    return {"model": {"storage": storage, "path": model}, "duration": duration, "cycle": cycle, "bones": bones}


def bob(height, period, steps=4):
    """Keys rising and falling by height over one period, back where it began."""
    keys = []
    for i in range(steps + 1):
        t = period * i / steps
        keys.append({"time": round(t, 4), "translation": [0, height if i % 2 else 0]})
    return keys


def spin(period, axis=1, steps=8):
    keys = []
    for i in range(steps + 1):
        rotation = [0, 0, 0]
        rotation[axis] = 360.0 * i / steps
        keys.append({"time": round(period * i / steps, 4), "rotation": rotation})
    return keys


def travel(duration, offset, lift=0.0):
    return [{"time": 0, "translation": [0, 0]},
            {"time": round(duration * 0.5, 4), "translation": [offset[0] * 0.5, lift, offset[1] * 0.5]},
            {"time": duration, "translation": [offset[0], 0, offset[1]]}]


def effect(emitters, storage, shader, rgba, rate=30, speed=1.0, direction="Y", size=0.4, age=1.0):
    """A particle effect of one cluster fed by the named emitters."""
    return {
        "emitters": [{"name": name, "properties": {"Enabled": enabled, "Shape": "Sphere",
                                                   "Scale": {"x": 0.3, "y": 0.3, "z": 0.3}}}
                     for name, enabled in emitters],
        "clusters": [{
            "name": emitters[0][0] + "Cluster",
            "properties": {"MaxParticleCount": 64, "Type": "Sprites", "Alignment": "Viewer",
                           "Shader": {"storage": storage, "path": shader}},
            "emitters": [name for name, _ in emitters],
            "operators": [
                {"class": "FSpawnOperator", "name": "FSpawnOperator01",
                 "properties": {"Rate": "PerSecond", "Count": rate, "Emitter": "Random"}},
                {"class": "FPositionOperator", "name": "FPositionOperator01", "properties": {"Position": "Volume"}},
                {"class": "FVelocityOperator", "name": "FVelocityOperator01",
                 "properties": {"Velocity": speed, "VelocityVariation": speed * 0.3, "Direction": direction,
                                "DirectionVariation": 0.2}},
                {"class": "FSizeOperator", "name": "FSizeOperator01",
                 "properties": {"Sizes": [{"Scale": {"x": size, "y": size, "z": 1}, "Age": 0},
                                          {"Scale": {"x": size * 0.3, "y": size * 0.3, "z": 1}, "Age": age}]}},
                {"class": "FTintOperator", "name": "FTintOperator01",
                 "properties": {"Colors": [{"Color": {"r": rgba[0], "g": rgba[1], "b": rgba[2], "a": rgba[3]},
                                            "Age": 0},
                                           {"Color": {"r": rgba[0], "g": rgba[1], "b": rgba[2], "a": 0},
                                            "Age": age}]}},
                {"class": "FAgeTestOperator", "name": "FAgeTestOperator01",
                 "properties": {"Age": age, "AgeVariation": age * 0.1}},
            ]}],
    }


PARTICLE_SHADER = {"class": "FWiiShader", "properties": {"Opaque": False, "NoDepthWrite": True, "Unlit": True}}


def music(notes, bass, rate=22050):
    layers = [{"wave": "triangle", "frequency": f, "gain": 0.16, "attack": 0.01, "hold": 0.2, "decay": 0.2,
               "start": 0.5 * i} for i, f in enumerate(notes)]
    layers += [{"wave": "sine", "frequency": f, "gain": 0.12, "attack": 0.05, "hold": 1.7, "decay": 0.2,
                "start": 2.0 * i} for i, f in enumerate(bass)]
    return {"format": "wav", "rate": rate, "channels": 1, "bits": 16, "length": 4.0, "layers": layers}


def backdrop(name, distance, width, height, rgb):
    """The sky: a wall beyond the fog's end, so it shows the fog's colour."""
    return {"name": name, "shape": {"type": "quad", "size": [width, height]}, "position": [0, 6, distance],
            "shader": colour(rgb, emissive=rgb), "collision": []}


def scenery(name, shape, position, rgb, **shader):
    return {"name": name, "shape": shape, "position": position, "shader": colour(rgb, **shader), "collision": []}


# ---- ice ---------------------------------------------------------------------------------

def ice():
    RIGID[0] = False
    white, snow, blue = (0.92, 0.95, 1.0), (0.98, 0.98, 1.0), (0.25, 0.45, 0.8)
    write("ice/landscape.json", {"kind": "simple", "parts": [
        backdrop("IceSkyMesh", 420, 1200, 700, (0.55, 0.7, 0.95)),
        scenery("IceWaterMesh", box(400, 0.2, 300), [0, -3.4, 150], blue),
        scenery("IceShelfLeftMesh", box(40, 2, 30), [-42, -3, 40], snow),
        scenery("IceShelfRightMesh", box(40, 2, 30), [42, -3, 40], snow),
        scenery("IceMountainMesh", {"type": "polygon", "points": [[-60, 0], [0, 45], [60, 0]]}, [-40, -3, 200],
                white),
        scenery("IceFirePlaceMesh", box(1.2, 0.6, 1.2), [-16, -2.2, 24], (0.5, 0.3, 0.2)),
    ]})
    floe = lambda r: [part("IceFloeMesh", box(2 * r, 0.5, 1.4 * r), [0, 0, 0], colour(white))]
    centred = lambda parts, at: [dict(p, position=[p["position"][0] + at[0], p["position"][1] + at[1],
                                                   p["position"][2] + at[2]]) for p in parts]
    floes = {"IceFloe1": ([-14, -3.1, 26], 2.0), "IceFloe2": ([13, -3.1, 32], 2.5),
             "IceFloe3": ([-26, -3.1, 48], 3.0), "IceFloeBig": ([26, -3.1, 55], 6.0)}
    for name, (at, r) in floes.items():
        write("ice/%s.json" % name.lower(), prop(at, centred(floe(r), at)))
    # The sign's floe sits under the signpost at the origin; the sign rides on its tag.
    write("ice/icesignfloe.json", prop([0, 0, 0], [part("IceSignFloeMesh", box(2.2, 0.4, 1.6), [0, -0.25, 0.2],
                                                         colour(white))],
                                       tags=[{"name": "Sign", "bone": "Root", "position": [0, 0]}]))
    iglu = [-10, -3, 22]
    write("ice/iceiglu.json", prop(iglu, [
        part("IceIgluDomeMesh", sphere(2.4, 16), [iglu[0], iglu[1] + 0.6, iglu[2]], colour(snow)),
        part("IceIgluDoorMesh", box(1.2, 1.4, 1.0), [iglu[0] + 0.4, iglu[1] + 0.7, iglu[2] - 2.2], colour((0.2, 0.25, 0.35))),
        part("IceIgluFunnelMesh", box(0.4, 1.2, 0.4), [iglu[0] - 0.6, iglu[1] + 3.2, iglu[2]], colour((0.3, 0.3, 0.3))),
    ]))
    fz = [10, -3, 18]
    hinge_low, hinge_up = [fz[0] - 0.9, fz[1] + 0.7, fz[2] - 0.65], [fz[0] - 0.9, fz[1] + 2.0, fz[2] - 0.65]
    write("ice/icefreezer.json", {"kind": "skeletal", "bones": [
        {"name": "Root"},
        {"name": "Lower", "parent": "Root", "position": hinge_low},
        {"name": "Upper", "parent": "Root", "position": hinge_up}],
        "parts": [
            part("IceFreezerBodyMesh", box(1.6, 2.6, 1.2), [fz[0], fz[1] + 1.3, fz[2]], colour((0.85, 0.88, 0.9)),
                 skin="Root", rigid=True),
            part("IceFreezerSnowMesh", box(1.8, 0.3, 1.4), [fz[0], fz[1] + 2.75, fz[2]], colour(snow), skin="Root", rigid=True),
            part("IceFrezerTinUpMesh", box(0.4, 0.5, 0.4), [fz[0] + 0.4, fz[1] + 3.1, fz[2]], colour((0.6, 0.6, 0.65)),
                 skin="Root", rigid=True)],
        "tags": [{"name": "DoorUp", "bone": "Root", "position": [0, 0]},
                 {"name": "DoorDown", "bone": "Root", "position": [0, 0]}]})
    # The doors hinge at their origin; the theme places bone 0 on the freezer.
    for name, height in (("IceFreezerDoorUp", 1.2), ("IceFreezerDoorDown", 1.2)):
        write("ice/%s.json" % name.lower(), {"kind": "skeletal", "bones": [{"name": "Root"}], "parts": [
            part(name + "Mesh", box(1.8, height, 0.08), [0.9, 0, 0], colour((0.75, 0.8, 0.85)), skin="Root",
                 rigid=True)]})
    write("ice/icefloemove.json", prop([-24, -3.1, 36], [part("IceFloeMoveMesh", box(4.4, 0.5, 3.0), [-24, -3.1, 36],
                                                              colour(white))]))
    sm = [-5, -3, 15]
    write("ice/icesnowman.json", prop(sm, [
        part("IceSnowmanBaseMesh", sphere(1.0), [sm[0], sm[1] + 0.9, sm[2]], colour(snow)),
        part("IceSnowmanHeadMesh", sphere(0.6), [sm[0], sm[1] + 2.3, sm[2]], colour(snow)),
        part("IceSnowmanNoseMesh", box(0.15, 0.15, 0.5), [sm[0], sm[1] + 2.3, sm[2] - 0.7], colour((1.0, 0.5, 0.1)))]))
    pg = [16, -3, 24]
    write("ice/icepinguinroll.json", prop(pg, [
        part("IcePinguinBodyMesh", sphere(0.7), [pg[0], pg[1] + 0.7, pg[2]], colour((0.08, 0.08, 0.1))),
        part("IcePinguinBellyMesh", disc(0.5, 0.1), [pg[0], pg[1] + 0.7, pg[2] - 0.65], colour(snow))]))
    write("ice/icepinguinrollsnowball.json", prop([pg[0] + 1.5, pg[1], pg[2]], [
        part("IcePinguinSnowbalMesh", sphere(0.6), [pg[0] + 1.5, pg[1] + 0.6, pg[2]], colour(snow))]))
    for name in floes:
        write("ice/%sanimation.json" % name.lower(),
              clip("Ice", name + "Model", 4.0, bob(0.25, 4.0), cycle=True))
    write("ice/icesignfloeanimation.json", clip("Ice", "IceSignFloeModel", 3.0, bob(0.08, 3.0), cycle=True))
    write("ice/iceigluanimation.json", clip("Ice", "IceIgluModel", 3.0, bob(0.3, 3.0, 6)))
    write("ice/iceigluwinneranimation.json", clip("Ice", "IceIgluModel", 4.0, bob(1.0, 4.0, 8)))
    write("ice/icefreezeranimation.json", clip("Ice", "IceFreezerModel", 6.0,
                                               [{"time": 0, "translation": [0, -3]}, {"time": 1.0},
                                                {"time": 5.0}, {"time": 6.0, "translation": [0, -3]}],
                                               bone="Root"))
    write("ice/icefloemoveanimation.json", clip("Ice", "IceFloeMoveModel", 8.0, travel(8.0, (45, 0))))
    write("ice/icesnowmananimation.json", clip("Ice", "IceSnowmanModel", 4.0, [
        {"time": 0}, {"time": 1, "rotation": 10}, {"time": 2, "rotation": -10}, {"time": 3, "rotation": 10},
        {"time": 4}]))
    write("ice/icepinguinrollanimation.json", clip("Ice", "IcePinguinRollModel", 10.5, travel(10.5, (-18, 4), 0.5)))
    write("ice/icepinguinrollsnowballanimation.json",
          clip("Ice", "IcePinguinRollSnowballModel", 10.5, travel(10.5, (-20, 4), 0.2)))
    write("ice/particleshader.json", PARTICLE_SHADER)
    for name, rgba, direction in (("IceFirePlacePSys", (1, 0.5, 0.1, 0.9), "Y"),
                                  ("IceIgluFunnelSmokePSys", (0.7, 0.7, 0.7, 0.7), "Y"),
                                  ("IcePinguinRollSnowbalWaterSplashPSys", (0.6, 0.8, 1, 0.8), "Y"),
                                  ("IcePinguinRollSnowballImpactPSys", (1, 1, 1, 0.8), "RandomXY"),
                                  ("IcePinguinRollSnowballSnowfallPSys", (1, 1, 1, 0.9), "Y")):
        write("ice/%s.json" % name.lower(),
              effect([(name[:-4] + "Emitter", True)], "Ice", "IceParticleShader", rgba, direction=direction))
    write("ice/theme.wav.json", music([392, 494, 587, 494, 440, 523, 659, 523], [98, 110]))


# ---- lava --------------------------------------------------------------------------------

# The hieroglyph puzzle's answer, as content/README.md tells it: these panels in this order.
SOLUTION = [2, 5, 3]
# Each panel's sign: a shape of ours drawn on a 32 x 32 stone.
SIGNS = {1: "eye", 2: "sun", 3: "wave", 4: "bird", 5: "key", 6: "snake"}


def sign_pixel(kind, pips, x, y):
    cx, cy = x - 16, y - 14
    on = False
    if kind == "eye":
        on = abs(cx) < 11 and abs(cy) < 6 - abs(cx) // 3 and not (cx * cx + cy * cy < 9)
    elif kind == "sun":
        on = 16 <= cx * cx + cy * cy <= 49 or (abs(cx) < 2 and 8 < abs(cy) < 12) or (abs(cy) < 2 and 8 < abs(cx) < 12)
    elif kind == "wave":
        on = any(abs(cy - r * 6 + 6 - int(3 * ((cx // 4) % 2))) < 1 for r in range(3)) and abs(cx) < 12
    elif kind == "bird":
        on = (abs(cy + abs(cx) // 2 - 2) < 2 and abs(cx) < 11) or (cx * cx + (cy - 4) ** 2 < 9)
    elif kind == "key":
        on = (9 <= (cx + 6) ** 2 + cy * cy <= 25) or (abs(cy) < 2 and -2 < cx < 11) or (cx in (7, 10) and 0 < cy < 5)
    elif kind == "snake":
        on = any(abs(cy - 4 + int(4 * ((cx + 12) % 8 < 4))) < 2 for _ in [0]) and abs(cx) < 12
    # The order's pips along the bottom edge.
    pip = y >= 26 and y < 29 and any(abs(x - (16 + (i - (pips - 1) / 2) * 6)) < 2 for i in range(pips))
    return on or pip


def lava():
    RIGID[0] = True
    rock, lavac = (0.3, 0.2, 0.18), (1.0, 0.35, 0.05)
    write("lava/landscape.json", {"kind": "simple", "parts": [
        backdrop("LavaSkyMesh", 620, 1600, 900, (0.5, 0.25, 0.15)),
        scenery("LavaGroundMesh", box(300, 1, 200), [0, -3.5, 110], rock),
        scenery("LavaVulcanMesh", {"type": "polygon", "points": [[-50, 0], [-8, 40], [8, 40], [50, 0]]},
                [30, -3, 180], (0.25, 0.15, 0.12)),
        scenery("LavaVulcanRiverMesh", {"type": "quad", "size": [4, 40]}, [30, 17, 179], lavac, emissive=(0.8, 0.3, 0)),
        scenery("LavaLavaMesh", box(60, 0.2, 40), [0, -2.9, 70], lavac, emissive=(0.9, 0.3, 0.0)),
        scenery("LavaRiverLeftMesh", box(6, 0.2, 80), [-30, -2.9, 60], lavac, emissive=(0.7, 0.25, 0.0)),
    ]})
    for n, at in ((1, [-20, -3, 30]), (2, [22, -3, 34])):
        write("lava/lavatwirl%d.json" % n, prop(at, [
            part("LavaTwirl%dMesh" % n, box(0.6, 3.0, 0.6), [at[0], at[1] + 1.5, at[2]], colour((0.5, 0.3, 0.2))),
            part("LavaTwirl%dArmMesh" % n, box(3.0, 0.3, 0.3), [at[0], at[1] + 3.0, at[2]], colour((0.6, 0.4, 0.3)))]))
        write("lava/lavatwirl%danimation.json" % n, clip("Lava", "LavaTwirl%dModel" % n, 6.0, spin(6.0), cycle=True))
    # The U-boat's window (part 1) shows one quarter of its texture at a time.
    quarters = [(230, 40, 40), (40, 200, 60), (40, 90, 230), (240, 220, 40)]
    png("lava/uboatwindow.png", 64, 64, lambda x, y: quarters[(x >= 32) + 2 * (y >= 32)] + (255,))
    ub = [0, -2.8, 45]
    write("lava/lavauboat.json", prop(ub, [
        part("LavaUBoatHullMesh", box(8, 2, 2), [ub[0], ub[1], ub[2]], colour((0.7, 0.6, 0.1))),
        part("LavaUBoatWindowMesh", {"type": "quad", "size": [1.2, 1.2]}, [ub[0] + 2, ub[1] + 0.3, ub[2] - 1.05],
             colour((1, 1, 1), unlit=True, stages=[{"texture": {"storage": "Lava", "path": "LavaUBoatWindowTexture"},
                                                    "colorOp": "Modulate", "scale": [0.5, 0.5]}]))]))
    dive = lambda d: [{"time": 0, "translation": [-40, -6]}, {"time": 4, "translation": [-20, 0]},
                      {"time": d - 4, "translation": [20, 0]}, {"time": d, "translation": [40, -6]}]
    write("lava/lavauboatanimation.json", clip("Lava", "LavaUBoatModel", 31.0, dive(31.0)))
    write("lava/lavauboat3animation.json", clip("Lava", "LavaUBoatModel", 31.0,
                                                [dict(k, translation=[-k["translation"][0], k["translation"][1]])
                                                 for k in dive(31.0)]))
    dr = [0, 20, 80]
    bones = [{"name": "Head", "parent": "Body", "position": [dr[0] - 3, dr[1] + 1, dr[2]]},
             {"name": "WingLeft", "parent": "Body", "position": [dr[0], dr[1] + 1, dr[2] - 2]},
             {"name": "WingRight", "parent": "Body", "position": [dr[0], dr[1] + 1, dr[2] + 2]}]
    write("lava/lavadragon.json", prop(dr, [
        part("LavaDragonBodyMesh", box(6, 1.5, 1.5), dr, colour((0.2, 0.5, 0.15))),
        part("LavaDragonHeadMesh", box(1.5, 1.2, 1.2), [dr[0] - 3.5, dr[1] + 1, dr[2]], colour((0.25, 0.55, 0.2)),
             skin="Head"),
        part("LavaDragonWingLeftMesh", box(3, 0.2, 3), [dr[0], dr[1] + 1, dr[2] - 2.5], colour((0.3, 0.6, 0.2)),
             skin="WingLeft"),
        part("LavaDragonWingRightMesh", box(3, 0.2, 3), [dr[0], dr[1] + 1, dr[2] + 2.5], colour((0.3, 0.6, 0.2)),
             skin="WingRight")], extra_bones=bones))
    # Bones 1 to 3 of the dragon: its body, head and left wing carry the fire's three emitters.
    flight = lambda sign: [{"time": 0, "translation": [sign * 90, 0]}, {"time": 4, "translation": [sign * 30, 5]},
                           {"time": 8, "translation": [-sign * 30, 5]}, {"time": 12, "translation": [-sign * 90, 0]}]
    write("lava/lavadragon1animation.json", clip("Lava", "LavaDragonModel", 12.0, flight(1)))
    write("lava/lavadragon2animation.json", clip("Lava", "LavaDragonModel", 12.0, flight(-1)))
    write("lava/particleshader.json", PARTICLE_SHADER)
    write("lava/lavapsys.json", effect([("LavaBubbleEmitter", True)], "Lava", "LavaParticleShader",
                                       (1, 0.4, 0.05, 0.9), speed=2.0))
    write("lava/lavadragonpsys.json", effect([("FParticleEmitter06", False)], "Lava", "LavaParticleShader",
                                             (1, 0.6, 0.1, 0.9), rate=40, speed=3.0, direction="X"))
    # Six panels in a row high behind the level.
    for n in range(1, 7):
        pips = SOLUTION.index(n) + 1 if n in SOLUTION else 0
        kind = SIGNS[n]
        png("lava/hyroglyph%d.png" % n, 32, 32,
            lambda x, y, k=kind, p=pips: (250, 240, 220, 255) if sign_pixel(k, p, x, y) else (120, 100, 80, 255))
        # Each panel a little further back than the one before.
        x, z = -12.5 + 5 * (n - 1), 12 + 0.5 * (n - 1)
        write("lava/lavahyroglyph%d.json" % n, {"kind": "skeletal", "bones": [{"name": "Root"}], "parts": [
            part("LavaHyroglyph%dMesh" % n, {"type": "quad", "size": [3, 3]}, [x, 14, z],
                 {"storage": "Lava", "path": "LavaHyroglyph%dShader" % n}, skin="Root")]})
        tex = [{"texture": {"storage": "Lava", "path": "LavaHyroglyph%dTexture" % n}, "colorOp": "Modulate"}]
        for suffix, rgb, glow in (("", (0.8, 0.75, 0.7), (0.1, 0.08, 0.06)), ("Emissive", (1, 0.7, 0.3), (0.8, 0.45, 0.1)),
                                  ("EmissiveFail", (1, 0.2, 0.15), (0.9, 0.1, 0.05)),
                                  ("EmissiveWinner", (1, 0.9, 0.3), (0.9, 0.8, 0.2))):
            s = colour(rgb, emissive=glow, stages=tex)
            write("lava/hyroglyph%d%s.json" % (n, suffix.lower()), s)
    write("lava/theme.wav.json", music([220, 262, 330, 311, 294, 262, 247, 262], [55, 49]))


# ---- space -------------------------------------------------------------------------------

def space():
    RIGID[0] = True
    write("space/backdrop.json", {"kind": "simple", "parts": [
        # Black like the fog: the far plane comes before the fog's end.
        backdrop("SpaceSkyMesh", 1000, 3000, 2000, (0, 0, 0)),
        scenery("SpacePlanet1Mesh", sphere(40, 24), [-180, 120, 600], (0.8, 0.45, 0.25)),
        scenery("SpacePlanet2Mesh", sphere(25, 24), [200, 60, 500], (0.35, 0.5, 0.9)),
        scenery("SpaceFloorMesh", box(60, 1, 30), [0, -3.5, 30], (0.4, 0.4, 0.45)),
        scenery("SpaceLampPostMesh", box(0.3, 4, 0.3), [-12, -1.5, 16], (0.5, 0.5, 0.55)),
        scenery("SpaceLampTopMesh", sphere(0.6), [-12, 0.8, 16], (0.27, 1.0, 0.18), emissive=(0.1, 0.9, 0.3)),
    ]})
    st = [18, 10, 60]
    write("space/spacestation.json", prop(st, [
        part("SpaceStationHubMesh", sphere(2.5, 16), st, colour((0.75, 0.75, 0.8))),
        part("SpaceStationRingMesh", disc(7, 0.6, 24), st, colour((0.6, 0.6, 0.7)))]))
    al = [-6, -3, 14]
    write("space/spacealien.json", prop(al, [
        part("SpaceAlienBodyMesh", sphere(0.8), [al[0], al[1] + 1.8, al[2]], colour((0.4, 0.9, 0.3))),
        part("SpaceAlienEyeMesh", sphere(0.25), [al[0], al[1] + 2.4, al[2] - 0.7], colour((1, 1, 1))),
        part("SpaceLiftMesh", box(2.0, 0.4, 2.0), [al[0], al[1] + 0.2, al[2]], colour((0.55, 0.55, 0.6)),
             skin="Root")]))
    write("space/spacealienanimation.json", clip("Space", "SpaceAlienModel", 3.0, bob(1.5, 3.0, 2)))
    write("space/spacealiengoldwinneranimation.json", clip("Space", "SpaceAlienModel", 5.0, bob(2.5, 5.0, 4)))
    sh = [st[0] - 8, st[1] - 2, st[2]]
    write("space/spaceship.json", prop(sh, [
        part("SpaceShipHullMesh", box(3, 1, 1), sh, colour((0.85, 0.85, 0.9))),
        part("SpaceShipNoseMesh", box(1, 0.6, 0.6), [sh[0] - 2, sh[1], sh[2]], colour((0.9, 0.2, 0.2)))],
        tags=[{"name": "SpaceShipEngine", "bone": "Root", "position": [sh[0] + 1.6, sh[1], sh[2]]}]))
    write("space/spaceshipanimation.json", clip("Space", "SpaceShipModel", 11.0, [
        {"time": 0}, {"time": 3, "translation": [-30, 8, -10]}, {"time": 7, "translation": [-60, 20, 10]},
        {"time": 9.2, "translation": [-30, 8, 5]}, {"time": 11.0}], bone="Root"))
    write("space/particleshader.json", PARTICLE_SHADER)
    write("space/spacepsys.json", effect([("SpaceStarEmitter", True)], "Space", "SpaceParticleShader",
                                         (1, 1, 1, 0.8), rate=10, speed=0.2))
    write("space/spaceshipenginepsys.json", effect([("SpaceShipEngineEmitter", True)], "Space",
                                                   "SpaceParticleShader", (0.5, 0.7, 1, 0.9), speed=2.0, direction="X"))
    write("space/spacegoldpsys.json", effect([("SpaceGoldEmitter", False)], "Space", "SpaceParticleShader",
                                             (1, 0.85, 0.2, 1), rate=40))
    write("space/theme.wav.json", music([523, 659, 784, 659, 587, 698, 880, 698], [131, 147]))


if __name__ == "__main__":
    ice()
    lava()
    space()
