"""The on-foot player rig: the body with its cameras, the sniper's view model with its clips, the
grenade thrower and the knife, the on-foot HUD (crosshair, grenades, pain overlay, touch layout),
the kit's templates (grenade, casing, impact effects per surface, ammunition box) and the sounds
of the body. The gameplay scene hosts this rig beside the vehicle's; a level's template says
which one plays."""

from common import comp, obj, rect, stretch, text, image, button, call, visual, write
from data_assets import GUNS, layer

PLAYER = "OnFootPlayer"
CAMERA = f"{PLAYER}/Head/Camera"
WEAPONS = f"{CAMERA}/WeaponRoot"
SNIPER_SLOT = [g[0] for g in GUNS].index("Sniper")
SNIPER = f"{WEAPONS}/Sniper{SNIPER_SLOT}"
HUD = "HUD/Controls/OnFoot"
WEAPON_LAYER = "Weapon"
SHOT_MASK = ["Default", "Ground", "Enemy"]

WHITE = [1, 1, 1, 1]
DISC = "pictures/disc.png"  # a filled round picture for the touch controls
GOLD = [1.0, 0.8, 0.2, 1]


def key(t, v):
    return {"time": t, "value": v}


def clip(path, length, tracks, loop=False):
    write(f"assets/{path}.json", {"class": "AnimationClip", "length": length, "loop": loop,
                                  "tracks": tracks})
    return f"asset:{path}"


def track(path, prop, keys):
    return {"path": path, "property": prop, "keys": [key(t, v) for t, v in keys]}


# ---- sounds -----------------------------------------------------------------------------

def steps(note_length, cutoff, gain):
    return [{"wave": "noise", "frequency": 0, "start": 0, "notes": ["C3", "-"],
             "noteLength": note_length, "duration": 0.09, "attack": 0.003, "decay": 0.07,
             "sustain": 0.0, "release": 0.02, "gain": gain, "cutoff": cutoff}]


SOUNDS = {
    "step_walk": steps(0.26, 700, 0.45),
    "step_run": steps(0.17, 900, 0.55),
    "step_crouch": steps(0.4, 450, 0.3),
    "ladder_climb": [layer("square", 180, 0.06, gain=0.25, cutoff=900),
                     layer("square", 150, 0.06, start=0.3, gain=0.25, cutoff=900)],
    "jump": [layer("noise", 0, 0.12, decay=0.1, sustain=0.0, cutoff=1200, gain=0.4)],
    "land": [layer("noise", 0, 0.18, decay=0.15, sustain=0.0, cutoff=500, gain=0.7),
             layer("sine", 70, 0.15, end_freq=45, gain=0.5)],
    "hurt_1": [layer("saw", 260, 0.3, end_freq=180, gain=0.5, cutoff=1400, vibratoRate=9,
                     vibratoDepth=1.0)],
    "hurt_2": [layer("saw", 220, 0.35, end_freq=150, gain=0.5, cutoff=1200, vibratoRate=7,
                     vibratoDepth=1.5)],
    "hurt_3": [layer("saw", 300, 0.25, end_freq=210, gain=0.5, cutoff=1600, vibratoRate=11,
                     vibratoDepth=0.8)],
    "dry_fire": [layer("square", 3000, 0.02, gain=0.4, release=0.005)],
    "bolt": [layer("noise", 0, 0.05, cutoff=3500, gain=0.5),
             layer("square", 900, 0.03, start=0.18, gain=0.35),
             layer("noise", 0, 0.05, start=0.3, cutoff=3000, gain=0.5)],
    "draw": [layer("noise", 0, 0.12, cutoff=2500, end_cutoff=800, gain=0.35)],
    "swing": [layer("noise", 0, 0.2, cutoff=2000, end_cutoff=5000, gain=0.35, attack=0.05)],
    "pickup": [layer("triangle", 700, 0.06, gain=0.45), layer("triangle", 1050, 0.08, start=0.07,
                                                               gain=0.45)],
}


def make_sounds():
    for name, layers in SOUNDS.items():
        write(f"assets/audio/{name}.json",
              {"class": "AudioClip", "recipe": {"seed": 11, "layers": layers}})


