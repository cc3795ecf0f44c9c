"""The player's convoy vehicle: its body, the rear gunner's camera with the eleven mounted guns,
the tracer and shell ejection, and the blood splashes on the view."""

from common import CONVOY_SPEED, comp, obj, visual, write
from data_assets import GUNS


# Per gun: barrel count, barrel length, barrel thickness, body colour, sound.
GUN_LOOKS = {
    "Revolver": (1, 0.55, 0.07, [0.35, 0.35, 0.38, 1], "gunshot"),
    "Blaster": (1, 0.65, 0.1, [0.2, 0.45, 0.75, 1], "blaster"),
    "Shotgun": (2, 0.75, 0.08, [0.45, 0.3, 0.18, 1], "shotgun"),
    "MachineGun": (1, 0.95, 0.07, [0.2, 0.22, 0.2, 1], "gunshot"),
    "Sniper": (1, 1.25, 0.05, [0.3, 0.35, 0.25, 1], "sniper"),
    "Thumper": (1, 0.6, 0.16, [0.4, 0.4, 0.2, 1], "shotgun"),
    "Minigun": (6, 0.9, 0.04, [0.25, 0.25, 0.28, 1], "gunshot"),
    "Carbine": (1, 0.8, 0.06, [0.28, 0.25, 0.22, 1], "gunshot"),
    "Akimbo": (2, 0.6, 0.06, [0.6, 0.55, 0.2, 1], "gunshot"),
    "Bow": (0, 0.0, 0.0, [0.45, 0.28, 0.12, 1], "bow"),
    "Crossbow": (0, 0.0, 0.0, [0.3, 0.2, 0.12, 1], "bow"),
}


def key(t, v):
    return {"time": t, "value": v}


def make_gun_animation():
    write("assets/anim/gun/Fire.json", {
        "class": "AnimationClip", "length": 1.0, "loop": False,
        "tracks": [{"path": "Model", "property": "localPosition",
                    "keys": [key(0, [0, 0, 0]), key(0.12, [0, 0.015, -0.09]), key(1.0, [0, 0, 0])]},
                   {"path": "Model", "property": "localEulerAngles",
                    "keys": [key(0, [0, 0, 0]), key(0.12, [-6, 0, 0]), key(1.0, [0, 0, 0])]}],
        "events": [{"time": 0, "function": "EnableMuzzleFunc"},
                   {"time": 0, "function": "PlayShootSound"},
                   {"time": 0.3, "function": "DisableMuzzleFunc"}]})
    write("assets/anim/gun/Idle.json", {"class": "AnimationClip", "length": 1.0, "loop": True,
                                        "tracks": []})
    shoot = [{"parameter": "Shoot", "mode": "If"}]
    write("assets/anim/Gun.json", {
        "class": "AnimatorController", "parameters": [{"name": "Shoot", "type": "Trigger"}],
        "defaultState": "Idle",
        "states": [{"name": "Idle", "clip": "asset:anim/gun/Idle"},
                   {"name": "Fire", "clip": "asset:anim/gun/Fire"}],
        "transitions": [{"from": "Idle", "to": "Fire", "conditions": shoot},
                        {"from": "Fire", "to": "Fire", "conditions": shoot},
                        {"from": "Fire", "to": "Idle", "hasExitTime": True, "exitTime": 1}]})
    # The spent casing flies out to the right at every shot.
    write("assets/anim/gun/Eject.json", {
        "class": "AnimationClip", "length": 0.35, "loop": False,
        "tracks": [{"path": "Casing", "property": "localPosition",
                    "keys": [key(0, [0, 0, 0]), key(0.15, [0.25, 0.12, -0.05]), key(0.35, [0.4, -0.3, -0.1])]},
                   {"path": "Casing", "property": "localEulerAngles",
                    "keys": [key(0, [0, 0, 0]), key(0.35, [200, 90, 0])]},
                   {"path": "Casing", "property": "active",
                    "keys": [key(0, True), key(0.34, False)]}]})
    write("assets/anim/gun/Rest.json", {
        "class": "AnimationClip", "length": 1.0, "loop": True,
        "tracks": [{"path": "Casing", "property": "active", "keys": [key(0, False)]}]})
    write("assets/anim/Shells.json", {
        "class": "AnimatorController", "parameters": [{"name": "Shoot", "type": "Trigger"}],
        "defaultState": "Rest",
        "states": [{"name": "Rest", "clip": "asset:anim/gun/Rest"},
                   {"name": "Eject", "clip": "asset:anim/gun/Eject"}],
        "transitions": [{"from": "Rest", "to": "Eject", "conditions": shoot},
                        {"from": "Eject", "to": "Eject", "conditions": shoot},
                        {"from": "Eject", "to": "Rest", "hasExitTime": True, "exitTime": 1}]})


