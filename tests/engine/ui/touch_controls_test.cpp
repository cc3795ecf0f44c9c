// On-screen touch controls feeding Input's virtual names.
#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

namespace {

using engine::Vec2;
using ui_testing::UiFixture;

class TouchControls : public UiFixture {
 protected:
  // Lays out the HUD's controls canvas: a stick at bottom left, a fire button at bottom right,
  // and a look area over the right half behind the button.
  void layout() {
    engine::Canvas& canvas = makeCanvas("Controls");
    look = &makeImage("Look", canvas, {960, 360}, {640, 720})
                .gameObject()
                .addComponent<engine::TouchLookArea>();
    engine::Image& pad = makeImage("Stick", canvas, {200, 200}, {200, 200});
    stick = &pad.gameObject().addComponent<engine::TouchJoystick>();
    knob = &makeRect("Knob", pad, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50});
    stick->handle = knob;
    fire = &makeImage("Fire", canvas, {1150, 150}, {120, 120})
                .gameObject()
                .addComponent<engine::TouchButton>();
    fire->buttonName = "Fire1";
    scale = canvas.scaleFactor();
  }
  // Canvas units to pixels.
  Vec2 px(Vec2 units) const { return units * scale; }

  engine::TouchLookArea* look = nullptr;
  engine::TouchJoystick* stick = nullptr;
  engine::RectTransform* knob = nullptr;
  engine::TouchButton* fire = nullptr;
  float scale = 1;
};

struct StickCase {
  Vec2 offset;  // canvas units from the stick's centre
  Vec2 value;
};

class Joystick : public TouchControls,
                 public ::testing::WithParamInterface<std::tuple<int, StickCase>> {};

TEST_P(Joystick, DrivesHorizontalAndVerticalInsideTheUnitCircle) {
  const auto [width, c] = GetParam();
  setScreen(width, width * 9 / 16);
  layout();
  const Vec2 centre = px({200, 200});
  fingerDown(3, centre + px({5, 5}));
  fingerMove(3, centre + px(c.offset));
  EXPECT_NEAR(input.getAxisRaw("Horizontal"), c.value.x, 1e-4f);
  EXPECT_NEAR(input.getAxisRaw("Vertical"), c.value.y, 1e-4f);
  EXPECT_LE(glm::length(stick->value()), 1.0f + 1e-5f);
  EXPECT_NEAR(knob->anchoredPosition.x, c.value.x * stick->radius, 1e-3f);
  EXPECT_FALSE(input.getButton("Fire1"));  // the look area and button are not touched
  fingerUp(3, centre + px(c.offset));
  EXPECT_EQ(input.getAxisRaw("Horizontal"), 0);
  EXPECT_EQ(input.getAxisRaw("Vertical"), 0);
  EXPECT_EQ(knob->anchoredPosition, Vec2(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, Joystick,
    ::testing::Combine(::testing::Values(1280, 1920),
                       ::testing::Values(StickCase{{30, 0}, {0.5f, 0}},
                                         StickCase{{0, -60}, {0, -1}},
                                         StickCase{{-15, 30}, {-0.25f, 0.5f}},
                                         StickCase{{120, 0}, {1, 0}},
                                         StickCase{{60, 60}, {0.70710678f, 0.70710678f}})));

TEST_F(TouchControls, TheStickFollowsOnlyTheFingerThatTookIt) {
  layout();
  fingerDown(1, {200, 200});
  fingerMove(1, {230, 200});
  fingerDown(2, {170, 200});  // a second finger on the stick is ignored
  fingerMove(2, {140, 200});
  EXPECT_NEAR(input.getAxisRaw("Horizontal"), 0.5f, 1e-4f);
  fingerUp(2, {140, 200});
  EXPECT_NEAR(input.getAxisRaw("Horizontal"), 0.5f, 1e-4f);
  stick->setEnabled(false);  // disabling lets go of the axes
  EXPECT_EQ(input.getAxisRaw("Horizontal"), 0);
}

TEST_F(TouchControls, FireButtonIsHeldWhileAFingerIsOnItAlongsideTheStick) {
  layout();
  fingerDown(1, {200, 200});
  fingerMove(1, {260, 200});
  fingerDown(2, {1150, 150});
  EXPECT_TRUE(input.getButtonDown("Fire1"));
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1);
  frames(3);
  EXPECT_TRUE(input.getButton("Fire1"));
  EXPECT_FALSE(input.getButtonDown("Fire1"));
  EXPECT_FALSE(events.isPointerOverUI(7));
  EXPECT_TRUE(events.isPointerOverUI(2));
  fingerMove(2, {1000, 400});  // slid off the button onto the look area
  EXPECT_TRUE(input.getButtonUp("Fire1"));
  fingerMove(2, {1150, 150});  // and back on
  EXPECT_TRUE(input.getButtonDown("Fire1"));
  fingerUp(2, {1150, 150});
  EXPECT_TRUE(input.getButtonUp("Fire1"));
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1);  // the stick finger is still down
}

