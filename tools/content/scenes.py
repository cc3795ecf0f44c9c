"""The scenes: start-up, main menu, gameplay (HUD, player vehicle, registry) and the four
environments."""

from common import (button, call, comp, image, obj, rect, stretch, text, visual, write)

WHITE = [1, 1, 1, 1]
DIM = [0, 0, 0, 0.72]
GOLD = [1.0, 0.8, 0.2, 1]


def sun(direction=(50, -30, 0), color=(1, 0.96, 0.88, 1), intensity=1.1):
    return obj("Sun", [comp("Light", type="Directional", color=list(color), intensity=intensity)],
               rotation=list(direction))


# ---- start-up ----------------------------------------------------------------------------

def video_overlay():
    """The local rewarded-video stand-in: a full-screen card counting down real seconds."""
    return obj("Ads", [comp("RewardedAdsController"), comp("Data_Valdrin"),
                       comp("LocalRewardedVideo", overlay="Ads/Overlay",
                            countdownText="Ads/Overlay/Card/Countdown", durationSeconds=4)], [
        obj("Overlay", [comp("Canvas", sortingOrder=100), stretch()], [
            image("Shade", stretch(), [0.02, 0.02, 0.05, 0.94]),
            obj("Card", [rect((0.5, 0.5), (0, 0), (620, 320)), comp("Image", color=[0.1, 0.12, 0.2, 1])], [
                text("Title", rect((0.5, 1), (0, -50), (600, 60)), "Sponsored video", 40, GOLD),
                text("Countdown", rect((0.5, 0.5), (0, 10), (600, 60)), "Reward in 4", 34),
                button("Close", rect((0.5, 0), (0, 50), (220, 56)), "Close",
                       [call("Ads", "LocalRewardedVideo", "Close")],
                       color=(0.45, 0.15, 0.15, 1))])], active=False)])


def toasts():
    return obj("Toasts", [comp("ToastPresenter", panel="Toasts/Canvas/Panel",
                                label="Toasts/Canvas/Panel/Message")], [
        obj("Canvas", [comp("Canvas", sortingOrder=200), stretch()], [
            obj("Panel", [rect((0.5, 0), (0, 90), (640, 56)),
                          comp("Image", color=[0.05, 0.05, 0.05, 0.85], raycastTarget=False)],
                [text("Message", stretch(), "", 24)], active=False)])])


def make_startup():
    write("scenes/Startup.json", {"objects": [
        obj("StartupSwitch", [comp("SceneSwitch_Valdrin", time=2.0, scene=1)]),
        obj("Camera", [comp("Camera", clearFlags="SolidColor",
                            backgroundColor=[0.05, 0.06, 0.08, 1])], tag="MainCamera"),
        obj("Splash", [comp("Canvas"), stretch()], [
            text("Title", rect((0.5, 0.55), (0, 0), (900, 120)), "LAST CONVOY", 84, GOLD),
            text("Subtitle", rect((0.5, 0.42), (0, 0), (900, 60)), "hold the road", 30)]),
        video_overlay(), toasts()]})


# ---- main menu --------------------------------------------------------------------------

