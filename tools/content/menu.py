"""The main menu scene: the gun strip with its own camera, the upgrade rows, the time reward, the
play and buy buttons, the tutorial overlays, the settings panel, and the orbiting display of the
convoy truck behind it all. Also the menu's data (the time reward), music and highlight
animations.

Layout: a 1280 x 720 reference canvas. The strip fills the upper half (swipes count only above
0.45 of the height); the buttons sit in the lower half. Every object the tutorial raises above
its dark overlay is a child of "MainMenuPanel", as the overlay is."""

from common import call, comp, image, obj, rect, shade, stretch, visual, write
import ads
from common import text as plain_text
from data_assets import GUNS, layer, melody
import vehicle

WHITE = [1, 1, 1, 1]
GOLD = [1.0, 0.8, 0.2, 1]
GREY = [0.72, 0.74, 0.8, 1]
GREEN = [0.15, 0.6, 0.25, 1]
BLUE = [0.16, 0.45, 0.85, 1]
ORANGE = [0.85, 0.45, 0.1, 1]
PURPLE = [0.45, 0.25, 0.7, 1]
PANEL = [0.05, 0.06, 0.09, 0.88]
ROW = [1, 1, 1, 0.06]
UPGRADE = [0.2, 0.42, 0.7, 1]

# The strip: slot k rests at local x -378 k; the models stand 6 m in front of their camera.
SLOT = 378
STRIP_CAMERA_Y = 50
MODEL_DISTANCE = 6
STRIP_LAYER = "MenuGuns"
# Every layer but the strip's, for the display camera behind the menu.
WORLD_LAYERS = ["Default", "TransparentFX", "Ignore Raycast", "Water", "UI", "Player", "Enemy",
                "Ground", "Projectile", "Ragdoll"]

# A setting of the build: the publisher's page on the store (the game's own page and
# identifier are the cross-promotion's settings, handed to make_menu).
DEVELOPER_PAGE_URL = "https://store.morvane.example/apps/developer?id=Morvane"

# The try-this-gun stage: at stored level 2 the strip holds the machine gun.
TRY_GUN_LEVEL, TRY_GUN = 2, 3

P = "Canvas/MainMenuPanel"
G = P + "/GunSelectionPanel"
S = "SettingsPanel"


# ---- data, sounds, animations -------------------------------------------------------------

def make_time_reward():
    """3 coins per 20 s at the first level, one more per level; an upgrade costs 400 + 200 a
    level (600 from level 1)."""
    write("assets/menu/DailyTimeReward.json", {
        "class": "DailyTimeReward", "initialDailyTimeReward": 2,
        "initialDailyTimeIncrementalValue": 1, "daily_TimecurrentLevel": 1,
        "dailyTimeUpgradingPrice": {"initialValue": 400, "incrementalValuel": 200}})
    return "asset:menu/DailyTimeReward"


def make_music():
    """A calm loop in A minor: a plucked line over a soft bass, 8 seconds."""
    line = ["A4", "C5", "E5", "C5", "D5", "F5", "E5", "C5", "A4", "C5", "E5", "G5", "F5", "E5",
            "D5", "B4", "A4", "C5", "E5", "A5", "G5", "E5", "F5", "D5", "E5", "C5", "D5", "B4",
            "C5", "A4", "B4", "-"]
    bass = ["A2", "-", "A2", "-", "F2", "-", "F2", "-", "C3", "-", "C3", "-", "G2", "-", "E2",
            "-"]
    write("assets/audio/menu_music.json", {"class": "AudioClip", "recipe": {"seed": 3, "layers": [
        dict(melody(line, wave="triangle", note_length=0.25, gain=0.45), release=0.12),
        dict(melody(bass, wave="sine", note_length=0.5, gain=0.5), release=0.2),
        layer("noise", 0, 8.0, cutoff=400, gain=0.04)]}})
    return "asset:audio/menu_music"


def make_highlight(name, color):
    """A button's highlight: its colour pulses brighter and back, over and over."""
    bright = [min(1.0, c * 1.45 + 0.12) for c in color[:3]] + [1]
    clip = f"anim/menu/{name}Pulse"
    write(f"assets/{clip}.json", {
        "class": "AnimationClip", "length": 0.9, "loop": True,
        "tracks": [{"path": "", "property": "Image.color",
                    "keys": [{"time": 0, "value": color}, {"time": 0.45, "value": bright},
                             {"time": 0.9, "value": color}]}]})
    write(f"assets/anim/menu/{name}.json", {
        "class": "AnimatorController", "defaultState": "Pulse",
        "states": [{"name": "Pulse", "clip": f"asset:{clip}"}]})
    return comp("Animator", enabled=False, controller=f"asset:anim/menu/{name}")


