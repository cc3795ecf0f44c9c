"""The bow and the crossbow of the on-foot rig: their view models (a recurve bow with its string,
nocked arrow and drawing hand; a crossbow with its prod, string, rail and bolt), their clips
(ready, draw and lower for the bow, fire, reload, hide), their synthesised sounds and the flying
arrow and bolt templates. onfoot.player_rig places them in their gun slots."""

from common import comp, obj, visual, write
from data_assets import GUNS, layer

GUN_NAMES = [g[0] for g in GUNS]
BOW_SLOT = GUN_NAMES.index("Bow")
CROSSBOW_SLOT = GUN_NAMES.index("Crossbow")

REST = [0, 0, 0]
WEAPON_LAYER = "Weapon"

WOOD = [0.42, 0.26, 0.13, 1]
DARK_WOOD = [0.26, 0.15, 0.08, 1]
LEATHER = [0.18, 0.11, 0.07, 1]
STRING = [0.9, 0.88, 0.8, 1]
STEEL = [0.5, 0.52, 0.55, 1]
DARK = [0.14, 0.14, 0.15, 1]
FLETCH = [0.85, 0.2, 0.15, 1]
SKIN = [0.78, 0.6, 0.48, 1]
SLEEVE = [0.25, 0.3, 0.22, 1]

# The bow's geometry (model units): limb tips and the string's nock point at rest and drawn.
TIP_Y, TIP_Z = 0.586, -0.109
DRAW = 0.45  # how far the nock comes back at full draw
STRING_ANGLE = 37.5  # degrees each string half turns at full draw
STRING_STRETCH = 1.261  # and how much longer it gets
# The crossbow's: prod tips, the latch the string is cocked on.
PROD_X, PROD_Z, LATCH_Z = 0.3, 0.45, 0.2
COCK_ANGLE = 39.8
COCK_STRETCH = 1.30
# The bow is held canted and turned a little, so its limbs and string show their curve.
BOW_TILT = [0, -22, -16]
BOW_DRAWN_TILT = [0, -16, -8]


def key(t, v):
    return {"time": t, "value": v}


def track(path, prop, keys):
    return {"path": path, "property": prop, "keys": [key(t, v) for t, v in keys]}


def clip(path, length, tracks):
    write(f"assets/{path}.json", {"class": "AnimationClip", "length": length, "loop": False,
                                  "tracks": tracks})
    return f"asset:{path}"


def wv(name, primitive, color, position, scale, rotation=None, children=()):
    return visual(name, primitive, color, position=position, scale=scale, rotation=rotation,
                  layer=WEAPON_LAYER, children=children)


def pivot(name, position, children, rotation=None, scale=None):
    return obj(name, [], children, position=list(position), rotation=rotation, scale=scale)


# ---- sounds -------------------------------------------------------------------------------

SOUNDS = {
    # The limbs creak as the string comes back.
    "bow_draw": [layer("saw", 85, 0.5, end_freq=120, gain=0.28, cutoff=700, vibratoRate=23,
                       vibratoDepth=6, attack=0.08, release=0.1),
                 layer("noise", 0, 0.45, cutoff=900, end_cutoff=1600, gain=0.12, attack=0.1)],
    # The string's twang and the thump of the limbs.
    "bow_release": [layer("triangle", 240, 0.3, end_freq=150, gain=0.55, decay=0.25,
                          sustain=0.0, vibratoRate=30, vibratoDepth=3),
                    layer("noise", 0, 0.08, decay=0.07, sustain=0.0, cutoff=2200, gain=0.45),
                    layer("sine", 70, 0.12, end_freq=45, gain=0.4)],
    # An arrow drawn from the quiver and nocked.
    "bow_nock": [layer("noise", 0, 0.25, cutoff=2500, end_cutoff=4000, gain=0.18, attack=0.05),
                 layer("square", 1400, 0.02, start=0.42, gain=0.3, release=0.01),
                 layer("noise", 0, 0.04, start=0.43, cutoff=3000, gain=0.3)],
    "crossbow_shot": [layer("noise", 0, 0.12, decay=0.1, sustain=0.0, cutoff=5000,
                            end_cutoff=900, gain=0.8),
                      layer("square", 180, 0.1, end_freq=70, gain=0.45, duty=0.25),
                      layer("triangle", 320, 0.2, end_freq=200, gain=0.3, decay=0.18,
                            sustain=0.0)],
    # The cranequin's ratchet, then the latch.
    "crossbow_crank": [{"wave": "noise", "frequency": 0, "start": 0.05,
                        "notes": ["C3", "C3", "C3", "C3", "C3", "C3", "C3", "C3"],
                        "noteLength": 0.09, "duration": 0.03, "attack": 0.002, "decay": 0.02,
                        "sustain": 0.0, "release": 0.01, "gain": 0.4, "cutoff": 3500},
                       layer("square", 900, 0.03, start=0.85, gain=0.4, release=0.01)],
}