def make_menu(guns):
    write("scenes/MainMenu.json", {"objects": [
        obj("Camera", [comp("Camera", clearFlags="Skybox")], tag="MainCamera", position=[0, 2, -6],
            rotation=[10, 0, 0]),
        sun(),
        obj("Environment", [comp("RenderEnvironment", ambientColor=[0.35, 0.33, 0.3, 1],
                                 fogEnabled=True, fogColor=[0.6, 0.55, 0.5, 1], fogStart=20,
                                 fogEnd=90, skybox="asset:render/sky_dusk")]),
        visual("Ground", "Plane", [0.42, 0.36, 0.28, 1], scale=(6, 1, 6)),
        visual("Truck", "Box", [0.55, 0.12, 0.1, 1], position=(0, 0.9, 4), scale=(2.2, 1.4, 4.4),
               rotation=(0, 35, 0)),
        obj("Sound", [comp("SoundManager", audioSource="Sound",
                           buttonClickSound="asset:audio/button_click",
                           upgradeButtonClickSound="asset:audio/upgrade",
                           gunChangeSound="asset:audio/gun_change"),
                      comp("AudioSource", playOnAwake=False)]),
        obj("Menu", [comp("MainMenuController", coinsText="Canvas/Coins/Value",
                          gunSpecifications=guns, loadingPanel="Canvas/Loading")]),
        obj("Canvas", [comp("Canvas"), stretch()], [
            text("Title", rect((0.5, 1), (0, -90), (900, 110)), "LAST CONVOY", 78, GOLD),
            obj("Coins", [rect((1, 1), (-170, -50), (300, 60)),
                          comp("Image", color=[0, 0, 0, 0.55])],
                [text("Label", rect((0, 0.5), (70, 0), (120, 50)), "Coins", 24, GOLD),
                 text("Value", rect((1, 0.5), (-80, 0), (150, 50)), "2400", 30)]),
            button("PlayButton", rect((0.5, 0), (0, 150), (320, 90)), "PLAY",
                   [call("Menu", "MainMenuController", "LoadGamePlay")],
                   color=(0.15, 0.6, 0.25, 1), label_size=44),
            button("VideoButton", rect((0.5, 0), (0, 60), (320, 56)), "Watch video +1100",
                   [call("Menu", "MainMenuController", "ShowRewardedAd")],
                   color=(0.55, 0.35, 0.1, 1), label_size=24),
            obj("Loading", [stretch(), comp("Image", color=[0, 0, 0, 0.8])],
                [text("Label", stretch(), "Loading...", 40)], active=False)])]})


# ---- gameplay ---------------------------------------------------------------------------

def reward_panel(name, title, win):
    suffix = "LW" if win else "LF"
    handler = "LevelCompleteHandler" if win else "LevelFailHandler"
    collect = "GetRewardOnLevelWinBtnClick" if win else "GetRewardOnLevelFailBtnClick"
    triple = "Get3xRewardOnLevelWinBtnClick" if win else "Get3xRewardOnLevelFailBtnClick"
    p = f"HUD/{name}"
    return obj(name, [stretch(), comp("Image", color=DIM),
                      comp("LevelWinController" if win else "LevelFailController")], [
        text("Title", rect((0.5, 1), (0, -90), (900, 90)), title, 60, GOLD if win else [0.9, 0.3, 0.25, 1]),
        text("MissionLabel", rect((0.5, 1), (-60, -170), (300, 50)), "Mission", 30),
        text("Mission", rect((0.5, 1), (90, -170), (100, 50)), "1", 34, GOLD),
        obj("Handler", [comp(handler, coinsText=f"{p}/Coins/Value", coinsParticle=f"{p}/CoinBurst",
                             audioSource=f"{p}/Handler"),
                        comp("AudioSource", clip="asset:audio/coin_counter", loop=True,
                             playOnAwake=False)]),
        obj("Coins", [rect((0.5, 0.5), (0, 90), (420, 60)), comp("Image", color=[0, 0, 0, 0.5])],
            [text("Label", rect((0, 0.5), (90, 0), (160, 50)), "Coins", 26, GOLD),
             text("Value", rect((1, 0.5), (-110, 0), (200, 50)), "0", 32)]),
        text("RewardLabel", rect((0.5, 0.5), (-150, 0), (260, 50)), "Reward", 28),
        text(f"Reward", rect((0.5, 0.5), (150, 0), (220, 50)), "0", 34, GOLD),
        text("Reward3xLabel", rect((0.5, 0.5), (-150, -60), (260, 50)), "With video x3", 28),
        text(f"Reward3x", rect((0.5, 0.5), (150, -60), (220, 50)), "0", 34, GOLD),
        button("Collect", rect((0.5, 0), (-170, 110), (300, 74)), "Collect",
               [call("HUD", "UiController", collect)], color=(0.15, 0.6, 0.25, 1),
               interactable=False, bid=f"collect{suffix}"),
        button("Collect3x", rect((0.5, 0), (170, 110), (300, 74)), "Collect x3 (video)",
               [call("HUD", "UiController", triple)], color=(0.55, 0.35, 0.1, 1),
               interactable=False, bid=f"collect3x{suffix}"),
        obj("CoinBurst", [comp("ParticleSystem", playOnAwake=True, loop=False, duration=1,
                               startLifetime=1.2, startSpeed=6, startSize=0.25,
                               startColor=GOLD, gravityModifier=1, maxParticles=120,
                               rateOverTime=0, bursts=[{"time": 0, "count": 60}],
                               shape={"type": "Sphere", "radius": 0.3})],
            active=False, position=[0, 1.5, 6]),
    ], active=False)