# ---- interface helpers --------------------------------------------------------------------

# The type sizes of the menu (the cross-promotion panel's among them): each size is a glyph atlas
# the first frame bakes, so the menu keeps to a few.
TYPE_SIZES = [15, 18, 22, 24, 26, 30, 36, 44]


def text(name, r, value, size=28, *args, **keys):
    """A label in the nearest of the menu's type sizes."""
    size = min(TYPE_SIZES, key=lambda s: (abs(s - size), s))
    return plain_text(name, r, value, size, *args, **keys)


_ids = {"n": 0}


def menu_id():
    """Ids of the menu's buttons: their own series, so the other scenes' ids stay as they are."""
    _ids["n"] += 1
    return f"menuButton{_ids['n']}"


def btn(name, r, on_click, color, children=(), label=None, size=24, active=None, extra=(),
        bid=None):
    """A button with any children (a label by default) and extra components."""
    bid = bid or menu_id()
    kids = list(children)
    if label is not None:
        kids.insert(0, text("Label", stretch(), label, size))
    return obj(name, [r, comp("Image", color=list(color)),
                      comp("Button", onClick=on_click, targetGraphic="#" + bid)] + list(extra),
               kids, active=active, id=bid)


def menu_call(method):
    return [call("Menu", "MainMenuController", method)]


def priced(caption, price, caption_size=14):
    """A caption over a price in gold, for buy and upgrade buttons."""
    return [text("Caption", rect((0.5, 1), (0, -13), (160, 20)), caption, caption_size, GREY),
            text("Price", rect((0.5, 0), (0, 14), (160, 24)), price, 21, GOLD)]


def badge(name, r):
    return obj(name, [r, comp("Image", color=[0.85, 0.65, 0.15, 1], raycastTarget=False)],
               [text("Label", stretch(), "MAX", 24, [0.12, 0.1, 0.05, 1])], active=False)


# ---- the gun strip -------------------------------------------------------------------------

def strip_model(index):
    """The one place the strip's look of a gun comes from, by gun index: the template
    templates/menu/guns/<name>.json, which GunStripModel copies into the strip. Today it is the
    vehicle's mounted gun; the hand-held weapons' models take its place here. The model lies
    along its local z (the muzzle forward); it is centred on its length, turned to show its side
    and scaled to fit a slot. Returns the template's reference."""
    name = GUNS[index][0]
    parts, _flash = vehicle.gun_model(name)
    barrels, length = vehicle.GUN_LOOKS[name][0], vehicle.GUN_LOOKS[name][1]
    back, front = (-0.15, 0.8) if barrels == 0 else (-0.11, 0.38 + length)
    span = front - back
    scale = min(1.45, 1.25 / span)
    write(f"templates/menu/guns/{name}.json", set_layer(
        obj(name, [], [obj("Pivot", [], parts, position=[0, 0, -(back + front) / 2])],
            rotation=[-12, 118, 8], scale=[scale] * 3), STRIP_LAYER))
    return f"template:menu/guns/{name}"


def set_layer(o, name):
    o["layer"] = name
    for c in o.get("children", []):
        set_layer(c, name)
    return o