def make_sounds():
    for name, layers in SOUNDS.items():
        write(f"assets/audio/{name}.json",
              {"class": "AudioClip", "recipe": {"seed": 13, "layers": layers}})


# ---- the flying arrows ----------------------------------------------------------------------

def flying(name, length, head, fletch, speed, damage, mass):
    """An arrow template (drawn by the main camera): its origin is where it sticks, the head
    just past it, the shaft behind. Pushed by `speed` newtons every physics step against a strong drag, it reaches
    its top speed (speed / mass / drag) within a tenth of a second."""
    shaft = visual("Shaft", "Cylinder", WOOD, (0, 0, -length / 2 + 0.06),
                   (0.014, length / 2, 0.014), rotation=(90, 0, 0))
    tip = visual("Head", "Box", head, (0, 0, 0.06), (0.028, 0.028, 0.06), rotation=(0, 0, 45))
    vanes = [visual(f"Vane{i}", "Box", fletch, (0, 0, -length + 0.1), (0.002, 0.035, 0.09),
                    rotation=(0, 0, 60 * i)) for i in range(3)]
    write(f"templates/effects/{name}.json", obj(name, [
        # Only the head collides: the path swept every step finds what the tip meets.
        comp("BoxCollider", size=[0.03, 0.03, 0.15], center=[0, 0, 0.04]),
        comp("Rigidbody", mass=mass, drag=20, angularDrag=5),
        comp("arrow", speed=speed, damage=damage, stuckLimit=24, flightSeconds=6)],
        [obj("Mesh", [], [shaft, tip] + vanes)], layer="Projectile"))
    return f"template:effects/{name}"


def make_templates():
    arrow = flying("Arrow", 0.75, STEEL, FLETCH, speed=100, damage=60, mass=0.1)
    bolt = flying("Bolt", 0.42, DARK, [0.2, 0.2, 0.2, 1], speed=150, damage=80, mass=0.12)
    return arrow, bolt


# ---- the bow ------------------------------------------------------------------------------

