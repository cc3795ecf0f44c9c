"""The on-foot firearms beside the sniper: their view models (muzzle flashes and smoke, the
revolver's cartridges, the machine gun's belt, the minigun's barrels), clips and synthesised
sounds. onfoot.player_rig places each in the weapon slot of its gun index."""

import math

from common import comp, obj, visual, write
from data_assets import GUNS, layer

WEAPON_LAYER = "Weapon"
SLOT = {g[0]: i for i, g in enumerate(GUNS)}
REST = [0, 0, 0]

# ---- helpers ------------------------------------------------------------------------------


def key(t, v):
    return {"time": t, "value": v}


def track(path, prop, keys):
    return {"path": path, "property": prop, "keys": [key(t, v) for t, v in keys]}


def clip(path, length, tracks, loop=False):
    write(f"assets/{path}.json", {"class": "AnimationClip", "length": length, "loop": loop,
                                  "tracks": tracks})
    return f"asset:{path}"


def wv(name, primitive, color, position, scale, rotation=None, children=(), emission=None,
       shader="Lit"):
    """A part of a view model: drawn by the weapon camera only."""
    return visual(name, primitive, color, position=position, scale=scale, rotation=rotation,
                  layer=WEAPON_LAYER, children=children, emission=emission, shader=shader)


def cyl_z(name, color, position, radius, length, **kw):
    """A cylinder lying along z (the primitive stands along y, 1 unit = half its height)."""
    return wv(name, "Cylinder", color, position, (radius, length / 2, radius),
              rotation=(90, 0, 0), **kw)


def flash(name, position, size=0.07, color=(1, 0.85, 0.4, 1)):
    return obj(name, [comp("MeshFilter", primitive="Sphere"),
                      comp("MeshRenderer", materials=[{"shader": "Unlit", "color": list(color)}]),
                      comp("Light", type="Point", color=[1, 0.75, 0.35, 1], intensity=3, range=8)],
               position=list(position), scale=[size, size, size * 2.2], layer=WEAPON_LAYER,
               active=False)


def smoke(name, position):
    return obj(name, [comp("ParticleSystem", playOnAwake=False, loop=False, duration=0.5,
                           startLifetime=0.8, startSpeed=0.5, startSize=0.12,
                           startColor=[0.8, 0.8, 0.8, 0.35], gravityModifier=-0.05,
                           maxParticles=20, rateOverTime=0,
                           colorOverLifetime={"start": [1, 1, 1, 0.4], "end": [1, 1, 1, 0]},
                           shape={"type": "Sphere", "radius": 0.02})],
               position=list(position), layer=WEAPON_LAYER)


def recoil_clip(path, length, pitch, back):
    """The shot: the model jumps up and back, then settles."""
    peak = min(0.04, length * 0.3)
    return clip(path, length, [
        track("Model", "localEulerAngles", [(0, REST), (peak, [-pitch, 0, 0.5]), (length, REST)]),
        track("Model", "localPosition", [(0, REST), (peak, [0, 0.005, -back]), (length, REST)])])


def ready_clip(path, length=0.5):
    return clip(path, length, [
        track("Model", "localPosition", [(0, [0, -0.3, -0.1]), (length * 0.85, REST)]),
        track("Model", "localEulerAngles", [(0, [35, 0, 15]), (length * 0.85, REST)])])


def hide_clip(path, length=0.3):
    return clip(path, length, [
        track("Model", "localPosition", [(0, REST), (length, [0, -0.35, -0.1])]),
        track("Model", "localEulerAngles", [(0, REST), (length, [40, 0, 10])])])


def tilt_clip(path, length, tilt, extra=()):
    """A reload move: the gun tilts to the side, holds, and comes back."""
    a, b = length * 0.18, length * 0.82
    return clip(path, length, [
        track("Model", "localEulerAngles", [(0, REST), (a, tilt), (b, tilt), (length, REST)]),
        track("Model", "localPosition", [(0, REST), (a, [-0.02, -0.04, 0]), (b, [-0.02, -0.04, 0]),
                                         (length, REST)])] + list(extra))


def base_fields(path, *, fire, ready="asset:audio/draw", empty="asset:audio/dry_fire", power,
                clip_size, reserve, position, aim, run=None, fov=(40, 65, 50, 36), **more):
    f = dict(weaponSpecs={"damage": power, "fireAnimSpeed": 1, "reloadSpeed": 1},
             normalposition=position, aimposition=aim, retractPos=[position[0], -0.4, 0.3],
             runposition=run or [position[0] * 0.5, position[1] - 0.03, 0.3], runXrotation=18,
             runYrotation=-30, aimFOV=fov[0], normalFOV=fov[1], weaponnormalFOV=fov[2],
             weaponaimFOV=fov[3], speed=2.5, myAudioSource=f"{path}/Sounds",
             emptySound=empty, fireSound=fire, readySound=ready, ammo=reserve,
             currentammo=clip_size, clipSize=clip_size, shell="template:effects/Casing")
    f.update(more)
    return f