def make_tracer():
    write("templates/effects/Tracer.json", obj("Tracer", [
        comp("LineRenderer", positions=[[0, 0, 0], [0, 0, 1]], startWidth=0.025, endWidth=0.012,
             startColor=[1, 0.95, 0.6, 1], endColor=[1, 0.6, 0.2, 0.2], useWorldSpace=True),
        comp("waitAndDestroy", waitTime=0.07)]))


def gun_model(name):
    barrels, length, thick, color, _ = GUN_LOOKS[name]
    dark = [0.12, 0.12, 0.13, 1]
    parts = [visual("Body", "Box", color, position=(0, 0, 0.1), scale=(0.13, 0.14, 0.42)),
             visual("Receiver", "Box", dark, position=(0, 0.085, 0.05), scale=(0.09, 0.03, 0.3)),
             visual("Sight", "Box", dark, position=(0, 0.12, 0.2), scale=(0.02, 0.05, 0.02)),
             visual("Shroud", "Cylinder", dark, position=(0, 0.03, 0.33), rotation=(90, 0, 0),
                    scale=(0.1, 0.04, 0.1)),
             visual("Grip", "Box", dark, position=(0, -0.14, -0.05), rotation=(15, 0, 0),
                    scale=(0.07, 0.2, 0.09))]
    if barrels == 0:  # bows: limbs and a string
        parts += [visual("LimbTop", "Box", color, position=(0, 0.22, 0.35), rotation=(-20, 0, 0),
                         scale=(0.04, 0.45, 0.05)),
                  visual("LimbBottom", "Box", color, position=(0, -0.22, 0.35), rotation=(20, 0, 0),
                         scale=(0.04, 0.45, 0.05)),
                  visual("Bolt", "Cylinder", [0.8, 0.75, 0.6, 1], position=(0, 0.02, 0.5),
                         rotation=(90, 0, 0), scale=(0.025, 0.3, 0.025))]
        if name == "Crossbow":
            parts[0] = visual("Body", "Box", color, position=(0, 0, 0.2), scale=(0.12, 0.1, 0.7))
        muzzle_z = 0.8
    else:
        for i in range(barrels):
            offset = (i - (barrels - 1) / 2) * (thick * 1.6)
            if barrels == 6:
                import math
                a = i * math.pi / 3
                pos = (0.045 * math.cos(a), 0.02 + 0.045 * math.sin(a), 0.35 + length / 2)
            else:
                pos = (offset, 0.03, 0.35 + length / 2)
            parts.append(visual(f"Barrel{i}", "Cylinder", dark, position=pos, rotation=(90, 0, 0),
                                scale=(thick, length / 2, thick)))
        muzzle_z = 0.38 + length
    flash = obj("Muzzle", [comp("MeshFilter", primitive="Sphere"),
                           comp("MeshRenderer", materials=[{"shader": "Unlit",
                                                            "color": [1, 0.85, 0.35, 1]}]),
                           comp("Light", type="Point", color=[1, 0.75, 0.35, 1], intensity=2.5,
                                range=6)],
                position=[0, 0.03, muzzle_z], scale=[0.1, 0.1, 0.18], active=False)
    return parts, flash


def make_gun(index, spec_path):
    name = GUNS[index][0]
    parts, flash = gun_model(name)
    sound = GUN_LOOKS[name][4]
    return obj(f"Gun{index}_{name}", [
        comp("Gun", gunSpecifications=spec_path, TargetedTags=["Enemy"],
             layerMask=["Default", "Ground", "Enemy"], range=100,
             muzzle=f"PlayerRig/Car/Camera/GunMount/Gun{index}_{name}/Muzzle",
             bullet="template:effects/Tracer", shootSound=f"asset:audio/{sound}",
             reloadSound="asset:audio/reload"),
        comp("Animator", controller="asset:anim/Gun"),
        comp("GunController"), comp("GunEffectsManager")],
        [obj("Model", [], parts), flash], active=index == 0)


