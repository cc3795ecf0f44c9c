"""Zombie, tank and aircraft templates with their animations, ragdolls and health bars."""

import math

from common import comp, obj, visual, write

# Each zombie type reads at a glance: its own skin and clothes, build and posture.
# look: skin, shirt, trousers, eyes, torso width, arm length, arm thickness, leg length,
#       head size, posture (see POSTURES), extras (name -> extra parts on the torso)
LOOKS = {
    # The plain walker: grey-green skin, a brown shirt, blue jeans.
    "Normal_1": dict(skin=[0.45, 0.6, 0.4, 1], shirt=[0.42, 0.28, 0.17, 1],
                     pants=[0.18, 0.24, 0.42, 1], eyes=[0.9, 0.15, 0.1, 1], width=0.62, arm=0.62,
                     thick=0.15, leg=0.82, head=0.36, posture="upright", extras="none"),
    # The rotter: thin, pale yellow, in grey rags, one arm hanging.
    "Lossy_2": dict(skin=[0.8, 0.76, 0.5, 1], shirt=[0.72, 0.72, 0.66, 1],
                    pants=[0.36, 0.35, 0.33, 1], eyes=[0.9, 0.15, 0.1, 1], width=0.46, arm=0.66,
                    thick=0.11, leg=0.82, head=0.4, posture="stooped", extras="rags"),
    # The brute: broad, bare dark-red torso under an iron plate, small head, thick limbs.
    "Powerfull_3": dict(skin=[0.55, 0.28, 0.24, 1], shirt=[0.55, 0.28, 0.24, 1],
                        pants=[0.1, 0.1, 0.11, 1], eyes=[1, 0.6, 0.1, 1], width=0.95, arm=0.7,
                        thick=0.24, leg=0.8, head=0.3, posture="upright", extras="armour"),
    # The runner: lean and orange-skinned in a black track suit with a red stripe, bent forward.
    "Fast_4": dict(skin=[0.88, 0.48, 0.24, 1], shirt=[0.08, 0.08, 0.1, 1],
                   pants=[0.08, 0.08, 0.1, 1], eyes=[1, 1, 0.85, 1], width=0.5, arm=0.6,
                   thick=0.12, leg=0.9, head=0.34, posture="sprint", extras="stripe"),
    # The climber: violet skin, a teal shirt and very long arms.
    "Climber_5": dict(skin=[0.58, 0.46, 0.7, 1], shirt=[0.12, 0.46, 0.46, 1],
                      pants=[0.22, 0.2, 0.26, 1], eyes=[0.9, 0.15, 0.1, 1], width=0.58,
                      arm=0.95, thick=0.13, leg=0.84, head=0.36, posture="stooped",
                      extras="claws"),
    # The buried: hunched, caked in mud with clods on its back, glowing yellow eyes.
    "Undergrounded_6": dict(skin=[0.42, 0.32, 0.22, 1], shirt=[0.3, 0.22, 0.13, 1],
                            pants=[0.26, 0.2, 0.13, 1], eyes=[1, 0.9, 0.2, 1], width=0.66,
                            arm=0.62, thick=0.16, leg=0.78, head=0.38, posture="hunched",
                            extras="mud"),
    # The crawler: sickly green, on all fours, short legs.
    "Crawlers7": dict(skin=[0.56, 0.72, 0.28, 1], shirt=[0.34, 0.38, 0.3, 1],
                      pants=[0.3, 0.32, 0.26, 1], eyes=[0.9, 0.15, 0.1, 1], width=0.56, arm=0.7,
                      thick=0.13, leg=0.6, head=0.36, posture="crawl", extras="none"),
}
BOSS_LOOK = dict(LOOKS["Powerfull_3"], skin=[0.32, 0.42, 0.3, 1], shirt=[0.32, 0.42, 0.3, 1],
                 eyes=[1, 0.15, 0.1, 1], extras="crown")

# Posture: how far the torso leans forward over the hips (degrees, added to every clip), the
# hip height as a share of the leg length, and the arms' rest angle.
POSTURES = {"upright": (0, 1.0, -80), "stooped": (14, 1.0, -70), "sprint": (22, 1.0, -40),
            "hunched": (30, 0.95, -75), "crawl": (52, 0.8, -55)}