# ---- clips and controllers ----------------------------------------------------------------

REST = [0, 0, 0]


def make_sniper_clips():
    base = "anim/weapons/sniper"
    clips = {
        "Ready": clip(f"{base}/Ready", 0.55, [
            track("Model", "localPosition", [(0, [0, -0.3, -0.1]), (0.45, REST)]),
            track("Model", "localEulerAngles", [(0, [35, 0, 15]), (0.45, REST)])]),
        "Fire": clip(f"{base}/Fire", 0.25, [
            track("Model", "localEulerAngles", [(0, REST), (0.04, [-9, 0, 1]), (0.25, REST)]),
            track("Model", "localPosition", [(0, REST), (0.04, [0, 0.01, -0.05]), (0.25, REST)])]),
        "Bolt": clip(f"{base}/Bolt", 0.6, [
            track("Model/Bolt", "localPosition", [(0, [0.045, 0.02, -0.02]), (0.15, [0.045, 0.02, -0.02]),
                                                  (0.3, [0.045, 0.02, -0.14]),
                                                  (0.45, [0.045, 0.02, -0.02])]),
            track("Model/Bolt", "localEulerAngles", [(0, REST), (0.12, [0, 0, 70]),
                                                     (0.48, [0, 0, 70]), (0.58, REST)]),
            track("Model", "localEulerAngles", [(0, REST), (0.2, [-3, 4, -10]), (0.6, REST)])]),
        "Reload": clip(f"{base}/Reload", 1.8, [
            track("Model", "localEulerAngles", [(0, REST), (0.3, [-12, 10, 28]), (1.5, [-12, 10, 28]),
                                                (1.8, REST)]),
            track("Model", "localPosition", [(0, REST), (0.3, [-0.03, -0.05, 0]), (1.5, [-0.03, -0.05, 0]),
                                             (1.8, REST)]),
            track("Model/Magazine", "localPosition", [(0, [0, -0.07, 0.1]), (0.4, [0, -0.07, 0.1]),
                                                      (0.7, [0, -0.35, 0.05]), (1.1, [0, -0.35, 0.05]),
                                                      (1.4, [0, -0.07, 0.1])])]),
        "Hide": clip(f"{base}/Hide", 0.3, [
            track("Model", "localPosition", [(0, REST), (0.3, [0, -0.35, -0.1])]),
            track("Model", "localEulerAngles", [(0, REST), (0.3, [40, 0, 10])])]),
    }
    return clips


def make_kit_clips():
    throw = clip("anim/weapons/grenade/Throw", 0.8, [
        track("Hand", "localPosition", [(0, [0.15, -0.35, 0.2]), (0.25, [0.2, -0.05, -0.05]),
                                        (0.4, [0.05, 0.0, 0.45]), (0.8, [0.15, -0.4, 0.25])]),
        track("Hand/Ball", "active", [(0, True), (0.34, False)])])
    stab = clip("anim/weapons/knife/Stab", 0.45, [
        track("Knife", "localPosition", [(0, [0.2, -0.3, 0.2]), (0.12, [0.12, -0.12, 0.2]),
                                         (0.2, [0.02, -0.08, 0.55]), (0.45, [0.2, -0.3, 0.2])]),
        track("Knife", "localEulerAngles", [(0, [20, -20, 0]), (0.2, [0, 0, 0]), (0.45, [20, -20, 0])])])
    return throw, stab


