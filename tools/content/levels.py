"""The level templates of the campaign: forty levels over the four environments, each with its
own enemy mix, on a difficulty curve measured with tools/balance (docs/balance.md).

The order the game plays them in is made in one place, campaign(): the levels of the vehicle rig
here, with the on-foot levels (onfoot_levels.py) at their own places among them."""

from common import CONVOY_SPEED, comp, obj, write
import onfoot_levels as onfoot

# The convoy drives towards +z and its gunner faces back: the horde comes from behind. Lanes,
# targets and gunship hover points are children of the level, which keeps pace with the convoy;
# enemies arrive facing +z, towards the convoy. Every place an enemy goes lies where the gunner
# can turn and the guns reach (content check's reach rule): the zombies' target 10 m behind the
# truck, the tanks' 32 m behind, the lanes 58 to 70 m behind, the gunships 45 m behind and 9 m up.
LANES = [(-12, -62), (-6, -70), (0, -58), (6, -70), (12, -62)]
SKY = [(-7, 9, -45), (0, 9, -45), (7, 9, -45)]
TARGET_Z, FAR_TARGET_Z = -10.0, -32.0
ZOMBIE_STOP, TANK_STOP = 2.5, 12

ENVIRONMENTS = ["Env_1", "Env_2", "Env_3", "Env_4"]
NAMES = {"Env_1": "Desert", "Env_2": "Forest", "Env_3": "Town", "Env_4": "Ruins"}

# Each environment's enemies: the ground mixes its waves draw from (a level takes the first
# ones early on and more of them later), whether tanks roll in and whether gunships fly.
MIXES = {
    # The desert highway: walkers and runners on open ground, tanks from the dunes.
    "Env_1": dict(ground=[["Normal_1"], ["Normal_1", "Fast_4"], ["Fast_4", "Lossy_2"],
                          ["Fast_4", "Powerfull_3"]], tanks=True, aircraft=False),
    # The forest: crawlers and the buried come out of the undergrowth, climbers from the trees.
    "Env_2": dict(ground=[["Normal_1", "Crawlers7"], ["Crawlers7", "Climber_5"],
                          ["Undergrounded_6", "Crawlers7"], ["Climber_5", "Undergrounded_6"]],
                  tanks=False, aircraft=True),
    # The snowy town: rotters and brutes in the streets, climbers over the roofs, gunships.
    "Env_3": dict(ground=[["Lossy_2", "Normal_1"], ["Lossy_2", "Climber_5"],
                          ["Powerfull_3", "Lossy_2"], ["Powerfull_3", "Climber_5"]],
                  tanks=False, aircraft=True),
    # The ruined city: everything, tanks and gunships together, and the bosses.
    "Env_4": dict(ground=[["Normal_1", "Undergrounded_6"], ["Fast_4", "Powerfull_3"],
                          ["Undergrounded_6", "Fast_4"], ["Powerfull_3", "Climber_5", "Fast_4"]],
                  tanks=True, aircraft=True),
}

CAMPAIGN_LENGTH = 40
TEACHING_LEVELS = 5


def ground_wave(enemies, count, between, next_wave, stop=ZOMBIE_STOP, target="./Target"):
    return {"enemiesPrefabs": enemies,
            "pointsToInstantiateGroundEnemies": [f"./Lanes/L{i}" for i in range(len(LANES))],
            "enemiesCountForThisWave": count, "waitTimeBtwEnemies": between,
            "waitTimeBeforeNextWave": next_wave, "targetPositionForThisWave": target,
            "stopingDistance": stop}


def air_wave(enemies, count, between, next_wave):
    return {"enemiesPrefabs": enemies, "enemiesCountForThisWave": count,
            "waitTimeBtwEnemies": between, "waitTimeBeforeNextWave": next_wave,
            "stopingDistance": 30}


# ---- the difficulty curve ------------------------------------------------------------------
#
# A level's pressure is how fast enemy health arrives against what the gun can take away: the
# multiplier on every enemy's health, the pace of the spawns and how many may be alive at once.
# The teaching levels are written out; past them everything follows t, which runs from 0 (the
# sixth level) to 1 (the last), on the curve below. tools/balance measured it (docs/balance.md).

TEACHING = [
    # kills, health multiplier, seconds between spawns, at most alive, mix indices
    (6, 0.7, 2.2, 4, [0]),
    (8, 0.75, 2.0, 4, [0]),
    (9, 0.8, 1.9, 5, [0, 1]),
    (10, 0.85, 1.8, 5, [0, 1]),
    (12, 0.9, 1.7, 6, [0, 1]),
]


# How much tougher an environment's enemies are made to weigh the same: the desert's runners and
# walkers carry less health than the ruins' brutes and the buried, and the ruins add tanks and
# gunships together.
TOUGHNESS = {"Env_1": 1.33, "Env_2": 1.28, "Env_3": 0.9, "Env_4": 0.83}