# type: (template name, health, run speed, stopping distance, running distance, attack wait,
#        hitting power, scale)
ZOMBIES = {
    "Normal_1": ("Zombie_Normal", 100, 3.0, 1.6, 12, 2.0, 10, 1.0),
    "Lossy_2": ("Zombie_Lossy", 80, 2.6, 1.6, 14, 1.8, 8, 0.95),
    "Powerfull_3": ("Zombie_Powerful", 260, 2.3, 1.8, 10, 2.6, 25, 1.25),
    "Fast_4": ("Zombie_Fast", 70, 5.5, 1.6, 25, 1.4, 8, 0.95),
    "Climber_5": ("Zombie_Climber", 120, 3.6, 1.6, 14, 2.0, 12, 1.0),
    "Undergrounded_6": ("Zombie_Buried", 150, 2.8, 1.6, 12, 2.2, 15, 1.05),
    "Crawlers7": ("Zombie_Crawler", 60, 1.9, 1.3, 8, 1.6, 6, 0.9),
}


def limb(name, pivot, color, length=0.62, thick=0.15, rest=(0, 0, 0), children=()):
    """A limb hanging from its joint: the joint object rotates, the box hangs below it."""
    return obj(name, [], [visual("Mesh", "Box", color, position=(0, -length / 2, 0),
                                 scale=(thick, length, thick))] + list(children),
               position=list(pivot), rotation=list(rest))


def extras(kind, look):
    """Parts on the torso that tell a type apart."""
    w = look["width"]
    if kind == "armour":
        iron = [0.3, 0.31, 0.33, 1]
        return [visual("Plate", "Box", iron, position=(0, 0.36, 0.2), scale=(w * 0.8, 0.45, 0.1)),
                visual("PadL", "Box", iron, position=(-w * 0.55, 0.62, 0), scale=(0.3, 0.14, 0.36)),
                visual("PadR", "Box", iron, position=(w * 0.55, 0.62, 0), scale=(0.3, 0.14, 0.36))]
    if kind == "rags":
        rag = [0.55, 0.55, 0.5, 1]
        return [visual("RagL", "Box", rag, position=(-0.12, -0.02, 0.14), rotation=(10, 0, 12),
                       scale=(0.16, 0.28, 0.04)),
                visual("RagR", "Box", rag, position=(0.14, 0.0, -0.16), rotation=(-8, 0, -10),
                       scale=(0.12, 0.3, 0.04))]
    if kind == "stripe":
        return [visual("Stripe", "Box", [0.9, 0.12, 0.1, 1], position=(0, 0.32, 0.215),
                       scale=(0.07, 0.5, 0.02), shader="Unlit")]
    if kind == "mud":
        clod = [0.24, 0.18, 0.11, 1]
        return [visual(f"Clod{i}", "Sphere", clod, position=p, scale=(r, r * 0.7, r))
                for i, (p, r) in enumerate([((-0.2, 0.6, -0.12), 0.26), ((0.18, 0.52, -0.16), 0.22),
                                            ((0.0, 0.35, -0.22), 0.3)])]
    if kind == "crown":
        spike = [0.8, 0.1, 0.08, 1]
        return [visual(f"Horn{i}", "Box", spike, position=(x, 1.04, 0.02), rotation=(0, 0, z),
                       scale=(0.05, 0.2, 0.05)) for i, (x, z) in enumerate([(-0.1, 20), (0.1, -20)])]
    return []


def zombie_model(look):
    """The zombie's body: the animated joints are "Spine" (with "ArmL", "ArmR") and the legs."""
    lean, hip_share, arm_rest = POSTURES[look["posture"]]
    hip = look["leg"] * hip_share + 0.03
    skin, shirt, pants = look["skin"], look["shirt"], look["pants"]
    head = look["head"]
    claws = [visual(f"Claw{i}", "Box", [0.9, 0.88, 0.8, 1], position=(x, -look["arm"] - 0.06, 0),
                    scale=(0.025, 0.12, 0.025)) for i, x in enumerate((-0.04, 0.04))] \
        if look["extras"] == "claws" else []
    arm = lambda name, x, rest: limb(name, (x, 0.62, 0), skin, length=look["arm"],
                                     thick=look["thick"], rest=(rest, 0, 0), children=claws)
    rest_l = arm_rest + (45 if look["extras"] == "rags" else 0)  # the rotter's hanging arm
    return [
        obj("Spine", [], [
            visual("Body", "Capsule", shirt, position=(0, 0.3, 0),
                   scale=(look["width"], 0.42, 0.42)),
            visual("Neck", "Cylinder", skin, position=(0, 0.66, 0.02), scale=(0.12, 0.06, 0.12)),
            visual("Head", "Sphere", skin, position=(0, 0.82, 0.04), scale=(head, head * 1.05, head)),
            visual("EyeL", "Sphere", look["eyes"], position=(-0.07, 0.86, head / 2 + 0.02),
                   scale=(0.06, 0.05, 0.04), shader="Unlit"),
            visual("EyeR", "Sphere", look["eyes"], position=(0.07, 0.86, head / 2 + 0.02),
                   scale=(0.06, 0.05, 0.04), shader="Unlit"),
            arm("ArmL", -(look["width"] * 0.5 + 0.07), rest_l),
            arm("ArmR", look["width"] * 0.5 + 0.07, arm_rest),
        ] + extras(look["extras"], look), position=[0, hip, 0], rotation=[8 + lean, 0, 0]),
        limb("LegL", (-0.15, hip, 0), pants, length=look["leg"], thick=look["thick"] + 0.03),
        limb("LegR", (0.15, hip, 0), pants, length=look["leg"], thick=look["thick"] + 0.03),
    ]