TEST_F(TouchControls, LookAreaTurnsFingerMovementIntoLookAxesEachFrame) {
  setScreen(1920, 1080);
  layout();
  fingerDown(5, px({900, 400}));
  EXPECT_EQ(input.getAxisRaw("Mouse X"), 0);
  fingerMove(5, px({920, 390}));  // 20 canvas units right, 10 down
  EXPECT_NEAR(input.getAxisRaw("Mouse X"), 2.0f, 1e-4f);
  EXPECT_NEAR(input.getAxisRaw("Mouse Y"), -1.0f, 1e-4f);
  frames(1);  // the finger rests: no more turning
  EXPECT_EQ(input.getAxisRaw("Mouse X"), 0);
  fingerMove(5, px({910, 390}));
  EXPECT_NEAR(input.getAxisRaw("Mouse X"), -1.0f, 1e-4f);
  fingerUp(5, px({910, 390}));
  EXPECT_EQ(input.getAxisRaw("Mouse X"), 0);
  EXPECT_EQ(input.getAxisRaw("Mouse Y"), 0);
}

// A phone in landscape with its notch on the left and the gesture bar at the bottom.
TEST_F(TouchControls, OnASafeAreaCanvasTheControlsKeepClearOfTheNotch) {
  const engine::ScreenInsets notch{132, 0, 44, 63};
  setScreen(2340, 1080, engine::safeAreaWithin(2340, 1080, notch));
  layout();
  engine::Canvas& canvas = *world->find("Controls")->getComponent<engine::Canvas>();
  canvas.fitSafeArea = true;
  const engine::SafeArea safe = world->service<engine::Screen>().safeArea;
  EXPECT_EQ(safe, (engine::SafeArea{132, 63, 2164, 1017}));
  for (const char* name : {"Controls/Stick", "Controls/Fire", "Controls/Look"}) {
    const engine::Rect r = world->find(name)->getComponent<engine::RectTransform>()->screenRect();
    EXPECT_GE(r.min.x, safe.x - 1e-3f) << name;
    EXPECT_GE(r.min.y, safe.y - 1e-3f) << name;
    EXPECT_LE(r.max().x, safe.x + safe.width + 1e-3f) << name;
  }
  // The stick's centre moved with the safe area: a finger there is at rest on it.
  const Vec2 centre = Vec2(safe.x, safe.y) + px({200, 200});
  fingerDown(1, centre);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 0);
  EXPECT_TRUE(stick->value() == Vec2(0, 0));
  fingerMove(1, centre + px({60, 0}));
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1);
  // A finger in the notch's band touches nothing.
  fingerDown(2, {60, 540});
  EXPECT_FALSE(events.isPointerOverUI(2));
}

// The headless side of the app leaving the screen: Input cancels the fingers, and the event
// system hands the cancel to every control.
TEST_F(TouchControls, LeavingTheScreenLetsGoOfEveryControl) {
  layout();
  input.queue(engine::TouchEvent{1, engine::TouchPhase::Began, {200, 200}});
  input.queue(engine::TouchEvent{2, engine::TouchPhase::Began, {1150, 150}});
  input.queue(engine::TouchEvent{3, engine::TouchPhase::Began, {900, 400}});
  frames(1);
  fingerMove(1, {260, 200});
  ASSERT_TRUE(input.getButton("Fire1"));
  ASSERT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 1);
  world->postAppEvent(engine::AppEvent::WillEnterBackground);
  frames(1);
  EXPECT_FALSE(input.getButton("Fire1"));
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), 0);
  EXPECT_EQ(input.touchByFinger(1)->phase, engine::TouchPhase::Canceled);
  EXPECT_TRUE(knob->anchoredPosition == Vec2(0, 0)) << "the knob went back to the centre";
  world->postAppEvent(engine::AppEvent::DidEnterForeground);
  fingerDown(4, {1150, 150});  // and they work as before on return
  EXPECT_TRUE(input.getButtonDown("Fire1"));
}

TEST_F(TouchControls, ControlsLetGoWhenTheirObjectIsDestroyed) {
  layout();
  fingerDown(2, {1150, 150});
  ASSERT_TRUE(input.getButton("Fire1"));
  world->destroyNow(fire->gameObject());
  EXPECT_FALSE(input.getButton("Fire1"));
  fingerUp(2, {1150, 150});  // the event system forgets the destroyed receiver quietly
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

}  // namespace