def make_rig_controllers():
    """The head bobs and the weapon sways with the body's "speed"; a jump dips both."""
    def bob(name, path_amp, rate):
        a, r = path_amp, rate
        idle = clip(f"anim/player/{name}Idle", 3.0, [
            track("", "localPosition", [(0, REST), (1.5, [0, a * 0.25, 0]), (3.0, REST)])], loop=True)
        walk = clip(f"anim/player/{name}Walk", r, [
            track("", "localPosition", [(0, REST), (r * 0.25, [a, -a, 0]), (r * 0.5, REST),
                                        (r * 0.75, [-a, -a, 0]), (r, REST)])], loop=True)
        jump = clip(f"anim/player/{name}Jump", 0.4, [
            track("", "localPosition", [(0, REST), (0.15, [0, -a * 3, 0]), (0.4, REST)])])
        write(f"assets/anim/player/{name}.json", {
            "class": "AnimatorController", "defaultState": "Idle",
            "parameters": [{"name": "grounded", "type": "Bool", "default": True},
                           {"name": "speed", "type": "Float"}, {"name": "jump", "type": "Bool"}],
            "states": [{"name": "Idle", "clip": idle}, {"name": "Walk", "clip": walk},
                       {"name": "Jump", "clip": jump}],
            "transitions": [
                {"from": "Any", "to": "Jump", "duration": 0.05,
                 "conditions": [{"parameter": "jump", "mode": "If"}]},
                {"from": "Jump", "to": "Idle", "hasExitTime": True, "exitTime": 1, "duration": 0.1},
                {"from": "Idle", "to": "Walk", "duration": 0.2,
                 "conditions": [{"parameter": "speed", "mode": "Greater", "threshold": 0.6}]},
                {"from": "Walk", "to": "Idle", "duration": 0.3,
                 "conditions": [{"parameter": "speed", "mode": "Less", "threshold": 0.4}]}]})
        return f"asset:anim/player/{name}"
    return bob("Head", 0.035, 0.6), bob("WeaponSway", 0.012, 0.6)


# ---- templates ----------------------------------------------------------------------------

# Impact effects by surface: particle colour, count, speed, and the mark left on the surface.
IMPACTS = {
    "Normal": ([0.55, 0.45, 0.32, 1], 10, 2.5, [0.15, 0.12, 0.1, 1]),
    "Concrete": ([0.7, 0.7, 0.68, 1], 14, 3.0, [0.2, 0.2, 0.2, 1]),
    "Wood": ([0.55, 0.35, 0.15, 1], 12, 3.0, [0.18, 0.1, 0.05, 1]),
    "Metal": ([1.0, 0.85, 0.3, 1], 16, 5.0, [0.1, 0.1, 0.12, 1]),
    "Glass": ([0.75, 0.9, 1.0, 1], 14, 3.5, [0.5, 0.6, 0.7, 1]),
    "Water": ([0.5, 0.65, 0.9, 1], 18, 2.5, None),
    "Blood": ([0.55, 0.02, 0.02, 1], 16, 3.0, None),
    "Melee": ([0.6, 0.6, 0.6, 1], 8, 1.5, None),
    "NoDecal": ([0.6, 0.55, 0.45, 1], 8, 2.0, None),
}


def make_impacts():
    paths = {}
    for name, (color, count, speed, mark) in IMPACTS.items():
        parts = []
        if mark:
            parts.append(visual("Mark", "Plane", mark, position=(0, 0.01, 0),
                                scale=(0.012, 1, 0.012), shader="Unlit"))
        write(f"templates/effects/Impact{name}.json", obj(f"Impact{name}", [
            comp("ParticleSystem", playOnAwake=True, loop=False, duration=0.2, startLifetime=0.45,
                 startSpeed=speed, startSize=0.05, startColor=color, gravityModifier=1.2,
                 maxParticles=40, rateOverTime=0, bursts=[{"time": 0, "count": count}],
                 shape={"type": "Cone", "angle": 30, "radius": 0.02}),
            comp("DestroyGameObjectAfterTime", waitTime=4)], parts,
            rotation=None))
        paths[name] = f"template:effects/Impact{name}"
    return paths


