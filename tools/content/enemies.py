"""Zombie, tank and aircraft templates with their animations, ragdolls and health bars."""

from common import comp, obj, visual, write

SKIN = {
    "Normal_1": [0.45, 0.6, 0.4, 1], "Lossy_2": [0.55, 0.55, 0.45, 1],
    "Powerfull_3": [0.4, 0.45, 0.55, 1], "Fast_4": [0.6, 0.45, 0.35, 1],
    "Climber_5": [0.5, 0.5, 0.6, 1], "Undergrounded_6": [0.45, 0.38, 0.3, 1],
    "Crawlers7": [0.55, 0.6, 0.5, 1],
}
CLOTHES = [0.25, 0.22, 0.2, 1]

# type: (template name, health, run speed, stopping distance, running distance, attack wait,
#        hitting power, scale, hunched)
ZOMBIES = {
    "Normal_1": ("Zombie_Normal", 100, 3.0, 1.6, 12, 2.0, 10, 1.0, False),
    "Lossy_2": ("Zombie_Lossy", 80, 2.6, 1.6, 14, 1.8, 8, 0.95, False),
    "Powerfull_3": ("Zombie_Powerful", 260, 2.3, 1.8, 10, 2.6, 25, 1.25, False),
    "Fast_4": ("Zombie_Fast", 70, 5.5, 1.6, 25, 1.4, 8, 0.95, False),
    "Climber_5": ("Zombie_Climber", 120, 3.6, 1.6, 14, 2.0, 12, 1.0, False),
    "Undergrounded_6": ("Zombie_Buried", 150, 2.8, 1.6, 12, 2.2, 15, 1.05, True),
    "Crawlers7": ("Zombie_Crawler", 60, 1.9, 1.3, 8, 1.6, 6, 0.9, True),
}


def limb(name, pivot, color, length=0.62, thick=0.15, rest=(0, 0, 0)):
    """A limb hanging from its joint: the joint object rotates, the box hangs below it."""
    return obj(name, [], [visual("Mesh", "Box", color, position=(0, -length / 2, 0),
                                 scale=(thick, length, thick))],
               position=list(pivot), rotation=list(rest))


def zombie_model(skin, hunched):
    lean = [25, 0, 0] if hunched else [8, 0, 0]
    return [
        obj("Spine", [], [
            visual("Body", "Capsule", CLOTHES, position=(0, 0.3, 0), scale=(0.62, 0.42, 0.42)),
            visual("Head", "Sphere", skin, position=(0, 0.82, 0.04), scale=(0.36, 0.38, 0.36)),
            visual("EyeL", "Sphere", [0.9, 0.15, 0.1, 1], position=(-0.07, 0.86, 0.2),
                   scale=(0.06, 0.05, 0.04), shader="Unlit"),
            visual("EyeR", "Sphere", [0.9, 0.15, 0.1, 1], position=(0.07, 0.86, 0.2),
                   scale=(0.06, 0.05, 0.04), shader="Unlit"),
            limb("ArmL", (-0.38, 0.62, 0), skin, rest=(-80, 0, 0)),
            limb("ArmR", (0.38, 0.62, 0), skin, rest=(-80, 0, 0)),
        ], position=[0, 0.85, 0], rotation=lean),
        limb("LegL", (-0.15, 0.85, 0), CLOTHES, length=0.82, thick=0.18),
        limb("LegR", (0.15, 0.85, 0), CLOTHES, length=0.82, thick=0.18),
    ]


def key(t, v):
    return {"time": t, "value": v}


def swing(path, axis_angles, times):
    return {"path": path, "property": "localEulerAngles",
            "keys": [key(t, a) for t, a in zip(times, axis_angles)]}


def make_zombie_animation():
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
    for name, clip in clips.items():
        write(f"assets/anim/zombie/{name}.json", dict({"class": "AnimationClip"}, **clip))
    triggers = ["idle", "walk", "run", "attack", "damage", "death"]
    params = [{"name": "Initialized", "type": "Bool"}, {"name": "zombieType", "type": "Int"},
              {"name": "attackCount", "type": "Int"}, {"name": "damageCount", "type": "Int"}]
    params += [{"name": t, "type": "Trigger"} for t in triggers]

    def when(trigger, to, duration=0.15):
        return {"from": "Any", "to": to, "duration": duration,
                "conditions": [{"parameter": trigger, "mode": "If"}]}

    write("assets/anim/Zombie.json", {
        "class": "AnimatorController", "parameters": params, "defaultState": "Idle",
        "states": [{"name": n, "clip": f"asset:anim/zombie/{n}"} for n in clips],
        "transitions": [
            when("death", "Death", 0.1), when("damage", "Damage", 0.05),
            when("attack", "Attack", 0.05), when("run", "Run"), when("walk", "Walk"),
            when("idle", "Idle"),
            {"from": "Attack", "to": "Idle", "hasExitTime": True, "exitTime": 1, "duration": 0.15},
            {"from": "Damage", "to": "Idle", "hasExitTime": True, "exitTime": 1, "duration": 0.1},
        ]})


def make_health_bar():
    write("templates/ui/EnemyHealthBar.json", obj("EnemyHealthBar", [
        comp("HealthCanvasController", healthImage="./Fill")], [
        obj("Fill", [comp("RectTransform", sizeDelta=[80, 8]),
                     comp("Image", color=[0.85, 0.1, 0.1, 1], type="Filled",
                          fillMethod="Horizontal")])]))