def hud():
    top = "HUD/Controls/Top"
    return obj("HUD", [comp("Canvas", fitSafeArea=True), stretch(), comp("UiController",
        playerControlsCanvas="HUD/Controls",
        healthFillImage=f"{top}/Health/Fill", healthPercentage=f"{top}/Health/Value",
        ammoText="HUD/Controls/Ammo", reloadImage="HUD/Controls/Reload",
        levelProgressImage=f"{top}/Progress/Fill", currentLevelText=f"{top}/Progress/Current",
        nextLevelText=f"{top}/Progress/Next", enemiesCountText=f"{top}/Kills",
        pauseBtn="#pauseButton",
        levelWinPanel="HUD/Win", coinsEarnedButtonLW="#collectLW", coinsEarned3xButtonLW="#collect3xLW",
        coinsEarnedTextLW="HUD/Win/Reward", coinsEarned3xTextLW="HUD/Win/Reward3x",
        missionNoTextLW="HUD/Win/Mission",
        levelFailPanel="HUD/Fail", coinsEarnedButtonLF="#collectLF", coinsEarned3xButtonLF="#collect3xLF",
        coinsEarnedTextLF="HUD/Fail/Reward", coinsEarned3xTextLF="HUD/Fail/Reward3x",
        missionNoTextLF="HUD/Fail/Mission",
        reviveFillerImage="HUD/Revive/Timer", revivePannel="HUD/Revive", reviveBtn="#reviveButton",
        noReviveBtn="#noReviveButton", pausePannel="HUD/Pause", warningNotifier="HUD/Warning",
        bloodDamageContainer="HUD/Blood")], [
        obj("Blood", [stretch()]),
        obj("Controls", [stretch()], [
            obj("Top", [stretch()], [
                obj("Health", [rect((0, 1), (190, -36), (320, 34)),
                               comp("Image", color=[0, 0, 0, 0.55])],
                    [image("Fill", stretch(), [0.2, 0.8, 0.3, 1], type="Filled",
                           fillMethod="Horizontal", raycast=False),
                     text("Value", stretch(), "100 %", 22)]),
                obj("Progress", [rect((0.5, 1), (0, -36), (420, 30)),
                                 comp("Image", color=[0, 0, 0, 0.55])],
                    [image("Fill", stretch(), [0.95, 0.65, 0.15, 1], type="Filled",
                           fillMethod="Horizontal", fillAmount=0, raycast=False),
                     text("Current", rect((0, 0.5), (-30, 0), (50, 40)), "1", 26, GOLD),
                     text("Next", rect((1, 0.5), (30, 0), (50, 40)), "2", 26, GOLD)]),
                text("Kills", rect((0.5, 1), (0, -76), (300, 40)), "0 / 0", 26),
            ]),
            button("Pause", rect((1, 1), (-60, -50), (76, 60)), "II",
                   [call("HUD", "UiController", "PauseButtonPressed")],
                   color=(0.1, 0.1, 0.12, 0.8), bid="pauseButton"),
            text("Ammo", rect((1, 0), (-120, 60), (200, 40)), "", 24),
            image("Reload", rect((0.5, 0.5), (0, -60), (90, 90)), [1, 1, 1, 0.85], type="Filled",
                  fillMethod="Radial360", fillAmount=0, active=False, raycast=False),
            image("Crosshair", rect((0.5, 0.5), (0, 0), (14, 14)), [1, 1, 1, 0.9], raycast=False),
        ]),
        obj("Warning", [rect((0.5, 0.7), (0, 0), (700, 80)), comp("WaitAndDisable", waitTime=2.5)],
            [text("Label", stretch(), "ZOMBIES INCOMING!", 48, [0.95, 0.3, 0.2, 1])],
            active=False),
        reward_panel("Win", "MISSION COMPLETE", True),
        reward_panel("Fail", "MISSION FAILED", False),
        obj("Revive", [stretch(), comp("Image", color=DIM)], [
            text("Title", rect((0.5, 0.7), (0, 0), (800, 90)), "YOUR CONVOY IS DOWN", 54,
                 [0.9, 0.3, 0.25, 1]),
            image("Timer", rect((0.5, 0.5), (0, 40), (120, 120)), GOLD, type="Filled",
                  fillMethod="Radial360", raycast=False),
            button("Revive", rect((0.5, 0.3), (-170, 0), (300, 80)), "Revive (video)",
                   [call("HUD", "UiController", "ReviveBtnClick")], color=(0.15, 0.6, 0.25, 1),
                   bid="reviveButton"),
            button("NoThanks", rect((0.5, 0.3), (170, 0), (300, 80)), "No thanks",
                   [call("HUD", "UiController", "NoReviveBtnClick")], color=(0.45, 0.15, 0.15, 1),
                   bid="noReviveButton")], active=False),
        obj("Pause", [stretch(), comp("Image", color=DIM), comp("PausePannelController")], [
            text("Title", rect((0.5, 0.7), (0, 0), (600, 90)), "PAUSED", 60, GOLD),
            button("Resume", rect((0.5, 0.45), (0, 0), (320, 80)), "Resume",
                   [call("HUD", "UiController", "ResumeButtonPressed")], color=(0.15, 0.6, 0.25, 1)),
            button("Home", rect((0.5, 0.3), (0, 0), (320, 80)), "Main menu",
                   [call("HUD", "UiController", "HomeButtonPressed")], color=(0.3, 0.3, 0.35, 1))],
            active=False),
    ])