def make_kit_templates():
    write("templates/effects/Casing.json", obj("Casing", [
        comp("CapsuleCollider", radius=0.008, height=0.05, direction=2),
        comp("Rigidbody", mass=0.02, drag=0.2, angularDrag=0.2),
        comp("DestroyGameObjectAfterTime", waitTime=3)],
        [visual("Mesh", "Cylinder", [0.85, 0.65, 0.2, 1], rotation=(90, 0, 0),
                scale=(0.012, 0.025, 0.012))], layer="Ragdoll"))
    write("templates/effects/GrenadeBlast.json", obj("GrenadeBlast", [
        comp("ParticleSystem", playOnAwake=True, loop=False, duration=0.4, startLifetime=0.9,
             startSpeed=9, startSize=0.6, startColor=[1, 0.6, 0.2, 1], gravityModifier=-0.2,
             maxParticles=150, rateOverTime=0, bursts=[{"time": 0, "count": 90}],
             colorOverLifetime={"start": [1, 0.9, 0.5, 1], "end": [0.2, 0.2, 0.2, 0]},
             sizeOverLifetime={"start": 1, "end": 2.5}, shape={"type": "Sphere", "radius": 0.5}),
        comp("Light", type="Point", color=[1, 0.7, 0.3, 1], intensity=4, range=14),
        comp("AudioSource", clip="asset:audio/explosion", playOnAwake=True, spatialBlend=1,
             minDistance=4, maxDistance=80),
        comp("DestroyGameObjectAfterTime", waitTime=2.5)]))
    write("templates/effects/Grenade.json", obj("Grenade", [
        comp("SphereCollider", radius=0.07),
        comp("Rigidbody", mass=0.4, drag=0.1, angularDrag=0.5),
        comp("Grenade", fuse=2.0, radius=7, damage=420, force=1500,
             mask=["Default", "Enemy", "Ragdoll"],
             explosionEffect="template:effects/GrenadeBlast")],
        [visual("Body", "Sphere", [0.2, 0.28, 0.15, 1], scale=(0.12, 0.14, 0.12)),
         visual("Pin", "Box", [0.6, 0.6, 0.6, 1], position=(0, 0.08, 0), scale=(0.03, 0.03, 0.03))],
        layer="Projectile"))
    write("templates/pickups/AmmoBox.json", ammo_box())
    write("templates/ui/WeaponPicture.json", obj("WeaponPicture", [
        comp("RectTransform", sizeDelta=[150, 72]), comp("Image", color=WHITE, raycastTarget=False)]))


def ammo_box(amount=24):
    return obj("AmmoBox", [
        comp("BoxCollider", isTrigger=True, size=[1.2, 1.4, 1.2], center=[0, 0.7, 0]),
        comp("Rigidbody", isKinematic=True, useGravity=False),
        comp("AmmoPickup", weaponNumber=-1, amount=amount)], [
        visual("Crate", "Box", [0.32, 0.4, 0.22, 1], position=(0, 0.2, 0), scale=(0.6, 0.4, 0.4)),
        visual("Lid", "Box", [0.25, 0.32, 0.17, 1], position=(0, 0.42, 0), scale=(0.62, 0.05, 0.42)),
        visual("Band", "Box", [0.95, 0.75, 0.2, 1], position=(0, 0.22, 0.205), scale=(0.5, 0.08, 0.01),
               shader="Unlit")], tag="Untagged")


# ---- the view model -------------------------------------------------------------------------

def wv(name, primitive, color, position, scale, rotation=None, children=()):
    """A part of a view model: drawn by the weapon camera only."""
    return visual(name, primitive, color, position=position, scale=scale, rotation=rotation,
                  layer=WEAPON_LAYER, children=children)


