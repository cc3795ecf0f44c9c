"""Gun statistics, game events and synthesised sounds."""

from common import write

# Gun index order = the menu slider's order = the vehicle's gun list. Speed is the least time
# between two crosshair-gun shots (ms, lower fires faster), reload the reload time (ms).
GUNS = [
    # name, price, power, +power, speed, -speed, reload, +reload, price rules (p, s, r)
    ("Revolver", 0, 25, 5, 360, 20, 1800, -100, (150, 60), (150, 60), (120, 50)),
    ("Blaster", 1500, 30, 6, 300, 18, 1700, -100, (250, 80), (250, 80), (200, 70)),
    ("Shotgun", 3000, 55, 8, 520, 25, 2200, -120, (350, 100), (350, 100), (300, 90)),
    ("MachineGun", 5000, 22, 4, 140, 8, 2000, -110, (450, 120), (450, 120), (400, 110)),
    ("Sniper", 7000, 90, 12, 650, 30, 2400, -130, (550, 140), (550, 140), (500, 130)),
    ("Thumper", 9000, 75, 10, 480, 22, 2300, -120, (650, 160), (650, 160), (600, 150)),
    ("Minigun", 12000, 20, 4, 90, 5, 2600, -140, (800, 180), (800, 180), (700, 170)),
    ("Carbine", 15000, 40, 7, 200, 10, 1600, -90, (950, 200), (950, 200), (850, 190)),
    ("Akimbo", 18000, 35, 6, 160, 8, 1500, -80, (1100, 230), (1100, 230), (1000, 220)),
    ("Bow", 4000, 60, 9, 700, 30, 1200, -60, (400, 110), (400, 110), (350, 100)),
    ("Crossbow", 6000, 80, 11, 800, 35, 1400, -70, (500, 130), (500, 130), (450, 120)),
]


def make_guns():
    paths = []
    for (name, price, power, dpower, speed, dspeed, reload, dreload, pp, sp, rp) in GUNS:
        write(f"assets/guns/{name}.json", {
            "class": "GunSpecifications", "gunName": name, "GunPrice": price,
            "initialPower": power, "initialPowerIncrementalValue": dpower, "maxPowerLevels": 5,
            "powers_currentLevel": 0,
            "powerUpgradingInstance": {"initialValue": pp[0], "incrementalValuel": pp[1]},
            "initialSpeed": speed, "initialSpeedIncrementalValue": dspeed, "maxSpeedLevels": 5,
            "speeds_currentLevel": 1,
            "speedUpgradingInstance": {"initialValue": sp[0], "incrementalValuel": sp[1]},
            "initialReloadTime": reload, "initialReloadTimeIncrementalValue": dreload,
            "maxReloadLevels": 5, "reloads_TimecurrentLevel": 1,
            "reloadUpgradingInstance": {"initialValue": rp[0], "incrementalValuel": rp[1]},
        })
        paths.append(f"asset:guns/{name}")
    return paths


EVENTS = ["PlayerDamage", "PlayerShoot", "PlayerDeath", "EnemyDeath", "AutoShoot"]


def make_events():
    for e in EVENTS:
        write(f"assets/events/{e}.json", {"class": "GameEvent"})


def layer(wave, freq, dur, start=0.0, end_freq=0, attack=0.005, decay=0.0, sustain=1.0,
          release=0.02, gain=1.0, cutoff=0, end_cutoff=0, **extra):
    l = {"wave": wave, "frequency": freq, "start": start, "duration": dur, "attack": attack,
         "decay": decay, "sustain": sustain, "release": release, "gain": gain}
    if end_freq:
        l["endFrequency"] = end_freq
    if cutoff:
        l["cutoff"] = cutoff
    if end_cutoff:
        l["endCutoff"] = end_cutoff
    l.update(extra)
    return l


def melody(notes, wave="square", note_length=0.14, gain=0.6, start=0.0):
    """A short tune: each entry a note name ("C5") or "-" for a rest."""
    return {"wave": wave, "start": start, "notes": notes, "noteLength": note_length,
            "duration": note_length * 0.9, "attack": 0.005, "decay": 0.05, "sustain": 0.6,
            "release": 0.03, "gain": gain, "duty": 0.4}


