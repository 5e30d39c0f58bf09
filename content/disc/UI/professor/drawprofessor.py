#!/usr/bin/env python3
# Writes the professor's content of the storage "Professor" (standard library
# only): the character "ProfessorModel" (professor.json), a small skeletal
# figure of five bones ("Root" at his feet, "Spine", "Neck", "ArmLeft",
# "ArmRight") in a white coat, whose part "Head" is skinned to the neck and
# carries the morph targets "Open", "Wide" and "Squint"; and for every slot
# of his table but the empty slot 5 a body clip "Professor<slot>Animation"
# (body/<slot>.json) and a face clip "Professor<slot>MorphAnimation"
# (face/<slot>.json), a few keys each. Only the two "Base" clips loop; every
# other clip ends within three seconds. Where he stands comes with the clips:
# his resting place at the bottom right, his place in the playing field at
# the left, beside the task balloon, and nearer the camera. Run it again
# after a change; it rewrites every file it writes.
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Root translations: his resting place, his place in the playing field, and
# where he comes from and goes to.
REST = [2.3, -1.9, 0.0]
FIELD = [-2.2, -1.5, -1.5]
OFF_RIGHT = [4.8, -1.9, 0.0]
BELOW_FIELD = [-2.2, -4.2, -1.5]

SLOTS = (["Base"] + ["Idle%02d" % i for i in range(1, 5)] + [None]
         + ["Success%02d" % i for i in range(1, 7)] + ["Fail%02d" % i for i in range(1, 6)]
         + ["Intro%02d" % i for i in range(1, 4)] + ["Outro%02d" % i for i in range(1, 4)]
         + ["Idle2Playfield00", "Playfield2Idle00", "PlayfieldIntro00", "PlayfieldOutro00"]
         + ["Spectate%02d" % i for i in range(1, 5)] + ["DescribeIdle%02d" % i for i in range(1, 5)])


def shader(rgb, power=24):
    return {"kind": "wii",
            "ambient": [round(0.35 * c, 4) for c in rgb] + [1],
            "diffuse": list(rgb) + [1],
            "specular": [0.25, 0.25, 0.25, 1],
            "power": power}


def head_morphs(segments):
    # One offset per point of the disc's outline, from angle 0 anticlockwise.
    points = [(math.cos(2 * math.pi * k / segments), math.sin(2 * math.pi * k / segments)) for k in range(segments)]
    r = lambda v: round(v, 4)
    return [
        {"name": "Open", "offsets": [[0, r(0.08 * s) if s < 0 else 0] for c, s in points]},
        {"name": "Wide", "offsets": [[r(0.06 * c), 0] for c, s in points]},
        {"name": "Squint", "offsets": [[0, r(-0.05 * s) if s > 0 else 0] for c, s in points]},
    ]


def model():
    segments = 12
    return {
        "kind": "skeletal",
        "bones": [
            {"name": "Root"},
            {"name": "Spine", "parent": "Root", "position": [0, 0.55]},
            {"name": "Neck", "parent": "Spine", "position": [0, 0.6]},
            {"name": "ArmLeft", "parent": "Spine", "position": [-0.34, 0.55]},
            {"name": "ArmRight", "parent": "Spine", "position": [0.34, 0.55]},
        ],
        "parts": [
            {"name": "Legs", "shape": {"type": "box", "size": [0.36, 0.55, 0.26]}, "position": [0, 0.275],
             "bone": "Root", "shader": shader([0.22, 0.24, 0.34])},
            {"name": "Coat", "shape": {"type": "box", "size": [0.56, 0.68, 0.32]}, "position": [0, 0.86],
             "bone": "Spine", "shader": shader([0.94, 0.94, 0.9], 32)},
            {"name": "SleeveLeft", "shape": {"type": "box", "size": [0.14, 0.52, 0.16]}, "position": [-0.36, 0.86],
             "bone": "ArmLeft", "shader": shader([0.9, 0.9, 0.86])},
            {"name": "SleeveRight", "shape": {"type": "box", "size": [0.14, 0.52, 0.16]}, "position": [0.36, 0.86],
             "bone": "ArmRight", "shader": shader([0.9, 0.9, 0.86])},
            {"name": "Head", "shape": {"type": "disc", "radius": 0.25, "segments": segments, "depth": 0.3},
             "position": [0, 1.42], "weights": {"Neck": 1}, "morphs": head_morphs(segments),
             "shader": shader([0.96, 0.76, 0.62], 16)},
            {"name": "Hair", "shape": {"type": "box", "size": [0.56, 0.12, 0.34]}, "position": [0, 1.68],
             "bone": "Neck", "shader": shader([0.85, 0.85, 0.88])},
        ],
    }


def key(time, rotation=None, translation=None):
    k = {"time": round(time, 4)}
    if rotation is not None:
        k["rotation"] = rotation
    if translation is not None:
        k["translation"] = [round(v, 4) for v in translation]
    return k