def key(t, v):
    return {"time": t, "value": v}


def swing(path, axis_angles, times):
    return {"path": path, "property": "localEulerAngles",
            "keys": [key(t, a) for t, a in zip(times, axis_angles)]}


def zombie_controller(posture):
    """The animation state machine of a posture (the upright one keeps the plain names)."""
    return "asset:anim/Zombie" if posture == "upright" else f"asset:anim/Zombie_{posture}"


def make_zombie_animation():
    for posture in POSTURES:
        make_posture_animation(posture)


def make_posture_animation(posture):
    """Every clip of a posture: the torso leans further and the arms rest where its posture
    holds them, on top of the shared movements."""
    lean, _, arm_rest = POSTURES[posture]
    arm_shift = arm_rest + 80
    clips = {
        "Idle": {"length": 2.0, "loop": True, "tracks": [
            swing("Spine", [[8, 0, -3], [8, 0, 3], [8, 0, -3]], [0, 1, 2]),
            swing("Spine/ArmL", [[-75, 0, 0], [-85, 0, 0], [-75, 0, 0]], [0, 1, 2]),
            swing("Spine/ArmR", [[-85, 0, 0], [-75, 0, 0], [-85, 0, 0]], [0, 1, 2])]},
        "Walk": {"length": 1.0, "loop": True, "tracks": [
            swing("LegL", [[-25, 0, 0], [25, 0, 0], [-25, 0, 0]], [0, 0.5, 1]),
            swing("LegR", [[25, 0, 0], [-25, 0, 0], [25, 0, 0]], [0, 0.5, 1]),
            swing("Spine", [[10, 0, -5], [10, 0, 5], [10, 0, -5]], [0, 0.5, 1]),
            swing("Spine/ArmL", [[-70, 0, 0], [-90, 0, 0], [-70, 0, 0]], [0, 0.5, 1]),
            swing("Spine/ArmR", [[-90, 0, 0], [-70, 0, 0], [-90, 0, 0]], [0, 0.5, 1])]},
        "Run": {"length": 0.6, "loop": True, "tracks": [
            swing("LegL", [[-40, 0, 0], [40, 0, 0], [-40, 0, 0]], [0, 0.3, 0.6]),
            swing("LegR", [[40, 0, 0], [-40, 0, 0], [40, 0, 0]], [0, 0.3, 0.6]),
            swing("Spine", [[20, 0, 0], [24, 0, 0], [20, 0, 0]], [0, 0.3, 0.6]),
            swing("Spine/ArmL", [[-60, 0, 0], [-100, 0, 0], [-60, 0, 0]], [0, 0.3, 0.6]),
            swing("Spine/ArmR", [[-100, 0, 0], [-60, 0, 0], [-100, 0, 0]], [0, 0.3, 0.6])]},
        "Attack": {"length": 0.7, "loop": False, "tracks": [
            swing("Spine/ArmL", [[-80, 0, 0], [-160, 0, 0], [-40, 0, 0], [-80, 0, 0]],
                  [0, 0.25, 0.45, 0.7]),
            swing("Spine/ArmR", [[-80, 0, 0], [-160, 0, 0], [-40, 0, 0], [-80, 0, 0]],
                  [0, 0.3, 0.5, 0.7]),
            swing("Spine", [[8, 0, 0], [-10, 0, 0], [30, 0, 0], [8, 0, 0]],
                  [0, 0.25, 0.45, 0.7])]},
        "Damage": {"length": 0.4, "loop": False, "tracks": [
            swing("Spine", [[8, 0, 0], [-22, 0, 6], [8, 0, 0]], [0, 0.12, 0.4]),
            swing("Spine/ArmL", [[-80, 0, 0], [-30, 0, -20], [-80, 0, 0]], [0, 0.12, 0.4])]},
        "Death": {"length": 1.1, "loop": False, "tracks": [
            swing("", [[0, 0, 0], [-20, 0, 0], [-88, 0, 0]], [0, 0.3, 0.9]),
            swing("Spine/ArmL", [[-80, 0, 0], [-170, 0, -30]], [0, 0.9]),
            swing("Spine/ArmR", [[-80, 0, 0], [-170, 0, 30]], [0, 0.9])]},
    }
    folder = "zombie" if posture == "upright" else f"zombie/{posture}"
    for name, clip in clips.items():
        for track in clip["tracks"]:
            shift = lean if track["path"] == "Spine" else \
                arm_shift if track["path"].startswith("Spine/Arm") else 0
            for k in track["keys"]:
                k["value"] = [k["value"][0] + shift] + k["value"][1:]
        write(f"assets/{'anim/' + folder}/{name}.json", dict({"class": "AnimationClip"}, **clip))
    triggers = ["idle", "walk", "run", "attack", "damage", "death"]
    params = [{"name": "Initialized", "type": "Bool"}, {"name": "zombieType", "type": "Int"},
              {"name": "attackCount", "type": "Int"}, {"name": "damageCount", "type": "Int"}]
    params += [{"name": t, "type": "Trigger"} for t in triggers]

    def when(trigger, to, duration=0.15):
        return {"from": "Any", "to": to, "duration": duration,
                "conditions": [{"parameter": trigger, "mode": "If"}]}

    write(zombie_controller(posture).replace("asset:", "assets/") + ".json", {
        "class": "AnimatorController", "parameters": params, "defaultState": "Idle",
        "states": [{"name": n, "clip": f"asset:anim/{folder}/{n}"} for n in clips],
        "transitions": [
            when("death", "Death", 0.1), when("damage", "Damage", 0.05),
            when("attack", "Attack", 0.05), when("run", "Run"), when("walk", "Walk"),
            when("idle", "Idle"),
            {"from": "Attack", "to": "Idle", "hasExitTime": True, "exitTime": 1, "duration": 0.15},
            {"from": "Damage", "to": "Idle", "hasExitTime": True, "exitTime": 1, "duration": 0.1},
        ]})