def weapon(rig, name, cls, fields, model, clips, children=(), fire_source=True):
    """A weapon slot object: the class, its clips, the model, its sound sources."""
    path = f"{rig['weapons']}/{name}"
    fields = dict(fields)
    fields.update(recoilCamera=rig["camera"], weaponcamera=f"{rig['camera']}/WeaponCamera",
                  grenadethrower=f"{rig['weapons']}/GrenadeThrower",
                  meleeweapon=f"{rig['weapons']}/Knife", rayfirer=f"{rig['camera']}/RayFirer",
                  player=rig["player"], deathType="Ragdoll")
    if fire_source:
        fields["fireAudioSource"] = f"{path}/FireSound"
    sources = [obj("Sounds", [comp("AudioSource", playOnAwake=False)])]
    if fire_source:
        sources.append(obj("FireSound", [comp("AudioSource", playOnAwake=False)]))
    return obj(name, [comp(cls, **fields),
                      comp("Animation", clip=clips[0], clips=list(clips), playAutomatically=False)],
               [model] + sources + list(children), position=fields["normalposition"],
               active=False)


STEEL = [0.3, 0.31, 0.33, 1]
DARK = [0.12, 0.12, 0.13, 1]
WOOD = [0.4, 0.24, 0.12, 1]
BRASS = [0.85, 0.65, 0.2, 1]
RED = [0.7, 0.1, 0.08, 1]


# ---- sounds -------------------------------------------------------------------------------

def clack(start, freq, gain=0.45, cutoff=3000):
    return [layer("noise", 0, 0.04, start=start, cutoff=cutoff, gain=gain),
            layer("square", freq, 0.025, start=start, gain=gain * 0.7)]


def shot(cutoff, end_cutoff, length, body_freq, body_end, gain=1.0, body=0.7):
    return [layer("noise", 0, length, decay=length * 0.9, sustain=0.0, cutoff=cutoff,
                  end_cutoff=end_cutoff, gain=gain),
            layer("sine", body_freq, length * 0.6, end_freq=body_end, gain=body, release=0.1)]


SOUNDS = {
    "revolver_fire": shot(4500, 700, 0.32, 150, 55),
    "revolver_open": clack(0, 1800) + clack(0.2, 1300),
    "revolver_insert": clack(0, 2600, gain=0.35),
    "revolver_close": clack(0, 1500, gain=0.6) + clack(0.12, 2400, gain=0.4),
    "pump": clack(0, 900, cutoff=2200) + clack(0.22, 1200, cutoff=2600),
    "blaster_reload": [layer("saw", 220, 0.5, end_freq=880, gain=0.35, cutoff=2500)] +
    clack(0.55, 1600),
    "shotgun_open": clack(0, 1100),
    "shell_insert": [layer("noise", 0, 0.06, cutoff=2400, gain=0.45),
                     layer("square", 700, 0.03, start=0.05, gain=0.3)],
    "mg_fire": shot(5000, 900, 0.16, 120, 60, body=0.5),
    "mg_belt_full": clack(0, 1400) + clack(0.5, 900, cutoff=1800) + clack(1.3, 1700),
    "mg_belt_short": clack(0, 1500) + clack(0.6, 1900),
    "thumper_fire": shot(2200, 250, 0.45, 70, 35, body=0.9),
    "thumper_break": clack(0, 800, gain=0.6, cutoff=1800) + clack(0.55, 1300),
    "minigun_fire": shot(6000, 1200, 0.09, 160, 90, gain=0.8, body=0.35),
    "minigun_servo": [layer("saw", 110, 1.0, gain=0.3, cutoff=900, attack=0.01, release=0.01),
                      layer("square", 220, 1.0, gain=0.12, cutoff=1400, attack=0.01,
                            release=0.01)],
    "carbine_fire": shot(5000, 800, 0.2, 130, 60, body=0.55),
    "magazine": clack(0, 1200) + [layer("noise", 0, 0.08, start=0.35, cutoff=2000, gain=0.4)] +
    clack(0.8, 1900),
    "akimbo_fire": shot(4200, 900, 0.18, 180, 80, gain=0.85, body=0.45),
    "pistols_reload": clack(0, 1600) + clack(0.15, 1700) + clack(0.7, 2000) + clack(0.8, 2100),
}


def make_sounds():
    for name, layers in SOUNDS.items():
        write(f"assets/audio/{name}.json",
              {"class": "AudioClip", "recipe": {"seed": 13, "layers": layers}})


def snd(name):
    return f"asset:audio/{name}"


# ---- revolver -----------------------------------------------------------------------------

# Chamber positions on the cylinder's back face, clockwise from the top (bullet1 ... bullet6).
CHAMBERS = [(0.0, 0.022), (0.019, 0.011), (0.019, -0.011), (0.0, -0.022), (-0.019, -0.011),
            (-0.019, 0.011)]


