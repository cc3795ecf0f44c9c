"""The ads: the ad services of the start-up scene (the identifiers, the probe, the network
wrappers and the simulated networks' settings), the placements added to the panels where an
interstitial may appear, the native ad panel, the two ad test scenes, and the pictures the
simulated networks show (drawn here, deterministic)."""

import math
import os
import struct
import zlib

import common
from common import button, call, comp, image, obj, rect, stretch, text

GOLD = [1.0, 0.8, 0.2, 1]
PICTURES = "pictures/ads"

# Identifiers and keys of the build (settings; the simulated networks accept any text).
IDS = dict(adAppId="lastconvoy-app-0001", adMobBanner="lastconvoy-banner",
           adMobInterstitial="lastconvoy-interstitial", adMobRewarded="lastconvoy-rewarded",
           adMobNative="lastconvoy-native", applovinSdkKey="lastconvoy-text-events-key",
           videoAdsId="4001337", testDeviceId="lastconvoy-test-device")
# The probe asks a public resolver (only in an interactive window run; every other run answers
# from a fixed value and sends nothing). The remote configuration has no address in this build:
# the copy in the data folder and the defaults answer.
PING_ADDRESS = "8.8.8.8:53"

# Panels that carry a placement, by scene: the first object found for each list of names (in
# the order of the names; a name with "/" is a path from the file's top), or every one of them
# for the level end. The names cover today's scenes and those the menu's panels are given.
PLACEMENTS = {
    "MainMenu": [("MainMenu", ["MainMenuPanel", "MainMenuPannel", "mainMenuPanel", "MainPanel",
                               "Canvas"], False),
                 ("Selection", ["SelectionPanel", "SelectionPannel", "selectionPanel",
                                "GunSelectionPanel", "GunSelection"], False)],
    "GamePlay": [("Pause", ["PausePanel", "PausePannel", "HUD/Pause"], False),
                 ("GameEnd", ["HUD/Win", "HUD/Fail", "LevelWinPanel", "LevelFailPanel"], True)],
    "AdsTest_Valdrin": [("MainMenu", ["MainMenuPannel"], False),
                        ("Selection", ["selectionPannel"], False)],
    "GamePlayTest_Valdrin": [("Pause", ["pasuePannel"], False),
                             ("GameEnd", ["gameOverPannel", "gameSuccessPannel"], True)],
}
# Panels that get a native ad card, by scene.
NATIVE_PANELS = {"GamePlay": ["HUD/Pause"]}


# ---- pictures ------------------------------------------------------------------------------

def write_png(rel, width, height, pixel):
    """content/<rel>: pixel(x, y) -> (r, g, b) in 0..1, y from the top; opaque."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b = pixel(x, y)
            rows.extend((int(max(0, min(1, r)) * 255 + 0.5), int(max(0, min(1, g)) * 255 + 0.5),
                         int(max(0, min(1, b)) * 255 + 0.5), 255))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    path = os.path.join(common.ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return rel


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def road_scene(sky_top, sky_bottom, sun, ground):
    """A sunset over a road to the horizon: the racing game's poster."""
    def pixel(x, y, w, h):
        u, v = x / w, y / h
        horizon = 0.62
        if v < horizon:
            c = mix(sky_top, sky_bottom, v / horizon)
            d = math.hypot(u - 0.7, (v - 0.45) * 1.6)
            if d < 0.11:
                return sun
            return mix(c, sun, max(0.0, 0.35 - d) * 1.2)
        depth = (v - horizon) / (1 - horizon)
        half = 0.02 + depth * 0.42
        if abs(u - 0.5) < half:
            stripe = abs(u - 0.5) < half * 0.06 and int(depth * 40) % 3 == 0
            return (0.95, 0.9, 0.6) if stripe else mix((0.25, 0.25, 0.3), (0.12, 0.12, 0.14), depth)
        return mix(ground, (0.05, 0.05, 0.05), depth * 0.6)
    return pixel