def make_zombies():
    make_zombie_animation()
    make_health_bar()
    paths = {}
    for ztype, (name, health, speed, stop, run, wait, power, scale, hunched) in ZOMBIES.items():
        skin = SKIN[ztype]
        model = obj("Model", [comp("Animator", controller="asset:anim/Zombie")],
                    zombie_model(skin, hunched))
        ragdoll = obj(name + "_Ragdoll", [
            comp("CapsuleCollider", radius=0.3, height=1.7, center=[0, 0.85, 0]),
            comp("Rigidbody", mass=60, angularDrag=0.5)],
            [obj("Model", [], zombie_model(skin, hunched))], tag="Enemy", layer="Enemy",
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
            comp("CapsuleCollider", radius=0.35, height=1.8, center=[0, 0.9, 0])],
            [model, obj("BarAnchor", position=[0, 2.2, 0])],
            tag="Enemy", layer="Enemy", scale=[scale] * 3))
        paths[ztype] = f"template:enemies/{name}"
    # The boss: a powerful zombie twice the size.
    name, health, speed, stop, run, wait, power, _, _ = ZOMBIES["Powerfull_3"]
    boss = obj("Zombie_Boss", [
        comp("ZombieAiController", ragdoll="template:enemies/Zombie_Powerful_Ragdoll",
             health=health * 4, zombieType="Powerfull_3", runSpeed=speed * 0.9, stopingDistance=2.6,
             runningDistance=run, attackWaitTime=wait, hittingPower=power * 2,
             HealthCanvasPrefab="template:ui/EnemyHealthBar", healthCanvasParent="./BarAnchor",
             damageSoundClip="asset:audio/zombie_hit", deadSoundClip="asset:audio/zombie_dead"),
        comp("NavMeshAgent", speed=speed, radius=0.8, height=3.5, acceleration=10),
        comp("CapsuleCollider", radius=0.7, height=3.6, center=[0, 1.8, 0])],
        [obj("Model", [comp("Animator", controller="asset:anim/Zombie")],
             zombie_model([0.35, 0.55, 0.3, 1], False)),
         obj("BarAnchor", position=[0, 2.2, 0])],
        tag="Enemy", layer="Enemy", scale=[2, 2, 2])
    write("templates/enemies/Zombie_Boss.json", boss)
    paths["Boss"] = "template:enemies/Zombie_Boss"
    paths["Tank"] = make_tank()
    paths["Aircraft"] = make_aircraft()
    return paths


def vehicle_health(health):
    return comp("HealthManager", vehicleType="EnemyVehicle", health=health, maxHealth=health,
                HealthCanvasPrefab="template:ui/EnemyHealthBar", healthCanvasParent="./BarAnchor")


def make_tank():
    olive = [0.33, 0.38, 0.22, 1]
    dark = [0.18, 0.2, 0.14, 1]
    write("templates/enemies/Tank.json", obj("Tank", [
        vehicle_health(400),
        comp("ZombieAiController", health=400, runSpeed=2.2, stopingDistance=16,
             runningDistance=40, attackWaitTime=3, hittingPower=0,
             deadSoundClip="asset:audio/explosion", damageSoundClip="asset:audio/zombie_hit"),
        comp("NavMeshAgent", speed=2.2, radius=1.6, height=2, acceleration=4, angularSpeed=60),
        comp("BoxCollider", size=[2.8, 1.6, 4.2], center=[0, 0.8, 0])], [
        obj("Model", [], [
            visual("Hull", "Box", olive, position=(0, 0.7, 0), scale=(2.6, 0.8, 4.0)),
            visual("TrackL", "Box", dark, position=(-1.35, 0.45, 0), scale=(0.5, 0.7, 4.3)),
            visual("TrackR", "Box", dark, position=(1.35, 0.45, 0), scale=(0.5, 0.7, 4.3)),
            obj("Turret", [], [
                visual("Dome", "Cylinder", olive, scale=(1.6, 0.3, 1.6)),
                visual("Barrel", "Cylinder", dark, position=(0, 0.05, 1.6), rotation=(90, 0, 0),
                       scale=(0.22, 1.3, 0.22)),
                obj("Muzzle", position=[0, 0.05, 2.9])], position=[0, 1.35, -0.2])]),
        obj("BarAnchor", position=[0, 2.8, 0])], tag="Enemy", layer="Enemy"))
    return "template:enemies/Tank"


def make_aircraft():
    grey = [0.55, 0.57, 0.6, 1]
    dark = [0.3, 0.32, 0.36, 1]
    write("templates/enemies/Aircraft.json", obj("Aircraft", [
        vehicle_health(250),
        comp("ZombieAiController", health=250, stopingDistance=30,
             deadSoundClip="asset:audio/explosion", damageSoundClip="asset:audio/zombie_hit"),
        comp("BoxCollider", size=[6, 1.2, 5], center=[0, 0, 0])], [
        obj("Model", [], [
            visual("Fuselage", "Capsule", grey, rotation=(90, 0, 0), scale=(0.9, 2.2, 0.9)),
            visual("Wings", "Box", dark, position=(0, 0, 0.2), scale=(6.0, 0.12, 1.2)),
            visual("Tail", "Box", dark, position=(0, 0.5, -1.9), scale=(0.12, 1.0, 0.8)),
            visual("Stabiliser", "Box", dark, position=(0, 0.1, -1.9), scale=(2.0, 0.1, 0.6)),
            visual("Cockpit", "Sphere", [0.2, 0.35, 0.5, 1], position=(0, 0.35, 1.0),
                   scale=(0.6, 0.45, 0.9))], rotation=[0, 180, 0]),
        obj("BarAnchor", position=[0, 1.6, 0])], tag="Enemy", layer="Enemy"))
    return "template:enemies/Aircraft"