def lerp(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def still(place, duration):
    return [key(0, translation=place), key(duration, translation=place)]


def swing(duration, angles):
    # Rotations about z spread evenly over the clip, from and back to rest.
    n = len(angles) + 1
    return [key(0)] + [key(duration * (i + 1) / n, rotation=a) for i, a in enumerate(angles)] + [key(duration)]


def travel(a, b, duration, bob=0.08):
    return [key(0, translation=a), key(duration * 0.5, translation=lerp(a, b, 0.5)[:1] + [lerp(a, b, 0.5)[1] + bob] +
                                       lerp(a, b, 0.5)[2:]), key(duration, translation=b)]


def body_clip(name, v):
    # v: the variant's number from 0, so variants differ.
    if name == "Base":
        d = 2.0
        return d, True, {"Root": still(REST, d), "Spine": swing(d, [3, -3]), "ArmRight": swing(d, [4])}
    if name.startswith("Idle") and not name.startswith("Idle2"):
        d = 1.6 + 0.2 * v
        arm = "ArmRight" if v % 2 == 0 else "ArmLeft"
        lift = 40 if arm == "ArmRight" else -40
        return d, False, {"Root": still(REST, d), arm: swing(d, [lift, lift * 0.5, lift]), "Neck": swing(d, [8 - 4 * v])}
    if name.startswith("Success"):
        d = 1.2 + 0.15 * v
        up = lerp(REST, REST, 0)
        up[1] += 0.3 + 0.05 * v
        return d, False, {"Root": [key(0, translation=REST), key(d * 0.4, translation=up), key(d, translation=REST)],
                          "ArmLeft": swing(d, [-40, -40 - 2 * v]), "ArmRight": swing(d, [40, 40 + 2 * v])}
    if name.startswith("Fail"):
        d = 1.4 + 0.2 * v
        return d, False, {"Root": still(REST, d), "Spine": swing(d, [12 + 2 * v, 12 + 2 * v]),
                          "Neck": swing(d, [-20, -20]), "ArmLeft": swing(d, [10]), "ArmRight": swing(d, [-10])}
    if name.startswith("Intro"):
        return 1.5 + 0.2 * v, False, {"Root": travel(OFF_RIGHT, REST, 1.5 + 0.2 * v)}
    if name.startswith("Outro"):
        return 1.3 + 0.2 * v, False, {"Root": travel(REST, OFF_RIGHT, 1.3 + 0.2 * v)}
    if name == "Idle2Playfield00":
        return 1.5, False, {"Root": travel(REST, FIELD, 1.5)}
    if name == "Playfield2Idle00":
        return 1.5, False, {"Root": travel(FIELD, REST, 1.5)}
    if name == "PlayfieldIntro00":
        return 1.0, False, {"Root": travel(BELOW_FIELD, FIELD, 1.0, 0.0)}
    if name == "PlayfieldOutro00":
        return 1.0, False, {"Root": travel(FIELD, BELOW_FIELD, 1.0, 0.0)}
    if name.startswith("Spectate"):
        d = 1.4 + 0.2 * v
        return d, False, {"Root": still(FIELD, d), "Neck": swing(d, [10 + 3 * v, -10]), "ArmLeft": swing(d, [-12])}
    if name.startswith("DescribeIdle"):
        d = 1.6 + 0.2 * v
        return d, False, {"Root": still(FIELD, d), "ArmRight": swing(d, [35, 10 + 5 * v, 35]),
                          "Spine": swing(d, [4, -4])}
    raise ValueError(name)


def face_targets(name, v, d):
    k = lambda *pairs: [[round(t, 4), round(w, 4)] for t, w in pairs]
    if name == "Base":
        return {"Squint": k((0, 0), (d * 0.45, 0), (d * 0.5, 1), (d * 0.55, 0), (d, 0))}
    if name.startswith("Success"):
        return {"Open": k((0, 0), (d * 0.4, 1), (d, 0)), "Wide": k((0, 0), (d * 0.4, 0.6 + 0.05 * v), (d, 0))}
    if name.startswith("Fail"):
        return {"Squint": k((0, 0), (d * 0.3, 1), (d * 0.8, 1), (d, 0)), "Open": k((0, 0), (d * 0.5, 0.3), (d, 0))}
    if name.startswith("DescribeIdle"):
        return {"Open": k((0, 0), (d * 0.25, 0.8), (d * 0.5, 0.1), (d * 0.75, 0.8), (d, 0))}
    if name.startswith("Spectate"):
        return {"Squint": k((0, 0), (d * 0.5, 0.5 + 0.1 * v), (d, 0))}
    return {"Wide": k((0, 0), (d * 0.5, 0.4), (d, 0)), "Open": k((0, 0), (d * 0.5, 0.2), (d, 0))}


def write(path, data):
    with open(os.path.join(HERE, path), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def main():
    os.makedirs(os.path.join(HERE, "body"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "face"), exist_ok=True)
    write("professor.json", model())
    for slot, name in enumerate(SLOTS):
        if name is None:
            continue
        digits = name[-2:]
        v = int(digits) - 1 if digits.isdigit() and int(digits) > 0 else 0
        d, cycle, bones = body_clip(name, v)
        write("body/%s.json" % name.lower(), {"model": {"storage": "Professor", "path": "ProfessorModel"},
                                            "duration": round(d, 4), "cycle": cycle, "bones": bones})
        write("face/%s.json" % name.lower(), {"model": "../professor.json", "part": "Head", "duration": round(d, 4),
                                            "cycle": cycle, "targets": face_targets(name, v, d)})


if __name__ == "__main__":
    main()