def sniper_model():
    wood = [0.36, 0.22, 0.12, 1]
    steel = [0.3, 0.31, 0.33, 1]
    dark = [0.13, 0.13, 0.14, 1]
    glass = [0.3, 0.55, 0.7, 1]
    return obj("Model", [], [
        wv("Stock", "Box", wood, (0, -0.045, -0.28), (0.055, 0.09, 0.3), rotation=(-6, 0, 0)),
        wv("Grip", "Box", wood, (0, -0.08, -0.07), (0.045, 0.11, 0.06), rotation=(18, 0, 0)),
        wv("Forend", "Box", wood, (0, -0.02, 0.2), (0.05, 0.05, 0.36)),
        wv("Receiver", "Box", steel, (0, 0.015, -0.02), (0.05, 0.05, 0.22)),
        wv("Barrel", "Cylinder", steel, (0, 0.02, 0.5), (0.022, 0.33, 0.022), rotation=(90, 0, 0)),
        wv("Brake", "Cylinder", dark, (0, 0.02, 0.84), (0.032, 0.03, 0.032), rotation=(90, 0, 0)),
        wv("Trigger", "Box", dark, (0, -0.045, -0.04), (0.01, 0.03, 0.02)),
        wv("ScopeTube", "Cylinder", dark, (0, 0.075, 0.0), (0.032, 0.14, 0.032), rotation=(90, 0, 0)),
        wv("ScopeFront", "Cylinder", dark, (0, 0.075, 0.15), (0.046, 0.03, 0.046), rotation=(90, 0, 0)),
        wv("ScopeBack", "Cylinder", dark, (0, 0.075, -0.13), (0.04, 0.025, 0.04), rotation=(90, 0, 0)),
        wv("Lens", "Cylinder", glass, (0, 0.075, -0.156), (0.034, 0.002, 0.034), rotation=(90, 0, 0)),
        wv("MountA", "Box", steel, (0, 0.05, 0.07), (0.02, 0.025, 0.02)),
        wv("MountB", "Box", steel, (0, 0.05, -0.07), (0.02, 0.025, 0.02)),
        wv("Magazine", "Box", dark, (0, -0.07, 0.1), (0.035, 0.07, 0.07)),
        obj("Bolt", [], [wv("Handle", "Cylinder", steel, (0.03, 0, 0), (0.012, 0.03, 0.012),
                            rotation=(0, 0, 90)),
                         wv("Knob", "Sphere", steel, (0.062, 0, 0), (0.022, 0.022, 0.022))],
            position=[0.045, 0.02, -0.02]),
        obj("Muzzle", [comp("MeshFilter", primitive="Sphere"),
                       comp("MeshRenderer", materials=[{"shader": "Unlit",
                                                        "color": [1, 0.85, 0.4, 1]}]),
                       comp("Light", type="Point", color=[1, 0.75, 0.35, 1], intensity=3, range=8)],
            position=[0, 0.02, 0.9], scale=[0.07, 0.07, 0.16], layer=WEAPON_LAYER, active=False),
        obj("MuzzleSmoke", [comp("ParticleSystem", playOnAwake=False, loop=False, duration=0.5,
                                 startLifetime=0.8, startSpeed=0.5, startSize=0.12,
                                 startColor=[0.8, 0.8, 0.8, 0.35], gravityModifier=-0.05,
                                 maxParticles=20, rateOverTime=0,
                                 colorOverLifetime={"start": [1, 1, 1, 0.4], "end": [1, 1, 1, 0]},
                                 shape={"type": "Sphere", "radius": 0.02})],
            position=[0, 0.02, 0.9], layer=WEAPON_LAYER),
        obj("ShellPos", position=[0.05, 0.03, -0.02]),
    ], scale=[0.6, 0.6, 0.6])


def sniper(clips, guns):
    return obj(f"Sniper{SNIPER_SLOT}", [
        comp("sniper", deathType="Ragdoll",
             weaponSpecs={"damage": 90, "fireAnimSpeed": 1, "reloadSpeed": 1},
             normalposition=[0.13, -0.115, 0.4], aimposition=[0, -0.045, 0.36],
             retractPos=[0.11, -0.4, 0.3], runposition=[0.06, -0.14, 0.3], runXrotation=18,
             runYrotation=-35, aimFOV=40, normalFOV=65, weaponnormalFOV=50, weaponaimFOV=36,
             speed=2.5, myAudioSource=f"{SNIPER}/Sounds", fireAudioSource=f"{SNIPER}/FireSound",
             emptySound="asset:audio/dry_fire", fireSound="asset:audio/sniper",
             readySound="asset:audio/bolt", reloadSound="asset:audio/reload",
             projectilecount=1, inaccuracy=0.03, spreadNormal=0.03, spreadAim=0.004, force=600,
             range=150, recoil=5, fireAnim=clips["Fire"], reloadAnim=clips["Reload"],
             readyAnim=clips["Ready"], ejectshellAnim=clips["Bolt"], hideAnim=clips["Hide"],
             shell="template:effects/Casing", shellPos=f"{SNIPER}/Model/ShellPos",
             shellejectdelay=0.25, ammo=40, currentammo=8, clipSize=8,
             muzzle=f"{SNIPER}/Model/Muzzle", muzzlesmoke=f"{SNIPER}/Model/MuzzleSmoke",
             clipShell=f"{SNIPER}/Model/Magazine", weaponcamera=f"{CAMERA}/WeaponCamera",
             recoilCamera=CAMERA, grenadethrower=f"{WEAPONS}/GrenadeThrower",
             meleeweapon=f"{WEAPONS}/Knife", rayfirer=f"{CAMERA}/RayFirer", player=PLAYER),
        comp("Animation", clip=clips["Ready"], clips=list(clips.values()),
             playAutomatically=False)], [
        sniper_model(),
        obj("Sounds", [comp("AudioSource", playOnAwake=False)]),
        obj("FireSound", [comp("AudioSource", playOnAwake=False)]),
    ], position=[0.13, -0.115, 0.4], active=False)


