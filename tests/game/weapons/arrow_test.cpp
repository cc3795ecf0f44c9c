// The flying arrow: what a hit does by the target's tag, the flight pushed every physics step
// (the same at any frame rate), the sweep that catches targets thinner than a step, the bound
// on arrows left stuck in a level and the removal of arrows that hit nothing.
#include <gtest/gtest.h>

#include <vector>

#include "game/enemies/zombie_ai.h"
#include "game/weapons/arrow.h"
#include "weapons_fixture.h"

namespace {

using weapons_test::DamageProbe;

/// Writes down an arrow's position at every physics step.
class FlightRecorder final : public engine::Component {
  LC_COMPONENT(FlightRecorder)
 public:
  static void describe(engine::ClassBuilder<FlightRecorder>&) {}
  // Sampling once per physics step makes an index into path a step number, so runs with different
  // frame times can be compared entry by entry. The null check ends the recording once the arrow
  // is destroyed.
  void onFixedUpdate() override {
    if (engine::GameObject* a = flying.get()) path.push_back(a->transform().position());
  }
  engine::Ref<engine::GameObject> flying;
  std::vector<engine::Vec3> path;
};

}  // namespace

LC_DEFINE_CLASS(FlightRecorder)

namespace {

// Each test gets a fresh prototype arrow. A test changes settings through template_ before it
// calls shoot(), and the instances made from the prototype then fly with those settings.
class Arrows : public weapons_test::WeaponsFixture {
 protected:
  static constexpr int kProjectileLayer = 11;

  Arrows() {
    // Only "Enemy" counts as targeted, which decides which cases expect direct damage.
    game::GameStateHandler::Instance(*world)->TargetedTags = {"Enemy"};
    proto = &world->createPrototype("Arrow");
    proto->setLayer(kProjectileLayer);
    auto& tip = proto->addComponent<engine::BoxCollider>();
    tip.size = {0.03f, 0.03f, 0.15f};
    // Along z the collider runs from -0.125 to 0.025, so a stuck arrow's origin lies slightly
    // short of the surface. The 0.05 tolerances on stuck positions cover that.
    tip.center = {0, 0, -0.05f};
    auto& body = proto->addComponent<engine::Rigidbody>();
    body.mass = 0.1f;
    // Drag this strong makes the arrow settle quickly at a speed set by its push instead of
    // accelerating for the whole flight.
    body.drag = 20;
    template_ = &proto->addComponent<game::arrow>();
  }

  /// An arrow launched from `at` along +z (or `forward`).
  engine::GameObject& shoot(const engine::Vec3& at, const engine::Quat& turn = {1, 0, 0, 0}) {
    engine::GameObject* a = world->instantiate(*proto, at, turn);
    EXPECT_NE(a, nullptr);
    return *a;
  }
  // A hit removes the Rigidbody but leaves this component, so the lookup also works on stuck
  // arrows. The arrow must still exist.
  game::arrow& of(engine::GameObject& a) { return *a.getComponent<game::arrow>(); }
  game::StuckArrows& stuck() { return world->service<game::StuckArrows>(); }