def blood_container():
    spots = [(-0.17, 0.08), (0.19, 0.1), (-0.12, -0.09), (0.15, -0.07), (0.0, 0.12), (0.02, -0.1)]
    splashes = [obj(f"Splash{i}", [comp("SpriteRenderer", sprite="pictures/blood_splash.png",
                                        color=[1, 1, 1, 0], size=[0.17, 0.17]),
                                   comp("BloodImageFadeWithTime")],
                    position=[x, y, 0.32], rotation=[0, 0, 47 * i], active=False)
                for i, (x, y) in enumerate(spots)]
    return obj("Blood", [comp("BloodImagesHandler",
                              bloodImages=[f"PlayerRig/Car/Camera/Blood/Splash{i}"
                                           for i in range(len(spots))])], splashes)


def player_rig(guns):
    make_gun_animation()
    make_tracer()
    body = [0.62, 0.55, 0.2, 1]
    dark = [0.12, 0.12, 0.14, 1]
    wheels = [visual(f"Wheel{n}", "Cylinder", dark, position=(x, 0.45, z), rotation=(0, 0, 90),
                     scale=(0.9, 0.2, 0.9))
              for n, (x, z) in enumerate([(-1.15, 1.4), (1.15, 1.4), (-1.15, -1.4), (1.15, -1.4)])]
    gun_objects = [make_gun(i, g) for i, g in enumerate(guns)]
    camera = obj("Camera", [
        comp("Camera", fieldOfView=62, nearClipPlane=0.1, farClipPlane=400, clearFlags="Skybox"),
        comp("AudioListener"), comp("CameraMovement", turnSpeed=4)], [
        obj("GunMount", [], gun_objects + [
            obj("Shells", [comp("Animator", controller="asset:anim/Shells")], [
                dict(visual("Casing", "Cylinder", [0.85, 0.65, 0.2, 1], scale=(0.02, 0.035, 0.02)),
                     active=False)], position=[0.08, 0.05, 0.2])],
            position=[0.3, -0.4, 0.85], scale=[0.75, 0.75, 0.75]),
        blood_container()], tag="MainCamera", position=[0, 3.0, -0.6], rotation=[8, 180, 0])
    return obj("PlayerRig", [comp("Turn_Move", MoveZ=CONVOY_SPEED, World=True)], [
        lead_vehicle(), intro_camera(),
        obj("Car", [comp("PlayerCarController",
                         GunsReferences=[f"PlayerRig/Car/Camera/GunMount/{g['name']}"
                                         for g in gun_objects]),
                    comp("HealthManager", vehicleType="PlayerVehicle", health=1000),
                    comp("BoxCollider", size=[2.3, 1.8, 4.6], center=[0, 0.9, 0]),
                    comp("Rigidbody", isKinematic=True, useGravity=False)], [
            visual("Body", "Box", body, position=(0, 0.9, 0.6), scale=(2.2, 0.9, 3.2)),
            visual("Hood", "Box", body, position=(0, 1.05, 1.9), scale=(2.1, 0.5, 1.0)),
            visual("Cab", "Box", [0.3, 0.38, 0.45, 1], position=(0, 1.7, 0.7), scale=(2.0, 0.8, 1.6)),
            visual("Bed", "Box", [0.35, 0.3, 0.15, 1], position=(0, 1.0, -1.5), scale=(2.2, 0.5, 1.6)),
            visual("Turret", "Cylinder", dark, position=(0, 2.2, -0.6), scale=(0.9, 0.25, 0.9)),
            visual("GunPost", "Cylinder", dark, position=(0, 2.55, -0.6), scale=(0.15, 0.3, 0.15)),
            camera] + wheels + truck_bed(), tag="Player", layer="Player"),
    ])


