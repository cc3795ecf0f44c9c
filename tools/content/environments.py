"""The four environments: an endless road of four recycled 100 m stretches with their roadside
scenery, a sky, fog and flickering lamps, over one long ground slab the horde walks on."""

import math

from common import comp, obj, visual, write
import onfoot_arena

STRETCH = 100  # metres of road per recycled stretch
STRETCHES = 4
ROAD_WIDTH = 10

ENVIRONMENTS = {
    # A desert highway at noon: sand, mesas, cacti, telegraph poles, a burning wreck.
    "ZE_1": dict(ground=[0.78, 0.64, 0.42, 1], road=[0.23, 0.22, 0.21, 1],
                 stripe=[0.95, 0.8, 0.2, 1], fog=[0.88, 0.76, 0.58, 1], fog_end=170,
                 ambient=[0.52, 0.46, 0.38, 1], sun=(42, -35, 0), sun_color=[1, 0.95, 0.82, 1],
                 sky=([0.3, 0.52, 0.85, 1], [0.96, 0.8, 0.58, 1], [0.72, 0.6, 0.44, 1]),
                 props="desert"),
    # A pine forest road in the afternoon.
    "ZE_2": dict(ground=[0.2, 0.33, 0.17, 1], road=[0.2, 0.2, 0.21, 1],
                 stripe=[0.9, 0.9, 0.85, 1], fog=[0.55, 0.64, 0.6, 1], fog_end=120,
                 ambient=[0.34, 0.42, 0.36, 1], sun=(50, 25, 0), sun_color=[1, 0.93, 0.8, 1],
                 sky=([0.32, 0.5, 0.72, 1], [0.72, 0.8, 0.78, 1], [0.3, 0.4, 0.3, 1]),
                 props="forest"),
    # A snowy town under a grey sky, street lamps already on.
    "ZE_3": dict(ground=[0.9, 0.92, 0.96, 1], road=[0.36, 0.37, 0.41, 1],
                 stripe=[0.85, 0.85, 0.9, 1], fog=[0.8, 0.84, 0.9, 1], fog_end=105,
                 ambient=[0.56, 0.6, 0.68, 1], sun=(28, 60, 0), sun_color=[0.9, 0.92, 1, 1],
                 sky=([0.55, 0.62, 0.74, 1], [0.9, 0.92, 0.96, 1], [0.85, 0.88, 0.92, 1]),
                 props="town"),
    # A ruined city at dusk: broken blocks with lit windows, fires in barrels, flickering lamps.
    "ZE_4": dict(ground=[0.24, 0.23, 0.25, 1], road=[0.14, 0.14, 0.16, 1],
                 stripe=[0.75, 0.7, 0.5, 1], fog=[0.36, 0.26, 0.34, 1], fog_end=125,
                 ambient=[0.3, 0.25, 0.32, 1], sun=(10, -50, 0), sun_color=[1, 0.6, 0.4, 1],
                 sky=([0.12, 0.08, 0.25, 1], [0.88, 0.42, 0.3, 1], [0.2, 0.15, 0.2, 1]),
                 props="ruins"),
}


# ---- meshes -----------------------------------------------------------------------------

def make_cone_mesh():
    """A cone of height 1 and base radius 0.5 standing on y = 0, for pine trees and mesas."""
    seg = 14
    positions, normals, indices = [], [], []
    slope = 0.5  # radius over height
    for i in range(seg):
        a0, a1 = 2 * math.pi * i / seg, 2 * math.pi * (i + 1) / seg
        am = (a0 + a1) / 2
        n = [math.cos(am), slope, math.sin(am)]
        length = math.sqrt(sum(c * c for c in n))
        n = [c / length for c in n]
        base = len(positions)
        positions += [[0, 1, 0], [0.5 * math.cos(a1), 0, 0.5 * math.sin(a1)],
                      [0.5 * math.cos(a0), 0, 0.5 * math.sin(a0)]]
        normals += [n, n, n]
        indices += [base, base + 1, base + 2]
    write("assets/meshes/cone.json", {"class": "Mesh", "shape": "Triangles",
                                      "positions": positions, "normals": normals,
                                      "indices": indices})


def cone(name, color, position, scale, rotation=None):
    return visual(name, "Box", color, position=position, scale=scale, rotation=rotation,
                  mesh="asset:meshes/cone")


# ---- fire and lamps ---------------------------------------------------------------------