def make_lean_animation():
    """Dead bodies topple to one side; which side is the body's DeadAnimationChooser."""
    for name, roll in (("Leftlean", 85), ("Rightlean", -85)):
        write(f"assets/anim/zombie/{name}.json", {
            "class": "AnimationClip", "length": 0.9, "loop": False, "tracks": [
                swing("Model", [[0, 0, 0], [0, 0, roll * 0.3], [6, 0, roll]], [0, 0.3, 0.9]),
                {"path": "Model", "property": "localPosition",
                 "keys": [key(0, [0, 0, 0]), key(0.9, [0, 0.1, 0])]},
                swing("Model/Spine/ArmL", [[-80, 0, 0], [-150, 0, -40]], [0, 0.9]),
                swing("Model/Spine/ArmR", [[-80, 0, 0], [-150, 0, 40]], [0, 0.9])]})
    write("assets/anim/zombie/Upright.json", {"class": "AnimationClip", "length": 1.0,
                                              "loop": True, "tracks": []})
    write("assets/anim/Lean.json", {
        "class": "AnimatorController",
        "parameters": [{"name": "Leftlean", "type": "Trigger"},
                       {"name": "Rightlean", "type": "Trigger"}],
        "defaultState": "Upright",
        "states": [{"name": "Upright", "clip": "asset:anim/zombie/Upright"},
                   {"name": "Leftlean", "clip": "asset:anim/zombie/Leftlean"},
                   {"name": "Rightlean", "clip": "asset:anim/zombie/Rightlean"}],
        "transitions": [
            {"from": "Upright", "to": "Leftlean", "conditions": [{"parameter": "Leftlean", "mode": "If"}]},
            {"from": "Upright", "to": "Rightlean", "conditions": [{"parameter": "Rightlean", "mode": "If"}]}]})


def head_of(look):
    """Where the head sits on the model: on the torso, leaning with the posture."""
    lean, hip_share, _ = POSTURES[look["posture"]]
    a = math.radians(8 + lean)
    hip = look["leg"] * hip_share + 0.03
    return (0, hip + 0.82 * math.cos(a) - 0.04 * math.sin(a), 0.82 * math.sin(a) + 0.04 * math.cos(a))