def gun_strip():
    cam = G + "/StripCamera"
    slots = [obj(f"Slot{i}", [rect((0.5, 0.5), (SLOT * i, 0), (340, 300))])
             for i in range(len(GUNS))]
    models = [obj(f"Gun{i}", [
        comp("GunScalingInUI", currentGunNo=i, gunCamera=cam, minSize=0.1),
        comp("GunStripSlot", slot=f"{G}/Scroll/Content/Slot{i}", stripCamera=cam,
             distance=MODEL_DISTANCE),
        comp("GunStripModel", model=strip_model(i))], layer=STRIP_LAYER)
              for i in range(len(GUNS))]
    dots = [obj(f"Dot{i}", [rect((0.5, 0.5), ((i - (len(GUNS) - 1) / 2) * 22, 0), (11, 11)),
                            comp("Image", color=[1, 1, 1, 0.35], sprite="pictures/dot.png",
                                 raycastTarget=False)],
                [obj("On", [rect((0.5, 0.5), (0, 0), (15, 15)),
                            comp("Image", color=GOLD, sprite="pictures/dot.png",
                                 raycastTarget=False)], active=i == 0)])
            for i in range(len(GUNS))]
    burst = obj("CoinBurst", [comp("ParticleSystem", playOnAwake=False, loop=False, duration=0.5,
                                   startLifetime=1.3, startSpeed=2.6, startSize=0.09,
                                   startColor=GOLD, gravityModifier=0.35, maxParticles=80,
                                   randomSeed=11,
                                   rateOverTime=0, bursts=[{"time": 0, "count": 48}],
                                   shape={"type": "Cone", "angle": 30, "radius": 0.2},
                                   colorOverLifetime={"start": [1, 1, 1, 1],
                                                      "end": [1, 0.9, 0.5, 0]})],
                position=[-1.75, -0.2, 5], rotation=[-90, 0, 0], active=False, layer=STRIP_LAYER)
    camera = obj("StripCamera", [
        comp("Camera", depth=1, clearFlags="Depth", cullingMask=[STRIP_LAYER], fieldOfView=30,
             nearClipPlane=0.1, farClipPlane=60)], [
        burst], position=[0, STRIP_CAMERA_Y, 0])
    return obj("GunSelectionPanel", [stretch()], [
        obj("Slider", [comp("MainMenuSliderHandler", scrollRect=G + "/Scroll",
                            content=G + "/Scroll/Content", moveOffset=-SLOT)]),
        obj("Scroll", [comp("RectTransform", anchorMin=[0, 320 / 720], anchorMax=[1, 650 / 720],
                            anchoredPosition=[0, 0], sizeDelta=[0, 0]),
                       comp("Image", color=[0, 0, 0, 0]),
                       comp("ScrollRect", content=G + "/Scroll/Content", horizontal=True,
                            vertical=False, inertia=False, movementType="Unrestricted")], [
            obj("Content", [rect((0.5, 0.5), (0, 0), (SLOT, 330))], slots)]),
        # Anchored at their share of the height, as the strip is, so they stay with it on a
        # taller screen (4:3, portrait).
        text("GunName", rect((0.5, 348 / 720), (0, 0), (520, 36)), "Revolver", 28),
        obj("Dots", [rect((0.5, 318 / 720), (0, 0), (260, 16))], dots),
        btn("Left", rect((0.5, 490 / 720), (-262, 0), (54, 84)), menu_call("GunLeft"),
            [0.08, 0.09, 0.12, 0.7], label="<", size=36),
        btn("Right", rect((0.5, 490 / 720), (262, 0), (54, 84)), menu_call("GunRight"),
            [0.08, 0.09, 0.12, 0.7], label=">", size=36),
        obj("Models", [], models), camera])


# ---- the lower half ------------------------------------------------------------------------

ROWS = [("Power", "POWER", 222, "UpgradePower"), ("Speed", "FIRE RATE", 152, "UpgradeSpeed"),
        ("Reload", "RELOAD", 82, "UpgradeReloadTime")]


def stat_row(key, title, y, method):
    return obj(f"{key}Row", [rect((0.5, 0), (0, y), (580, 62)),
                             comp("Image", color=ROW, raycastTarget=False)], [
        text("Name", rect((0, 0.5), (80, 0), (140, 40)), title, 19, GOLD, align="MiddleLeft"),
        text("Value", rect((0, 0.5), (200, 0), (90, 40)), "0", 24),
        text("Level", rect((0, 0.5), (290, 0), (80, 40)), "Lv. 0/5", 17, GREY),
        text("Up", rect((0, 0.5), (360, 0), (60, 40)), "+0", 17, [0.45, 0.9, 0.5, 1]),
        btn("Upgrade", rect((1, 0.5), (-95, 0), (170, 50)), menu_call(method), UPGRADE,
            priced("UPGRADE", "0")),
        badge("Max", rect((1, 0.5), (-95, 0), (170, 50)))])


