# What the themes' drawing scripts share (standard library only): JSON
# writers for the model, animation and particle descriptions ovstool reads,
# plain Wii shaders, and the soft round spot every theme's particles draw.
# A theme's script takes it with:
#   sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
#   import themekit
import json
import os
import sys

sys.dont_write_bytecode = True  # no cache folder among the theme's files
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "Parts"))
from drawpng import GREY_ALPHA, write_raw  # noqa: E402


def write_json(folder, name, data):
    with open(os.path.join(folder, name), "w") as out:
        json.dump(data, out, indent=1)
        out.write("\n")


def shader(colour, emissive=0.25, unlit=False, alpha=1.0):
    """A Wii shader lit in the colour, glowing by the emissive share."""
    r, g, b = colour
    data = {"kind": "wii", "ambient": [r * 0.45, g * 0.45, b * 0.45, alpha], "diffuse": [r, g, b, alpha],
            "specular": [0.1, 0.1, 0.1, 1], "power": 8,
            "emissive": [r * emissive, g * emissive, b * emissive, 1]}
    if unlit:
        data["unlit"] = True
    if alpha < 1.0:
        data["opaque"] = False
        data["noDepthWrite"] = True
    return data


def backdrop(name, size, position, fog):
    """A quad drawn in the fog colour alone (unlit, its emissive colour the
    fog's), so whatever of the fog covers it the picture shows that colour."""
    return {"name": name, "shape": quad(*size), "position": list(position), "collision": [],
            "shader": {"kind": "wii", "unlit": True, "ambient": [0, 0, 0, 1], "diffuse": [0, 0, 0, 1],
                       "specular": [0, 0, 0, 1], "emissive": list(fog[:3]) + [1]}}


def part(name, shape, position, colour, bone=None, angle=0, emissive=0.25, static=True):
    """A part of a box, quad, disc, sphere or polygon shape; a static model's
    part takes no part in the physics (no collision shapes)."""
    data = {"name": name, "shape": shape, "position": list(position), "shader": shader(colour, emissive)}
    if angle:
        data["angle"] = angle
    if bone is not None:
        data["bone"] = bone
    elif static:
        data["collision"] = []
    return data


def box(x, y, z):
    return {"type": "box", "size": [x, y, z]}


def quad(x, y):
    return {"type": "quad", "size": [x, y]}


def sphere(radius, segments=16):
    return {"type": "sphere", "radius": radius, "segments": segments}


def disc(radius, depth=0, segments=20):
    data = {"type": "disc", "radius": radius, "segments": segments}
    if depth:
        data["depth"] = depth
    return data


def skeletal(bones, parts, tags=None):
    data = {"kind": "skeletal", "bones": bones, "parts": parts}
    if tags:
        data["tags"] = tags
    return data


def clip(storage, model, duration, bones, cycle=False):
    return {"model": {"storage": storage, "path": model}, "duration": duration, "cycle": cycle, "bones": bones}


def particles(storage, shader_path, emitters, count, rate, life, speed, sizes, colours, direction="Y",
              playing=True, gravity=None):
    """One cluster of sprites fed by the emitters (each name, position,
    scale, enabled): spawned at the rate, rising along the direction at the
    speed, sized and tinted over their life."""
    operators = [
        {"class": "FSpawnOperator", "name": "Spawn", "properties": {"Rate": "PerSecond", "Count": rate,
                                                                     "Emitter": "Random"}},
        {"class": "FPositionOperator", "name": "Place", "properties": {"Position": "Volume"}},
        {"class": "FVelocityOperator", "name": "Rise", "properties": {"Velocity": speed, "VelocityVariation": speed * 0.4,
                                                                      "Direction": direction}},
        {"class": "FSizeOperator", "name": "Grow", "properties": {"Sizes": [
            {"Scale": {"x": sizes[0], "y": sizes[0], "z": 1}, "Age": 0},
            {"Scale": {"x": sizes[1], "y": sizes[1], "z": 1}, "Age": life}]}},
        {"class": "FTintOperator", "name": "Tint", "properties": {"Colors": [
            {"Color": dict(zip("rgba", colours[0])), "Age": 0},
            {"Color": dict(zip("rgba", colours[1])), "Age": life}]}},
        {"class": "FAgeTestOperator", "name": "Expire", "properties": {"Age": life, "AgeVariation": life * 0.2}},
    ]
    return {
        "playing": playing,
        "emitters": [{"name": name, "properties": {
            "Enabled": enabled, "Shape": "Box",
            "Position": dict(zip("xyz", position)), "Scale": dict(zip("xyz", scale))}}
            for name, position, scale, enabled in emitters],
        "clusters": [{"name": "Sprites", "properties": {
            "MaxParticleCount": count, "Type": "Sprites", "Alignment": "Viewer",
            "Shader": {"storage": storage, "path": shader_path}},
            "emitters": [e[0] for e in emitters], "operators": operators}],
    }


def spot_shader(storage, texture):
    """An unlit, blended shader of the spot texture, tinted by the particles."""
    return {"class": "FWiiShader", "properties": {
        "Opaque": False, "NoDepthWrite": True, "Unlit": True,
        "Stage 0": {"Texture": {"storage": storage, "path": texture}, "ColorOp": "Modulate", "AlphaOp": "Modulate"}}}


def draw_spot(path, size=32):
    """A soft white spot in grey and alpha, fading smoothly to its rim."""
    rows = b""
    for y in range(size):
        rows += b"\x00"
        for x in range(size):
            dx = (x + 0.5 - size / 2) / (size / 2)
            dy = (y + 0.5 - size / 2) / (size / 2)
            spot = 1.0 - min(1.0, (dx * dx + dy * dy) ** 0.5)
            rows += bytes((255, int(round(255 * spot * spot * (3.0 - 2.0 * spot)))))
    write_raw(path, size, size, GREY_ALPHA, rows)


def music(folder, notes, bass):
    """A four-second loop: the notes (Hz) every half second over two bass notes."""
    layers = [{"wave": "triangle", "frequency": f, "gain": 0.16, "attack": 0.01, "hold": 0.2, "decay": 0.2,
               "start": i * 0.5} for i, f in enumerate(notes)]
    layers += [{"wave": "sine", "frequency": f, "gain": 0.12, "attack": 0.05, "hold": 1.7, "decay": 0.2,
                "start": i * 2.0} for i, f in enumerate(bass)]
    write_json(folder, "theme.wav.json", {"format": "wav", "rate": 22050, "channels": 1, "bits": 16, "length": 4.0,
                                          "layers": layers})


def draw_stripes(path, first, second, size=32, bands=4, vertical=False):
    """A texture of soft bands of two colours (RGB), across u or down v."""
    from drawpng import write_png
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            t = (y if vertical else x) / size * bands
            w = 0.5 + 0.5 * __import__("math").cos(t * 2 * __import__("math").pi)
            row.append(tuple(int(round(255 * (a * w + b * (1 - w)))) for a, b in zip(first, second)) + (255,))
        rows.append(row)
    write_png(path, size, size, rows)


def textured(colour, storage, texture, stages=1, emissive=0.3):
    """A Wii shader lit in the colour over the texture on as many stages."""
    data = shader(colour, emissive)
    data["stages"] = [{"texture": {"storage": storage, "path": texture}, "colorOp": "Modulate", "alphaOp": "Modulate"}
                      for _ in range(stages)]
    return data