def shapes(bg_a, bg_b, accent):
    """Bright tiles and a play triangle: the puzzle game's card."""
    def pixel(x, y, w, h):
        u, v = x / w, y / h
        c = mix(bg_a, bg_b, (u + v) * 0.5)
        if (int(u * 12) + int(v * 7)) % 2 == 0:
            c = mix(c, (1, 1, 1), 0.08)
        px, py = (u - 0.5) * w / h, v - 0.5
        if px > -0.12 and abs(py) < 0.2 - (px + 0.12) * 0.6 and px < 0.2:
            return accent
        if 0.27 < math.hypot(px, py) < 0.3:
            return accent
        return c
    return pixel


def draw(rel, width, height, fn):
    return write_png(rel, width, height, lambda x, y: fn(x, y, width, height))


_drawn = {}


def make_pictures():
    """The creatives of each simulated network (drawn once per content folder); returns their
    picture paths by use."""
    if common.ROOT not in _drawn:
        _drawn[common.ROOT] = _draw_pictures()
    return _drawn[common.ROOT]


def _draw_pictures():
    racing = road_scene((0.15, 0.1, 0.35), (0.95, 0.45, 0.2), (1.0, 0.85, 0.4), (0.35, 0.25, 0.15))
    puzzle = shapes((0.35, 0.1, 0.5), (0.1, 0.3, 0.6), (1.0, 0.8, 0.2))
    video = shapes((0.05, 0.35, 0.35), (0.1, 0.15, 0.3), (0.95, 0.95, 0.95))

    def choices(x, y, w, h):
        u, v = x / w, y / h
        if math.hypot(u - 0.5, v - 0.5) > 0.48:
            return (0.85, 0.85, 0.9)
        if abs(u - 0.5) < 0.08 and (0.42 < v < 0.78 or 0.22 < v < 0.32):
            return (0.1, 0.45, 0.9)
        return (0.95, 0.95, 1.0)
    return {
        "admob": {"bannerPicture": draw(f"{PICTURES}/admob_banner.png", 320, 50, racing),
                  "fullScreenPicture": draw(f"{PICTURES}/admob_fullscreen.png", 480, 270, racing),
                  "nativePicture": draw(f"{PICTURES}/admob_native.png", 300, 157, racing),
                  "iconPicture": draw(f"{PICTURES}/admob_icon.png", 64, 64, racing),
                  "adChoicesPicture": draw(f"{PICTURES}/ad_choices.png", 24, 24, choices)},
        "appLovin": {"fullScreenPicture": draw(f"{PICTURES}/applovin_fullscreen.png", 480, 270,
                                               puzzle)},
        "videoAds": {"fullScreenPicture": draw(f"{PICTURES}/video_fullscreen.png", 480, 270,
                                               video)},
    }


# ---- the ad services (start-up scene) -------------------------------------------------------

def network_settings(pictures):
    admob = dict(fillRate=0.85, loadSeconds=1.5, errorRate=0.3, noFillMessage="No fill",
                 errorMessage="Network error: the request timed out", closeAfterSeconds=3,
                 videoSeconds=5, advertiser="Dust Road Racing", headline="Race the sunset",
                 body="Forty cars, one road, no brakes. Free to play.", callToAction="Install",
                 **pictures["admob"])
    applovin = dict(fillRate=0.7, loadSeconds=2, errorRate=0.5, noFillMessage="NO_FILL",
                    errorMessage="Ad server unreachable", closeAfterSeconds=3, videoSeconds=5,
                    advertiser="Tile Towers", headline="Match three, climb higher",
                    callToAction="Play", **pictures["appLovin"])
    video = dict(fillRate=0.8, loadSeconds=2.5, errorRate=0.2, noFillMessage="No ad available",
                 errorMessage="Video could not be prepared", closeAfterSeconds=4, videoSeconds=5,
                 advertiser="Orbit Idle", headline="Build a station in orbit",
                 callToAction="Get it", **pictures["videoAds"])
    return comp("SimulatedAdNetworkSettings", admob=admob, appLovin=applovin, videoAds=video)