def player_rig():
    body = [0.75, 0.68, 0.2, 1]
    dark = [0.12, 0.12, 0.14, 1]
    return obj("PlayerRig", [], [
        obj("Car", [comp("HealthManager", vehicleType="PlayerVehicle", health=1000),
                    comp("BoxCollider", size=[2.3, 1.8, 4.6], center=[0, 0.9, 0]),
                    comp("Rigidbody", isKinematic=True, useGravity=False)], [
            visual("Body", "Box", body, position=(0, 0.9, 0), scale=(2.2, 0.9, 4.4)),
            visual("Cab", "Box", [0.3, 0.4, 0.5, 1], position=(0, 1.65, -1.2), scale=(2.0, 0.75, 1.8)),
            visual("WheelFL", "Cylinder", dark, position=(-1.15, 0.45, 1.4), rotation=(0, 0, 90),
                   scale=(0.9, 0.2, 0.9)),
            visual("WheelFR", "Cylinder", dark, position=(1.15, 0.45, 1.4), rotation=(0, 0, 90),
                   scale=(0.9, 0.2, 0.9)),
            visual("WheelBL", "Cylinder", dark, position=(-1.15, 0.45, -1.4), rotation=(0, 0, 90),
                   scale=(0.9, 0.2, 0.9)),
            visual("WheelBR", "Cylinder", dark, position=(1.15, 0.45, -1.4), rotation=(0, 0, 90),
                   scale=(0.9, 0.2, 0.9)),
            obj("Camera", [comp("Camera", fieldOfView=65, farClipPlane=400,
                                clearFlags="Skybox"),
                           comp("AudioListener")], tag="MainCamera", position=[0, 3.1, 1.4],
                rotation=[6, 0, 0]),
        ], tag="Player", layer="Player"),
    ])


def effects():
    blood = lambda i: obj(f"Blood{i}", [
        comp("ParticleSystem", playOnAwake=True, loop=False, duration=0.3, startLifetime=0.6,
             startSpeed=3.5, startSize=0.18, startColor=[0.55, 0.02, 0.02, 1], gravityModifier=1.5,
             maxParticles=40, rateOverTime=0, bursts=[{"time": 0, "count": 18 + 4 * i}],
             shape={"type": "Cone", "angle": 35, "radius": 0.05}),
        comp("DestroyGameObjectAfterTime", waitTime=1.5)], active=False)
    gore = lambda i: visual(f"Gore{i}", "Box", [0.45, 0.05, 0.05, 1], scale=(0.2, 0.1, 0.15))
    return obj("Effects", [], [
        blood(1), blood(2), blood(3),
        dict(gore(1), active=False), dict(gore(2), active=False),
        obj("Confetti", [comp("ParticleSystem", playOnAwake=True, loop=False, duration=2,
                              startLifetime=2.5, startSpeed=7, startSize=0.2,
                              startColor=[1, 0.85, 0.3, 1], gravityModifier=0.6, maxParticles=200,
                              rateOverTime=0, bursts=[{"time": 0, "count": 120}],
                              colorOverLifetime={"start": [1, 1, 1, 1], "end": [1, 0.3, 0.6, 0]},
                              shape={"type": "Cone", "angle": 40, "radius": 1})],
            active=False, position=[0, 3, 10], rotation=[-80, 0, 0]),
        obj("Siren", [comp("AudioSource", clip="asset:audio/siren", playOnAwake=True, volume=0.6)],
            active=False),
    ])