def body_height(look):
    """The body collider's height: up to the top of the head."""
    return round(head_of(look)[1] + look["head"] * 0.55, 2)


def head_hit_box(look):
    """The head takes shots on its own collider and passes them to the body's controller."""
    x, y, z = head_of(look)
    return obj("Head", [comp("SphereCollider", radius=0.22), comp("HitBox", isHead=True)],
               position=[x, round(y, 3), round(z, 3)], tag="Enemy", layer="Enemy")


def make_health_bar():
    write("templates/ui/EnemyHealthBar.json", obj("EnemyHealthBar", [
        comp("HealthCanvasController", healthImage="./Fill")], [
        obj("Fill", [comp("RectTransform", sizeDelta=[80, 8]),
                     comp("Image", color=[0.85, 0.1, 0.1, 1], type="Filled",
                          fillMethod="Horizontal")])]))


def make_zombies():
    make_zombie_animation()
    make_lean_animation()
    make_health_bar()
    paths = {}
    for ztype, (name, health, speed, stop, run, wait, power, scale) in ZOMBIES.items():
        look = LOOKS[ztype]
        model = obj("Model", [comp("Animator", controller=zombie_controller(look["posture"]))],
                    zombie_model(look))
        side = "LeftRotate" if len(paths) % 2 == 0 else "RightRotate"
        height = body_height(look)
        ragdoll = obj(name + "_Ragdoll", [
            comp("CapsuleCollider", radius=0.3, height=height - 0.1, center=[0, height / 2, 0]),
            comp("Rigidbody", mass=60, angularDrag=0.5),
            comp("Animator", controller="asset:anim/Lean"),
            comp("DeadAnimationChooser", deathAnimationType=side)],
            [obj("Model", [], zombie_model(look))], layer="Ragdoll",
            scale=[scale] * 3)
        write(f"templates/enemies/{name}_Ragdoll.json", ragdoll)
        write(f"templates/enemies/{name}.json", obj(name, [
            comp("ZombieAiController", ragdoll=f"template:enemies/{name}_Ragdoll", health=health,
                 zombieType=ztype, runSpeed=speed, stopingDistance=stop, runningDistance=run,
                 attackWaitTime=wait, hittingPower=power,
                 HealthCanvasPrefab="template:ui/EnemyHealthBar", healthCanvasParent="./BarAnchor",
                 damageSoundClip="asset:audio/zombie_hit", deadSoundClip="asset:audio/zombie_dead",
                 comingSoundClip="asset:audio/zombie_groan"),
            comp("NavMeshAgent", speed=speed, radius=0.4, height=1.8, acceleration=12,
                 angularSpeed=300),
            comp("CapsuleCollider", radius=0.35, height=height, center=[0, height / 2, 0])],
            [model, obj("BarAnchor", position=[0, height + 0.4, 0]), head_hit_box(look)],
            tag="Enemy", layer="Enemy", scale=[scale] * 3))
        paths[ztype] = f"template:enemies/{name}"
    # The boss: a crowned brute twice the size.
    name, health, speed, stop, run, wait, power, _ = ZOMBIES["Powerfull_3"]
    boss = obj("Zombie_Boss", [
        comp("ZombieAiController", ragdoll="template:enemies/Zombie_Powerful_Ragdoll",
             health=health * 4, zombieType="Powerfull_3", runSpeed=speed * 0.9, stopingDistance=2.6,
             runningDistance=run, attackWaitTime=wait, hittingPower=power * 2,
             HealthCanvasPrefab="template:ui/EnemyHealthBar", healthCanvasParent="./BarAnchor",
             damageSoundClip="asset:audio/zombie_hit", deadSoundClip="asset:audio/zombie_dead"),
        comp("NavMeshAgent", speed=speed, radius=0.8, height=3.5, acceleration=10),
        comp("CapsuleCollider", radius=0.7, height=3.6, center=[0, 1.8, 0])],
        [obj("Model", [comp("Animator", controller="asset:anim/Zombie")], zombie_model(BOSS_LOOK)),
         obj("BarAnchor", position=[0, 2.2, 0])],
        tag="Enemy", layer="Enemy", scale=[2, 2, 2])
    write("templates/enemies/Zombie_Boss.json", boss)
    make_lineup()
    make_explosions()
    paths["Boss"] = "template:enemies/Zombie_Boss"
    paths["Tank"] = make_tank()
    paths["Aircraft"] = make_aircraft()
    return paths