  engine::GameObject* proto = nullptr;
  game::arrow* template_ = nullptr;
};

TEST_F(Arrows, AHitSticksAndDamagesByTheTargetsTag) {
  struct Case {
    const char* tag;
    bool direct;  // a targeted tag: direct damage and the shoot event
  } cases[] = {{"Enemy", true}, {"Untagged", false}, {"metal", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Centred at z 8 and 1 deep, the box has its near face at 7.5, the position checked below.
    engine::GameObject& zombie = box("Zombie", {0, 1, 8}, {1, 2, 1}, c.tag);
    auto& z = zombie.addComponent<game::ZombieAiController>();
    z.health = z.maxHealth = 500;
    // The probe records the "Damage" message separately from z.health, so the two ways of dealing
    // damage can be told apart: an "Enemy" drops from 500 to 430, the others keep 500, and all
    // three get the message.
    auto& probe = zombie.addComponent<DamageProbe>();
    // The counter keeps running through the loop, so each case compares against its own starting
    // value.
    const int eventsBefore = shootEvents;
    template_->damage = 70;
    engine::GameObject& a = shoot({0, 1, 0});
    engine::Ref<engine::GameObject> arrowRef = &a;
    advance(1.0f);
    // This must stop the test on failure, because the checks after it use the plain reference a,
    // which would dangle if the arrow were gone.
    ASSERT_TRUE(arrowRef);
    EXPECT_TRUE(of(a).stuck());
    EXPECT_EQ(of(a).stuckIn(), &zombie);
    EXPECT_EQ(a.transform().parent(), &zombie.transform()) << "parented to what it hit";
    EXPECT_EQ(a.getComponent<engine::Rigidbody>(), nullptr) << "no longer a projectile";
    EXPECT_NEAR(a.transform().position().z, 7.5f, 0.05f) << "stuck at the near face";
    ASSERT_EQ(probe.received.size(), 1u) << "\"Damage\" reaches every target";
    EXPECT_FLOAT_EQ(probe.received[0], 70);
    EXPECT_FLOAT_EQ(z.health, c.direct ? 430 : 500);
    EXPECT_EQ(shootEvents - eventsBefore, c.direct ? 1 : 0);
    // A stuck arrow stays where it is, one hit only.
    advance(0.5f);
    EXPECT_EQ(probe.received.size(), 1u);
    // Destroying the target takes its child arrow along and also clears the line of fire for the
    // next case.
    world->destroyNow(zombie);
    EXPECT_FALSE(arrowRef) << "it goes with what it is stuck in";
  }
}

TEST_F(Arrows, ARigidBodyHitIsPushedAlongTheArrow) {
  engine::GameObject& crate = box("Crate", {0, 1, 6}, {0.6f, 0.6f, 0.6f});
  auto& body = crate.addComponent<engine::Rigidbody>();
  // Without gravity the crate stays at the arrow's height until it is struck.
  body.useGravity = false;
  body.mass = 0.5f;
  shoot({0, 1, 0});
  advance(0.5f);
  EXPECT_GT(body.velocity().z, 0.1f);
}

TEST_F(Arrows, TheFlightIsTheSameAtEveryFrameRate) {
  // The push is given per physics step: the path, step by step, does not depend on how many
  // frames ran in between.
  std::vector<std::vector<engine::Vec3>> paths;
  // With a 0.02 s physics step, a 1/20 s frame spans two or three steps, while at 1/144 s many
  // frames run none.
  for (const float frame : {1.0f / 20, 1.0f / 60, 1.0f / 144}) {
    engine::GameObject& recorderObject = make("Recorder");
    auto& recorder = recorderObject.addComponent<FlightRecorder>();
    recorder.flying = &shoot({0, 30, 0});
    // The loop ends at the first frame at or past 0.8 s, so the runs may differ by a few steps;
    // hence the comparison over the shortest path.
    for (float t = 0; t < 0.8f; t += frame) world->runFrame(frame);
    paths.push_back(recorder.path);
    world->destroyNow(*recorder.flying.get());
    world->destroyNow(recorderObject);
  }
  const size_t steps = std::min({paths[0].size(), paths[1].size(), paths[2].size()});
  // About 40 steps are expected. Stopping here also keeps steps - 1 from wrapping around when a
  // path is empty.
  ASSERT_GE(steps, 35u);
  // Arrows that never moved would give identical paths too, so the distance is checked first.
  EXPECT_GT(paths[0][steps - 1].z, 20.0f) << "it flew";
  for (size_t run = 1; run < paths.size(); ++run)
    for (size_t i = 0; i < steps; ++i) {
      ASSERT_NEAR(paths[run][i].z, paths[0][i].z, 1e-3f) << "run " << run << " step " << i;
      ASSERT_NEAR(paths[run][i].y, paths[0][i].y, 1e-3f) << "run " << run << " step " << i;
    }
}

TEST_F(Arrows, AFastArrowStillStrikesATargetThinnerThanAStep) {
  template_->speed = 600;  // about 300 m/s: 6 m a step
  // The sheet is 0.05 thick and its near face is at 19.975. Checking only the end position of each
  // 6 m step would jump over it.
  engine::GameObject& sheet = box("Sheet", {0, 1, 20}, {2, 2, 0.05f}, "Enemy");
  auto& probe = sheet.addComponent<DamageProbe>();
  engine::GameObject& a = shoot({0, 1, 0});
  advance(0.5f);
  EXPECT_TRUE(of(a).stuck());
  EXPECT_EQ(of(a).stuckIn(), &sheet);
  EXPECT_NEAR(a.transform().position().z, 19.975f, 0.05f);
  EXPECT_EQ(probe.received.size(), 1u);
}

TEST_F(Arrows, AtMostTheLimitStayStuckAndTheOldestGoFirst) {
  template_->stuckLimit = 3;
  // The wall is 30 wide, so all five arrows, shot at x -4, -2, 0, 2 and 4, hit it without touching
  // one another.
  box("Wall", {0, 1, 10}, {30, 4, 1});
  std::vector<engine::Ref<engine::GameObject>> shot;
  for (int i = 0; i < 5; ++i) {
    shot.emplace_back(&shoot({-4.0f + 2.0f * static_cast<float>(i), 1, 0}));
    // Each arrow gets time to stick before the next is shot, which fixes their order of age.
    advance(0.5f);
  }
  // count() is what is stuck now, while hits keeps the total: with a limit of 3, five hits remove
  // arrows 0 and 1.
  EXPECT_EQ(stuck().count(), 3);
  EXPECT_EQ(stuck().hits, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<bool>(shot[i]), i >= 2) << "arrow " << i;
}

TEST_F(Arrows, AnArrowThatHitsNothingIsRemovedAfterItsFlightTime) {
  template_->flightSeconds = 2;
  // Turning by -80 degrees about x points +z steeply upward, away from anything to hit.
  engine::Ref<engine::GameObject> a = &shoot({0, 50, 0}, engine::quatAngleAxis(-80, {1, 0, 0}));
  advance(1.5f);
  EXPECT_TRUE(a);
  advance(1.0f);
  EXPECT_FALSE(a);
  // No hits means the arrow went by its flight time: it was alive at 1.5 s and gone by 2.5 s,
  // around the limit of 2.
  EXPECT_EQ(stuck().hits, 0);
}

TEST_F(Arrows, ThePlayerWhoShotIsNotHit) {
  engine::GameObject& player = box("Player", {0, 1, 3}, {1, 2, 1}, "Player");
  auto& probe = player.addComponent<DamageProbe>();
  box("Wall", {0, 1, 12}, {4, 4, 1});
  // The player's far face is at z 3.5 and the arrow's collider reaches back to 3.475, so the two
  // overlap at launch. The arrow must ignore that contact and still stick in something further on.
  engine::GameObject& a = shoot({0, 1, 3.6f});
  advance(1.0f);
  EXPECT_TRUE(probe.received.empty());
  EXPECT_TRUE(of(a).stuck());
  EXPECT_NE(of(a).stuckIn(), &player);
}

}  // namespace