def kit_objects(throw, stab, impacts):
    skin = [0.78, 0.6, 0.48, 1]
    sleeve = [0.25, 0.3, 0.22, 1]
    hand = lambda name, extra: obj(name, [], [
        wv("Sleeve", "Box", sleeve, (0, -0.05, -0.12), (0.08, 0.08, 0.22)),
        wv("Fist", "Sphere", skin, (0, 0, 0), (0.08, 0.07, 0.09))] + extra)
    grenade_hand = hand("Hand", [wv("Ball", "Sphere", [0.2, 0.28, 0.15, 1], (0, 0.04, 0.03),
                                    (0.07, 0.08, 0.07))])
    knife_hand = hand("Knife", [wv("Blade", "Box", [0.75, 0.77, 0.8, 1], (0, 0.02, 0.12),
                                   (0.012, 0.03, 0.16)),
                                wv("Hilt", "Box", [0.1, 0.1, 0.1, 1], (0, 0.01, 0.03),
                                   (0.02, 0.03, 0.05))])
    melee_firer = comp("raycastfire", mask=SHOT_MASK, enemyMask="nothing",
                       TargetedTags=["Enemy"], impactblood=impacts["Blood"], impactmelee=impacts["Melee"])
    return [
        obj("GrenadeThrower", [comp("GrenadeThrower", grenadePrefab="template:effects/Grenade",
                                    throwPoint=f"{WEAPONS}/GrenadeThrower/Release",
                                    throwDelay=0.35, throwSpeed=15, throwUp=3.5),
                               comp("Animation", clip=throw, clips=[throw],
                                    playAutomatically=False)],
            [grenade_hand, obj("Release", position=[0.1, 0.05, 0.7])], active=False),
        obj("Knife", [comp("MeleeWeapon", strikeDelay=0.15, swingSound="asset:audio/swing"),
                      comp("Animation", clip=stab, clips=[stab], playAutomatically=False),
                      comp("AudioSource", playOnAwake=False)],
            [knife_hand, obj("Firer", [melee_firer])], active=False),
    ]


def blood():
    spots = [(-0.17, 0.08), (0.19, 0.1), (-0.12, -0.09), (0.15, -0.07), (0.0, 0.12), (0.02, -0.1)]
    splashes = [obj(f"Splash{i}", [comp("SpriteRenderer", sprite="pictures/blood_splash.png",
                                        color=[1, 1, 1, 0], size=[0.17, 0.17]),
                                   comp("BloodImageFadeWithTime")],
                    position=[x, y, 0.32], rotation=[0, 0, 47 * i], active=False)
                for i, (x, y) in enumerate(spots)]
    return obj("Blood", [comp("BloodImagesHandler",
                              bloodImages=[f"{CAMERA}/Blood/Splash{i}" for i in range(len(spots))])],
               splashes)