def revolver(rig):
    name = f"Revolver{SLOT['Revolver']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/revolver"
    cyl = "Model/Cylinder"
    out = [0, 0, 80]  # the cylinder swung out to the left
    clips = [ready_clip(f"{base}/Ready"), recoil_clip(f"{base}/Fire", 0.3, 14, 0.04),
             clip(f"{base}/ToReload", 0.7, [
                 track("Model", "localEulerAngles", [(0, REST), (0.25, [-25, 20, 35])]),
                 track(cyl, "localEulerAngles", [(0, REST), (0.3, out)]),
                 track(cyl, "localPosition", [(0, [0, 0.03, 0.02]), (0.3, [-0.045, 0.03, 0.02])])]),
             hide_clip(f"{base}/Hide")]
    for i in range(6):
        x, y = CHAMBERS[i]
        clips.append(clip(f"{base}/ReloadB{i + 1}", 0.28, [
            track("Model", "localEulerAngles", [(0, [-25, 20, 35]), (0.28, [-25, 20, 35])]),
            track(cyl, "localEulerAngles", [(0, out), (0.28, out)]),
            track(cyl, "localPosition", [(0, [-0.045, 0.03, 0.02]), (0.28, [-0.045, 0.03, 0.02])]),
            track(f"{cyl}/Bullet{i + 1}", "localPosition",
                  [(0, [x, y, -0.07]), (0.2, [x, y, -0.03]), (0.28, [x, y, -0.03])])]))
    clips.append(clip(f"{base}/ReloadLast", 0.4, [
        track("Model", "localEulerAngles", [(0, [-25, 20, 35]), (0.35, REST)]),
        track(cyl, "localEulerAngles", [(0, out), (0.2, REST)]),
        track(cyl, "localPosition", [(0, [-0.045, 0.03, 0.02]), (0.2, [0, 0.03, 0.02])])]))
    clips.append(clip(f"{base}/ReloadOnce", 0.28, []))
    cartridges = [wv(f"Bullet{i + 1}", "Cylinder", BRASS, (x, y, -0.03), (0.014, 0.012, 0.014),
                     rotation=(90, 0, 0),
                     children=[wv("Primer", "Cylinder", [0.7, 0.7, 0.72, 1], (0, -0.9, 0),
                                  (0.4, 0.1, 0.4))])
                  for i, (x, y) in enumerate(CHAMBERS)]
    model = obj("Model", [], [
        cyl_z("Barrel", STEEL, (0, 0.045, 0.16), 0.016, 0.2),
        wv("Rib", "Box", STEEL, (0, 0.062, 0.15), (0.012, 0.01, 0.2)),
        wv("Sight", "Box", DARK, (0, 0.072, 0.25), (0.006, 0.014, 0.01)),
        wv("Frame", "Box", STEEL, (0, 0.03, 0.02), (0.03, 0.06, 0.1)),
        wv("Hammer", "Box", DARK, (0, 0.065, -0.04), (0.01, 0.025, 0.02), rotation=(-30, 0, 0)),
        wv("Grip", "Box", WOOD, (0, -0.04, -0.045), (0.032, 0.1, 0.045), rotation=(18, 0, 0)),
        wv("Guard", "Box", DARK, (0, -0.005, 0.01), (0.006, 0.03, 0.04)),
        obj("Cylinder", [], [wv("Drum", "Cylinder", [0.36, 0.37, 0.4, 1], (0, 0, 0.005),
                                (0.058, 0.03, 0.058), rotation=(90, 0, 0))] + cartridges,
            position=[0, 0.03, 0.02]),
        flash("Muzzle", (0, 0.045, 0.29)), smoke("MuzzleSmoke", (0, 0.045, 0.29)),
        obj("ShellPos", position=[0.03, 0.03, 0.02]),
    ], scale=[0.75, 0.75, 0.75])
    by = {c.split("/")[-1]: c for c in clips}
    fields = base_fields(path, fire=snd("revolver_fire"), power=25, clip_size=6, reserve=60,
                         position=[0.11, -0.1, 0.3], aim=[0, -0.055, 0.26],
                         toreloadSound=snd("revolver_open"), reloadonceSound=snd("revolver_insert"),
                         reloadlastSound=snd("revolver_close"), projectilecount=1,
                         inaccuracy=0.05, spreadNormal=0.04, spreadAim=0.01, force=400, range=90,
                         recoil=10, fireAnim=by["Fire"], fireAnimSpeed=1, toreloadAnim=by["ToReload"],
                         reloadonceAnim=by["ReloadOnce"], reloadlastAnim=by["ReloadLast"],
                         readyAnim=by["Ready"], hideAnim=by["Hide"], shellejectdelay=0.1,
                         shellPos=f"{path}/Model/ShellPos", muzzle=f"{path}/Model/Muzzle",
                         muzzlesmoke=f"{path}/Model/MuzzleSmoke", bulletactivator=6)
    for i in range(6):
        fields[f"bullet{i + 1}"] = f"{path}/Model/Cylinder/Bullet{i + 1}"
        fields[f"reloadB{i + 1}Anim"] = by[f"ReloadB{i + 1}"]
    return weapon(rig, name, "revolver", fields, model, clips)


# ---- blaster ------------------------------------------------------------------------------

