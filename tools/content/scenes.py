"""The scenes: start-up, main menu and gameplay (HUD, player vehicle, registry)."""

from common import (button, call, comp, image, obj, rect, stretch, text, visual, write)
import ads
import onfoot
import menu
import vehicle

write = ads.placing(write)  # every scene written here gets its ad placements (tools/content/ads.py)

WHITE = [1, 1, 1, 1]
DIM = [0, 0, 0, 0.72]
GOLD = [1.0, 0.8, 0.2, 1]


def sun(direction=(50, -30, 0), color=(1, 0.96, 0.88, 1), intensity=1.1):
    return obj("Sun", [comp("Light", type="Directional", color=list(color), intensity=intensity)],
               rotation=list(direction))


# ---- start-up ----------------------------------------------------------------------------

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
        ads.ad_services(), toasts()]})


# ---- main menu --------------------------------------------------------------------------

# Settings of the cross-promotion: where the descriptor of the publisher's other games is
# downloaded from, the store's page of a game (its identifier goes in the "id" parameter), and
# this game's own identifier, which the panel never advertises.
PROMO_DESCRIPTOR_URL = "https://promo.morvane.example/SelfCrossPromo.json"
PROMO_STORE_PAGE_URL = "https://store.morvane.example/apps/details"
OWN_APPLICATION_ID = "com.morvane.lastconvoy"


def more_games(panel_rect=None):
    """The cross-promotion panel: one self-contained subtree with its own canvas, so it can be
    moved to another menu as it is. The handler fills the icon and gives both buttons their
    action; the close button hides the panel."""
    panel = "MoreGames/Panel"
    return obj("MoreGames", [
        comp("SelfCrossPromotionHandler", logOn=True, configFileUrl=PROMO_DESCRIPTOR_URL,
             storePageUrl=PROMO_STORE_PAGE_URL, ownApplicationId=OWN_APPLICATION_ID,
             downloadTimeoutSeconds=15, PromoImage=panel + "/Icon", PlayBtn=panel + "/Play",
             OkBtn=panel + "/Ok", closeBtn=panel + "/Close"),
        comp("Canvas", sortingOrder=10), stretch()], [
        obj("Panel", [panel_rect or rect((0, 0.5), (185, -10), (290, 352)),
                      comp("Image", color=[0.06, 0.07, 0.1, 0.86])], [
            text("Header", rect((0.5, 1), (0, -32), (260, 40)), "MORE GAMES", 26, GOLD),
            image("Frame", rect((0.5, 1), (0, -146), (176, 176)), [0.16, 0.18, 0.24, 1],
                  raycast=False),
            # Shown once a game's icon is in; plain white would show before.
            obj("Icon", [rect((0.5, 1), (0, -146), (160, 160)),
                         comp("Image", enabled=False, color=WHITE, raycastTarget=False)]),
            button("Play", rect((0, 0), (77, 72), (122, 50)), "PLAY", [],
                   color=(0.15, 0.6, 0.25, 1), label_size=24, bid="promoPlay"),
            button("Ok", rect((1, 0), (-77, 72), (122, 50)), "OK", [],
                   color=(0.16, 0.5, 0.9, 1), label_size=24, bid="promoOk"),
            text("Hint", rect((0.5, 0), (0, 26), (260, 26)), "from the makers of Last Convoy", 15,
                 (0.8, 0.8, 0.85, 1)),
            button("Close", rect((1, 1), (-4, -4), (40, 40), pivot=(1, 1)), "X",
                   [call(panel, None, "SetActive", False)], color=(0.6, 0.16, 0.14, 1),
                   label_size=22, bid="promoClose")])])


def make_menu(guns):
    """The main menu (tools/content/menu.py), with the cross-promotion panel at the right of the
    gun strip."""
    menu.make_menu(guns, more_games(rect((1, 0.5), (-165, 116), (290, 352))),
                   PROMO_STORE_PAGE_URL, OWN_APPLICATION_ID)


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


REVIVE_SECONDS = 6


def make_revive_countdown():
    """The revive offer's dial empties in real time (the game stands still meanwhile); when it
    is empty the offer is declined as if "No thanks" was pressed."""
    write("assets/anim/ui/ReviveCountdown.json", {
        "class": "AnimationClip", "length": REVIVE_SECONDS, "loop": False,
        "tracks": [{"path": "Timer", "property": "Image.fillAmount",
                    "keys": [{"time": 0, "value": 1}, {"time": REVIVE_SECONDS, "value": 0}]}],
        "events": [{"time": REVIVE_SECONDS, "function": "NoReviveAfterTTime"}]})
    write("assets/anim/ReviveCountdown.json", {
        "class": "AnimatorController", "defaultState": "Countdown",
        "states": [{"name": "Countdown", "clip": "asset:anim/ui/ReviveCountdown"}]})


def hud():
    make_revive_countdown()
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
        bloodDamageContainer="PlayerRig/Car/Camera/Blood")], [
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
            text("Ammo", rect((1, 1), (-130, -110), (200, 40)), "", 26),
            image("Reload", rect((0.5, 0.5), (0, -60), (90, 90)), [1, 1, 1, 0.85], type="Filled",
                  sprite="pictures/ring.png",
                  fillMethod="Radial360", fillAmount=0, active=False, raycast=False),
            obj("Vehicle", [stretch()], [
                image("Crosshair", rect((0.5, 0.5), (0, 0), (34, 34)), [1, 1, 1, 0.85],
                      raycast=False, sprite="pictures/ring.png"),
                image("CrosshairDot", rect((0.5, 0.5), (0, 0), (4, 4)), [1, 0.3, 0.2, 1],
                      raycast=False)]),
            onfoot.hud_part(),
        ]),
        obj("Warning", [rect((0.5, 0.7), (0, 0), (700, 80)), comp("WaitAndDisable", waitTime=2.5)],
            [text("Label", stretch(), "ZOMBIES INCOMING!", 48, [0.95, 0.3, 0.2, 1])],
            active=False),
        reward_panel("Win", "MISSION COMPLETE", True),
        reward_panel("Fail", "MISSION FAILED", False),
        obj("Revive", [stretch(), comp("Image", color=DIM),
                       comp("Animator", controller="asset:anim/ReviveCountdown", unscaledTime=True),
                       comp("NoReviveOnAnimator")], [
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
                              shellAnimation="PlayerRig/Car/Camera/GunMount/Shells",
                              confetyParticleEffect="Effects/Confetti",
                              initialSiren="Effects/Siren",
                              bloodHitEffects=["Effects/Blood1", "Effects/Blood2", "Effects/Blood3"],
                              goreBodyParts=["Effects/Gore1", "Effects/Gore2"],
                              gunSpecifications=guns, vehicleRig="PlayerRig",
                              onFootRig=onfoot.PLAYER, vehicleControls="HUD/Controls/Vehicle",
                              onFootControls=onfoot.HUD)]),
        obj("GameState", [comp("GameStateHandler", TargetedTags=["Enemy"], deathType="Ragdoll")]),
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
        obj("PlayerDamageListener", [comp("GameEventListener", gameEvent=events["PlayerDamage"],
                                          response=[call("PlayerRig/Car/Camera/Blood",
                                                         "BloodImagesHandler",
                                                         "PlayerDamageTriggered")])]),
        vehicle.player_rig(guns), onfoot.player_rig(guns), effects(), hud(),
        obj("GameController", [comp("GameController")]),
        obj("BackgroundPause", [comp("BackgroundPause")]),
    ]})