def make_gameplay(levels, guns):
    events = {e: f"asset:events/{e}" for e in
              ["PlayerDamage", "PlayerShoot", "PlayerDeath", "EnemyDeath", "AutoShoot"]}
    write("scenes/GamePlay.json", {"objects": [
        obj("Registry", [comp("GameObjectsContainer", player="PlayerRig/Car",
                              playerCamera="PlayerRig/Car/Camera", levelsList=levels,
                              confetyParticleEffect="Effects/Confetti",
                              initialSiren="Effects/Siren",
                              bloodHitEffects=["Effects/Blood1", "Effects/Blood2", "Effects/Blood3"],
                              goreBodyParts=["Effects/Gore1", "Effects/Gore2"],
                              gunSpecifications=guns)]),
        obj("GameState", [comp("GameStateHandler", TargetedTags=["Enemy"])]),
        obj("Events", [comp("EventCaller", PlayerDamageEventTrigger=events["PlayerDamage"],
                            PlayerShootEventTrigger=events["PlayerShoot"],
                            PlayerDeathEventTrigger=events["PlayerDeath"],
                            EnemyDeathEventTrigger=events["EnemyDeath"],
                            AutoShoot=events["AutoShoot"])]),
        obj("EnemyDeathListener", [comp("GameEventListener", gameEvent=events["EnemyDeath"],
                                        response=[call("GameController", "GameController", "EnemyDead"),
                                                  call("HUD", "UiController", "UpdateLevelProgressionBar")])]),
        obj("Sound", [comp("SoundManager", audioSource="Sound",
                           buttonClickSound="asset:audio/button_click",
                           upgradeButtonClickSound="asset:audio/upgrade",
                           playerHitSound="asset:audio/player_hit",
                           coinCounterSound="asset:audio/coin_counter",
                           levelStartAudioClip=["asset:audio/level_start"],
                           levelFailAudioClip=["asset:audio/level_fail"],
                           levelCompleteAudioClip=["asset:audio/level_win"],
                           levelCompletePanelSound="asset:audio/panel_win",
                           levelFailPanelSound="asset:audio/panel_fail"),
                      comp("AudioSource", playOnAwake=False)]),
        player_rig(), effects(), hud(),
        obj("GameController", [comp("GameController")]),
    ]})


# ---- environments -----------------------------------------------------------------------

ENVIRONMENTS = {
    "ZE_1": dict(ground=[0.78, 0.66, 0.45, 1], road=[0.25, 0.24, 0.23, 1], fog=[0.85, 0.72, 0.55, 1],
                 sky="sky_desert", ambient=[0.5, 0.45, 0.38, 1], sun=(40, -30, 0),
                 prop="Box", prop_color=[0.55, 0.42, 0.3, 1], fog_end=160),
    "ZE_2": dict(ground=[0.22, 0.36, 0.2, 1], road=[0.22, 0.22, 0.22, 1], fog=[0.5, 0.6, 0.55, 1],
                 sky="sky_forest", ambient=[0.35, 0.42, 0.36, 1], sun=(55, 20, 0),
                 prop="Tree", prop_color=[0.1, 0.3, 0.15, 1], fog_end=120),
    "ZE_3": dict(ground=[0.9, 0.92, 0.95, 1], road=[0.35, 0.36, 0.4, 1], fog=[0.82, 0.86, 0.92, 1],
                 sky="sky_snow", ambient=[0.55, 0.58, 0.65, 1], sun=(30, 60, 0),
                 prop="House", prop_color=[0.45, 0.42, 0.45, 1], fog_end=110),
    "ZE_4": dict(ground=[0.25, 0.24, 0.26, 1], road=[0.15, 0.15, 0.17, 1], fog=[0.35, 0.25, 0.35, 1],
                 sky="sky_dusk", ambient=[0.3, 0.25, 0.32, 1], sun=(12, -50, 0),
                 prop="Ruin", prop_color=[0.35, 0.33, 0.33, 1], fog_end=130),
}