def bow_model():
    limb = lambda name, sign: wv(name, "Box", DARK_WOOD, (0, sign * 0.383, -0.054),
                                 (0.032, 0.42, 0.02), rotation=(-sign * 15, 0, 0))
    half = lambda name, sign, angle, stretch: pivot(
        name, (0, sign * TIP_Y, TIP_Z),
        [wv("Cord", "Box", STRING, (0, -sign * TIP_Y / 2, 0), (0.005, TIP_Y, 0.005))],
        rotation=[sign * angle, 0, 0], scale=[1, stretch, 1])
    nocked = obj("Arrow", [], [
        wv("Shaft", "Cylinder", WOOD, (0, 0, 0.33), (0.012, 0.33, 0.012), rotation=(90, 0, 0)),
        wv("Head", "Box", STEEL, (0, 0, 0.68), (0.024, 0.024, 0.05), rotation=(0, 0, 45)),
        wv("VaneA", "Box", FLETCH, (0, 0.012, 0.05), (0.002, 0.03, 0.08)),
        wv("VaneB", "Box", FLETCH, (0.012, -0.008, 0.05), (0.03, 0.002, 0.08))],
        position=[0.022, 0.0, TIP_Z])
    hand = obj("Hand", [], [
        wv("Fist", "Sphere", SKIN, (0.01, -0.02, -0.02), (0.075, 0.085, 0.075)),
        wv("Sleeve", "Box", SLEEVE, (0.09, -0.1, -0.06), (0.06, 0.06, 0.24),
           rotation=(40, -40, 0))],
        position=[0.0, 0.0, TIP_Z - 0.02])
    return obj("Model", [], [
        wv("Riser", "Box", WOOD, (0, 0, 0.01), (0.04, 0.36, 0.055)),
        wv("Grip", "Box", LEATHER, (0, -0.01, 0.0), (0.05, 0.13, 0.065)),
        wv("Rest", "Box", LEATHER, (0.022, 0.0, 0.012), (0.012, 0.012, 0.03)),
        wv("GripHand", "Sphere", SKIN, (-0.01, -0.02, 0.0), (0.08, 0.1, 0.08)),
        limb("UpperLimb", 1), limb("LowerLimb", -1),
        wv("UpperTip", "Sphere", DARK_WOOD, (0, TIP_Y, TIP_Z), (0.03, 0.03, 0.03)),
        wv("LowerTip", "Sphere", DARK_WOOD, (0, -TIP_Y, TIP_Z), (0.03, 0.03, 0.03)),
        half("StringTop", 1, 0, 1), half("StringBottom", -1, 0, 1),
        nocked, hand,
    ], rotation=BOW_TILT, scale=[0.38, 0.38, 0.38])


def draw_tracks(t0, t1, drawing):
    """The string, the nocked arrow and the hand from rest to full draw (or back)."""
    a, b = (0.0, 1.0) if drawing else (1.0, 0.0)
    at = lambda f: f * STRING_ANGLE
    stretch = lambda f: 1 + f * (STRING_STRETCH - 1)
    return [
        track("Model/StringTop", "localEulerAngles", [(t0, [at(a), 0, 0]), (t1, [at(b), 0, 0])]),
        track("Model/StringTop", "localScale", [(t0, [1, stretch(a), 1]), (t1, [1, stretch(b), 1])]),
        track("Model/StringBottom", "localEulerAngles",
              [(t0, [-at(a), 0, 0]), (t1, [-at(b), 0, 0])]),
        track("Model/StringBottom", "localScale",
              [(t0, [1, stretch(a), 1]), (t1, [1, stretch(b), 1])]),
        track("Model/Arrow", "localPosition",
              [(t0, [0.022, 0, TIP_Z - a * DRAW]), (t1, [0.022, 0, TIP_Z - b * DRAW])]),
        track("Model/Hand", "localPosition",
              [(t0, [0, 0, TIP_Z - 0.02 - a * DRAW]), (t1, [0, 0, TIP_Z - 0.02 - b * DRAW])]),
    ]