def blaster(rig):
    name = f"Blaster{SLOT['Blaster']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/blaster"
    glow = [0.3, 0.9, 1.0, 1]
    clips = [ready_clip(f"{base}/Ready"), recoil_clip(f"{base}/Fire", 0.22, 10, 0.06),
             clip(f"{base}/Pump", 0.42, [
                 track("Model/Pump", "localPosition", [(0, [0, -0.035, 0.2]), (0.16, [0, -0.035, 0.1]),
                                                       (0.36, [0, -0.035, 0.2])]),
                 track("Model", "localEulerAngles", [(0, REST), (0.16, [-4, 3, -6]), (0.42, REST)])]),
             tilt_clip(f"{base}/Reload", 1.5, [-10, 15, 30], [
                 track("Model/Cell", "localPosition", [(0, [0, -0.06, -0.02]), (0.4, [0, -0.06, -0.02]),
                                                       (0.65, [0, -0.3, -0.02]),
                                                       (1.0, [0, -0.3, -0.02]),
                                                       (1.25, [0, -0.06, -0.02])])]),
             hide_clip(f"{base}/Hide")]
    model = obj("Model", [], [
        wv("Body", "Box", [0.22, 0.24, 0.3, 1], (0, 0.01, 0.02), (0.07, 0.08, 0.3)),
        wv("Top", "Box", [0.5, 0.52, 0.58, 1], (0, 0.058, 0.05), (0.05, 0.02, 0.26)),
        cyl_z("Barrel", DARK, (0, 0.02, 0.28), 0.026, 0.22),
        cyl_z("CoilA", glow, (0, 0.02, 0.22), 0.034, 0.02, emission=glow, shader="Unlit"),
        cyl_z("CoilB", glow, (0, 0.02, 0.28), 0.034, 0.02, emission=glow, shader="Unlit"),
        cyl_z("CoilC", glow, (0, 0.02, 0.34), 0.034, 0.02, emission=glow, shader="Unlit"),
        obj("Pump", [], [wv("Grip", "Box", [0.15, 0.15, 0.17, 1], (0, 0, 0), (0.06, 0.04, 0.1))],
            position=[0, -0.035, 0.2]),
        wv("Grip", "Box", [0.15, 0.15, 0.17, 1], (0, -0.07, -0.06), (0.045, 0.11, 0.05),
           rotation=(15, 0, 0)),
        wv("Stock", "Box", [0.22, 0.24, 0.3, 1], (0, -0.02, -0.22), (0.05, 0.08, 0.16)),
        obj("Cell", [], [wv("Pack", "Box", glow, (0, 0, 0), (0.04, 0.05, 0.06), emission=glow,
                            shader="Unlit")], position=[0, -0.06, -0.02]),
        flash("Muzzle", (0, 0.02, 0.42), color=(0.5, 0.95, 1, 1)),
        smoke("MuzzleSmoke", (0, 0.02, 0.42)),
        obj("ShellPos", position=[0.04, 0.03, 0.05]),
    ], scale=[0.7, 0.7, 0.7])
    by = {c.split("/")[-1]: c for c in clips}
    fields = base_fields(path, fire=snd("blaster"), power=30, clip_size=8, reserve=48,
                         position=[0.12, -0.11, 0.34], aim=[0, -0.06, 0.3],
                         pumpSound=snd("pump"), reloadSound=snd("blaster_reload"),
                         projectilecount=3, inaccuracy=0.05, spreadNormal=0.05, spreadAim=0.025,
                         force=700, range=70, recoil=6, fireAnim=by["Fire"],
                         reloadAnim=by["Reload"], readyAnim=by["Ready"], pumpAnim=by["Pump"],
                         hideAnim=by["Hide"], shellejectdelay=0.15,
                         shellPos=f"{path}/Model/ShellPos", muzzle=f"{path}/Model/Muzzle",
                         muzzlesmoke=f"{path}/Model/MuzzleSmoke", clipShell=f"{path}/Model/Cell")
    return weapon(rig, name, "blaster", fields, model, clips)


# ---- shotgun ------------------------------------------------------------------------------

def shotgun(rig):
    name = f"Shotgun{SLOT['Shotgun']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/shotgun"
    open_tilt = [-8, 12, 40]
    clips = [ready_clip(f"{base}/Ready"), recoil_clip(f"{base}/Fire", 0.3, 16, 0.07),
             clip(f"{base}/Pump", 0.5, [
                 track("Model/Pump", "localPosition", [(0, [0, -0.01, 0.2]), (0.2, [0, -0.01, 0.1]),
                                                       (0.42, [0, -0.01, 0.2])]),
                 track("Model", "localEulerAngles", [(0, REST), (0.2, [-5, 4, -8]), (0.5, REST)])]),
             clip(f"{base}/ToReload", 0.4, [
                 track("Model", "localEulerAngles", [(0, REST), (0.35, open_tilt)])]),
             clip(f"{base}/ReloadOnce", 0.45, [
                 track("Model", "localEulerAngles", [(0, open_tilt), (0.45, open_tilt)]),
                 track("HandShell", "localPosition", [(0, [0.02, -0.12, 0.0]), (0.18, [0.0, -0.05, 0.08]),
                                                      (0.45, [0.02, -0.12, 0.0])])]),
             clip(f"{base}/ReloadLast", 0.6, [
                 track("Model", "localEulerAngles", [(0, open_tilt), (0.2, [-3, 2, -6]), (0.6, REST)]),
                 track("Model/Pump", "localPosition", [(0, [0, -0.01, 0.2]), (0.25, [0, -0.01, 0.1]),
                                                       (0.5, [0, -0.01, 0.2])])]),
             hide_clip(f"{base}/Hide")]
    model = obj("Model", [], [
        cyl_z("Barrel", STEEL, (0, 0.03, 0.28), 0.02, 0.5),
        cyl_z("Tube", DARK, (0, -0.005, 0.22), 0.017, 0.36),
        wv("Receiver", "Box", DARK, (0, 0.01, -0.02), (0.05, 0.07, 0.18)),
        obj("Pump", [], [wv("Grip", "Box", WOOD, (0, 0, 0), (0.05, 0.045, 0.14))],
            position=[0, -0.01, 0.2]),
        wv("Stock", "Box", WOOD, (0, -0.04, -0.25), (0.05, 0.09, 0.28), rotation=(-8, 0, 0)),
        wv("Bead", "Sphere", [0.9, 0.9, 0.8, 1], (0, 0.05, 0.52), (0.01, 0.01, 0.01)),
        flash("Muzzle", (0, 0.03, 0.56), size=0.1), smoke("MuzzleSmoke", (0, 0.03, 0.56)),
        obj("ShellPos", position=[0.04, 0.03, 0.0]),
    ], scale=[0.65, 0.65, 0.65])
    hand_shell = obj("HandShell", [], [
        wv("Shell", "Cylinder", RED, (0, 0, 0), (0.02, 0.03, 0.02), rotation=(90, 0, 0)),
        wv("Base", "Cylinder", BRASS, (0, 0, -0.03), (0.021, 0.008, 0.021), rotation=(90, 0, 0))],
        position=[0.02, -0.12, 0.0], active=False)
    by = {c.split("/")[-1]: c for c in clips}
    fields = base_fields(path, fire=snd("shotgun"), power=55, clip_size=6, reserve=36,
                         position=[0.12, -0.12, 0.36], aim=[0, -0.06, 0.3],
                         handshell=f"{path}/HandShell", pumpSound=snd("pump"),
                         reloadonceSound=snd("shell_insert"), reloadlastSound=snd("pump"),
                         projectilecount=6, inaccuracy=0.07, spreadNormal=0.07, spreadAim=0.04,
                         force=900, range=60, recoil=5, fireAnim=by["Fire"],
                         toreloadAnim=by["ToReload"], reloadonceAnim=by["ReloadOnce"],
                         reloadlastAnim=by["ReloadLast"], readyAnim=by["Ready"],
                         pumpAnim=by["Pump"], hideAnim=by["Hide"], shellejectdelay=0.2,
                         shellPos=f"{path}/Model/ShellPos", muzzle=f"{path}/Model/Muzzle",
                         muzzlesmoke=f"{path}/Model/MuzzleSmoke")
    fields["weaponSpecs"]["fireAnimSpeed"] = 1.2
    return weapon(rig, name, "shotgun", fields, model, clips, children=[hand_shell])