PROP_SPOTS = [(-28, 20), (30, 34), (-34, 55), (36, 80), (-40, 95), (-22, 120), (26, 130),
              (-60, 40), (62, 60), (-18, -20), (24, -30)]


def prop(kind, color, x, z, i):
    name = f"{kind}{i}"
    if kind == "Tree":
        return obj(name, [comp("CapsuleCollider", radius=0.6, height=6, center=[0, 3, 0])], [
            visual("Trunk", "Cylinder", [0.3, 0.2, 0.12, 1], position=(0, 1, 0), scale=(0.5, 1, 0.5)),
            visual("Crown", "Capsule", color, position=(0, 4, 0), scale=(2.6, 2.2, 2.6))],
            position=[x, 0, z])
    if kind == "House":
        return obj(name, [comp("BoxCollider", size=[8, 6, 7], center=[0, 3, 0])], [
            visual("Walls", "Box", color, position=(0, 2.5, 0), scale=(8, 5, 7)),
            visual("Roof", "Box", [0.95, 0.95, 1, 1], position=(0, 5.4, 0), scale=(8.6, 0.8, 7.6))],
            position=[x, 0, z])
    if kind == "Ruin":
        return obj(name, [comp("BoxCollider", size=[7, 9, 6], center=[0, 4.5, 0])], [
            visual("Block", "Box", color, position=(0, 4.5, 0), scale=(7, 9, 6)),
            visual("Window", "Box", [0.9, 0.6, 0.3, 1], position=(0, 6, -3.02), scale=(1.2, 1.2, 0.1),
                   shader="Unlit")], position=[x, 0, z])
    return obj(name, [comp("BoxCollider", size=[4, 2.5, 3], center=[0, 1.25, 0])],
               [visual("Rock", "Box", color, position=(0, 1.25, 0), scale=(4, 2.5, 3),
                       rotation=(0, 20 * i, 0))], position=[x, 0, z])


def make_environments():
    skies = {
        "sky_desert": ([0.35, 0.55, 0.85, 1], [0.95, 0.78, 0.55, 1], [0.7, 0.6, 0.45, 1]),
        "sky_forest": ([0.3, 0.5, 0.75, 1], [0.7, 0.8, 0.8, 1], [0.3, 0.4, 0.3, 1]),
        "sky_snow": ([0.55, 0.62, 0.75, 1], [0.9, 0.92, 0.96, 1], [0.85, 0.88, 0.92, 1]),
        "sky_dusk": ([0.12, 0.08, 0.25, 1], [0.85, 0.4, 0.3, 1], [0.2, 0.15, 0.2, 1]),
    }
    for name, (top, horizon, bottom) in skies.items():
        write(f"assets/render/{name}.json", {"class": "Skybox", "topColor": top,
                                             "horizonColor": horizon, "bottomColor": bottom})
    for scene, e in ENVIRONMENTS.items():
        props = [prop(e["prop"], e["prop_color"], x, z, i) for i, (x, z) in enumerate(PROP_SPOTS)]
        write(f"scenes/{scene}.json", {"objects": [
            obj("Environment", [comp("NavMeshSurface", layers=["Default", "Ground"],
                                     agentRadius=0.4, agentHeight=1.8),
                                comp("RenderEnvironment", ambientColor=e["ambient"], fogEnabled=True,
                                     fogColor=e["fog"], fogMode="Linear", fogStart=25,
                                     fogEnd=e["fog_end"], skybox=f"asset:render/{e['sky']}")], [
                sun(e["sun"]),
                obj("Ground", [comp("BoxCollider", size=[240, 1, 240], center=[0, -0.5, 0])],
                    [visual("Surface", "Plane", e["ground"], scale=(24, 1, 24), layer="Ground")],
                    layer="Ground"),
                visual("Road", "Box", e["road"], position=(0, 0.01, 40), scale=(9, 0.02, 240),
                       layer="Ground"),
                obj("Props", [], props)])]})