def player_rig(guns):
    """The on-foot player (inactive until a level played on foot turns it on)."""
    make_sounds()
    clips = make_sniper_clips()
    throw, stab = make_kit_clips()
    head_ctrl, sway_ctrl = make_rig_controllers()
    impacts = make_impacts()
    make_kit_templates()
    weapons = [None] * len(guns)
    weapons[SNIPER_SLOT] = SNIPER
    firer = comp("raycastfire", mask=SHOT_MASK, enemyMask=["Enemy"], TargetedTags=["Enemy"],
                 waitTimeBtwFire=0.05, lineprefab="template:effects/Tracer",
                 impactnormal=impacts["Normal"], impactconcrete=impacts["Concrete"],
                 impactwood=impacts["Wood"], impactblood=impacts["Blood"],
                 impactwater=impacts["Water"], impactmetal=impacts["Metal"],
                 impactglass=impacts["Glass"], impactmelee=impacts["Melee"],
                 impactnodecal=impacts["NoDecal"])
    camera = obj("Camera", [
        comp("Camera", fieldOfView=65, nearClipPlane=0.05, farClipPlane=400, clearFlags="Skybox",
             cullingMask=["Default", "TransparentFX", "Ignore Raycast", "Water", "Player", "Enemy",
                          "Ground", "Projectile", "Ragdoll"]),
        comp("AudioListener"),
        comp("camerarotate", minimumY=-70, maximumY=70, aimSens=2, normalSens=6)], [
        obj("RayFirer", [firer]),
        blood(),
        obj("WeaponCamera", [comp("Camera", fieldOfView=50, nearClipPlane=0.01, farClipPlane=10,
                                  depth=1, clearFlags="Depth", cullingMask=[WEAPON_LAYER])]),
        obj("WeaponRoot", [comp("Animator", controller=sway_ctrl)],
            [sniper(clips, guns)] + kit_objects(throw, stab, impacts)),
    ], tag="MainCamera", position=[0, 1.75, 0])
    listeners = obj("Listeners", [], [
        obj("AutoShoot", [comp("GameEventListener", gameEvent="asset:events/AutoShoot",
                               response=[call(PLAYER, "weaponselector", "AutoFireWeaponInHand")])]),
        obj("Damage", [comp("GameEventListener", gameEvent="asset:events/PlayerDamage",
                            response=[call(f"{CAMERA}/Blood", "BloodImagesHandler",
                                           "PlayerDamageTriggered")])])])
    hurt = [f"asset:audio/hurt_{i}" for i in (1, 2, 3)]
    return obj(PLAYER, [
        comp("CharacterController", height=2, radius=0.4, center=[0, 1, 0], stepOffset=0.35,
             slopeLimit=50),
        comp("playercontroller", mycamera=CAMERA, recoilCamera=CAMERA, jumpHeight=6,
             jumpinterval=0.8, maxhitpoints=1000, hitpoints=1000, regen=6, hurtsounds=hurt,
             painflashtexture=f"{HUD}/Pain", gravity=20, normalspeed=4, runspeed=7.5,
             crouchspeed=1.6, falldamage=25, falltreshold=1.2,
             myAudioSource=f"{PLAYER}/Steps", myAudioSource2=f"{PLAYER}/Voice",
             walkloop="asset:audio/step_walk", runloop="asset:audio/step_run",
             crouchloop="asset:audio/step_crouch", climbloop="asset:audio/ladder_climb",
             jumpclip="asset:audio/jump", landclip="asset:audio/land",
             weaponroot=f"{WEAPONS}", head=f"{PLAYER}/Head", mask=["Default", "Ground"]),
        comp("weaponselector", Weapons=weapons, switchsound="asset:audio/pickup",
             myaudioSource=f"{PLAYER}/Voice", myaudio=f"{PLAYER}/Voice",
             uiswitchsound="asset:audio/button_click", uiswitchsound2="asset:audio/button_click",
             grenadetext=f"{HUD}/Grenades/Count", AIM=f"{HUD}/Crosshair",
             mycanvas=f"{HUD}/Inventory", weaponspriteprefab="template:ui/WeaponPicture",
             selectInterval=0.3, nextselect=0,
             weaponFamilies=[0, 1, 2, 3, 4, 2, 3, 1, 0, 5, 5]),
        comp("playerrotate", sensitivityX=6, aimSensitivityX=2)], [
        obj("Head", [comp("Animator", controller=head_ctrl)], [camera]),
        obj("Steps", [comp("AudioSource", playOnAwake=False, loop=True, volume=0.6)]),
        obj("Voice", [comp("AudioSource", playOnAwake=False)]),
        listeners,
    ], tag="Player", layer="Player", active=False)


# ---- the HUD --------------------------------------------------------------------------------