# ---- machine gun --------------------------------------------------------------------------

def machinegun(rig):
    name = f"MachineGun{SLOT['MachineGun']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/machinegun"
    clips = [ready_clip(f"{base}/Ready", 0.6), recoil_clip(f"{base}/Fire", 0.11, 3, 0.02),
             tilt_clip(f"{base}/Reload", 2.2, [-14, 18, 30], [
                 track("Model/Lid", "localEulerAngles", [(0, REST), (0.4, [-70, 0, 0]),
                                                         (1.8, [-70, 0, 0]), (2.0, REST)])]),
             tilt_clip(f"{base}/Reload2", 1.4, [-8, 10, 18], [
                 track("Model/Lid", "localEulerAngles", [(0, REST), (0.3, [-70, 0, 0]),
                                                         (1.1, [-70, 0, 0]), (1.3, REST)])]),
             hide_clip(f"{base}/Hide")]
    belt = [wv(f"Bullet{i + 1}", "Cylinder", BRASS, (-0.045 - 0.004 * i, -0.01 - 0.018 * i,
                                                     0.04 - 0.004 * i),
               (0.012, 0.022, 0.012), rotation=(90, 0, 0),
               children=[wv("Tip", "Sphere", [0.7, 0.5, 0.2, 1], (0, 1.0, 0), (0.9, 0.5, 0.9))])
            for i in range(8)]
    model = obj("Model", [], [
        wv("Receiver", "Box", DARK, (0, 0.01, 0.0), (0.07, 0.08, 0.26)),
        obj("Lid", [], [wv("Cover", "Box", [0.2, 0.21, 0.2, 1], (0, 0, 0.08), (0.068, 0.015, 0.16))],
            position=[0, 0.057, -0.04]),
        cyl_z("Barrel", STEEL, (0, 0.02, 0.36), 0.018, 0.42),
        cyl_z("Jacket", [0.25, 0.26, 0.24, 1], (0, 0.02, 0.25), 0.03, 0.2),
        wv("Grip", "Box", DARK, (0, -0.07, -0.05), (0.04, 0.1, 0.05), rotation=(15, 0, 0)),
        wv("Stock", "Box", [0.28, 0.3, 0.22, 1], (0, -0.01, -0.22), (0.05, 0.08, 0.2)),
        wv("Bipod", "Box", DARK, (0, -0.04, 0.45), (0.06, 0.01, 0.01)),
        wv("Box", "Box", [0.3, 0.34, 0.22, 1], (-0.06, -0.06, 0.02), (0.05, 0.08, 0.1)),
        flash("Muzzle", (0, 0.02, 0.6)), smoke("MuzzleSmoke", (0, 0.02, 0.6)),
        obj("ShellPos", position=[0.05, 0.02, 0.0]),
    ] + belt, scale=[0.7, 0.7, 0.7])
    by = {c.split("/")[-1]: c for c in clips}
    fields = base_fields(path, fire=snd("mg_fire"), power=22, clip_size=40, reserve=200,
                         position=[0.13, -0.13, 0.38], aim=[0, -0.065, 0.32],
                         reloadSound=snd("mg_belt_full"), reload2Sound=snd("mg_belt_short"),
                         projectilecount=1, inaccuracy=0.05, spreadNormal=0.05, spreadAim=0.015,
                         force=450, range=110, recoil=1.2, fireAnim=by["Fire"], fireAnimSpeed=1,
                         reloadAnim=by["Reload"], reload2Anim=by["Reload2"],
                         readyAnim=by["Ready"], hideAnim=by["Hide"], shellejectdelay=0.02,
                         shellPos=f"{path}/Model/ShellPos", muzzle=f"{path}/Model/Muzzle",
                         muzzlesmoke=f"{path}/Model/MuzzleSmoke")
    for i in range(8):
        fields[f"bullet{i + 1}"] = f"{path}/Model/Bullet{i + 1}"
    return weapon(rig, name, "machinegun", fields, model, clips)