def tutorial_copy(key, y, method):
    """The tutorial's highlighted copy of an upgrade button, exactly over the real one (it lies
    beneath everything until the upgrade stage raises it)."""
    return btn(f"{key}Upgrade_Tut", rect((0.5, 0), (195, y), (170, 50)), menu_call(method),
               UPGRADE, priced("UPGRADE", "0"), extra=[make_highlight("UpgradeHighlight",
                                                                       UPGRADE)])


def time_reward_panel():
    t = P + "/TimeRewardPanel"
    # Its foot stays above the 50-unit banner at the bottom left (the ads keep it on screen).
    return obj("TimeRewardPanel", [rect((0, 0), (170, 190), (300, 270)),
                                   comp("Image", color=PANEL)], [
        text("Header", rect((0.5, 1), (0, -20), (280, 30)), "TIME REWARD", 20, GOLD),
        btn("Collect", rect((0.5, 1), (0, -78), (260, 66)), menu_call("GetDailyTimeReward"),
            GREEN, [text("Amount", rect((0.5, 1), (0, -24), (240, 36)), " +0", 30),
                    text("Caption", rect((0.5, 0), (0, 11), (240, 18)), "COLLECT", 14,
                         [0.85, 1, 0.85, 1])]),
        text("RateLabel", rect((0, 1), (60, -137), (90, 30)), "Rate", 16, GREY),
        text("RateValue", rect((0, 1), (135, -137), (60, 30)), "3", 24),
        text("RateUnit", rect((0, 1), (220, -137), (110, 30)), "per 20 s", 15, GREY),
        text("Level", rect((0, 1), (60, -172), (90, 30)), "Lv. 1", 18, GREY),
        text("LevelUp", rect((0, 1), (135, -172), (60, 30)), "+1", 18, [0.45, 0.9, 0.5, 1]),
        text("LevelUnit", rect((0, 1), (220, -172), (110, 30)), "per level", 15, GREY),
        btn("Upgrade", rect((0.5, 0), (0, 38), (260, 52)), menu_call("UpgradeDailyTimeReward"),
            UPGRADE, priced("UPGRADE RATE", "0")),
        badge("Max", rect((0.5, 0), (0, 38), (260, 52)))]), t


def play_group():
    return obj("PlayGroup", [rect((1, 0), (-170, 245), (280, 90))], [
        btn("PlayButton", stretch(), menu_call("LoadGamePlay"), GREEN, label="PLAY", size=42,
            extra=[make_highlight("PlayHighlight", GREEN)]),
        btn("BuyButton", stretch(), menu_call("BuyGun"), BLUE, [
            text("Caption", rect((0.5, 1), (0, -24), (260, 30)), "BUY THIS GUN", 22),
            image("Coin", rect((0.5, 0), (-82, 24), (22, 22)), GOLD, raycast=False,
                  sprite="pictures/dot.png"),
            text("Price", rect((0.5, 0), (12, 24), (140, 34)), "0", 30, GOLD,
                 align="MiddleLeft")],
            active=False, extra=[make_highlight("BuyHighlight", BLUE)])])


def not_enough_coins():
    """The message over the menu; a tap anywhere (its shade is a button reaching under notches)
    or the back key hides it."""
    whole = stretch()
    whole["ignoreSafeArea"] = True
    return obj("NotEnoughCoins", [comp("Canvas", sortingOrder=25, fitSafeArea=True), stretch(),
                                  comp("BackAction", onBack=menu_call("HideNotEnoughCoins"))], [
        btn("Dismiss", whole, menu_call("HideNotEnoughCoins"), [0, 0, 0, 0.45]),
        obj("Card", [rect((0.5, 0.5), (0, 40), (520, 160)),
                     comp("Image", color=[0.35, 0.08, 0.08, 0.96], raycastTarget=False)], [
            text("Title", rect((0.5, 1), (0, -50), (500, 50)), "NOT ENOUGH COINS", 34, GOLD),
            text("Hint", rect((0.5, 0), (0, 40), (500, 40)),
                 "Win missions or collect the time reward", 18)])], active=False)