def touch_button(name, r, label, virtual, color=(0.12, 0.12, 0.14, 0.5), size=20):
    return obj(name, [r, comp("Image", color=list(color), sprite=DISC),
                      comp("TouchButton", buttonName=virtual)],
               [text("Label", stretch(), label, size)])


def crosshair():
    bar = lambda n, pos, size: image(n, rect((0.5, 0.5), pos, size), [1, 1, 1, 0.9], raycast=False)
    return obj("Crosshair", [rect((0.5, 0.5), (0, 0), (60, 60))], [
        bar("Top", (0, 14), (3, 12)), bar("Bottom", (0, -14), (3, 12)),
        bar("Left", (-14, 0), (12, 3)), bar("Right", (14, 0), (12, 3)),
        image("Dot", rect((0.5, 0.5), (0, 0), (4, 4)), [1, 0.3, 0.2, 1], raycast=False)])


def hud_part():
    """HUD/Controls/OnFoot: crosshair, grenades, pain overlay, inventory overlay and the touch
    layout (shown only while touch is the input in use)."""
    dim = (0.12, 0.12, 0.14, 0.5)
    touch = obj("Touch", [stretch()], [
        # Drag anywhere on the right half to look (the buttons above it take their own fingers).
        obj("Look", [rect((0.5, 0), (0, 0), (0, 0), pivot=(0, 0), anchor_max=(1, 1)),
                     comp("Image", color=[0, 0, 0, 0]),
                     comp("TouchLookArea", axisX="Mouse X", axisY="Mouse Y", sensitivity=0.04)]),
        obj("Stick", [rect((0, 0), (170, 170), (230, 230)),
                      comp("Image", color=[1, 1, 1, 0.14], sprite=DISC),
                      comp("TouchJoystick", horizontalAxis="Horizontal", verticalAxis="Vertical",
                           radius=95, handle=f"{HUD}/Touch/Stick/Knob")],
            [image("Knob", rect((0.5, 0.5), (0, 0), (96, 96)), [1, 1, 1, 0.4], raycast=False,
                   sprite=DISC)]),
        touch_button("Fire", rect((1, 0), (-140, 160), (160, 160)), "FIRE", "Fire1",
                     (0.75, 0.16, 0.12, 0.6), 28),
        touch_button("Aim", rect((1, 0), (-305, 95), (100, 100)), "AIM", "Aim"),
        touch_button("Jump", rect((1, 0), (-300, 225), (90, 90)), "JUMP", "Jump", size=18),
        obj("Reload", [rect((1, 0), (-140, 320), (100, 100)),
                       comp("Image", color=list(dim), sprite=DISC),
                       comp("Button", onClick=[call("GameController", "GameController",
                                                    "ReloadBtnPressed")],
                            targetGraphic=f"{HUD}/Touch/Reload")],
            [text("Label", stretch(), "RELOAD", 18)]),
        touch_button("Grenade", rect((1, 0), (-270, 345), (90, 90)), "GRENADE", "ThrowGrenade",
                     (0.25, 0.32, 0.15, 0.55), 15),
        touch_button("Melee", rect((1, 0), (-440, 90), (90, 90)), "KNIFE", "Melee", size=18),
        touch_button("Run", rect((0, 0), (90, 380), (100, 100)), "RUN", "Fire2", size=18),
        touch_button("Crouch", rect((0, 0), (225, 380), (100, 100)), "CROUCH", "Crouch", size=16),
        touch_button("Inventory", rect((1, 1), (-180, -50), (120, 60)), "WEAPONS", "Inventory",
                     size=18),
    ])
    return obj("OnFoot", [stretch(), comp("TouchLayoutSwitcher", layout=f"{HUD}/Touch")], [
        obj("Pain", [stretch(), comp("RawImage", color=[0.75, 0.0, 0.0, 0], raycastTarget=False)]),
        crosshair(),
        obj("Grenades", [rect((1, 1), (-130, -150), (200, 36))],
            [text("Label", rect((0, 0.5), (60, 0), (120, 36)), "Grenades", 20, GOLD),
             text("Count", rect((1, 0.5), (-30, 0), (60, 36)), "10", 24)]),
        obj("Inventory", [rect((0.5, 0.5), (0, 0), (600, 400))]),
        touch,
    ], active=False)