def curve(t):
    """The later levels' figures at t in [0, 1]."""
    return dict(kills=round(16 + 32 * t), mult=1.3 + 2.85 * t ** 0.55 - 0.25 * t ** 4,
                between=round(1.5 - 0.75 * t, 2), alive=7 + round(7 * t),
                tanks=round(1 + 3 * t), aircraft=round(1 + 4 * t))


def level_definition(i, env):
    """Kill target, health multiplier, boss health, ground waves, aircraft waves, most alive."""
    mix = MIXES[env]
    z = lambda names: [ZOMBIE_REFS[n] for n in names]
    if i < TEACHING_LEVELS:
        kills, mult, between, alive, mixes = TEACHING[i]
        first = kills // 2 + 1
        ground = [ground_wave(z(mix["ground"][mixes[0]]), first, between, 8 + 2 * first),
                  ground_wave(z(mix["ground"][mixes[-1]]), kills - first + 2, between, 30)]
        return kills, mult, 0, ground, [], alive
    t = (i - TEACHING_LEVELS) / (CAMPAIGN_LENGTH - 1 - TEACHING_LEVELS)
    c = curve(t)
    kills, between = c["kills"], c["between"]
    # More of the environment's mixes as the campaign goes on: two, then three, then all four.
    mixes = mix["ground"][:2 + min(2, int(t * 3))]
    waves, spawned = [], 0
    per_wave = max(4, round(kills * 1.15 / len(mixes)))
    for k, names in enumerate(mixes):
        waves.append(ground_wave(z(names), per_wave, between, 10 + 4 * k))
        spawned += per_wave
    vehicles = 0
    if mix["tanks"] and i >= 7:
        vehicles = c["tanks"]
        waves.insert(1, ground_wave([ZOMBIE_REFS["Tank"]], vehicles, 7, 12, stop=TANK_STOP,
                                    target="./FarTarget"))
    air = []
    if mix["aircraft"] and i >= 6:
        planes = c["aircraft"]
        air = [air_wave([ZOMBIE_REFS["Aircraft"]], planes, max(3.0, 8 - 4 * t), 40)]
        vehicles += planes
    # The kill target counts vehicles too, so the waves always hold enough to win.
    kills = min(kills + vehicles // 2, spawned + vehicles)
    boss = 0
    if (i + 1) % 10 == 0:
        boss = round(1200 + 1500 * t)
    return kills, round(c["mult"] * TOUGHNESS[env], 2), boss, waves, air, c["alive"]


ZOMBIE_REFS = {}


def make_level(i):
    env = ENVIRONMENTS[i % len(ENVIRONMENTS)]
    name = f"{NAMES[env]}{i // len(ENVIRONMENTS) + 1:02d}"
    kills, mult, boss_health, ground, air, max_alive = level_definition(i, env)
    boss = boss_health > 0
    lc = comp("LevelController", playerPositionToSet="./PlayerStart", enemiesToKill=kills,
              environmentType=env, spawnType="Loop",
              enemiesHealthMultiplyer=mult, bossHealth=boss_health or 500,
              startingEnemyWaveWaitTime=3, enemiesWaves=ground, maxEnemiesAtATime=max_alive,
              startingPlaneWaveWaitTime=14, planeEnemiesWaves=air,
              pointsToInstantiatePlaneEnemies=[f"./Sky/P{j}" for j in range(len(SKY))],
              isBossInThisLevel=boss)
    if boss:
        lc["boss"] = ZOMBIE_REFS["Boss"]
    level = obj(name, [lc, comp("Turn_Move", MoveZ=CONVOY_SPEED, World=True)], [
        obj("PlayerStart", position=[0, 0, 0]),
        obj("Target", position=[0, 0, TARGET_Z]),
        obj("FarTarget", position=[0, 0, FAR_TARGET_Z]),
        obj("Lanes", [], [obj(f"L{j}", position=[x, 0, zz]) for j, (x, zz) in enumerate(LANES)]),
        obj("Sky", [], [obj(f"P{j}", position=list(p)) for j, p in enumerate(SKY)]),
    ])
    write(f"templates/levels/{name}.json", level)
    return f"template:levels/{name}"


def campaign(z, onfoot_levels):
    """The campaign's order: the list of level templates the game plays, first to last, forty
    in all. The on-foot levels (onfoot_levels.py) keep their stored level numbers (ONFOOT_SLOTS);
    every other number is a vehicle level made for that place on the curve, so a level's
    difficulty follows its number whichever rig plays it.

    z: template references by zombie type name, plus "Boss", "Tank" and "Aircraft"."""
    ZOMBIE_REFS.update(z)
    slots = onfoot.ONFOOT_SLOTS[:len(onfoot_levels)]
    assert len(slots) == len(onfoot_levels) and all(0 <= s < CAMPAIGN_LENGTH for s in slots)
    vehicle = [make_level(i) for i in range(CAMPAIGN_LENGTH) if i not in slots]
    order = onfoot.place(vehicle, onfoot_levels)
    assert len(order) == CAMPAIGN_LENGTH
    return order