def fire(name, position, size=1.0):
    return obj(name, [comp("ParticleSystem", playOnAwake=True, loop=True, duration=1,
                           startLifetime=0.8, startSpeed=1.6 * size, startSize=0.7 * size,
                           startColor=[1, 0.55, 0.15, 1], gravityModifier=-0.3, maxParticles=40,
                           rateOverTime=30,
                           colorOverLifetime={"start": [1, 0.9, 0.5, 1], "end": [0.4, 0.1, 0.05, 0]},
                           sizeOverLifetime={"start": 1, "end": 0.3},
                           shape={"type": "Cone", "angle": 12, "radius": 0.3 * size})],
               position=list(position), rotation=[-90, 0, 0])


def lamp(name, x, z, color=(1, 0.8, 0.5, 1)):
    side = -1 if x < 0 else 1
    return obj(name, [], [
        visual("Post", "Cylinder", [0.2, 0.2, 0.22, 1], position=(0, 3, 0), scale=(0.16, 3, 0.16)),
        visual("Arm", "Box", [0.2, 0.2, 0.22, 1], position=(-side * 0.8, 5.9, 0),
               scale=(1.7, 0.1, 0.1)),
        visual("Bulb", "Sphere", list(color), position=(-side * 1.5, 5.75, 0),
               scale=(0.35, 0.25, 0.35), shader="Unlit"),
        obj("Light", [comp("Light", type="Point", color=list(color), intensity=2.2, range=14),
                      comp("Lightflicker", minFlickerIntensity=1.4, maxFlickerIntensity=2.6)],
            position=[-side * 1.5, 5.3, 0])], position=[x, 0, z])


def wreck(name, x, z, yaw, color):
    return obj(name, [comp("BoxCollider", size=[2, 1.4, 4.2], center=[0, 0.7, 0])], [
        visual("Body", "Box", color, position=(0, 0.6, 0), scale=(2, 0.8, 4.2)),
        visual("Cabin", "Box", [0.1, 0.1, 0.1, 1], position=(0, 1.25, -0.3), scale=(1.8, 0.6, 2)),
        visual("WheelA", "Cylinder", [0.08, 0.08, 0.08, 1], position=(-1, 0.35, 1.3),
               rotation=(0, 0, 90), scale=(0.7, 0.15, 0.7)),
        visual("WheelB", "Cylinder", [0.08, 0.08, 0.08, 1], position=(1, 0.35, -1.3),
               rotation=(0, 0, 90), scale=(0.7, 0.15, 0.7)),
        fire("Fire", (0, 1.4, 1.2), 0.8)], position=[x, 0, z], rotation=[0, yaw, 6])


# ---- roadside scenery per environment ----------------------------------------------------

def desert_props(s, e):
    rock = [0.62, 0.42, 0.28, 1]
    out = []
    for i, (x, z, w, h) in enumerate([(-38, 20, 18, 10), (45, 55, 24, 14), (-60, 80, 30, 18)]):
        out.append(obj(f"Mesa{i}", [], [
            visual("Rock", "Box", rock, position=(0, h / 2, 0), scale=(w, h, w * 0.7),
                   rotation=(0, 25 * (i + s), 0)),
            visual("Top", "Box", [0.7, 0.5, 0.34, 1], position=(0, h + 0.4, 0),
                   scale=(w * 1.08, 0.8, w * 0.76), rotation=(0, 25 * (i + s), 0))],
            position=[x, 0, z]))
    for i, (x, z) in enumerate([(-11, 12), (13, 33), (-14, 61), (12, 86)]):
        out.append(obj(f"Cactus{i}", [], [
            visual("Stem", "Capsule", [0.25, 0.45, 0.2, 1], position=(0, 1.6, 0),
                   scale=(0.6, 1.6, 0.6)),
            visual("Arm", "Capsule", [0.25, 0.45, 0.2, 1], position=(0.55, 2.0, 0),
                   scale=(0.35, 0.7, 0.35))], position=[x, 0, z]))
    for i in range(4):
        z = 12 + 25 * i
        out.append(obj(f"Pole{i}", [], [
            visual("Post", "Cylinder", [0.35, 0.25, 0.15, 1], position=(0, 4, 0),
                   scale=(0.22, 4, 0.22)),
            visual("Bar", "Box", [0.35, 0.25, 0.15, 1], position=(0, 7.4, 0),
                   scale=(2.2, 0.15, 0.15))], position=[-8, 0, z]))
    if s % 2 == 0:
        out.append(wreck("Wreck", 8.5, 45, 20, [0.35, 0.12, 0.08, 1]))
    return out


