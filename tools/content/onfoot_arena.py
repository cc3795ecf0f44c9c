"""The on-foot play space of each environment: a walled yard beside the road (far enough that
the convoy never sees it) with cover and props tagged by surface, ammunition boxes, a tower
with a ladder and the environment's own scenery. Its floor and its solid props are on the
"Ground" layer, so the navigation mesh walks the zombies around them to the player."""

from common import comp, obj, visual
from onfoot import ammo_box

# The yard's centre (world), its half size, and where the player starts (world).
CENTRE = (200, 0, 0)
HALF = 30
START = (200, 0, -22)
# Where on-foot waves come from (world): the far side and the flanks, inside the walls.
LANES = [(182, 0, 24), (200, 0, 26), (218, 0, 24), (226, 0, 2), (174, 0, 2), (176, 0, -20),
         (224, 0, -20)]

SURFACES = {"metal": [0.42, 0.44, 0.47, 1], "wood": [0.5, 0.34, 0.18, 1],
            "concrete": [0.58, 0.57, 0.55, 1], "glass": [0.55, 0.75, 0.85, 1],
            "water": [0.2, 0.35, 0.55, 1], "Untagged": [0.45, 0.42, 0.35, 1]}


def solid(name, tag, position, size, color=None, primitive="Box", rotation=None):
    """A prop that blocks walking and shots, tagged by its surface."""
    color = color or SURFACES[tag]
    return obj(name, [comp("BoxCollider", size=list(size))], [
        visual("Mesh", primitive, color, scale=size)],
        tag=tag, layer="Ground", position=list(position),
        rotation=list(rotation) if rotation else None)


def barrel(name, position, color=None):
    return obj(name, [comp("CapsuleCollider", radius=0.35, height=1.0, center=[0, 0.5, 0])], [
        visual("Drum", "Cylinder", color or [0.3, 0.4, 0.3, 1], position=(0, 0.5, 0),
               scale=(0.7, 0.5, 0.7)),
        visual("Rim", "Cylinder", [0.2, 0.2, 0.22, 1], position=(0, 0.98, 0),
               scale=(0.72, 0.02, 0.72))], tag="metal", layer="Ground", position=list(position))


def walls(e):
    c = e.get("wall", SURFACES["concrete"])
    h = 3.0
    side = 2 * HALF
    return [solid("WallN", "concrete", (0, h / 2, HALF), (side, h, 0.6), c),
            solid("WallS", "concrete", (0, h / 2, -HALF), (side, h, 0.6), c),
            solid("WallE", "concrete", (HALF, h / 2, 0), (0.6, h, side), c),
            solid("WallW", "concrete", (-HALF, h / 2, 0), (0.6, h, side), c)]