def vehicle_health(health):
    return comp("HealthManager", vehicleType="EnemyVehicle", health=health, maxHealth=health,
                HealthCanvasPrefab="template:ui/EnemyHealthBar", healthCanvasParent="./BarAnchor")


def explosion(name="Explosion", source="./Explosion"):
    """A fireball with a smoke plume, and the blast's sound picked by CarExplodeSoundHandler.
    The ball is dense and slow enough to read as one blast at 45 m (a thin, fast burst read as
    scattered dots), with a white-hot core for its first third of a second."""
    return obj(name, [
        comp("ParticleSystem", playOnAwake=True, loop=False, duration=0.4, startLifetime=0.9,
             startSpeed=4, startSize=1.7, startColor=[1, 0.68, 0.22, 1], gravityModifier=-0.25,
             maxParticles=120, rateOverTime=0, bursts=[{"time": 0, "count": 100}],
             colorOverLifetime={"start": [1, 1, 0.85, 1], "end": [0.8, 0.18, 0.02, 0]},
             sizeOverLifetime={"start": 0.7, "end": 2.2}, shape={"type": "Sphere", "radius": 0.9}),
        comp("AudioSource", playOnAwake=False, spatialBlend=1),
        comp("CarExplodeSoundHandler", audioClips=["asset:audio/explosion"],
             audioSource=source)], [
        obj("Core", [comp("ParticleSystem", playOnAwake=True, loop=False, duration=0.2,
                          startLifetime=0.35, startSpeed=1.5, startSize=2.8,
                          startColor=[1, 0.95, 0.75, 1], maxParticles=30, rateOverTime=0,
                          bursts=[{"time": 0, "count": 24}],
                          colorOverLifetime={"start": [1, 1, 1, 1], "end": [1, 0.55, 0.15, 0]},
                          sizeOverLifetime={"start": 0.6, "end": 1.4},
                          shape={"type": "Sphere", "radius": 0.5})]),
        obj("Smoke", [comp("ParticleSystem", playOnAwake=True, loop=True, duration=1,
                           startLifetime=2.2, startSpeed=2.5, startSize=1.4,
                           startColor=[0.15, 0.14, 0.13, 0.8], gravityModifier=-0.15,
                           maxParticles=60, rateOverTime=18,
                           colorOverLifetime={"start": [1, 1, 1, 0.9], "end": [1, 1, 1, 0]},
                           sizeOverLifetime={"start": 0.5, "end": 2.5},
                           shape={"type": "Cone", "angle": 15, "radius": 0.6})],
            rotation=[-90, 0, 0], position=[0, 1, 0])], position=[0, 0.8, 0])


def shell_template(name, color, size, gravity):
    """A projectile: it damages the player's vehicle on contact and is gone after a few seconds
    when it misses, so nothing piles up over a level."""
    write(f"templates/enemies/{name}.json", obj(name, [
        comp("SphereCollider", radius=0.3, isTrigger=True),
        comp("Rigidbody", mass=1, useGravity=gravity, drag=0),
        comp("TankBulletScript"), comp("DestroyGameObjectAfterTime", waitTime=5)], [
        visual("Ball", "Sphere", color, scale=(size, size, size * 1.8), shader="Unlit"),
        obj("Trail", [comp("ParticleSystem", playOnAwake=True, loop=True, duration=1,
                           startLifetime=0.35, startSpeed=0.2, startSize=size * 1.2,
                           startColor=[0.6, 0.6, 0.6, 0.6], maxParticles=40, rateOverTime=60,
                           colorOverLifetime={"start": [1, 0.8, 0.5, 0.8], "end": [0.4, 0.4, 0.4, 0]},
                           simulationSpace="World")])], layer="Projectile"))
    return f"template:enemies/{name}"


def tank_wreck(source="./Explosion"):
    """`source` names the blast's own audio source from where the wreck is written."""
    return obj("Tank_Wreck", [], [
        visual("Hull", "Box", [0.12, 0.12, 0.1, 1], position=(0, 0.6, 0), scale=(2.6, 0.7, 4.0)),
        visual("Turret", "Cylinder", [0.1, 0.1, 0.09, 1], position=(0.4, 1.1, -0.6),
               rotation=(12, 30, 20), scale=(1.6, 0.3, 1.6)),
        explosion(source=source)])


def aircraft_wreck(source="./Explosion"):
    return obj("Aircraft_Wreck", [
        comp("Rigidbody", mass=800), comp("BoxCollider", size=[2, 1.6, 5])], [
        visual("Body", "Capsule", [0.12, 0.12, 0.11, 1], rotation=(90, 0, 0), scale=(1.6, 2.4, 1.6)),
        explosion(source=source)], layer="Ragdoll")