def forest_props(s, e):
    out = []
    spots = [(-12, 8), (-16, 22), (-11, 37), (-19, 51), (-13, 66), (-17, 80), (-12, 93),
             (12, 14), (17, 28), (11, 45), (18, 58), (13, 72), (16, 88), (-26, 30), (27, 40),
             (-28, 70), (26, 82)]
    for i, (x, z) in enumerate(spots):
        h = 7 + ((i * 37 + s * 11) % 5)
        out.append(obj(f"Pine{i}", [comp("CapsuleCollider", radius=0.5, height=h,
                                         center=[0, h / 2, 0])], [
            visual("Trunk", "Cylinder", [0.3, 0.2, 0.12, 1], position=(0, 1, 0),
                   scale=(0.45, 1, 0.45)),
            cone("Lower", [0.1, 0.28, 0.14, 1], (0, 1.5, 0), (4.2, h * 0.55, 4.2)),
            cone("Upper", [0.12, 0.33, 0.16, 1], (0, 1.5 + h * 0.35, 0), (3.0, h * 0.5, 3.0))],
            position=[x, 0, z]))
    out.append(visual("Log", "Cylinder", [0.35, 0.24, 0.14, 1], position=(9, 0.35, 30 + 10 * s),
                      rotation=(90, 30, 0), scale=(0.7, 3, 0.7)))
    if s % 2 == 1:
        out.append(obj("Cabin", [comp("BoxCollider", size=[6, 4, 5], center=[0, 2, 0])], [
            visual("Walls", "Box", [0.42, 0.28, 0.16, 1], position=(0, 1.8, 0), scale=(6, 3.6, 5)),
            visual("Roof", "Box", [0.22, 0.15, 0.1, 1], position=(0, 3.9, 0), rotation=(0, 0, 0),
                   scale=(6.6, 0.6, 5.6)),
            visual("Window", "Box", [1, 0.8, 0.45, 1], position=(3.02, 2, 0), scale=(0.05, 1, 1.2),
                   shader="Unlit")], position=[-20, 0, 55]))
    return out


def town_props(s, e):
    out = []
    walls = [[0.55, 0.4, 0.35, 1], [0.45, 0.48, 0.55, 1], [0.6, 0.55, 0.45, 1]]
    for i, z in enumerate([10, 34, 58, 82]):
        for side in (-1, 1):
            w = walls[(i + s + (side > 0)) % 3]
            h = 5 + ((i + s) % 3) * 1.5
            out.append(obj(f"House{i}{'L' if side < 0 else 'R'}", [
                comp("BoxCollider", size=[8, h, 10], center=[0, h / 2, 0])], [
                visual("Walls", "Box", w, position=(0, h / 2, 0), scale=(8, h, 10)),
                visual("Roof", "Box", [0.95, 0.96, 1, 1], position=(0, h + 0.5, 0),
                       scale=(8.8, 1.0, 10.8)),
                visual("Window", "Box", [1, 0.85, 0.5, 1], position=(-side * 4.02, h * 0.55, 0),
                       scale=(0.05, 1.2, 1.6), shader="Unlit"),
                visual("Door", "Box", [0.3, 0.2, 0.15, 1], position=(-side * 4.02, 1.1, 2.5),
                       scale=(0.05, 2.2, 1.1))], position=[side * 14, 0, z]))
    for i, z in enumerate([22, 70]):
        out.append(visual(f"SnowBank{i}", "Sphere", [0.95, 0.96, 1, 1], position=(-7.5, 0, z),
                          scale=(3, 1.2, 8)))
    out.append(lamp("Lamp", 6.8 if s % 2 else -6.8, 50, (1, 0.85, 0.6, 1)))
    return out