def ad_services():
    """The object that holds the ad services for the whole run (kept across scene loads)."""
    pictures = make_pictures()
    return obj("AdServices", [
        network_settings(pictures),
        comp("AdsIds_Valdrin", bannerPosition="BottomLeft", bannerSize="Banner",
             remoteConfigUrl="", **IDS),
        comp("CheckInternetPing_Valdrin", timeOut=1, pingAddress=PING_ADDRESS),
        comp("RewardedAdsController"), comp("Data_Valdrin"), comp("AdMob_Valdrin"),
        comp("Lovin_Valdrin", MenuSceneName=1), comp("VideoAds_Valdrin")])


# ---- placements -----------------------------------------------------------------------------

def _walk(objects, prefix=""):
    """(path, object) in pre-order."""
    for o in objects:
        path = f"{prefix}/{o['name']}" if prefix else o["name"]
        yield path, o
        yield from _walk(o.get("children", []), path)


def _named(objects, name):
    return [(p, o) for p, o in _walk(objects) if (p if "/" in name else o["name"]) == name]


def native_panel(name, at, r=None):
    """A native ad card under the object at path `at`: picture, headline, body, the call to
    action and the choices logo."""
    panel = f"{at}/{name}/Panel"
    return obj(name, [r or rect((1, 0.5), (-230, -60), (400, 300)),
                      comp("Native_AdsController", mainImage=f"{panel}/Picture",
                           headline=f"{panel}/Headline", text_btn=f"{panel}/Install/Label",
                           installButton=f"{panel}/Install", adChoice=f"{panel}/Choices",
                           mainBodyText=f"{panel}/Body", nativePanel=panel)], [
        obj("Panel", [stretch(), comp("Image", color=[0.93, 0.93, 0.95, 1])], [
            obj("Picture", [rect((0.5, 1), (0, -86), (380, 160)),
                            comp("RawImage", color=[1, 1, 1, 1], raycastTarget=False)]),
            obj("Choices", [rect((1, 1), (-16, -16), (20, 20)),
                            comp("RawImage", color=[1, 1, 1, 1], raycastTarget=False)]),
            image("Badge", rect((0, 1), (24, -14), (36, 20)), GOLD, raycast=False,
                  children=[text("Label", stretch(), "Ad", 14, [0, 0, 0, 1])]),
            text("Headline", rect((0, 0), (140, 94), (260, 36)), "", 22, [0.1, 0.1, 0.12, 1],
                 align="MiddleLeft"),
            text("Body", rect((0, 0), (140, 56), (260, 44)), "", 15, [0.3, 0.3, 0.35, 1],
                 align="UpperLeft"),
            button("Install", rect((1, 0), (-62, 34), (104, 44)), "", [],
                   color=(0.15, 0.55, 0.25, 1), label_size=20)], active=False)])


def add_placements(scene, data):
    """Adds an Adscaller_Valdrin to the panels of `scene` named in PLACEMENTS (found by name in
    its object tree) and a native ad card to those of NATIVE_PANELS; returns the data."""
    objects = data.get("objects", [])
    for location, names, every in PLACEMENTS.get(scene, []):
        for name in names:
            found = _named(objects, name)
            for _, o in (found if every else found[:1]):
                o.setdefault("components", []).append(comp("Adscaller_Valdrin", adLocation=location))
            if found and not every:
                break
    for name in NATIVE_PANELS.get(scene, []):
        for path, o in _named(objects, name)[:1]:
            o.setdefault("children", []).append(native_panel("NativeAd", path))
    return data


def placing(write):
    """Wraps the content writer: a scene written through it gets its placements."""
    def write_with_placements(rel, data):
        if rel.startswith("scenes/") and rel.endswith(".json"):
            add_placements(rel[len("scenes/"):-len(".json")], data)
        return write(rel, data)
    return write_with_placements


# ---- the ad test scenes ---------------------------------------------------------------------

def _camera():
    return obj("Camera", [comp("Camera", clearFlags="SolidColor",
                               backgroundColor=[0.08, 0.09, 0.12, 1])], tag="MainCamera")


def _loading_overlay(name):
    """Shown when its panel first appears, gone 0.3 s later."""
    return obj(name, [stretch(), comp("Image", color=[0, 0, 0, 0.7], raycastTarget=False),
                      comp("DestroyAdsLoadPannel")], [text("Label", stretch(), "Loading ad...", 30)])