# ---- Thumper ------------------------------------------------------------------------------

def thumper(rig):
    name = f"Thumper{SLOT['Thumper']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/thumper"
    clips = [ready_clip(f"{base}/Ready"), recoil_clip(f"{base}/Fire", 0.4, 20, 0.08),
             clip(f"{base}/Reload", 1.6, [
                 track("Model/Barrels", "localEulerAngles", [(0, REST), (0.3, [35, 0, 0]),
                                                             (1.25, [35, 0, 0]), (1.45, REST)]),
                 track("Model", "localEulerAngles", [(0, REST), (0.3, [-15, 10, 12]),
                                                     (1.3, [-15, 10, 12]), (1.6, REST)])]),
             clip(f"{base}/Reload2", 1.0, [
                 track("Model/Barrels", "localEulerAngles", [(0, REST), (0.25, [35, 0, 0]),
                                                             (0.75, [35, 0, 0]), (0.9, REST)]),
                 track("Model", "localEulerAngles", [(0, REST), (0.25, [-12, 8, 10]),
                                                     (0.8, [-12, 8, 10]), (1.0, REST)])]),
             hide_clip(f"{base}/Hide")]
    barrels = obj("Barrels", [], [
        cyl_z("Left", STEEL, (-0.021, 0.0, 0.26), 0.021, 0.46),
        cyl_z("Right", STEEL, (0.021, 0.0, 0.26), 0.021, 0.46),
        wv("Rib", "Box", DARK, (0, 0.02, 0.26), (0.012, 0.008, 0.46)),
        wv("Forend", "Box", WOOD, (0, -0.03, 0.12), (0.06, 0.03, 0.16)),
        flash("MuzzleLeft", (-0.021, 0.0, 0.5), size=0.09),
        flash("MuzzleRight", (0.021, 0.0, 0.5), size=0.09),
        smoke("SmokeLeft", (-0.021, 0.0, 0.5)), smoke("SmokeRight", (0.021, 0.0, 0.5)),
    ], position=[0, 0.03, 0.02])
    model = obj("Model", [], [
        barrels,
        wv("Action", "Box", [0.45, 0.42, 0.38, 1], (0, 0.02, -0.02), (0.07, 0.06, 0.08)),
        wv("Lever", "Box", DARK, (0, 0.055, -0.05), (0.012, 0.01, 0.03)),
        wv("Stock", "Box", WOOD, (0, -0.03, -0.22), (0.055, 0.09, 0.3), rotation=(-10, 0, 0)),
        wv("Guard", "Box", DARK, (0, -0.02, -0.06), (0.006, 0.03, 0.05)),
        obj("ShellPos", position=[0, 0.03, -0.04]),
    ], scale=[0.7, 0.7, 0.7])
    by = {c.split("/")[-1]: c for c in clips}
    bar = f"{path}/Model/Barrels"
    fields = base_fields(path, fire=snd("thumper_fire"), power=75, clip_size=2, reserve=24,
                         position=[0.12, -0.12, 0.34], aim=[0, -0.065, 0.3],
                         reloadSound=snd("thumper_break"), reload2Sound=snd("thumper_break"),
                         projectilecount=4, inaccuracy=0.06, spreadNormal=0.06, spreadAim=0.03,
                         force=1000, range=55, recoil=8, fireAnim=by["Fire"], fireAnimSpeed=1,
                         reloadAnim=by["Reload"], reload2Anim=by["Reload2"],
                         readyAnim=by["Ready"], hideAnim=by["Hide"], shellejectdelay=0.35,
                         shellPos=f"{path}/Model/ShellPos", muzzleLeft=f"{bar}/MuzzleLeft",
                         muzzlesmokeleft=f"{bar}/SmokeLeft", muzzleRight=f"{bar}/MuzzleRight",
                         muzzlesmokeright=f"{bar}/SmokeRight")
    return weapon(rig, name, "Thumper", fields, model, clips)


# ---- minigun ------------------------------------------------------------------------------

