// The shipped interface at every screen shape a phone or a window has: 4:3, 16:9, 21:9, portrait
// and screens with notches. In every state of the menu and of a level (play, pause, revive, the
// result panels), every element stays on the screen, the buttons and texts stay inside the safe
// area and clear of each other, and a toast covers no button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/core/screen.h"
#include "engine/reflect/class_info.h"
#include "engine/ui/ui.h"
#include "game/level/ui_controller.h"
#include "game/menu/main_menu.h"
#include "game/register.h"
#include "support/shipped_content_fixture.h"

namespace {

struct ScreenShape {
  const char* name;
  int width, height;
  engine::SafeArea safe;  // empty: the whole screen
};

const ScreenShape kShapes[] = {
    {"4:3", 1024, 768, {}},
    {"16:9", 1280, 720, {}},
    {"21:9", 2520, 1080, {}},
    {"portrait", 720, 1280, {}},
    // A phone held upright with a notch at the top and a gesture bar at the bottom.
    {"portrait with a notch", 1080, 2340, {0, 63, 1080, 2157}},
    // The same phone on its side, the notch on the left.
    {"landscape with a notch", 2340, 1080, {132, 0, 2145, 1080}},
};

// Rectangles that touch along an edge, or overlap by less than a pixel, are clear.
constexpr float kSlack = 1.0f;

bool overlap(const engine::Rect& a, const engine::Rect& b) {
  const engine::Rect i = a.intersect(b);
  return i.size.x > kSlack && i.size.y > kSlack;
}

bool inside(const engine::Rect& r, const engine::Rect& area) {
  return r.min.x >= area.min.x - kSlack && r.min.y >= area.min.y - kSlack &&
         r.max().x <= area.max().x + kSlack && r.max().y <= area.max().y + kSlack;
}

std::string pathOf(const engine::GameObject& o) {
  std::string p = o.name();
  for (const engine::Transform* t = o.transform().parent(); t; t = t->parent())
    p = t->gameObject().name() + "/" + p;
  return p;
}

bool isAncestor(const engine::Transform& a, const engine::Transform& b) {
  for (const engine::Transform* t = b.parent(); t; t = t->parent())
    if (t == &a) return true;
  return false;
}

std::string describe(const engine::Rect& r) {
  return "(" + std::to_string(static_cast<int>(r.min.x)) + ", " +
         std::to_string(static_cast<int>(r.min.y)) + ") size (" +
         std::to_string(static_cast<int>(r.size.x)) + ", " +
         std::to_string(static_cast<int>(r.size.y)) + ")";
}

class ScreenLayout : public testing_support::ShippedContentFixture,
                     public ::testing::WithParamInterface<ScreenShape> {
 protected:
  ScreenLayout() {
    auto& screen = world->service<engine::Screen>();
    screen.width = GetParam().width;
    screen.height = GetParam().height;
    screen.safeArea = GetParam().safe;
    // The start-up scene leaves the toasts and the video card behind for every later scene.
    EXPECT_TRUE(world->scenes().loadSceneNow("Startup"));
    frames(2);
  }
  void load(const char* scene) {
    ASSERT_TRUE(world->scenes().loadScene(scene));
    frames(3);
  }
  void show(const char* path, bool on = true) {
    engine::GameObject* o = findAny(path);
    ASSERT_NE(o, nullptr) << path;
    o->setActive(on);
    frames(1);
  }

  struct Element {
    const engine::Graphic* graphic;
    engine::Rect rect;
    bool button;
  };

  // Checks the interface as it stands; `state` names it in the failures. A graphic that covers
  // the whole screen (a panel's shade or backdrop) starts a new layer: what lies under it is
  // hidden or dimmed, so only elements of one layer must keep clear of each other.
  void checkLayout(const std::string& state) {
    SCOPED_TRACE(std::string(GetParam().name) + ", " + state);
    const engine::Screen& screen = world->service<engine::Screen>();
    const engine::Rect whole{{0, 0},
                             {static_cast<float>(screen.width), static_cast<float>(screen.height)}};
    const engine::SafeArea sa = screen.effectiveSafeArea();
    const engine::Rect safe{{sa.x, sa.y}, {sa.width, sa.height}};
    engine::EventSystem& events = engine::EventSystem::of(*world);
    std::vector<std::vector<Element>> layers(1);
    std::vector<engine::Rect> toasts;
    for (engine::Canvas* canvas : events.canvasesInDrawOrder())
      for (engine::Graphic* g : events.graphicsInDrawOrder(*canvas)) {
        const engine::RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        const engine::Rect r = rt->screenRect();
        EXPECT_TRUE(inside(r, whole))
            << pathOf(g->gameObject()) << " at " << describe(r) << " leaves the screen";
        const auto* text = dynamic_cast<const engine::Text*>(g);
        const auto* button = g->getComponent<engine::Button>();
        const bool isButton = button && button->targetGraphic.get() == g;
        if (pathOf(g->gameObject()).starts_with("Toasts/")) {
          if (!text) toasts.push_back(r);
          continue;
        }
        if (!text && inside(whole, r)) {
          layers.emplace_back();
          continue;
        }
        if ((text && !text->text.empty()) || isButton) {
          EXPECT_TRUE(inside(r, safe))
              << pathOf(g->gameObject()) << " at " << describe(r) << " leaves the safe area";
          layers.back().push_back({g, r, isButton});
        }
      }
    size_t count = 0;
    for (const std::vector<Element>& elements : layers) {
      count += elements.size();
      checkClear(elements);
      for (const engine::Rect& toast : toasts)
        for (const Element& e : elements)
          EXPECT_FALSE(e.button && overlap(toast, e.rect))
              << "a toast covers " << pathOf(e.graphic->gameObject());
    }
    EXPECT_GT(count, 0u);
  }

  // The button a graphic belongs to (itself or its nearest ancestor with a Button).
  static const engine::Button* buttonOf(const engine::Graphic& g) {
    for (const engine::Transform* t = &g.transform(); t; t = t->parent())
      if (const auto* b = t->gameObject().getComponent<engine::Button>()) return b;
    return nullptr;
  }

  // No two elements of a layer overlap, but for a button and its own label, and the tutorial's
  // highlighted copy of a button, which lies exactly over the button it stands for.
  static void checkClear(const std::vector<Element>& elements) {
    for (size_t i = 0; i < elements.size(); ++i)
      for (size_t j = i + 1; j < elements.size(); ++j) {
        const Element &a = elements[i], &b = elements[j];
        const engine::Transform &ta = a.graphic->transform(), &tb = b.graphic->transform();
        if (isAncestor(ta, tb) || isAncestor(tb, ta)) continue;  // a button and its label
        const engine::Button *ba = buttonOf(*a.graphic), *bb = buttonOf(*b.graphic);
        if (ba && bb && ba != bb && sameRect(*ba, *bb)) continue;  // a copy over its button
        EXPECT_FALSE(overlap(a.rect, b.rect))
            << pathOf(a.graphic->gameObject()) << " " << describe(a.rect) << " overlaps "
            << pathOf(b.graphic->gameObject()) << " " << describe(b.rect);
      }
  }

  static bool sameRect(const engine::Button& a, const engine::Button& b) {
    const auto *ra = a.getComponent<engine::RectTransform>(),
               *rb = b.getComponent<engine::RectTransform>();
    if (!ra || !rb) return false;
    const engine::Rect x = ra->screenRect(), y = rb->screenRect();
    return glm::distance(x.min, y.min) < kSlack && glm::distance(x.size, y.size) < kSlack;
  }

  game::UiController& hud() { return *game::UiController::Instance(*world); }
};

TEST_P(ScreenLayout, TheMainMenuFitsEveryScreen) {
  load("MainMenu");
  show("Toasts/Canvas/Panel");
  checkLayout("menu");
  show("MoreGames/Panel", false);
  show("QuitConfirm/Panel");
  checkLayout("quit confirmation");
  show("QuitConfirm/Panel", false);
  // The panels over the menu, one at a time.
  for (const char* name : {"SettingsPanel", "NotEnoughCoins", "Loading"}) {
    engine::GameObject* panel = menuPanel(name);
    ASSERT_NE(panel, nullptr) << name;
    panel->setActive(true);
    frames(1);
    checkLayout(name);
    panel->setActive(false);
  }
}

TEST_P(ScreenLayout, EveryStateOfALevelFitsEveryScreen) {
  load("GamePlay");
  show("Toasts/Canvas/Panel");
  show("HUD/Controls/Warning");
  show("HUD/Controls/Reload");
  checkLayout("play");
  // The on-foot rig's part of the HUD in place of the vehicle's.
  show("HUD/Controls/Vehicle", false);
  show("HUD/Controls/OnFoot");
  checkLayout("play on foot");
  show("HUD/Controls/OnFoot", false);
  show("HUD/Controls/Vehicle");
  hud().PauseButtonPressed();
  frames(1);
  checkLayout("pause");
  hud().ResumeButtonPressed();
  hud().showReviveOffer();
  frames(1);
  checkLayout("revive offer");
  show("HUD/Revive", false);
  for (const bool win : {true, false}) {
    hud().showResultPanel(win, 12);
    frames(1);
    checkLayout(win ? "win panel" : "fail panel");
    hud().offerTripleReward(win, false);
    frames(1);
    checkLayout(win ? "win panel without a video" : "fail panel without a video");
    show(win ? "HUD/Win" : "HUD/Fail", false);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenLayout, ::testing::ValuesIn(kShapes), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