def truck_bed():
    """What the gunner sees of the own truck at the bottom of the view: the bed's rails and
    tailgate, sandbags along it and ammunition crates."""
    wood = [0.42, 0.3, 0.18, 1]
    sand = [0.62, 0.55, 0.38, 1]
    olive = [0.3, 0.34, 0.2, 1]
    rails = [visual(f"Rail{n}", "Box", wood, position=(x, 1.5, -1.5), scale=(0.08, 0.5, 1.6))
             for n, x in enumerate((-1.06, 1.06))]
    bags = [visual(f"Sandbag{i}", "Capsule", sand, position=(x, 1.86, -2.22), rotation=(0, 0, 90),
                   scale=(0.32, 0.36, 0.3)) for i, x in enumerate((-0.72, 0, 0.72))]
    return rails + bags + [
        visual("Tailgate", "Box", wood, position=(0, 1.5, -2.28), scale=(2.2, 0.5, 0.08)),
        visual("CrateA", "Box", olive, position=(-0.6, 1.45, -1.2), rotation=(0, 12, 0),
               scale=(0.6, 0.4, 0.45)),
        visual("CrateB", "Box", olive, position=(0.55, 1.42, -1.7), rotation=(0, -8, 0),
               scale=(0.5, 0.35, 0.4)),
        visual("Stripe", "Box", [0.85, 0.75, 0.2, 1], position=(0, 1.52, -2.33),
               scale=(1.2, 0.08, 0.02), shader="Unlit")]


def lead_vehicle():
    """The convoy's lead: an armoured car a dozen metres ahead of the gunner's truck, driving
    with it. It carries no collider, so the road's gates and the horde ignore it."""
    drab = [0.3, 0.33, 0.24, 1]
    dark = [0.12, 0.12, 0.14, 1]
    wheels = [visual(f"Wheel{n}", "Cylinder", dark, position=(x, 0.5, z), rotation=(0, 0, 90),
                     scale=(1.0, 0.25, 1.0))
              for n, (x, z) in enumerate([(-1.2, 1.6), (1.2, 1.6), (-1.2, -1.6), (1.2, -1.6)])]
    return obj("LeadVehicle", [], [
        visual("Hull", "Box", drab, position=(0, 1.2, 0), scale=(2.4, 1.2, 4.8)),
        visual("Nose", "Box", drab, position=(0, 1.0, 2.7), rotation=(-25, 0, 0),
               scale=(2.3, 0.9, 1.0)),
        visual("Roof", "Box", [0.26, 0.29, 0.21, 1], position=(0, 2.0, -0.3), scale=(2.0, 0.5, 3.0)),
        visual("Hatch", "Cylinder", dark, position=(0, 2.35, 0.3), scale=(0.8, 0.12, 0.8)),
        visual("Antenna", "Cylinder", dark, position=(0.8, 3.1, -1.5), scale=(0.03, 0.9, 0.03)),
        visual("TailLightL", "Box", [0.9, 0.1, 0.08, 1], position=(-0.9, 1.3, -2.42),
               scale=(0.3, 0.15, 0.03), shader="Unlit"),
        visual("TailLightR", "Box", [0.9, 0.1, 0.08, 1], position=(0.9, 1.3, -2.42),
               scale=(0.3, 0.15, 0.03), shader="Unlit")] + wheels, position=[0, 0, 13])


INTRO_SECONDS = 3.0


def intro_camera():
    """At the start of a level a camera behind and above the convoy glides in for a few
    seconds, showing the gunner's truck and the lead vehicle, then gives way to the gunner (it
    draws over the gunner's view and is gone before the first wave arrives)."""
    return obj("Intro", [], [
        obj("IntroCamera", [
            comp("Camera", fieldOfView=55, nearClipPlane=0.2, farClipPlane=300, depth=10,
                 clearFlags="Skybox"),
            comp("CutSceneFollowCamera", targetPosition="PlayerRig/Intro/IntroTarget",
                 waitTime=0.6, hideWhileShown=["HUD/Controls/Vehicle/Crosshair",
                                                 "HUD/Controls/Vehicle/CrosshairDot"]),
            comp("DestroyGameObjectAfterTime", waitTime=INTRO_SECONDS)],
            position=[6, 5.5, -14], rotation=[12, -17, 0]),
        obj("IntroTarget", position=[4, 4.2, -9])])