def minigun(rig):
    name = f"Minigun{SLOT['Minigun']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/minigun"
    clips = [ready_clip(f"{base}/Ready", 0.7), recoil_clip(f"{base}/Fire", 0.07, 1.5, 0.012),
             tilt_clip(f"{base}/Reload", 2.6, [-10, 20, 25], [
                 track("Model/Drum", "localPosition", [(0, [-0.07, -0.07, -0.02]),
                                                       (0.6, [-0.07, -0.07, -0.02]),
                                                       (0.9, [-0.07, -0.32, -0.02]),
                                                       (1.6, [-0.07, -0.32, -0.02]),
                                                       (2.0, [-0.07, -0.07, -0.02])])]),
             hide_clip(f"{base}/Hide")]
    ring = []
    for i in range(6):
        a = math.radians(60 * i)
        ring.append(cyl_z(f"Barrel{i + 1}", STEEL, (0.03 * math.cos(a), 0.03 * math.sin(a), 0.2),
                          0.011, 0.4))
    barrels = obj("Barrels", [], ring + [
        cyl_z("Hub", DARK, (0, 0, 0.05), 0.045, 0.05), cyl_z("Clamp", DARK, (0, 0, 0.3), 0.043, 0.02)],
        position=[0, 0.0, 0.12])
    model = obj("Model", [], [
        barrels,
        wv("Housing", "Box", [0.35, 0.33, 0.28, 1], (0, 0.0, -0.04), (0.1, 0.1, 0.2)),
        wv("Handle", "Box", DARK, (0, 0.075, -0.02), (0.02, 0.04, 0.12)),
        wv("Grip", "Box", DARK, (0, -0.08, -0.1), (0.04, 0.1, 0.05), rotation=(10, 0, 0)),
        obj("Drum", [], [wv("Can", "Box", [0.3, 0.36, 0.22, 1], (0, 0, 0), (0.08, 0.1, 0.12))],
            position=[-0.07, -0.07, -0.02]),
        flash("Muzzle", (0, 0.0, 0.54), size=0.09), smoke("MuzzleSmoke", (0, 0.0, 0.54)),
        obj("ShellPos", position=[0.06, 0.0, -0.02]),
    ], scale=[0.75, 0.75, 0.75])
    by = {c.split("/")[-1]: c for c in clips}
    fields = base_fields(path, fire=snd("minigun_fire"), power=20, clip_size=100, reserve=300,
                         position=[0.12, -0.16, 0.36], aim=[0.07, -0.14, 0.34],
                         reloadSound=snd("magazine"), servoAudioSource=f"{path}/Servo",
                         servosound=snd("minigun_servo"), barrels=f"{path}/Model/Barrels",
                         barrelrotatedirection=[0, 0, 1], projectilecount=1, inaccuracy=0.06,
                         spreadNormal=0.07, spreadAim=0.04, force=350, range=100, recoil=5,
                         fireAnim=by["Fire"], fireAnimSpeed=1, reloadAnim=by["Reload"],
                         readyAnim=by["Ready"], hideAnim=by["Hide"], shellejectdelay=0.01,
                         shellPos=f"{path}/Model/ShellPos", muzzle=f"{path}/Model/Muzzle",
                         muzzlesmoke=f"{path}/Model/MuzzleSmoke", fov=(58, 65, 50, 46))
    servo = obj("Servo", [comp("AudioSource", playOnAwake=False, loop=True, volume=0.5)])
    return weapon(rig, name, "minigun", fields, model, clips, children=[servo])


# ---- carbine (the plain magazine gun) -------------------------------------------------------

def carbine(rig):
    name = f"Carbine{SLOT['Carbine']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/carbine"
    olive = [0.3, 0.33, 0.24, 1]
    clips = [ready_clip(f"{base}/Ready"), recoil_clip(f"{base}/Fire", 0.13, 4, 0.025),
             tilt_clip(f"{base}/Reload", 1.6, [-10, 12, 28], [
                 track("Model/Magazine", "localPosition", [(0, [0, -0.07, 0.08]),
                                                           (0.35, [0, -0.07, 0.08]),
                                                           (0.6, [0, -0.32, 0.06]),
                                                           (1.0, [0, -0.32, 0.06]),
                                                           (1.25, [0, -0.07, 0.08])])]),
             hide_clip(f"{base}/Hide")]
    model = obj("Model", [], [
        wv("Receiver", "Box", DARK, (0, 0.01, 0.02), (0.05, 0.065, 0.26)),
        wv("Handguard", "Box", olive, (0, 0.012, 0.24), (0.052, 0.055, 0.18)),
        cyl_z("Barrel", STEEL, (0, 0.018, 0.4), 0.013, 0.2),
        wv("Rail", "Box", STEEL, (0, 0.05, 0.05), (0.02, 0.01, 0.2)),
        wv("SightRear", "Box", DARK, (0, 0.062, -0.05), (0.02, 0.02, 0.015)),
        wv("SightFront", "Box", DARK, (0, 0.062, 0.3), (0.006, 0.025, 0.01)),
        wv("Grip", "Box", DARK, (0, -0.065, -0.05), (0.035, 0.09, 0.045), rotation=(18, 0, 0)),
        wv("Stock", "Box", olive, (0, -0.01, -0.22), (0.045, 0.07, 0.18)),
        obj("Magazine", [], [wv("Mag", "Box", DARK, (0, 0, 0), (0.032, 0.1, 0.05),
                                rotation=(-12, 0, 0))], position=[0, -0.07, 0.08]),
        flash("Muzzle", (0, 0.018, 0.52)), smoke("MuzzleSmoke", (0, 0.018, 0.52)),
        obj("ShellPos", position=[0.04, 0.025, 0.04]),
    ], scale=[0.65, 0.65, 0.65])
    by = {c.split("/")[-1]: c for c in clips}
    fields = base_fields(path, fire=snd("carbine_fire"), power=40, clip_size=30, reserve=150,
                         position=[0.12, -0.11, 0.36], aim=[0, -0.052, 0.3],
                         reloadSound=snd("magazine"), projectilecount=1, inaccuracy=0.035,
                         spreadNormal=0.035, spreadAim=0.008, force=500, range=120, recoil=1.8,
                         fireAnim=by["Fire"], fireAnimSpeed=1, reloadAnim=by["Reload"],
                         readyAnim=by["Ready"], hideAnim=by["Hide"], shellejectdelay=0.03,
                         shellPos=f"{path}/Model/ShellPos", muzzle=f"{path}/Model/Muzzle",
                         muzzlesmoke=f"{path}/Model/MuzzleSmoke",
                         clipShell=f"{path}/Model/Magazine")
    return weapon(rig, name, "genericShooter", fields, model, clips)


