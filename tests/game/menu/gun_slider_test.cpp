// The gun strip: a swipe steps exactly one gun (more than 10 pixels, above 0.45 of the screen's
// height), the ends of the strip, the models' scale and the middle that selects, and the other
// movers of the menu kit (the strips stepping by 3, the orbiting display camera).
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/render.h"
#include "game/level/sound_manager.h"
#include "menu_fixture.h"

namespace {

using game::GunScalingInUI;

TEST(GunScale, FullInTheMiddleShrinkingTowardsTheEdges) {
  struct Row {
    float v, scale;
  };
  const float min = 0.1f;
  for (const Row& r : {Row{0.5f, 1}, Row{0.1f, min}, Row{0.15f, 0.3f}, Row{0.149f, min},
                       Row{0.25f, 0.5f}, Row{0.45f, 0.9f}, Row{0.55f, 0.9f}, Row{0.79f, 0.42f},
                       Row{0.85f, min}, Row{1.25f, 0.5f}, Row{1.6f, min}, Row{-0.3f, min}})
    EXPECT_NEAR(GunScalingInUI::ScaleAt(r.v, min), r.scale, 1e-5f) << "at " << r.v;
}

// A model keeps its size to its slot at any screen shape: its distance grows with the screen's
// height in canvas units (the reference 720 keeps the designer's distance).
TEST(GunStripDistance, FollowsTheHeightOfTheLayoutInCanvasUnits) {
  struct Row {
    const char* shape;
    float height, pixelsPerUnit, distance;
  };
  for (const Row& r : {Row{"16:9", 720, 1, 6}, Row{"16:9 larger", 1080, 1.5f, 6},
                       Row{"4:3", 768, 0.8f, 8}, Row{"portrait", 1280, 0.5625f, 18.962963f},
                       Row{"no screen yet", 0, 1, 6}, Row{"no canvas scale", 720, 0, 6}})
    EXPECT_NEAR(game::GunStripSlot::distanceFor(6, r.height, r.pixelsPerUnit), r.distance, 1e-4f)
        << r.shape;
}

class Strip : public testing_support::MenuFixture {
 protected:
  Strip() { open(); }
  engine::AudioSource& sound() { return *game::SoundManager::Instance(*world)->audioSource; }
  bool stepSounded() {
    engine::AudioSource& s = sound();
    return s.clip == game::SoundManager::Instance(*world)->gunChangeSound && s.isPlaying();
  }
  float restingX(int slot) { return slider().moveOffset * static_cast<float>(slot); }
};

TEST_F(Strip, ASwipeOfMoreThanTenPixelsStepsOneGun) {
  swipeStrip(-10);
  EXPECT_EQ(menu().currentSelectedGun(), 0) << "10 pixels are a tap";
  EXPECT_EQ(slider().selectedGun, 0);
  swipeStrip(-10.5f);
  EXPECT_EQ(slider().selectedGun, 1);
  EXPECT_EQ(menu().currentSelectedGun(), 1) << "the stored selection follows the strip";
  EXPECT_NEAR(slider().contentX(), restingX(1), 1.0f);
  EXPECT_EQ(slider().moveDirection(), game::MainMenuSliderHandler::MoveDirection::MovingLeft);
  swipeStrip(150);
  EXPECT_EQ(menu().currentSelectedGun(), 0);
  EXPECT_EQ(slider().moveDirection(), game::MainMenuSliderHandler::MoveDirection::MovingRight);
}

TEST_F(Strip, OnlyTheUpperPartOfTheScreenCounts) {
  const float line = game::MainMenuSliderHandler::kLowestCountedHeight * 720;
  swipe({640, line}, {400, line});
  EXPECT_EQ(slider().selectedGun, 0) << "a release at 0.45 of the height does not count";
  EXPECT_EQ(menu().currentSelectedGun(), 0);
  // A counted press, then a press low on the screen whose release is higher up: the release is
  // measured from the counted press.
  tap({640, 500});
  EXPECT_EQ(slider().startMousePosition().x, 640);
  swipe({900, 200}, {700, 500}, 5);
  EXPECT_EQ(slider().startMousePosition().x, 640);
  EXPECT_EQ(slider().selectedGun, -1) << "700 is right of 640: one gun back, past the first";
}

TEST_F(Strip, TheEndsOfTheStripStepPastSilentlyAndComeBackAtTheNextTouch) {
  swipeStrip(200, 60);
  EXPECT_FALSE(stepSounded()) << "no step before the first gun";
  EXPECT_EQ(slider().selectedGun, -1);
  EXPECT_EQ(menu().currentSelectedGun(), 0);
  EXPECT_NEAR(slider().contentX(), restingX(-1), 1.0f) << "one slot past the end, nothing centred";
  tap({640, 500});
  frames(90);
  EXPECT_EQ(slider().selectedGun, 0);
  EXPECT_NEAR(slider().contentX(), 0, 1.0f);
  swipeStrip(-200, 2);
  EXPECT_TRUE(stepSounded());
  const int last = static_cast<int>(menu().gunSpecifications.size()) - 1;
  for (int i = 1; i < last; ++i) swipeStrip(-200, 60);
  frames(60);
  ASSERT_EQ(menu().currentSelectedGun(), last);
  sound().Stop();
  swipeStrip(-200, 60);
  EXPECT_FALSE(stepSounded()) << "no step after the last gun";
  EXPECT_EQ(slider().selectedGun, last + 1);
  EXPECT_EQ(menu().currentSelectedGun(), last);
}

TEST_F(Strip, TheArrowsMoveTheTargetWithoutBounds) {
  click(std::string(P) + "/GunSelectionPanel/Left");
  EXPECT_EQ(slider().selectedGun, -1);
  frames(60);
  EXPECT_EQ(menu().currentSelectedGun(), 0);
  // A touch brings the target back to the stored selection first: the next arrow steps from 0.
  click(std::string(P) + "/GunSelectionPanel/Right");
  frames(60);
  EXPECT_EQ(menu().currentSelectedGun(), 1);
  click(std::string(P) + "/GunSelectionPanel/Right");
  frames(60);
  EXPECT_EQ(menu().currentSelectedGun(), 2);
}

TEST_F(Strip, TheModelsFollowTheirSlotsAndOnlyTheMiddleOneSelects) {
  auto* first = world->find(std::string(P) + "/GunSelectionPanel/Models/Gun0")
                    ->getComponent<GunScalingInUI>();
  auto* second = world->find(std::string(P) + "/GunSelectionPanel/Models/Gun1")
                     ->getComponent<GunScalingInUI>();
  // Each slot shows its gun's template, filmed by the strip's camera alone.
  const engine::Camera& stripCamera = *first->gunCamera;
  for (int i = 0; i < 11; ++i) {
    auto* model = world->find(std::string(P) + "/GunSelectionPanel/Models/Gun" + std::to_string(i))
                      ->getComponent<game::GunStripModel>();
    ASSERT_NE(model->shown(), nullptr) << i;
    EXPECT_EQ(model->shown()->name(), gun(i).gunName);
    EXPECT_TRUE(stripCamera.cullingMask.contains(model->shown()->layer()));
    EXPECT_FALSE(engine::Camera::main(*world)->cullingMask.contains(model->shown()->layer()));
  }
  EXPECT_NEAR(first->viewerPortPosition().x, 0.5f, 1e-3f);
  EXPECT_NEAR(first->transform().localScale().x, 1.0f, 1e-3f);
  EXPECT_NEAR(second->viewerPortPosition().x, 0.5f + 378.0f / 1280, 1e-3f);
  // Move the strip by hand to stand each model at a chosen viewport x; the scroll view would.
  struct Row {
    float v;
    bool selects;
  };
  for (const Row& r : {Row{0.44f, false}, Row{0.46f, true}, Row{0.54f, true}, Row{0.56f, false}}) {
    const float x = (r.v - 0.5f) * 1280;
    slider().moveOffset = x;  // the strip rests at x: one "slot" of x, target slot 1
    slider().selectedGun = 1;
    slider().setContentX(x);
    frames(2);  // the models follow their slots in the late update
    menu().setCurrentSelectedGun(7);
    frames(1);
    EXPECT_NEAR(first->viewerPortPosition().x, r.v, 1e-4f);
    EXPECT_EQ(menu().currentSelectedGun() == 0, r.selects) << "at " << r.v;
  }
}

// The models are placed and projected again only when what they come from changed: after each
// change below every model stands where its slot and the camera put it, and its viewport x and
// scale are its place seen through the camera, as if all were computed afresh every frame.
TEST_F(Strip, TheModelsFollowEveryChangeOfTheirSlotCameraParentAndScreen) {
  const std::string models = std::string(P) + "/GunSelectionPanel/Models";
  auto model = [&](int i) { return &object(models + "/Gun" + std::to_string(i)); };
  engine::Camera& camera = *model(0)->getComponent<GunScalingInUI>()->gunCamera;
  engine::Screen& screen = world->service<engine::Screen>();
  auto expectInPlace = [&](const char* change, bool slotsFollow) {
    for (int i = 0; i < 11; ++i) {
      engine::GameObject& m = *model(i);
      const auto& slot = *m.getComponent<game::GunStripSlot>();
      const engine::Vec3 at = m.transform().position();
      if (slotsFollow) {
        const engine::Rect units = slot.slot.get()->rect(), px = slot.slot.get()->screenRect();
        const float depth = game::GunStripSlot::distanceFor(
            slot.distance, static_cast<float>(screen.height), px.size.y / units.size.y);
        const engine::Vec3 want = camera.screenToWorldPoint({px.center(), depth});
        EXPECT_NEAR(glm::length(at - want), 0, 1e-4f) << change << ", model " << i;
      }
      const float v = camera.screenToViewportPoint(camera.worldToScreenPoint(at)).x;
      EXPECT_NEAR(m.getComponent<GunScalingInUI>()->viewerPortPosition().x, v, 1e-5f)
          << change << ", model " << i;
      EXPECT_NEAR(m.transform().localScale().x, GunScalingInUI::ScaleAt(v, 0.1f), 1e-5f)
          << change << ", model " << i;
    }
  };
  expectInPlace("at rest", true);
  struct Row {
    const char* change;
    std::function<void()> make;
    bool slotsFollow = true;
    int frames = 2;  // the models are measured in the update, placed in the late update
  };
  const Row rows[] = {
      {"the strip glided to a new rest", [&] { slider().moveOffset -= 100; }, true, 120},
      {"the camera moved",
       [&] {
         camera.transform().translate({0.5f, 0.2f, 0});
       }},
      {"the camera turned",
       [&] {
         camera.transform().rotate({0, 4, 0});
       }},
      {"the field of view changed", [&] { camera.fieldOfView -= 10; }},
      {"the models' parent moved",
       [&] {
         object(models).transform().translate({2, -1, 3});
       }},
      {"a model was moved by hand",
       [&] {
         model(3)->transform().translate({0, 1, 0});
       }},
      {"a model was scaled by hand",
       [&] {
         model(0)->transform().setLocalScale({3, 3, 3});
       }},
      {"the screen changed shape",
       [&] {
         screen.width = 1024;
         screen.height = 768;
       }},
      {"the models stand still before a moving camera",
       [&] {
         for (auto* slot : world->findObjectsOfType<game::GunStripSlot>()) slot->setEnabled(false);
         camera.transform().translate({-1, 0, 0});
       },
       false},
  };
  for (const Row& r : rows) {
    r.make();
    frames(r.frames);
    expectInPlace(r.change, r.slotsFollow);
  }
}

// ---- the other movers, on objects of their own ------------------------------------------------

class Movers : public testing_support::WorldFixture {};

TEST_F(Movers, TheStepStripMovesThreeUnitsPerSwipe) {
  auto& strip = make("Strip").addComponent<game::GunUiSliderUpdate>();
  engine::Input& input = engine::Input::of(*world);
  input.queue(engine::PointerButtonEvent{0, true, {600, 400}});
  frames(1);
  input.queue(engine::PointerButtonEvent{0, false, {500, 400}});  // leftwards: next
  frames(3);
  EXPECT_FLOAT_EQ(strip.transform().localPosition().x, 3);
  input.queue(engine::PointerButtonEvent{0, true, {500, 400}});
  frames(1);
  input.queue(engine::PointerButtonEvent{0, false, {700, 400}});
  frames(3);
  EXPECT_FLOAT_EQ(strip.transform().localPosition().x, 0);
}

TEST_F(Movers, ThePanningStripSettlesOnAMultipleOfThree) {
  auto& strip = make("Strip").addComponent<game::GunUISlider>();
  strip.transform().setLocalPosition({4.5f, 0, 0});
  engine::Input& input = engine::Input::of(*world);
  input.queue(engine::PointerButtonEvent{0, true, {600, 400}});
  frames(1);
  EXPECT_TRUE(strip.isPanning());
  input.queue(engine::PointerButtonEvent{0, false, {700, 400}});  // rightwards
  frames(40);
  EXPECT_FALSE(strip.isPanning());
  EXPECT_FLOAT_EQ(strip.transform().localPosition().x, 3) << "crept down to 3";
}

TEST_F(Movers, TheDisplayCameraDriftsAroundItsVehicleAndASwipeSpinsIt) {
  engine::GameObject& truck = make("Truck");
  truck.transform().setPosition({2, 0, 5});
  engine::GameObject& cam = make("Camera");
  cam.setTag("MainCamera");
  cam.addComponent<engine::Camera>().fieldOfView = 40;
  cam.transform().setPosition({2, 1, -5});
  auto& orbit = cam.addComponent<game::SelectionCamMovemoment>();
  orbit.vehicleRoot = &truck.transform();
  frames(300);
  EXPECT_NEAR(orbit.x, 0.1f, 1e-3f) << "drifting at speed x 0.02 degrees a frame";
  EXPECT_NEAR(glm::distance(cam.transform().position(), truck.transform().position()),
              std::sqrt(1.0f + 100.0f), 1e-3f);
  EXPECT_GT(cam.transform().eulerAngles().y, 5.0f);
  EXPECT_NEAR(cam.getComponent<engine::Camera>()->fieldOfView, 60, 1.0f);
  engine::Input& input = engine::Input::of(*world);
  input.queue(engine::TouchEvent{1, engine::TouchPhase::Began, {300, 300}});
  frames(1);
  for (int i = 1; i <= 30; ++i) {
    input.queue(engine::TouchEvent{1, engine::TouchPhase::Moved, {300.0f + 40 * i, 300}});
    frames(1);
  }
  EXPECT_GT(orbit.x, 5.0f) << "towards 2 x speed = 10 degrees a frame";
}

}  // namespace