def main_panel():
    reward, reward_path = time_reward_panel()
    return obj("MainMenuPanel", [stretch()], [
        tutorial_copy("Power", 222, "UpgradePower"),
        tutorial_copy("Speed", 152, "UpgradeSpeed"),
        tutorial_copy("Reload", 82, "UpgradeReloadTime"),
        obj("TopBar", [stretch()], [
            obj("Coins", [rect((0, 1), (160, -38), (280, 52)),
                          comp("Image", color=[0, 0, 0, 0.6])], [
                image("Icon", rect((0, 0.5), (32, 0), (28, 28)), GOLD, raycast=False,
                      sprite="pictures/dot.png"),
                text("Label", rect((0, 0.5), (90, 0), (80, 40)), "COINS", 16, GOLD),
                text("Value", rect((1, 0.5), (-70, 0), (130, 44)), "2400", 30,
                     align="MiddleRight")]),
            text("Title", rect((0.5, 1), (0, -40), (600, 60)), "LAST CONVOY", 46, GOLD),
            btn("Settings", rect((1, 1), (-95, -38), (150, 48)), menu_call("OpenSettings"),
                [0.2, 0.22, 0.28, 0.9], label="SETTINGS", size=19)]),
        gun_strip(),
        obj("StatsPanel", [rect((0.5, 0), (0, 155), (600, 270)), comp("Image", color=PANEL)], [
            text("Header", rect((0.5, 1), (0, -16), (580, 24)), "UPGRADES", 17, GOLD)]),
        *[stat_row(*r) for r in ROWS],
        reward,
        play_group(),
        btn("TryThisGun", rect((1, 0), (-170, 148), (280, 64)), menu_call("TryThisGunFree"),
            ORANGE, label="TRY THIS GUN FREE", size=20, active=False,
            extra=[make_highlight("TryHighlight", ORANGE)]),
        btn("VideoButton", rect((1, 0), (-170, 62), (280, 64)), menu_call("ShowRewardedAd"),
            PURPLE, [text("Label", rect((0.5, 1), (0, -20), (260, 28)), "WATCH A VIDEO", 20),
                     text("Price", rect((0.5, 0), (0, 16), (260, 24)), "+1100 coins", 17,
                          GOLD)]),
        obj("TransparentImage_Tut", [stretch(), comp("Image", color=[0, 0, 0, 0.74])], [
            text("Hint", rect((0.5, 1), (0, -100), (600, 40)), "Tap the glowing button", 26,
                 GOLD)], active=False),
        image("SpecsBgRestriction", rect((0.5, 0), (0, 152), (600, 220)), [0, 0, 0, 0],
              active=False),
        image("UpspecsBgRestriction", rect((0.5, 0), (0, 117), (600, 145)), [0, 0, 0, 0.55],
              active=False),
    ]), reward_path


# ---- settings ------------------------------------------------------------------------------

def setting_row(i, key, label, setting, toggle=False):
    row = f"{S}/Card/{key}"
    stepper = comp("SettingStepper", setting=setting, valueText=f"{row}/Value/Text",
                   fillImage=None if toggle else f"{row}/Value/Bar/Fill")
    target = lambda m: [call(row, "SettingStepper", m)]
    kids = [text("Label", rect((0, 0.5), (105, 0), (190, 40)), label, 19, align="MiddleLeft")]
    if toggle:
        kids.append(btn("Value", rect((0, 0.5), (352, 0), (180, 44)), target("Toggle"),
                        [0.2, 0.22, 0.28, 1], [text("Text", stretch(), "", 20)]))
    else:
        kids += [
            btn("Down", rect((0, 0.5), (232, 0), (44, 44)), target("Decrease"),
                [0.2, 0.22, 0.28, 1], label="<", size=26),
            obj("Value", [rect((0, 0.5), (352, 0), (180, 44))], [
                text("Text", rect((0.5, 1), (0, -12), (180, 24)), "", 19),
                image("Bar", rect((0.5, 0), (0, 8), (170, 10)), [0, 0, 0, 0.6], raycast=False,
                      children=[image("Fill", stretch(), GOLD, raycast=False, type="Filled",
                                      fillMethod="Horizontal")])]),
            btn("Up", rect((0, 0.5), (472, 0), (44, 44)), target("Increase"),
                [0.2, 0.22, 0.28, 1], label=">", size=26)]
    return obj(key, [rect((0.5, 1), (0, -48 - 66 * i), (520, 56)),
                     comp("Image", color=ROW, raycastTarget=False), stepper], kids)