def make_bow_clips():
    base = "anim/weapons/bow"
    tilt, drawn = BOW_TILT, BOW_DRAWN_TILT
    return {
        "Ready": clip(f"{base}/Ready", 0.5, [
            track("Model", "localPosition", [(0, [0, -0.3, -0.05]), (0.4, REST)]),
            track("Model", "localEulerAngles", [(0, [30, 0, -40]), (0.4, tilt)])]),
        "Draw": clip(f"{base}/Draw", 0.55, draw_tracks(0, 0.5, True) + [
            track("Model", "localEulerAngles", [(0, tilt), (0.5, drawn)])]),
        "Lower": clip(f"{base}/Lower", 0.35, draw_tracks(0, 0.3, False) + [
            track("Model", "localEulerAngles", [(0, drawn), (0.3, tilt)])]),
        # The string snaps home at once; the bow rocks forward.
        "Fire": clip(f"{base}/Fire", 0.45, draw_tracks(0, 0.04, False) + [
            track("Model", "localEulerAngles", [(0, drawn), (0.06, [-8, -16, -10]),
                                                (0.45, tilt)]),
            track("Model/Hand", "localPosition", [(0.04, [0, 0, TIP_Z - 0.02 - DRAW]),
                                                  (0.12, [0.06, 0.02, TIP_Z - 0.1 - DRAW]),
                                                  (0.45, [0, 0, TIP_Z - 0.02])])]),
        # The hand goes to the quiver at the shoulder and brings an arrow to the string.
        "Reload": clip(f"{base}/Reload", 1.0, [
            track("Model/Hand", "localPosition", [(0, [0, 0, TIP_Z - 0.02]),
                                                  (0.3, [0.25, 0.35, -0.45]),
                                                  (0.55, [0.25, 0.35, -0.45]),
                                                  (0.9, [0, 0, TIP_Z - 0.02])]),
            track("Model/Arrow", "localPosition", [(0, [0.2, 0.3, -0.4]), (0.6, [0.2, 0.3, -0.4]),
                                                   (0.9, [0.022, 0, TIP_Z])]),
            track("Model", "localEulerAngles", [(0, tilt), (0.3, [5, 8, -24]), (0.8, [5, 8, -24]),
                                                (1.0, tilt)])]),
        "Hide": clip(f"{base}/Hide", 0.3, [
            track("Model", "localPosition", [(0, REST), (0.3, [0, -0.35, -0.1])]),
            track("Model", "localEulerAngles", [(0, tilt), (0.3, [35, 0, -40])])]),
    }


# ---- the crossbow -------------------------------------------------------------------------

def crossbow_model():
    half = lambda name, sign, angle, stretch: pivot(
        name, (sign * PROD_X, 0.045, PROD_Z),
        [wv("Cord", "Box", STRING, (-sign * PROD_X / 2, 0, 0), (PROD_X, 0.005, 0.005))],
        rotation=[0, -sign * angle, 0], scale=[stretch, 1, 1])
    prod = lambda name, sign: wv(name, "Box", DARK, (sign * 0.15, 0.045, PROD_Z + 0.03),
                                 (0.3, 0.025, 0.03), rotation=(0, sign * 12, 0))
    return obj("Model", [], [
        wv("Stock", "Box", WOOD, (0, -0.04, -0.22), (0.06, 0.09, 0.34), rotation=(-5, 0, 0)),
        wv("Grip", "Box", DARK_WOOD, (0, -0.09, -0.02), (0.045, 0.12, 0.055), rotation=(15, 0, 0)),
        wv("Tiller", "Box", WOOD, (0, 0.01, 0.2), (0.06, 0.06, 0.55)),
        wv("Rail", "Box", STEEL, (0, 0.043, 0.22), (0.02, 0.01, 0.5)),
        wv("Latch", "Box", DARK, (0, 0.05, LATCH_Z - 0.02), (0.045, 0.03, 0.04)),
        wv("Trigger", "Box", DARK, (0, -0.04, 0.02), (0.01, 0.04, 0.02)),
        wv("Stirrup", "Box", STEEL, (0, 0.02, PROD_Z + 0.1), (0.12, 0.015, 0.015)),
        # A notched rear sight: two posts with the front post seen between them.
        wv("SightLeft", "Box", DARK, (-0.014, 0.068, -0.02), (0.008, 0.022, 0.008)),
        wv("SightRight", "Box", DARK, (0.014, 0.068, -0.02), (0.008, 0.022, 0.008)),
        wv("FrontSight", "Box", DARK, (0, 0.07, PROD_Z - 0.02), (0.008, 0.025, 0.008)),
        prod("ProdRight", 1), prod("ProdLeft", -1),
        wv("TipRight", "Sphere", DARK, (PROD_X, 0.045, PROD_Z), (0.025, 0.025, 0.025)),
        wv("TipLeft", "Sphere", DARK, (-PROD_X, 0.045, PROD_Z), (0.025, 0.025, 0.025)),
        # Cocked at rest: both string halves back at the latch.
        half("StringRight", 1, COCK_ANGLE, COCK_STRETCH),
        half("StringLeft", -1, COCK_ANGLE, COCK_STRETCH),
        obj("Bolt", [], [
            wv("Shaft", "Cylinder", WOOD, (0, 0, 0.18), (0.012, 0.18, 0.012), rotation=(90, 0, 0)),
            wv("Head", "Box", DARK, (0, 0, 0.38), (0.022, 0.022, 0.045), rotation=(0, 0, 45)),
            wv("Vane", "Box", [0.2, 0.2, 0.2, 1], (0, 0.012, 0.04), (0.002, 0.025, 0.06))],
            position=[0, 0.056, LATCH_Z - 0.01]),
    ], scale=[0.6, 0.6, 0.6])