def make_test_scenes(toasts):
    write = placing(common.write)
    c = "Canvas"
    write("scenes/AdsTest_Valdrin.json", {"objects": [
        _camera(), ad_services(), toasts(),
        obj("Test", [comp("AdsTest_Valdrin", MainMenuPannel=f"{c}/MainMenuPannel",
                          selectionPannel=f"{c}/selectionPannel")]),
        obj(c, [comp("Canvas"), stretch()], [
            text("Title", rect((0.5, 1), (0, -60), (900, 70)), "AD TEST", 50, GOLD),
            obj("MainMenuPannel", [stretch()], [
                text("Label", rect((0.5, 0.7), (0, 0), (800, 60)), "Main menu placement", 34),
                button("Selection", rect((0.5, 0.5), (0, 0), (320, 70)), "Selection",
                       [call("Test", "AdsTest_Valdrin", "BtnSelection")]),
                button("GamePlay", rect((0.5, 0.36), (0, 0), (320, 70)), "Game play",
                       [call("Test", "AdsTest_Valdrin", "BtnGamePlay")],
                       color=(0.15, 0.6, 0.25, 1)),
                native_panel("NativeAd", f"{c}/MainMenuPannel",
                             rect((1, 0.5), (-260, -20), (400, 300))),
                _loading_overlay("AdLoading")]),
            obj("selectionPannel", [stretch()], [
                text("Label", rect((0.5, 0.8), (0, 0), (800, 60)), "Selection placement", 34),
                button("MainMenu", rect((0.5, 0.5), (0, 0), (320, 70)), "Main menu",
                       [call("Test", "AdsTest_Valdrin", "BtnMainMenu")])],
                active=False)])]})
    panel = lambda name, title, color: obj(name, [stretch(), comp("Image", color=[0, 0, 0, 0.75])], [
        text("Title", rect((0.5, 0.7), (0, 0), (800, 80)), title, 54, color),
        button("Back", rect((0.5, 0.45), (0, 0), (320, 70)), "Back",
               [call("Test", "GamePlayTest_Valdrin", "btnBack")]),
        button("Menu", rect((0.5, 0.32), (0, 0), (320, 70)), "Main menu",
               [call("Test", "GamePlayTest_Valdrin", "btnBackMainMenu")],
               color=(0.3, 0.3, 0.35, 1))], active=False)
    write("scenes/GamePlayTest_Valdrin.json", {"objects": [
        _camera(), ad_services(), toasts(),
        obj("Test", [comp("GamePlayTest_Valdrin", pasuePannel=f"{c}/pasuePannel",
                          gameOverPannel=f"{c}/gameOverPannel",
                          gameSuccessPannel=f"{c}/gameSuccessPannel", gameOn=f"{c}/gameOn",
                          lodingPannel=f"{c}/lodingPannel")]),
        obj(c, [comp("Canvas"), stretch()], [
            obj("gameOn", [stretch()], [
                text("Label", rect((0.5, 0.75), (0, 0), (900, 60)), "GAMEPLAY AD TEST", 44, GOLD),
                button("Pause", rect((0.5, 0.55), (0, 0), (320, 64)), "Pause",
                       [call("Test", "GamePlayTest_Valdrin", "btnPause")]),
                button("GameOver", rect((0.5, 0.44), (0, 0), (320, 64)), "Game over",
                       [call("Test", "GamePlayTest_Valdrin", "btnGameOver")],
                       color=(0.55, 0.2, 0.18, 1)),
                button("Success", rect((0.5, 0.33), (0, 0), (320, 64)), "Success",
                       [call("Test", "GamePlayTest_Valdrin", "btnGameSuccess")],
                       color=(0.15, 0.6, 0.25, 1))]),
            panel("pasuePannel", "PAUSED", GOLD),
            panel("gameOverPannel", "GAME OVER", [0.9, 0.3, 0.25, 1]),
            panel("gameSuccessPannel", "SUCCESS", GOLD),
            obj("lodingPannel", [stretch(), comp("Image", color=[0, 0, 0, 0.8])],
                [text("Label", stretch(), "Loading...", 40)], active=False)])]})