def cover():
    """The same cover in every yard: crates, barrels, concrete barriers, a wreck, a glass booth,
    a puddle and sandbags."""
    return [
        solid("CrateA", "wood", (-8, 0.6, -10), (1.2, 1.2, 1.2)),
        solid("CrateB", "wood", (-6.7, 0.6, -10.3), (1.2, 1.2, 1.2)),
        solid("CrateC", "wood", (-7.4, 1.7, -10.1), (1.0, 1.0, 1.0)),
        solid("CrateD", "wood", (11, 0.6, 6), (1.2, 1.2, 1.2), rotation=(0, 20, 0)),
        barrel("BarrelA", (6, 0, -12)), barrel("BarrelB", (6.9, 0, -11.5), [0.55, 0.2, 0.12, 1]),
        barrel("BarrelC", (-14, 0, 8)),
        solid("BarrierA", "concrete", (0, 0.5, -4), (3.0, 1.0, 0.5)),
        solid("BarrierB", "concrete", (-12, 0.5, 2), (0.5, 1.0, 3.0)),
        solid("BarrierC", "concrete", (14, 0.5, -6), (3.0, 1.0, 0.5), rotation=(0, 30, 0)),
        obj("Wreck", [comp("BoxCollider", size=[2.0, 1.3, 4.2], center=[0, 0.65, 0])], [
            visual("Body", "Box", [0.45, 0.2, 0.15, 1], position=(0, 0.6, 0), scale=(2.0, 0.9, 4.2)),
            visual("Cab", "Box", [0.3, 0.32, 0.35, 1], position=(0, 1.25, -0.3), scale=(1.8, 0.6, 2.0)),
            visual("Wheel", "Cylinder", [0.1, 0.1, 0.1, 1], position=(1.0, 0.35, 1.3),
                   rotation=(0, 0, 90), scale=(0.7, 0.15, 0.7))],
            tag="metal", layer="Ground", position=[4, 0, 8], rotation=[0, 65, 0]),
        obj("Booth", [comp("BoxCollider", size=[1.6, 2.4, 1.6], center=[0, 1.2, 0])], [
            visual("Frame", "Box", [0.3, 0.3, 0.32, 1], position=(0, 2.35, 0), scale=(1.7, 0.1, 1.7)),
            visual("Pane", "Box", SURFACES["glass"], position=(0, 1.2, 0), scale=(1.6, 2.2, 1.6))],
            tag="glass", layer="Ground", position=[-18, 0, -14]),
        obj("Puddle", [comp("BoxCollider", size=[4, 0.04, 3], center=[0, 0.02, 0])], [
            visual("Water", "Box", SURFACES["water"], position=(0, 0.02, 0), scale=(4, 0.04, 3))],
            tag="water", position=[-3, 0, 14]),
        solid("Sandbags", "Untagged", (9, 0.4, -2), (2.6, 0.8, 0.7), [0.6, 0.55, 0.4, 1]),
    ]


def tower():
    """A concrete tower with a lookout on top, reached by a ladder on its south face."""
    x, z, h = 16, 16, 4.0
    ladder_z = z - 1.5 - 0.35
    rungs = [visual(f"Rung{i}", "Box", [0.35, 0.25, 0.15, 1], position=(0, 0.3 + 0.4 * i, 0),
                    scale=(0.7, 0.05, 0.05)) for i in range(11)]
    return obj("Tower", [], [
        solid("Base", "concrete", (x, h / 2, z), (3.0, h, 3.0)),
        solid("Parapet", "concrete", (x, h + 0.4, z + 1.45), (3.0, 0.8, 0.1)),
        obj("Ladder", [comp("BoxCollider", isTrigger=True, size=[1.0, h + 0.8, 0.8],
                            center=[0, (h + 0.8) / 2, 0]),
                       comp("LadderVolume", climbDirection=[0, 1, 0], mountLift=0.25)], [
            visual("RailL", "Box", [0.35, 0.25, 0.15, 1], position=(-0.33, h / 2 + 0.2, -0.25),
                   scale=(0.06, h + 0.4, 0.06)),
            visual("RailR", "Box", [0.35, 0.25, 0.15, 1], position=(0.33, h / 2 + 0.2, -0.25),
                   scale=(0.06, h + 0.4, 0.06)),
            obj("Rungs", [], rungs, position=[0, 0, -0.25])],
            tag="wood", position=[x, 0, ladder_z], rotation=[0, 180, 0]),
    ])


def ammo():
    spots = [(-9, -12.5), (12, -14), (-20, 10), (18, 13.8)]
    boxes = []
    for i, (x, z) in enumerate(spots):
        b = ammo_box(24)
        b["name"] = f"Ammo{i}"
        b["position"] = [x, 0, z]
        boxes.append(b)
    return boxes


