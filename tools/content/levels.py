"""The level templates: kill targets, environments, waves, bosses."""

from common import CONVOY_SPEED, comp, obj, write

# The convoy drives towards +z and its gunner faces back: the horde comes from behind. Lanes and
# gunship hover points are children of the level, which keeps pace with the convoy; enemies
# arrive facing +z, towards the convoy.
LANES = [(-12, -62), (-6, -70), (0, -58), (6, -70), (12, -62)]
SKY = [(-7, 9, -45), (0, 9, -45), (7, 9, -45)]


def ground_wave(enemies, count, between, next_wave, stop=2.5, target="./Target"):
    return {"enemiesPrefabs": enemies,
            "pointsToInstantiateGroundEnemies": [f"./Lanes/L{i}" for i in range(len(LANES))],
            "enemiesCountForThisWave": count, "waitTimeBtwEnemies": between,
            "waitTimeBeforeNextWave": next_wave, "targetPositionForThisWave": target,
            "stopingDistance": stop}


def air_wave(enemies, count, between, next_wave):
    return {"enemiesPrefabs": enemies, "enemiesCountForThisWave": count,
            "waitTimeBtwEnemies": between, "waitTimeBeforeNextWave": next_wave,
            "stopingDistance": 30}


def make_levels(z):
    """z: template references by zombie type name, plus "Boss", "Tank" and "Aircraft"."""
    normal, lossy, strong, fast = z["Normal_1"], z["Lossy_2"], z["Powerfull_3"], z["Fast_4"]
    climber, buried, crawler = z["Climber_5"], z["Undergrounded_6"], z["Crawlers7"]
    tank, plane = z["Tank"], z["Aircraft"]
    # kill target, multiplier, boss health, ground waves, air waves, max alive
    levels = [
        (8, 1.0, 0, [ground_wave([normal], 6, 1.6, 14), ground_wave([normal, lossy], 6, 1.8, 20)],
         [], 6),
        (10, 1.0, 0, [ground_wave([normal, lossy], 7, 1.4, 14), ground_wave([fast], 5, 1.6, 20)],
         [air_wave([plane], 1, 2, 30)], 7),
        (12, 1.1, 0, [ground_wave([normal, crawler], 8, 1.3, 14),
                      ground_wave([fast, lossy], 6, 1.5, 18)], [air_wave([plane], 2, 6, 30)], 8),
        (14, 1.15, 1400, [ground_wave([normal, lossy], 8, 1.2, 12),
                          ground_wave([strong, fast], 8, 1.4, 16)], [air_wave([plane], 2, 6, 30)], 8),
        (16, 1.2, 0, [ground_wave([normal, climber], 9, 1.2, 12), ground_wave([tank], 2, 8, 15, stop=12, target="./FarTarget"),
                      ground_wave([fast, buried], 8, 1.2, 20)], [air_wave([plane], 2, 8, 30)], 9),
        (18, 1.25, 0, [ground_wave([lossy, crawler, normal], 10, 1.1, 12),
                       ground_wave([strong, climber], 8, 1.3, 16)],
         [air_wave([plane], 3, 6, 30)], 9),
        (20, 1.3, 0, [ground_wave([normal, fast], 10, 1.0, 12), ground_wave([tank], 2, 8, 14, stop=12, target="./FarTarget"),
                      ground_wave([buried, strong], 10, 1.2, 20)], [air_wave([plane], 3, 6, 30)], 10),
        (22, 1.35, 2200, [ground_wave([normal, lossy, fast], 12, 1.0, 12),
                          ground_wave([strong, climber], 10, 1.2, 16)],
         [air_wave([plane], 3, 5, 30)], 10),
        (24, 1.4, 0, [ground_wave([crawler, fast], 12, 0.9, 12), ground_wave([tank], 3, 7, 14, stop=12, target="./FarTarget"),
                      ground_wave([strong, buried], 10, 1.1, 20)], [air_wave([plane], 3, 5, 30)], 11),
        (26, 1.5, 0, [ground_wave([normal, fast, climber], 14, 0.9, 12),
                      ground_wave([strong, lossy], 12, 1.0, 18)],
         [air_wave([plane], 4, 5, 30)], 11),
        (28, 1.6, 0, [ground_wave([fast, buried], 14, 0.8, 12), ground_wave([tank], 3, 6, 14, stop=12, target="./FarTarget"),
                      ground_wave([strong, crawler], 12, 1.0, 20)], [air_wave([plane], 4, 5, 30)], 12),
        (30, 1.75, 3200, [ground_wave([normal, fast, climber, lossy], 16, 0.8, 12),
                          ground_wave([strong, buried], 14, 1.0, 18)],
         [air_wave([plane], 4, 4, 30)], 12),
    ]
    paths = []
    for i, (kills, mult, boss_health, ground, air, max_alive) in enumerate(levels):
        number = i + 1
        boss = boss_health > 0
        lc = comp("LevelController", playerPositionToSet="./PlayerStart", enemiesToKill=kills,
                  environmentType=f"Env_{i % 4 + 1}", spawnType="Loop",
                  enemiesHealthMultiplyer=mult, bossHealth=boss_health or 500,
                  startingEnemyWaveWaitTime=3, enemiesWaves=ground, maxEnemiesAtATime=max_alive,
                  startingPlaneWaveWaitTime=12, planeEnemiesWaves=air,
                  pointsToInstantiatePlaneEnemies=[f"./Sky/P{j}" for j in range(len(SKY))],
                  isBossInThisLevel=boss)
        if boss:
            lc["boss"] = z["Boss"]
        level = obj(f"Level{number:02d}", [lc, comp("Turn_Move", MoveZ=CONVOY_SPEED, World=True)], [
            obj("PlayerStart", position=[0, 0, 0]),
            obj("Target", position=[0, 0, -10.0]),
            obj("FarTarget", position=[0, 0, -32.0]),
            obj("Lanes", [], [obj(f"L{j}", position=[x, 0, zz]) for j, (x, zz) in enumerate(LANES)]),
            obj("Sky", [], [obj(f"P{j}", position=list(p)) for j, p in enumerate(SKY)]),
        ])
        write(f"templates/levels/Level{number:02d}.json", level)
        paths.append(f"template:levels/Level{number:02d}")
    return paths
