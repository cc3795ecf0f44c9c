"""The levels played on foot, one per environment, and where they sit in the campaign.

The campaign is the vehicle levels of levels.py with these inserted at ONFOOT_SLOTS (stored
level numbers, counted from 0): place() composes the order, so the two lists stay apart."""

from common import comp, obj, write
from onfoot_arena import LANES, START

# Stored level number of each on-foot level, in the order of ONFOOT_LEVELS.
ONFOOT_SLOTS = [2, 5, 9, 13]


def wave(enemies, count, between, next_wave, stop=1.5):
    # No target point: the wave hunts the player.
    return {"enemiesPrefabs": enemies,
            "pointsToInstantiateGroundEnemies": [f"./Lanes/L{i}" for i in range(len(LANES))],
            "enemiesCountForThisWave": count, "waitTimeBtwEnemies": between,
            "waitTimeBeforeNextWave": next_wave, "stopingDistance": stop}


def make_onfoot_levels(z):
    """Writes the on-foot level templates; returns their references in campaign order."""
    normal, lossy, strong, fast = z["Normal_1"], z["Lossy_2"], z["Powerfull_3"], z["Fast_4"]
    crawler = z["Crawlers7"]
    # environment, kill target, health multiplier, waves, max alive
    levels = [
        ("Env_1", 12, 1.0, [wave([normal, lossy], 8, 1.0, 9), wave([normal, fast], 8, 1.0, 20)], 8),
        ("Env_2", 14, 1.0, [wave([normal, lossy], 8, 1.0, 9), wave([fast, normal], 10, 0.9, 20)], 9),
        ("Env_3", 16, 1.0, [wave([normal, crawler, fast], 10, 0.9, 9),
                            wave([fast, strong], 10, 1.0, 20)], 9),
        ("Env_4", 18, 1.05, [wave([normal, lossy, fast], 12, 0.8, 9),
                             wave([strong, normal, fast], 10, 0.9, 20)], 10),
    ]
    paths = []
    sx, sy, sz = START
    for i, (env, kills, mult, waves, max_alive) in enumerate(levels):
        name = f"OnFoot{i + 1:02d}"
        lc = comp("LevelController", playerPositionToSet="./PlayerStart", enemiesToKill=kills,
                  environmentType=env, spawnType="Loop", enemiesHealthMultiplyer=mult,
                  bossHealth=500, startingEnemyWaveWaitTime=4, enemiesWaves=waves,
                  maxEnemiesAtATime=max_alive, startingPlaneWaveWaitTime=12, planeEnemiesWaves=[],
                  pointsToInstantiatePlaneEnemies=[], isBossInThisLevel=False, playerRig="OnFoot")
        write(f"templates/levels/{name}.json", obj(name, [lc], [
            obj("PlayerStart", position=[sx, sy, sz]),
            obj("Lanes", [], [obj(f"L{j}", position=list(p)) for j, p in enumerate(LANES)])]))
        paths.append(f"template:levels/{name}")
    return paths


def place(vehicle_levels, onfoot_levels):
    """The campaign: the vehicle levels with the on-foot ones at their stored level numbers."""
    order = list(vehicle_levels)
    for slot, level in sorted(zip(ONFOOT_SLOTS, onfoot_levels)):
        order.insert(min(slot, len(order)), level)
    return order