SOUNDS = {
    "level_start": [melody(["C4", "E4", "G4", "C5"], note_length=0.12)],
    "level_win": [melody(["C5", "E5", "G5", "C6", "-", "G5", "C6"], note_length=0.11),
                  layer("triangle", 130.8, 0.8, start=0.0, gain=0.4, release=0.2)],
    "level_fail": [melody(["G4", "F4", "D#4", "D4"], wave="saw", note_length=0.22, gain=0.5)],
    "panel_win": [melody(["G5", "C6"], note_length=0.1, gain=0.5)],
    "panel_fail": [layer("sine", 220, 0.5, end_freq=110, gain=0.6, release=0.2)],
    "coin_counter": [melody(["E6", "B6", "E6", "B6", "E6", "B6"], note_length=0.06, gain=0.4)],
    "button_click": [layer("square", 1200, 0.04, gain=0.5, release=0.01)],
    "upgrade": [melody(["C5", "G5"], note_length=0.07, gain=0.5)],
    "gun_change": [layer("triangle", 600, 0.08, end_freq=900, gain=0.5)],
    "player_hit": [layer("noise", 0, 0.25, decay=0.2, sustain=0.0, cutoff=900, gain=0.9),
                   layer("sine", 90, 0.25, end_freq=50, gain=0.7)],
    "zombie_hit": [layer("noise", 0, 0.12, decay=0.1, sustain=0.0, cutoff=1500, gain=0.8),
                   layer("sine", 160, 0.12, end_freq=80, gain=0.5)],
    "zombie_dead": [layer("saw", 180, 0.7, end_freq=60, gain=0.6, cutoff=800, vibratoRate=7,
                          vibratoDepth=1.5, release=0.2)],
    "zombie_groan": [layer("saw", 110, 1.2, end_freq=85, gain=0.6, cutoff=600, vibratoRate=5,
                           vibratoDepth=2, attack=0.15, release=0.4)],
    "siren": [layer("sine", 600, 2.0, end_freq=1100, gain=0.5, vibratoRate=1, vibratoDepth=4,
                    attack=0.1, release=0.3)],
    "explosion": [layer("noise", 0, 1.4, decay=1.2, sustain=0.0, cutoff=1200, end_cutoff=150,
                        gain=1.0),
                  layer("sine", 60, 1.0, end_freq=30, gain=0.8, release=0.5)],
    "gunshot": [layer("noise", 0, 0.18, decay=0.15, sustain=0.0, cutoff=4000, end_cutoff=600,
                      gain=1.0),
                layer("square", 140, 0.05, end_freq=60, gain=0.4)],
    "shotgun": [layer("noise", 0, 0.35, decay=0.3, sustain=0.0, cutoff=2500, end_cutoff=300,
                      gain=1.0),
                layer("sine", 80, 0.2, end_freq=40, gain=0.7)],
    "reload": [layer("square", 2200, 0.03, gain=0.5), layer("square", 1600, 0.03, start=0.25,
                                                              gain=0.5),
               layer("noise", 0, 0.08, start=0.45, cutoff=3000, gain=0.6)],
    "blaster": [layer("square", 900, 0.16, end_freq=180, gain=0.6, duty=0.3, release=0.04),
                layer("noise", 0, 0.06, cutoff=6000, gain=0.4)],
    "sniper": [layer("noise", 0, 0.5, decay=0.45, sustain=0.0, cutoff=5000, end_cutoff=400,
                     gain=1.0),
               layer("sine", 110, 0.3, end_freq=45, gain=0.8, release=0.2)],
    "bow": [layer("triangle", 320, 0.12, end_freq=140, gain=0.6, release=0.05),
            layer("noise", 0, 0.1, cutoff=1500, gain=0.3)],
    "rotor": [layer("square", 16, 2.0, cutoff=260, gain=0.45, attack=0.2, release=0.2)],
    "fire_crackle": [layer("noise", 0, 1.5, cutoff=2200, gain=0.25)],
    "shell_launch": [layer("noise", 0, 0.4, decay=0.35, sustain=0.0, cutoff=1800, end_cutoff=200,
                           gain=0.9)],
}


def make_sounds():
    for name, layers in SOUNDS.items():
        write(f"assets/audio/{name}.json",
              {"class": "AudioClip", "recipe": {"seed": 7, "layers": layers}})
