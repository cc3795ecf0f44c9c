// The shipped main menu scene, loaded with the game's classes and driven through the input layer
// (pointer presses, releases and drags at the screen places of its buttons), with a recording
// stand-in for the system's browser.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/system/app_services.h"
#include "engine/ui/ui.h"
#include "game/menu/gun_slider.h"
#include "game/menu/main_menu.h"
#include "game/register.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"
#include "support/shipped_content_fixture.h"

namespace testing_support {

/// Opens nothing: remembers every address it was asked to open.
struct RecordingBrowser final : engine::AppServices {
  std::vector<std::string> opened;
  bool openUrl(std::string_view url) override {
    opened.emplace_back(url);
    return true;
  }
  std::filesystem::path persistentDataPath() const override { return {}; }
};

class MenuFixture : public ShippedContentFixture {
 protected:
  static constexpr const char* P = "Canvas/MainMenuPanel";
  static constexpr engine::LocalDateTime kNoon{2026, 3, 14, 12, 0, 0, 0};

  MenuFixture() {
    engine::AppServices::install(*world, browser);
    clock.set(kNoon);
  }

  /// Loads the menu with `level` as the stored level (3 and above: no tutorial stage).
  void open(int32_t level = 5) {
    prefs().SetCurrentLevel(level);
    ASSERT_TRUE(world->scenes().loadScene("MainMenu"));
    frames(3);
  }
  game::PlayerPrefsHandler prefs() { return game::PlayerPrefsHandler(*world); }
  game::MainMenuController& menu() { return *game::MainMenuController::Instance(*world); }
  game::MainMenuSliderHandler& slider() { return *game::MainMenuSliderHandler::Instance(*world); }
  /// Gun `i` of the menu's list (also before the menu is open: the content's asset).
  game::GunSpecifications& gun(int i) {
    static const char* const names[] = {"Revolver", "Blaster", "Shotgun", "MachineGun",
                                        "Sniper",   "Thumper", "Minigun", "Carbine",
                                        "Akimbo",   "Bow",     "Crossbow"};
    auto* spec = library->asset<game::GunSpecifications>(std::string("guns/") + names[i]);
    EXPECT_NE(spec, nullptr) << names[i];
    return *spec;
  }

  engine::GameObject& object(const std::string& path) {
    engine::GameObject* o = world->find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? *o : make("missing " + path);
  }
  std::string text(const engine::Ref<engine::Text>& t) { return t ? t->text : "<none>"; }
  bool shown(const std::string& path) {
    engine::GameObject* o = world->find(path);
    return o && o->activeInHierarchy();
  }
  bool shown(const engine::Ref<engine::GameObject>& o) { return o && o->activeInHierarchy(); }
  template <class C>
  bool shown(const engine::Ref<C>& c) {
    return c && c->gameObject().activeInHierarchy();
  }

  engine::Vec2 centreOf(const std::string& path) {
    return object(path).getComponent<engine::RectTransform>()->screenRect().center();
  }
  engine::Input& input() { return engine::Input::of(*world); }
  /// A tap: press and release at a point, a frame each.
  void tap(engine::Vec2 at) {
    input().queue(engine::PointerButtonEvent{0, true, at});
    frames(1);
    input().queue(engine::PointerButtonEvent{0, false, at});
    frames(1);
  }
  void click(const std::string& path) { tap(centreOf(path)); }
  /// A swipe from `from` to `to` over a few frames, then a moment for the strip to settle.
  void swipe(engine::Vec2 from, engine::Vec2 to, int settleFrames = 90) {
    input().queue(engine::PointerButtonEvent{0, true, from});
    frames(1);
    for (int i = 1; i <= 4; ++i) {
      input().queue(engine::PointerMoveEvent{from + (to - from) * (static_cast<float>(i) / 4)});
      frames(1);
    }
    input().queue(engine::PointerButtonEvent{0, false, to});
    frames(settleFrames);
  }
  /// A horizontal swipe across the strip (above the buttons), `dx` pixels long.
  void swipeStrip(float dx, int settleFrames = 90) {
    const engine::Vec2 from{640, 500};
    swipe(from, from + engine::Vec2{dx, 0}, settleFrames);
  }

  std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
};

}  // namespace testing_support