def sound_row():
    row = f"{S}/Card/Sound"
    return obj("Sound", [rect((0.5, 1), (0, -48), (520, 56)),
                         comp("Image", color=ROW, raycastTarget=False)], [
        text("Label", rect((0, 0.5), (105, 0), (190, 40)), "SOUND", 19, align="MiddleLeft"),
        btn("Switch", rect((0, 0.5), (352, 0), (180, 44)), menu_call("MusicToggle"),
            [0.2, 0.22, 0.28, 1], [
                image("On", stretch(), GREEN, raycast=False,
                      children=[text("Label", stretch(), "ON", 20)]),
                image("Off", stretch(), [0.4, 0.4, 0.44, 1], raycast=False, active=False,
                      children=[text("Label", stretch(), "OFF", 20)])])]), row


def settings_panel():
    controls = f"{S}/Controls"
    sound, sound_path = sound_row()
    def column(name, left, width):
        return text(name, rect((0, 1), (left + width / 2, -70 - 180), (width, 360)), "", 16,
                    WHITE if name == "Actions" else GREY, align="UpperLeft")
    # A canvas of its own, drawn above the cross-promotion panel's.
    panel = obj("SettingsPanel", [comp("Canvas", sortingOrder=20, fitSafeArea=True), stretch(),
                                  comp("BackAction", onBack=menu_call("CloseSettings"))], [
        shade([0.03, 0.04, 0.06, 1], "Backdrop"),
        text("Title", rect((0.5, 1), (0, -52), (600, 60)), "SETTINGS", 44, GOLD),
        obj("Card", [rect((0.5, 0.5), (-250, 12), (560, 460)), comp("Image", color=PANEL)], [
            sound,
            setting_row(1, "Music", "MUSIC VOLUME", "MusicVolume"),
            setting_row(2, "Effects", "EFFECTS VOLUME", "EffectsVolume"),
            setting_row(3, "Sensitivity", "LOOK SENSITIVITY", "LookSensitivity"),
            setting_row(4, "Invert", "INVERT LOOK", "InvertLook", toggle=True),
            setting_row(5, "Graphics", "GRAPHICS", "GraphicsQuality", toggle=True)]),
        obj("Controls", [rect((0.5, 0.5), (290, 12), (480, 460)), comp("Image", color=PANEL),
                         comp("KeyBindingsView", actionsText=f"{controls}/Actions",
                              keyboardText=f"{controls}/Keyboard",
                              controllerText=f"{controls}/Controller")], [
            text("Header", rect((0.5, 1), (0, -24), (460, 30)), "CONTROLS", 20, GOLD),
            text("KeyboardHeader", rect((0, 1), (230, -54), (150, 20)), "Keyboard, mouse", 13,
                 GOLD, align="MiddleLeft"),
            text("ControllerHeader", rect((0, 1), (387, -54), (150, 20)), "Controller", 13, GOLD,
                 align="MiddleLeft"),
            column("Actions", 18, 135), column("Keyboard", 155, 150),
            column("Controller", 312, 160)]),
        btn("RateUs", rect((0.5, 0), (-345, 52), (200, 54)), menu_call("RateUs"), BLUE,
            label="RATE US", size=20),
        btn("MoreGames", rect((0.5, 0), (-115, 52), (200, 54)), menu_call("MoreGames"), PURPLE,
            label="MORE GAMES", size=20),
        btn("Quit", rect((0.5, 0), (115, 52), (200, 54)), menu_call("QuitGame"),
            [0.5, 0.15, 0.13, 1], label="QUIT", size=20),
        btn("Back", rect((0.5, 0), (345, 52), (200, 54)), menu_call("CloseSettings"), GREEN,
            label="BACK", size=20)], active=False)
    return panel, sound_path


# ---- the display behind the menu -----------------------------------------------------------