def make_tank():
    olive = [0.33, 0.38, 0.22, 1]
    dark = [0.18, 0.2, 0.14, 1]
    shell = shell_template("TankShell", [1, 0.75, 0.3, 1], 0.22, False)
    write("templates/enemies/Tank_Wreck.json", tank_wreck())
    write("templates/enemies/Tank.json", obj("Tank", [
        vehicle_health(400),
        comp("ZombieAiController", health=400, runSpeed=2.2, stopingDistance=16,
             runningDistance=40, attackWaitTime=3, hittingPower=0,
             ragdoll="template:enemies/Tank_Wreck",
             damageSoundClip="asset:audio/zombie_hit"),
        comp("NavMeshAgent", speed=2.2, radius=1.6, height=2, acceleration=4, angularSpeed=60),
        comp("BoxCollider", size=[2.8, 1.6, 4.2], center=[0, 0.8, 0]),
        comp("MissileAttack", attackType="TankAttack", shootPosition="./Model/Turret/Muzzle",
             bullet=shell, shootForce=1400, shootWaitTime=3.5)], [
        obj("Model", [], [
            visual("Hull", "Box", olive, position=(0, 0.7, 0), scale=(2.6, 0.8, 4.0)),
            visual("TrackL", "Box", dark, position=(-1.35, 0.45, 0), scale=(0.5, 0.7, 4.3)),
            visual("TrackR", "Box", dark, position=(1.35, 0.45, 0), scale=(0.5, 0.7, 4.3)),
            obj("Turret", [], [
                visual("Dome", "Cylinder", olive, scale=(1.6, 0.3, 1.6)),
                visual("Barrel", "Cylinder", dark, position=(0, 0.05, 1.6), rotation=(90, 0, 0),
                       scale=(0.22, 1.3, 0.22)),
                obj("Muzzle", [comp("ParticleSystem", playOnAwake=False, loop=False,
                                    duration=0.2, startLifetime=0.3, startSpeed=3, startSize=0.6,
                                    startColor=[1, 0.8, 0.4, 1], maxParticles=20,
                                    rateOverTime=0, bursts=[{"time": 0, "count": 12}],
                                    shape={"type": "Cone", "angle": 20, "radius": 0.1})],
                    position=[0, 0.05, 2.9])], position=[0, 1.35, -0.2])]),
        obj("BarAnchor", position=[0, 2.8, 0])], tag="Enemy", layer="Enemy"))
    return "template:enemies/Tank"


# Rockets leave level and drop under gravity: from a hover 7.8 m above the convoy's roof line
# and about 45 m behind it, 36 m/s brings them down on the convoy (the one-step launch push
# gives 1800 x 0.02 s on a 1 kg rocket).
ROCKET_FORCE = 1800