def theme(props):
    """Scenery that makes the yard belong to its environment."""
    if props == "desert":
        out = [obj(f"Cactus{i}", [comp("CapsuleCollider", radius=0.35, height=3.2,
                                       center=[0, 1.6, 0])], [
            visual("Stem", "Capsule", [0.25, 0.45, 0.2, 1], position=(0, 1.6, 0), scale=(0.6, 1.6, 0.6)),
            visual("Arm", "Capsule", [0.25, 0.45, 0.2, 1], position=(0.55, 2.0, 0),
                   scale=(0.35, 0.7, 0.35))], tag="wood", layer="Ground", position=[x, 0, z])
               for i, (x, z) in enumerate([(-22, -4), (21, -20), (-5, 22), (24, 6)])]
        out += [solid(f"Rock{i}", "concrete", p, s, [0.62, 0.45, 0.3, 1], primitive="Sphere")
                for i, (p, s) in enumerate([((-24, 0.6, 20), (3, 1.6, 2.5)),
                                            ((22, 0.5, -8), (2.2, 1.2, 2.0))])]
        return out
    if props == "forest":
        return [obj(f"Pine{i}", [comp("CapsuleCollider", radius=0.4, height=8, center=[0, 4, 0])], [
            visual("Trunk", "Cylinder", [0.3, 0.2, 0.12, 1], position=(0, 1, 0), scale=(0.45, 1, 0.45)),
            visual("Lower", "Box", [0.1, 0.28, 0.14, 1], position=(0, 1.5, 0), scale=(3.6, 4.5, 3.6),
                   mesh="asset:meshes/cone"),
            visual("Upper", "Box", [0.12, 0.33, 0.16, 1], position=(0, 4.0, 0), scale=(2.6, 4, 2.6),
                   mesh="asset:meshes/cone")], tag="wood", layer="Ground", position=[x, 0, z])
            for i, (x, z) in enumerate([(-22, -18), (-20, 18), (22, -2), (-4, 20), (24, -22),
                                        (-25, 2)])]
    if props == "town":
        return [solid("HouseA", "concrete", (-21, 2.5, 20), (8, 5, 6), [0.55, 0.4, 0.35, 1]),
                solid("RoofA", "Untagged", (-21, 5.3, 20), (8.6, 0.6, 6.6), [0.95, 0.96, 1, 1]),
                solid("HouseB", "concrete", (23, 2.5, -19), (6, 5, 8), [0.45, 0.48, 0.55, 1]),
                solid("RoofB", "Untagged", (23, 5.3, -19), (6.6, 0.6, 8.6), [0.95, 0.96, 1, 1]),
                visual("SnowA", "Sphere", [0.95, 0.96, 1, 1], position=(-10, 0, 24), scale=(6, 1, 3)),
                visual("SnowB", "Sphere", [0.95, 0.96, 1, 1], position=(20, 0, 4), scale=(3, 0.8, 5))]
    # ruins
    return [solid("RuinA", "concrete", (-21, 4, 20), (7, 8, 6), [0.33, 0.31, 0.31, 1]),
            solid("RuinB", "concrete", (22, 3, -20), (6, 6, 7), [0.28, 0.27, 0.29, 1]),
            solid("Slab", "concrete", (-19, 0.4, -21), (5, 0.8, 3), [0.38, 0.35, 0.33, 1],
                  rotation=(0, 25, 8)),
            obj("FireBarrel", [comp("CapsuleCollider", radius=0.4, height=1, center=[0, 0.5, 0])], [
                visual("Drum", "Cylinder", [0.35, 0.15, 0.1, 1], position=(0, 0.5, 0),
                       scale=(0.8, 0.5, 0.8)),
                obj("Light", [comp("Light", type="Point", color=[1, 0.55, 0.25, 1], intensity=3,
                                   range=18),
                              comp("Lightflicker", minFlickerIntensity=1.6, maxFlickerIntensity=3)],
                    position=[0, 1.5, 0])], tag="metal", layer="Ground", position=[-2, 0, 6])]


# Yard floors that differ from the road's land: the ruins' is paved, lighter than the dusk ground.
YARD_GROUND = {"ruins": [0.42, 0.4, 0.43, 1]}


def arena(scene, e):
    cx, cy, cz = CENTRE
    ground = YARD_GROUND.get(e["props"], e["ground"])
    floor = obj("Floor", [comp("BoxCollider", size=[2 * HALF + 2, 1, 2 * HALF + 2],
                               center=[0, -0.5, 0])], [
        visual("Ground", "Plane", ground, scale=((2 * HALF + 2) / 10, 1, (2 * HALF + 2) / 10))],
        layer="Ground")
    return obj("OnFootArena", [], [floor] + walls(e) + cover() + [tower()] + ammo() +
               theme(e["props"]), position=[cx, cy, cz])