def display_truck():
    """The convoy's truck, as the gameplay rig builds it, with a gun on its turret."""
    body = [0.62, 0.55, 0.2, 1]
    dark = [0.12, 0.12, 0.14, 1]
    wheels = [visual(f"Wheel{n}", "Cylinder", dark, position=(x, 0.45, z), rotation=(0, 0, 90),
                     scale=(0.9, 0.2, 0.9))
              for n, (x, z) in enumerate([(-1.15, 1.4), (1.15, 1.4), (-1.15, -1.4), (1.15, -1.4)])]
    parts, _ = vehicle.gun_model(GUNS[TRY_GUN][0])
    return obj("Truck", [], [
        visual("Body", "Box", body, position=(0, 0.9, 0.6), scale=(2.2, 0.9, 3.2)),
        visual("Hood", "Box", body, position=(0, 1.05, 1.9), scale=(2.1, 0.5, 1.0)),
        visual("Cab", "Box", [0.3, 0.38, 0.45, 1], position=(0, 1.7, 0.7), scale=(2.0, 0.8, 1.6)),
        visual("Bed", "Box", [0.35, 0.3, 0.15, 1], position=(0, 1.0, -1.5), scale=(2.2, 0.5, 1.6)),
        visual("Turret", "Cylinder", dark, position=(0, 2.2, -0.6), scale=(0.9, 0.25, 0.9)),
        obj("Gun", [], parts, position=[0, 2.6, -0.7], rotation=[0, 180, 0], scale=[0.9] * 3),
        ] + wheels, rotation=[0, 120, 0])