# ---- akimbo pistols -----------------------------------------------------------------------

def pistol(name, x, mirror):
    return obj(name, [], [
        wv("Slide", "Box", [0.25, 0.26, 0.28, 1], (0, 0.03, 0.06), (0.03, 0.03, 0.17)),
        wv("Frame", "Box", DARK, (0, 0.005, 0.05), (0.028, 0.02, 0.15)),
        wv("Grip", "Box", DARK, (0, -0.04, -0.01), (0.028, 0.08, 0.04), rotation=(15, 0, 0)),
        wv("Guard", "Box", DARK, (0, -0.01, 0.04), (0.005, 0.02, 0.035)),
        wv("Sight", "Box", [0.9, 0.9, 0.9, 1], (0, 0.05, 0.13), (0.005, 0.008, 0.006)),
        flash("Muzzle", (0, 0.03, 0.17), size=0.06), smoke("MuzzleSmoke", (0, 0.03, 0.17)),
        obj("ShellPos", position=[0.03 * mirror, 0.04, 0.04]),
    ], position=[x, 0, 0])


def akimbo(rig):
    name = f"Akimbo{SLOT['Akimbo']}"
    path = f"{rig['weapons']}/{name}"
    base = "anim/weapons/akimbo"

    def kick(n):
        g = f"Model/Gun{n}"
        x = 0.12 if n == 1 else -0.12
        return clip(f"{base}/Fire{n}", 0.17, [
            track(g, "localEulerAngles", [(0, REST), (0.04, [-16, 0, 0]), (0.17, REST)]),
            track(g, "localPosition", [(0, [x, 0, 0]), (0.04, [x, 0.01, -0.03]), (0.17, [x, 0, 0])])])
    clips = [ready_clip(f"{base}/Ready"), kick(1), kick(2),
             clip(f"{base}/Reload", 1.5, [
                 track("Model/Gun1", "localEulerAngles", [(0, REST), (0.3, [30, 0, -40]),
                                                          (1.2, [30, 0, -40]), (1.5, REST)]),
                 track("Model/Gun2", "localEulerAngles", [(0, REST), (0.3, [30, 0, 40]),
                                                          (1.2, [30, 0, 40]), (1.5, REST)])]),
             hide_clip(f"{base}/Hide")]
    model = obj("Model", [], [pistol("Gun1", 0.12, 1), pistol("Gun2", -0.12, -1)],
                scale=[0.8, 0.8, 0.8])
    by = {c.split("/")[-1]: c for c in clips}
    g1, g2 = f"{path}/Model/Gun1", f"{path}/Model/Gun2"
    fields = base_fields(path, fire=snd("akimbo_fire"), power=35, clip_size=24, reserve=120,
                         position=[0.0, -0.11, 0.3], aim=[0.0, -0.08, 0.3],
                         run=[0.0, -0.15, 0.25], reloadSound=snd("pistols_reload"),
                         fireAudioSource1=f"{path}/FireSound1",
                         fireAudioSource2=f"{path}/FireSound2", projectilecount=1,
                         inaccuracy=0.04, spreadNormal=0.04, spreadAim=0.02, force=400,
                         range=90, recoil=2.5, fireAnim1=by["Fire1"], fireAnim2=by["Fire2"],
                         fireAnimSpeed=1, reloadAnim=by["Reload"], readyAnim=by["Ready"],
                         hideAnim=by["Hide"], shellejectdelay=0.03, shellPos1=f"{g1}/ShellPos",
                         shellPos2=f"{g2}/ShellPos", muzzle1=f"{g1}/Muzzle",
                         muzzlesmoke1=f"{g1}/MuzzleSmoke", muzzle2=f"{g2}/Muzzle",
                         muzzlesmoke2=f"{g2}/MuzzleSmoke", fov=(50, 65, 50, 42))
    sources = [obj("FireSound1", [comp("AudioSource", playOnAwake=False)]),
               obj("FireSound2", [comp("AudioSource", playOnAwake=False)])]
    return weapon(rig, name, "akimboShooter", fields, model, clips, children=sources,
                  fire_source=False)


BUILDERS = {"Revolver": revolver, "Blaster": blaster, "Shotgun": shotgun,
            "MachineGun": machinegun, "Thumper": thumper, "Minigun": minigun,
            "Carbine": carbine, "Akimbo": akimbo}


def firearms(weapons_path, camera_path, player_path):
    """The eight weapon objects with their gun index: [(slot, object)]."""
    make_sounds()
    rig = {"weapons": weapons_path, "camera": camera_path, "player": player_path}
    return [(SLOT[name], build(rig)) for name, build in BUILDERS.items()]
