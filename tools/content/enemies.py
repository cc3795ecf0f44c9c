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


def head_hit_box():
    """The head takes shots on its own collider and passes them to the body's controller."""
    return obj("Head", [comp("SphereCollider", radius=0.22), comp("HitBox", isHead=True)],
               position=[0, 1.68, 0.04], tag="Enemy", layer="Enemy")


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
    for ztype, (name, health, speed, stop, run, wait, power, scale, hunched) in ZOMBIES.items():
        skin = SKIN[ztype]
        model = obj("Model", [comp("Animator", controller="asset:anim/Zombie")],
                    zombie_model(skin, hunched))
        side = "LeftRotate" if len(paths) % 2 == 0 else "RightRotate"
        ragdoll = obj(name + "_Ragdoll", [
            comp("CapsuleCollider", radius=0.3, height=1.7, center=[0, 0.85, 0]),
            comp("Rigidbody", mass=60, angularDrag=0.5),
            comp("Animator", controller="asset:anim/Lean"),
            comp("DeadAnimationChooser", deathAnimationType=side)],
            [obj("Model", [], zombie_model(skin, hunched))], layer="Ragdoll",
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
            [model, obj("BarAnchor", position=[0, 2.2, 0]), head_hit_box()],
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


def explosion(name="Explosion"):
    """A fireball with a smoke plume, and the blast's sound picked by CarExplodeSoundHandler."""
    return obj(name, [
        comp("ParticleSystem", playOnAwake=True, loop=False, duration=0.4, startLifetime=0.9,
             startSpeed=7, startSize=1.1, startColor=[1, 0.6, 0.15, 1], gravityModifier=-0.2,
             maxParticles=80, rateOverTime=0, bursts=[{"time": 0, "count": 60}],
             colorOverLifetime={"start": [1, 1, 0.8, 1], "end": [0.3, 0.05, 0, 0]},
             sizeOverLifetime={"start": 0.6, "end": 1.8}, shape={"type": "Sphere", "radius": 0.8}),
        comp("AudioSource", playOnAwake=False, spatialBlend=1),
        comp("CarExplodeSoundHandler", audioClips=["asset:audio/explosion"],
             audioSource="./Explosion")], [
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


def make_tank():
    olive = [0.33, 0.38, 0.22, 1]
    dark = [0.18, 0.2, 0.14, 1]
    shell = shell_template("TankShell", [1, 0.75, 0.3, 1], 0.22, False)
    write("templates/enemies/Tank_Wreck.json", obj("Tank_Wreck", [], [
        visual("Hull", "Box", [0.12, 0.12, 0.1, 1], position=(0, 0.6, 0), scale=(2.6, 0.7, 4.0)),
        visual("Turret", "Cylinder", [0.1, 0.1, 0.09, 1], position=(0.4, 1.1, -0.6),
               rotation=(12, 30, 20), scale=(1.6, 0.3, 1.6)),
        explosion()]))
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
    write("templates/enemies/Aircraft_Wreck.json", obj("Aircraft_Wreck", [
        comp("Rigidbody", mass=800), comp("BoxCollider", size=[2, 1.6, 5])], [
        visual("Body", "Capsule", [0.12, 0.12, 0.11, 1], rotation=(90, 0, 0), scale=(1.6, 2.4, 1.6)),
        explosion()], layer="Ragdoll"))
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