def cock_tracks(t0, t1, cocking):
    a, b = (0.0, 1.0) if cocking else (1.0, 0.0)
    stretch = lambda f: 1 + f * (COCK_STRETCH - 1)
    out = []
    for name, sign in (("StringRight", 1), ("StringLeft", -1)):
        out.append(track(f"Model/{name}", "localEulerAngles",
                         [(t0, [0, -sign * a * COCK_ANGLE, 0]), (t1, [0, -sign * b * COCK_ANGLE, 0])]))
        out.append(track(f"Model/{name}", "localScale",
                         [(t0, [stretch(a), 1, 1]), (t1, [stretch(b), 1, 1])]))
    return out


def make_crossbow_clips():
    base = "anim/weapons/crossbow"
    return {
        "Ready": clip(f"{base}/Ready", 0.5, [
            track("Model", "localPosition", [(0, [0, -0.3, -0.1]), (0.42, REST)]),
            track("Model", "localEulerAngles", [(0, [35, 0, 15]), (0.42, REST)])]),
        "Fire": clip(f"{base}/Fire", 0.4, cock_tracks(0, 0.03, False) + [
            track("Model", "localEulerAngles", [(0, REST), (0.05, [-7, 0, 2]), (0.4, REST)]),
            track("Model", "localPosition", [(0, REST), (0.05, [0, 0.01, -0.04]), (0.4, REST)])]),
        # Rolled over, the string cranked back to the latch, a bolt laid on the rail.
        "Reload": clip(f"{base}/Reload", 1.2, cock_tracks(0.25, 0.75, True) + [
            track("Model", "localEulerAngles", [(0, REST), (0.2, [-10, 10, 28]),
                                                (0.95, [-10, 10, 28]), (1.2, REST)]),
            track("Model", "localPosition", [(0, REST), (0.2, [-0.03, -0.05, 0]),
                                             (0.95, [-0.03, -0.05, 0]), (1.2, REST)]),
            track("Model/Bolt", "localPosition", [(0, [0.15, 0.2, LATCH_Z - 0.3]),
                                                  (0.72, [0.15, 0.2, LATCH_Z - 0.3]),
                                                  (0.95, [0, 0.056, LATCH_Z - 0.01])])]),
        "Hide": clip(f"{base}/Hide", 0.3, [
            track("Model", "localPosition", [(0, REST), (0.3, [0, -0.35, -0.1])]),
            track("Model", "localEulerAngles", [(0, REST), (0.3, [40, 0, 10])])]),
    }


# ---- the weapon objects -----------------------------------------------------------------------