def make_aircraft():
    """A gunship: it hovers behind the convoy, keeping pace, and fires rockets at it."""
    grey = [0.4, 0.43, 0.38, 1]
    dark = [0.2, 0.22, 0.2, 1]
    rocket = shell_template("Rocket", [1, 0.55, 0.2, 1], 0.18, True)
    write("templates/enemies/Aircraft_Wreck.json", aircraft_wreck())
    write("templates/enemies/Aircraft.json", obj("Aircraft", [
        vehicle_health(250),
        comp("ZombieAiController", health=250, stopingDistance=30,
             ragdoll="template:enemies/Aircraft_Wreck", damageSoundClip="asset:audio/zombie_hit"),
        comp("BoxCollider", size=[2.2, 2.2, 7], center=[0, 0, -0.5]),
        comp("Turn_Move", MoveZ=0.6, World=True),
        comp("MissileAttack", attackType="PlaneAttack", shootPosition="./Model/Pod/Muzzle",
             bullet=rocket, shootForce=ROCKET_FORCE, shootWaitTime=4.5),
        comp("AudioSource", clip="asset:audio/rotor", loop=True, playOnAwake=True, volume=0.35,
             spatialBlend=1)], [
        obj("Model", [], [
            visual("Cabin", "Capsule", grey, rotation=(90, 0, 0), scale=(1.7, 2.0, 1.7)),
            visual("Glass", "Sphere", [0.15, 0.25, 0.35, 1], position=(0, 0.15, 1.35),
                   scale=(1.2, 0.9, 1.1)),
            visual("Boom", "Cylinder", dark, position=(0, 0.2, -3.2), rotation=(90, 0, 0),
                   scale=(0.35, 1.8, 0.35)),
            visual("Fin", "Box", dark, position=(0, 0.7, -4.8), scale=(0.1, 1.2, 0.7)),
            visual("SkidL", "Box", dark, position=(-0.8, -1.05, 0), scale=(0.1, 0.1, 2.6)),
            visual("SkidR", "Box", dark, position=(0.8, -1.05, 0), scale=(0.1, 0.1, 2.6)),
            obj("Rotor", [comp("Turn_Move", TurnY=900)], [
                visual("BladeA", "Box", dark, scale=(9, 0.05, 0.35)),
                visual("BladeB", "Box", dark, scale=(0.35, 0.05, 9))], position=[0, 1.1, 0]),
            obj("Pod", [], [
                visual("Tube", "Cylinder", dark, rotation=(90, 0, 0), scale=(0.3, 0.6, 0.3)),
                obj("Muzzle", [comp("ParticleSystem", playOnAwake=False, loop=False,
                                    duration=0.2, startLifetime=0.25, startSpeed=2,
                                    startSize=0.5, startColor=[1, 0.8, 0.4, 1], maxParticles=16,
                                    rateOverTime=0, bursts=[{"time": 0, "count": 10}],
                                    shape={"type": "Sphere", "radius": 0.1})],
                    position=[0, 0, 0.9])], position=[0, -0.95, 1.0])]),
        obj("BarAnchor", position=[0, 2.2, 0])], tag="Enemy", layer="Enemy"))
    return "template:enemies/Aircraft"


def make_lineup():
    """A scene of every enemy's model side by side in daylight, to look at them together
    (--scene EnemyLineup): each type must read apart from the others at a glance."""
    figures = []
    order = list(LOOKS) + ["Boss"]
    for i, ztype in enumerate(order):
        look = BOSS_LOOK if ztype == "Boss" else LOOKS[ztype]
        scale = 2 if ztype == "Boss" else ZOMBIES[ztype][7]
        model = obj("Model", [comp("Animator", controller=zombie_controller(look["posture"]))],
                    zombie_model(look))
        x = (i - (len(order) - 1) / 2) * 1.7 + (0.9 if ztype == "Boss" else 0)
        figures.append(obj(ztype, [], [model], position=[x, 0, 0], rotation=[0, 15, 0],
                           scale=[scale] * 3))
    write("scenes/EnemyLineup.json", {"objects": [
        obj("Camera", [comp("Camera", fieldOfView=40, clearFlags="Skybox")], tag="MainCamera",
            position=[0.6, 2.0, 13.5], rotation=[6, 180, 0]),
        obj("Sun", [comp("Light", type="Directional", color=[1, 0.96, 0.88, 1], intensity=1.1)],
            rotation=[45, 160, 0]),
        obj("Environment", [comp("RenderEnvironment", ambientColor=[0.45, 0.45, 0.45, 1],
                                 skybox="asset:render/sky_ZE_1")]),
        visual("Ground", "Plane", [0.7, 0.6, 0.45, 1], scale=(4, 1, 2)),
    ] + figures})


def make_explosions():
    """A tank and a gunship as they blow up, seen from the gunner's height on the road
    (--scene Explosions): the wrecks the game leaves, with their fireball and smoke."""
    tank = tank_wreck("Tank_Wreck/Explosion")
    tank.update(position=[-3, 0, 18], rotation=[0, 25, 0])
    gunship = aircraft_wreck("Aircraft_Wreck/Explosion")
    gunship.update(position=[5, 7, 30], rotation=[10, -20, 15])
    write("scenes/Explosions.json", {"objects": [
        obj("Camera", [comp("Camera", fieldOfView=60, clearFlags="Skybox")], tag="MainCamera",
            position=[0, 3, 0], rotation=[-4, 0, 0]),
        obj("Sun", [comp("Light", type="Directional", color=[1, 0.85, 0.7, 1], intensity=0.9)],
            rotation=[20, 150, 0]),
        obj("Environment", [comp("RenderEnvironment", ambientColor=[0.35, 0.3, 0.3, 1],
                                 skybox="asset:render/sky_ZE_4")]),
        visual("Ground", "Plane", [0.3, 0.28, 0.27, 1], scale=(8, 1, 8)),
        visual("Road", "Box", [0.16, 0.16, 0.18, 1], position=(0, 0.01, 20), scale=(8, 0.02, 80)),
        tank, gunship]})