def ruin_props(s, e):
    out = []
    concrete = [[0.33, 0.31, 0.31, 1], [0.28, 0.27, 0.29, 1], [0.38, 0.35, 0.33, 1]]
    for i, z in enumerate([8, 40, 72]):
        for side in (-1, 1):
            h = 10 + ((i * 3 + s + (side > 0)) % 4) * 4
            c = concrete[(i + s) % 3]
            wid = 10
            lit = [visual(f"Win{k}", "Box", [0.95, 0.6, 0.3, 1],
                          position=(-side * (wid / 2 + 0.02), 3 + 3.2 * k, -2 + 3 * (k % 2)),
                          scale=(0.05, 1.2, 1.4), shader="Unlit")
                   for k in range(int(h // 4)) if (k + i + s) % 3 != 0]
            out.append(obj(f"Block{i}{'L' if side < 0 else 'R'}", [
                comp("BoxCollider", size=[wid, h, 12], center=[0, h / 2, 0])], [
                visual("Mass", "Box", c, position=(0, h / 2, 0), scale=(wid, h, 12)),
                visual("Broken", "Box", c, position=(1.5, h + 1.2, -2), rotation=(0, 0, 18),
                       scale=(6, 2.4, 7))] + lit, position=[side * 16, 0, z]))
    out.append(obj("Barrel", [], [
        visual("Drum", "Cylinder", [0.35, 0.15, 0.1, 1], position=(0, 0.5, 0), scale=(0.8, 0.5, 0.8)),
        fire("Fire", (0, 1.0, 0), 0.7)], position=[-7.5, 0, 28 + 20 * (s % 2)]))
    out.append(wreck("Wreck", 8, 60, -30 + 15 * s, [0.2, 0.22, 0.3, 1]))
    out.append(lamp("Lamp", -6.8 if s % 2 else 6.8, 85, (1, 0.55, 0.3, 1)))
    return out


PROPS = {"desert": desert_props, "forest": forest_props, "town": town_props, "ruins": ruin_props}


def stretch(s, e):
    """One recycled stretch: ground, road with markings, scenery, and the gate that asks the
    pool for the next stretch once the convoy is half-way along it."""
    dashes = [visual(f"Dash{i}", "Box", e["stripe"], position=(0, 0.03, 5 + 10 * i),
                     scale=(0.18, 0.02, 4), shader="Unlit") for i in range(STRETCH // 10)]
    edges = [visual(f"Edge{n}", "Box", [0.85, 0.85, 0.8, 1], position=(x, 0.03, STRETCH / 2),
                    scale=(0.15, 0.02, STRETCH), shader="Unlit")
             for n, x in enumerate((-ROAD_WIDTH / 2 + 0.4, ROAD_WIDTH / 2 - 0.4))]
    return obj(f"Stretch{s}", [], [
        visual("Land", "Plane", e["ground"], position=(0, -0.01, STRETCH / 2),
               scale=(32, 1, STRETCH / 10)),
        visual("Asphalt", "Box", e["road"], position=(0, 0.01, STRETCH / 2),
               scale=(ROAD_WIDTH, 0.02, STRETCH)),
        obj("Markings", [], dashes + edges),
        obj("Scenery", [], PROPS[e["props"]](s, e)),
        obj("Gate", [comp("BoxCollider", isTrigger=True, size=[30, 8, 1], center=[0, 4, 0]),
                     comp("CheckForEnvironmentPool", targetedTagToDoAction="Player")],
            position=[0, 0, STRETCH / 2])], position=[0, 0, -STRETCH * s])


def make_environments():
    make_cone_mesh()
    for scene, e in ENVIRONMENTS.items():
        top, horizon, bottom = e["sky"]
        sky = f"asset:render/sky_{scene}"
        write(f"assets/render/sky_{scene}.json", {"class": "Skybox", "topColor": top,
                                                  "horizonColor": horizon, "bottomColor": bottom})
        stretches = [stretch(s, e) for s in range(STRETCHES)]
        write(f"scenes/{scene}.json", {"objects": [
            obj("Environment", [
                comp("NavMeshSurface", layers=["Ground"], agentRadius=0.4, agentHeight=1.8),
                comp("RenderEnvironment", ambientColor=e["ambient"], fogEnabled=True,
                     fogColor=e["fog"], fogMode="Linear", fogStart=25, fogEnd=e["fog_end"],
                     skybox=sky),
                comp("SkyBoxContainer", skyBox=sky)], [
                obj("Sun", [comp("Light", type="Directional", color=e["sun_color"],
                                 intensity=1.1)], rotation=list(e["sun"])),
                # The horde walks on one long slab: the stretches move, the walkable mesh does not.
                obj("WalkableGround", [comp("BoxCollider", size=[44, 1, 700],
                                            center=[0, -0.5, 100])], layer="Ground"),
                obj("Road", [comp("EnvironmentPoolManager",
                                  environmentPatch=[f"Environment/Road/Stretch{s}"
                                                    for s in range(STRETCHES)],
                                  environmentPatchLengths=STRETCH)], stretches),
                obj("Traffic", [comp("TrafficHandler",
                                     trafficLines=["Environment/Traffic/Left",
                                                   "Environment/Traffic/Right"])], [
                    obj("Left", position=[-2.5, 0, 0]), obj("Right", position=[2.5, 0, 0])]),
                onfoot_arena.arena(scene, e)])]})