def shared_fields(path, rig, clips, **extra):
    f = dict(weaponSpecs={"damage": 50, "fireAnimSpeed": 1, "reloadSpeed": 1},
             myAudioSource=f"{path}/Sounds", fireAudioSource=f"{path}/FireSound",
             emptySound="asset:audio/dry_fire", fireAnim=clips["Fire"], reloadAnim=clips["Reload"],
             readyAnim=clips["Ready"], hideAnim=clips["Hide"], weaponcamera=rig["weaponcamera"],
             recoilCamera=rig["camera"], grenadethrower=rig["grenadethrower"],
             meleeweapon=rig["meleeweapon"], player=rig["player"],
             projectilePos=f"{rig['camera']}/ArrowLaunch")
    f.update(extra)
    return f


def weapon(name, cls, path, fields, clips, model):
    return obj(name, [comp(cls, **fields),
                      comp("Animation", clip=clips["Ready"], clips=list(clips.values()),
                           playAutomatically=False)], [
        model,
        obj("Sounds", [comp("AudioSource", playOnAwake=False)]),
        obj("FireSound", [comp("AudioSource", playOnAwake=False)]),
    ], position=fields["normalposition"], active=False)


def launch_point():
    """The arrows' launch point, a child of the camera: along the view, clear of the body."""
    return obj("ArrowLaunch", position=[0, -0.04, 0.7])


def bow_objects(rig):
    """The bow and the crossbow weapon objects and their slot paths. `rig` names the camera,
    the weapon camera, the player, the grenade thrower, the knife and the weapons' parent."""
    make_sounds()
    arrow, bolt = make_templates()
    bow_clips, cross_clips = make_bow_clips(), make_crossbow_clips()
    bow_path = f"{rig['weapons']}/Bow{BOW_SLOT}"
    cross_path = f"{rig['weapons']}/Crossbow{CROSSBOW_SLOT}"
    bow = weapon(f"Bow{BOW_SLOT}", "bow", bow_path, shared_fields(
        bow_path, rig, bow_clips, deathType="Ragdoll",
        normalposition=[-0.06, -0.05, 0.45], aimposition=[-0.05, -0.01, 0.42],
        retractPos=[0.06, -0.5, 0.35], runposition=[0.1, -0.12, 0.4], runXrotation=10,
        runYrotation=-30, aimFOV=50, normalFOV=65, weaponnormalFOV=50, weaponaimFOV=44, speed=2.5,
        fireSound="asset:audio/bow_release", readySound="asset:audio/draw",
        reloadSound="asset:audio/bow_nock", aimSound="asset:audio/bow_draw", recoil=2,
        arrow=f"{bow_path}/Model/Arrow", projectile=arrow, aimAnim=bow_clips["Draw"],
        unaimAnim=bow_clips["Lower"], fireAnimSpeed=1, ammo=30, currentammo=1, clipSize=1),
        bow_clips, bow_model())
    cross = weapon(f"Crossbow{CROSSBOW_SLOT}", "crossbow", cross_path, shared_fields(
        cross_path, rig, cross_clips, deathType="Ragdoll",
        normalposition=[0.12, -0.12, 0.38], aimposition=[0, -0.045, 0.3],
        retractPos=[0.11, -0.4, 0.3], runposition=[0.06, -0.14, 0.3], runXrotation=18,
        runYrotation=-35, aimFOV=45, normalFOV=65, weaponnormalFOV=50, weaponaimFOV=40, speed=2.5,
        fireSound="asset:audio/crossbow_shot", readySound="asset:audio/bolt",
        reloadSound="asset:audio/crossbow_crank", recoil=4, arrow=f"{cross_path}/Model/Bolt",
        projectile=bolt, fireAnimSpeed=1, ammo=24, currentammo=1, clipSize=1),
        cross_clips, crossbow_model())
    return [bow, cross], {BOW_SLOT: bow_path, CROSSBOW_SLOT: cross_path}
