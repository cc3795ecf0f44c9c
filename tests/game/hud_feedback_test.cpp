// The HUD's feedback: arrows towards enemies outside the view, and the revive offer's countdown
// as a number. (The hit marker is tested with the gun, in vehicle_rig_test.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/render.h"
#include "game/level/hud_feedback.h"
#include "level_fixture.h"

namespace {

using testing_support::LevelFixture;
using Placement = game::ThreatIndicators::Placement;

struct ArrowCase {
  const char* name;
  engine::Vec3 direction;  // view space: x right, y up, z ahead
  bool shown;
  engine::Vec2 position;
  float degrees;
};

void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

class ArrowPlacement : public ::testing::TestWithParam<ArrowCase> {};

// A 62-degree view at 16:9 over a 1280 x 720 canvas, arrows 60 units in from the edge.
TEST_P(ArrowPlacement, SitsOnTheEdgeTowardsTheEnemy) {
  const ArrowCase& c = GetParam();
  Placement p;
  const bool shown = game::ThreatIndicators::placeArrow(c.direction, std::tan(glm::radians(31.0f)),
                                                        16.0f / 9.0f, {1280, 720}, 60, p);
  ASSERT_EQ(shown, c.shown);
  if (!shown) return;
  EXPECT_NEAR(p.position.x, c.position.x, 0.5f);
  EXPECT_NEAR(p.position.y, c.position.y, 0.5f);
  EXPECT_NEAR(p.degrees, c.degrees, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ArrowPlacement,
    ::testing::Values(ArrowCase{"InView", {2, 1, 10}, false, {}, 0},
                      ArrowCase{"Right", {10, 0, 1}, true, {580, 0}, -90},
                      ArrowCase{"Left", {-10, 0, 1}, true, {-580, 0}, 90},
                      ArrowCase{"BehindOnTheLeft", {-1, 0, -5}, true, {-580, 0}, 90},
                      ArrowCase{"StraightBehind", {0, 0, -5}, true, {580, 0}, -90},
                      // Up and to the right: it meets the top edge first.
                      ArrowCase{"HighOnTheRight", {5, 5, 1}, true, {168.8f, 300}, -29.36f},
                      ArrowCase{"Below", {0, -8, 1}, true, {0, -300}, -180}),
    [](const auto& info) { return std::string(info.param.name); });

class Feedback : public LevelFixture {
 protected:
  // A camera at the origin looking down +z as the player camera, and a canvas of arrows.
  void setUpView() {
    loadGamePlay({});
    engine::GameObject& cam = make("View");
    view = &cam.addComponent<engine::Camera>();
    view->fieldOfView = 62;
    game::GameObjectsContainer::Instance(*world)->playerCamera = view;
    engine::GameObject& canvas = make("Canvas");
    canvas.addComponent<engine::RectTransform>();
    canvas.addComponent<engine::Canvas>();
    engine::GameObject& o = make("Threats", &canvas.transform());
    auto& rt = o.addComponent<engine::RectTransform>();
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {0, 0};
    threats = &o.addComponent<game::ThreatIndicators>();
    for (int i = 0; i < 2; ++i) {
      engine::GameObject& a = make("Arrow" + std::to_string(i), &o.transform());
      a.addComponent<engine::RectTransform>();
      arrows.push_back(&a.addComponent<engine::Image>());
      threats->arrows.emplace_back(arrows.back());
      a.setActive(false);
    }
  }
  game::ZombieAiController& zombieAt(engine::Vec3 p) {
    return *world->instantiate(zombieTemplate("Z"), p, {1, 0, 0, 0})
                ->getComponent<game::ZombieAiController>();
  }
  engine::Camera* view = nullptr;
  game::ThreatIndicators* threats = nullptr;
  std::vector<engine::Image*> arrows;
};

TEST_F(Feedback, ArrowsPointAtTheNearestEnemiesOutOfViewWithinRange) {
  setUpView();
  zombieAt({0, 0, 20});                 // ahead, in view: no arrow
  auto& right = zombieAt({12, 0, 1});   // beside the view on the right
  zombieAt({-60, 0, 0});                // beyond the range
  auto& left = zombieAt({-20, 0, -3});  // behind on the left, farther than the right one
  frames(1);
  ASSERT_EQ(threats->targets().size(), 2u);
  EXPECT_EQ(threats->targets()[0].get(), &right) << "nearest first";
  EXPECT_EQ(threats->targets()[1].get(), &left);
  EXPECT_TRUE(arrows[0]->gameObject().activeSelf());
  EXPECT_GT(arrows[0]->getComponent<engine::RectTransform>()->anchoredPosition.x, 0);
  EXPECT_LT(arrows[1]->getComponent<engine::RectTransform>()->anchoredPosition.x, 0);
  const float turn = arrows[1]->transform().localEulerAngles().z;
  EXPECT_TRUE(turn > 45 && turn < 135) << turn << ": it points left";
  // A second enemy just beside the right one shares its arrow.
  zombieAt({12.5f, 0, 1.5f});
  frames(1);
  EXPECT_EQ(threats->targets().size(), 2u) << "one arrow per direction";
  // Killed, the right one's arrow goes to its neighbour; the one beyond the range has none.
  right.ApplyDamage(1e6f);
  frames(1);
  ASSERT_EQ(threats->targets().size(), 2u);
  EXPECT_NE(threats->targets()[0].get(), &right);
  EXPECT_EQ(threats->targets()[1].get(), &left);
}

TEST_F(Feedback, TheReviveCountdownShowsTheWholeSecondsLeft) {
  engine::GameObject& o = make("Revive");
  o.addComponent<engine::RectTransform>();
  auto& dial = o.addComponent<engine::Image>();
  engine::GameObject& l = make("Seconds", &o.transform());
  l.addComponent<engine::RectTransform>();
  auto& label = l.addComponent<engine::Text>();
  auto& countdown = o.addComponent<game::CountdownLabel>();
  countdown.dial = &dial;
  countdown.label = &label;
  countdown.seconds = 6;
  for (const auto& [fill, shown] : std::vector<std::pair<float, const char*>>{
           {1.0f, "6"}, {0.999f, "6"}, {5.0f / 6, "5"}, {0.5f, "3"}, {0.01f, "1"}, {0, "0"}}) {
    dial.setFillAmount(fill);
    frames(1);
    EXPECT_EQ(label.text, shown) << fill;
  }
}

}  // namespace