def make_menu(guns, more_games, store_page_url, application_id):
    """The scene; `more_games` is the cross-promotion panel's subtree, placed as it is."""
    reward = make_time_reward()
    music = make_music()
    panel, reward_path = main_panel()
    settings, sound_path = settings_panel()
    row = lambda key: f"{P}/{key}Row"
    menu = comp(
        "MainMenuController", level3Tut={"levelNo": TRY_GUN_LEVEL, "gunNo": TRY_GUN},
        coinsText=f"{P}/TopBar/Coins/Value", gunSpecifications=guns, dailyTimeReward=reward,
        powerValue=row("Power") + "/Value", speedValue=row("Speed") + "/Value",
        reloadValue=row("Reload") + "/Value", dailyValue=reward_path + "/RateValue",
        powerLevelLabel=row("Power") + "/Level", powerLevelUpValue=row("Power") + "/Up",
        speedLevelLabel=row("Speed") + "/Level", speedLevelUpValue=row("Speed") + "/Up",
        reloadLevelLabel=row("Reload") + "/Level", reloadLevelUpValue=row("Reload") + "/Up",
        dailyLevelLabel=reward_path + "/Level", dailyLevelUpValue=reward_path + "/LevelUp",
        powerUpgradePriceValue=row("Power") + "/Upgrade/Price",
        speedUpgradePriceValue=row("Speed") + "/Upgrade/Price",
        reloadUpgradePriceValue=row("Reload") + "/Upgrade/Price",
        dailyUpgradePriceValue=reward_path + "/Upgrade/Price",
        powerUpgradeButton=row("Power") + "/Upgrade", powerUpgradeMaxImage=row("Power") + "/Max",
        speedUpgradeButton=row("Speed") + "/Upgrade", speedUpgradeMaxImage=row("Speed") + "/Max",
        reloadUpgradButton=row("Reload") + "/Upgrade", reloadUpgradMaxImage=row("Reload") + "/Max",
        dailyUpgradeButton=reward_path + "/Upgrade", dailyUpgradeMaxImage=reward_path + "/Max",
        playButton=f"{P}/PlayGroup/PlayButton", tryThisGunButton=f"{P}/TryThisGun",
        buyButton=f"{P}/PlayGroup/BuyButton", buyButtonPriceText=f"{P}/PlayGroup/BuyButton/Price",
        notEnoughCoinsGameObject="NotEnoughCoins", mainMenuPanel=P,
        loadingPanel="Loading", settingsPanel=S, gunsContainer=G,
        musicSliderOn=sound_path + "/Switch/On", musicSliderOff=sound_path + "/Switch/Off",
        gunSelectedDotImage=[f"{G}/Dots/Dot{i}/On" for i in range(len(guns))],
        transparentImage_Tut=f"{P}/TransparentImage_Tut", playButton_Tut=f"{P}/PlayGroup",
        specs_Tut=[row(k) for k, *_ in ROWS],
        specsBgRestriction=f"{P}/SpecsBgRestriction",
        UpspecsBgRestriction=f"{P}/UpspecsBgRestriction",
        powerUpgradeBtn_Tut=f"{P}/PowerUpgrade_Tut", speedUpgradeBtn_Tut=f"{P}/SpeedUpgrade_Tut",
        reloadUpgradeBtn_Tut=f"{P}/ReloadUpgrade_Tut",
        timeRewardCurrentText=reward_path + "/Collect/Amount",
        timeRewardCurrentBtn=reward_path + "/Collect",
        timeRewardCoinsParticle=f"{G}/StripCamera/CoinBurst", uiCamera=f"{G}/StripCamera",
        gunScrollReact=f"{G}/Scroll", gunNameText=f"{G}/GunName",
        detailsPageUrl=store_page_url, applicationId=application_id,
        developerPageUrl=DEVELOPER_PAGE_URL, notEnoughCoinsSeconds=2.5, developerCoinKey=False,
        onTutorialStage=[call("MoreGames/Panel", None, "SetActive", False)])
    ads.placing(write)("scenes/MainMenu.json", {"objects": [
        obj("Menu", [menu]),
        obj("Camera", [comp("Camera", clearFlags="Skybox", cullingMask=WORLD_LAYERS,
                            fieldOfView=60, farClipPlane=300),
                       comp("SelectionCamMovemoment", vehicleRoot="Display/Truck",
                            cameraRotateSpeed=5)],
            tag="MainCamera", position=[8.6, 1.9, -13.5], rotation=[0, 0, 0]),
        obj("Sun", [comp("Light", type="Directional", color=[1, 0.93, 0.82, 1], intensity=1.15)],
            rotation=[40, -30, 0]),
        obj("Environment", [comp("RenderEnvironment", ambientColor=[0.36, 0.33, 0.32, 1],
                                 fogEnabled=True, fogColor=[0.62, 0.5, 0.45, 1], fogStart=25,
                                 fogEnd=120, skybox="asset:render/sky_ZE_4")]),
        obj("Display", [], [
            visual("Ground", "Plane", [0.4, 0.34, 0.27, 1], scale=(8, 1, 8)),
            visual("Road", "Box", [0.18, 0.18, 0.2, 1], position=(0, 0.01, 0),
                   scale=(7, 0.02, 80), rotation=(0, 35, 0)),
            display_truck()]),
        obj("Sound", [comp("SoundManager", audioSource="Sound",
                           buttonClickSound="asset:audio/button_click",
                           upgradeButtonClickSound="asset:audio/upgrade",
                           gunChangeSound="asset:audio/gun_change"),
                      comp("AudioSource", playOnAwake=False)]),
        obj("Music", [comp("AudioSource", loop=True, playOnAwake=False, volume=0.55,
                           channel="Music"),
                      comp("MenuMusic", clip=music, source="Music", delaySeconds=0.3)]),
        obj("Canvas", [comp("Canvas", fitSafeArea=True), stretch(),
                       comp("BackAction", onBack=[call("QuitConfirm/Panel", None, "SetActive",
                                                       True)])], [panel]),
        more_games,
        # Above the cross-promotion panel (sorting order 10): the settings, the message, the
        # loading screen.
        settings, not_enough_coins(),
        # The loading screen keeps the back key: a level on its way cannot be left.
        obj("Loading", [comp("Canvas", sortingOrder=30, fitSafeArea=True), stretch(),
                        comp("BackAction")],
            [shade([0, 0, 0, 0.85]), text("Label", stretch(), "Loading...", 40)], active=False),
        quit_confirm()]})


def quit_confirm():
    """Back on the main menu asks whether to quit: its own canvas above every menu panel."""
    panel = "QuitConfirm/Panel"
    close = [call(panel, None, "SetActive", False)]
    return obj("QuitConfirm", [comp("Canvas", sortingOrder=40, fitSafeArea=True), stretch(),
                               comp("QuitApplication")], [
        obj("Panel", [stretch(), comp("BackAction", onBack=close)], [
            shade([0, 0, 0, 0.72]),
            obj("Card", [rect((0.5, 0.5), (0, 0), (560, 260)), comp("Image", color=PANEL)], [
                text("Question", rect((0.5, 1), (0, -60), (520, 60)), "Quit Last Convoy?", 36,
                     GOLD),
                btn("Stay", rect((0.5, 0), (-130, 60), (220, 64)), close, GREEN,
                    label="KEEP PLAYING", size=22, bid="quitStay"),
                btn("Quit", rect((0.5, 0), (130, 60), (220, 64)),
                    [call("QuitConfirm", "QuitApplication", "Quit")], [0.5, 0.15, 0.13, 1],
                    label="QUIT", size=22, bid="quitYes")])],
            active=False)])
