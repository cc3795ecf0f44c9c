// The zombie's behaviour: start delay, run/walk/idle/strike by distance, stagger after hits,
// death by animation or ragdoll, exactly once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/enemies/hit_flash.h"
#include "level_fixture.h"

namespace {

using testing_support::LevelFixture;
using State = game::ZombieAiController::AnimatorStates;

// Drives a zombie and the vehicle's health through game time and checks state, health and counters
// at chosen moments. A test builds its scene with spawn() or spawnWithSkin(), moves the clock with
// advance(), and calls ApplyDamage() directly, so the effects of a hit can be read before another
// frame runs. Checks on timing sit just before and just after the expected moment. ApplyDamage()
// with a point and without one are separate cases with different results, for zombies and vehicles
// alike.
class Zombie : public LevelFixture {
 protected:
  // A gameplay scene without a level, one zombie at the origin and its target `distance` ahead.
  game::ZombieAiController& spawn(float distance) {
    loadGamePlay({});
    // A bare object that supplies the distance; the strikes take their health from vehicle(), not
    // from this target.
    target = &world->createObject("Target");
    target->transform().setPosition({0, 0, distance});
    engine::GameObject* z = world->instantiate(zombieTemplate("Z", 100), {0, 0, 0}, {1, 0, 0, 0});
    auto* ai = z->getComponent<game::ZombieAiController>();
    ai->targetToFollow = target;
    return *ai;
  }
  void moveTarget(float distance) { target->transform().setPosition({0, 0, distance}); }
  engine::GameObject* target = nullptr;
};

TEST_F(Zombie, DoesNothingForThreeSecondsThenStrikesAtOnceInReach) {
  auto& z = spawn(1.0f);
  const float before = vehicle().health;
  // 2.9 s is still inside the three-second delay; the next 0.2 s reach 3.1 s, past it.
  advance(2.9f);
  EXPECT_EQ(z.animatorState(), State::Idle);
  EXPECT_EQ(vehicle().health, before);
  advance(0.2f);
  EXPECT_EQ(vehicle().health, before - 10) << "the first strike comes at once";
  EXPECT_EQ(z.animator->GetInteger("attackCount"), 1);
}

TEST_F(Zombie, StrikesAtItsRhythmAndCyclesTheAttackCount) {
  auto& z = spawn(1.0f);
  advance(3.05f);
  std::vector<int> counts{z.animator->GetInteger("attackCount")};
  for (int i = 0; i < 3; ++i) {
    // Strikes fall about 2 s apart, so the checks at 3.05, 5.1, 7.15 and 9.2 s each see one more.
    // The count wraps after 2, and four strikes of 10 leave 60 of 100.
    advance(2.05f);
    counts.push_back(z.animator->GetInteger("attackCount"));
  }
  EXPECT_THAT(counts, ::testing::ElementsAre(1, 2, 0, 1));
  EXPECT_EQ(vehicle().health, 60.0f);
}

TEST_F(Zombie, ChoosesRunWalkOrWaitByDistance) {
  struct Row {
    float distance;
    State expected;
  };
  // The rows bracket the limits: running gives way to walking somewhere between 10 and 5, and 2.01
  // is still too far to strike.
  for (const Row r : {Row{30, State::Running}, Row{10, State::Running}, Row{5, State::Walking},
                      Row{2.01f, State::Walking}}) {
    auto& z = spawn(r.distance);
    advance(3.05f);
    EXPECT_EQ(z.animatorState(), r.expected) << "distance " << r.distance;
    // Leaves the scene so that the next row starts with a new zombie and a new start delay.
    EXPECT_TRUE(world->scenes().loadScene("MainMenu"));
    frames(1);
  }
}

TEST_F(Zombie, StrikesThenDropsToIdleUntilTheNextStrike) {
  auto& z = spawn(1.0f);
  std::vector<State> seen;
  for (int i = 0; i < 20; ++i) {  // 3 s to about 3.33 s
    // Single frames after the first step, because a strike is too short to be caught by coarser
    // sampling. Nineteen frames add about 0.32 s, too little for a second strike.
    advance(i == 0 ? 3.0f : 1.0f / 60.0f);
    if (seen.empty() || seen.back() != z.animatorState()) seen.push_back(z.animatorState());
  }
  EXPECT_THAT(seen, ::testing::ElementsAre(State::Idle, State::Attacking, State::Idle));
  EXPECT_EQ(vehicle().health, 90.0f);
}

TEST_F(Zombie, StaysStaggeredUntilOneSecondAfterTheLastHit) {
  auto& z = spawn(30.0f);
  advance(3.5f);
  for (int i = 0; i < 3; ++i) {
    z.ApplyDamage(1.0f, z.transform().position());
    EXPECT_EQ(z.animatorState(), State::GettingHit);
    // Hits land at 3.5, 4.0 and 4.5 s and the loop ends at 5.0 s. A stagger timed from the first
    // hit would have ended at 4.5 s.
    advance(0.5f);
  }
  EXPECT_EQ(z.animatorState(), State::GettingHit);
  // 0.95 s after the last hit; the next step makes it 1.05 s.
  advance(0.45f);
  EXPECT_EQ(z.animatorState(), State::GettingHit);
  advance(0.1f);
  EXPECT_EQ(z.animatorState(), State::Running) << "recovers by distance";
  EXPECT_EQ(z.animator->GetInteger("damageCount"), 1) << "0 -> 1 -> 0 -> 1";
}

TEST_F(Zombie, HealthStopsAtZeroAndDeathHappensOnce) {
  auto& z = spawn(30.0f);
  z.ApplyDamage(40.0f);
  z.ApplyDamage(60.0f);  // exactly 0 kills
  EXPECT_EQ(z.health, 0.0f);
  EXPECT_FALSE(z.isAlvie());
  EXPECT_EQ(z.animatorState(), State::Dead);
  // Hits on a dead zombie, through both forms of the call, must neither lower health below 0 nor
  // report another death.
  z.ApplyDamage(10.0f);
  z.ApplyDamage(10.0f, {});
  EXPECT_EQ(z.health, 0.0f);
  // One death reached the game controller through the scene's listener.
  EXPECT_EQ(state().enemiesToKill(), -1);
  // A second report of the same death would make this -2.
  EXPECT_EQ(state().enemiesActiveInTheScene(), -1);
}

TEST_F(Zombie, AnimationDeathLeavesTheBodyTwoSeconds) {
  auto& z = spawn(30.0f);
  // The Ref turns false once the object is destroyed, so it can be tested after z itself may no
  // longer be used.
  engine::Ref<engine::GameObject> body = &z.gameObject();
  state().setDeathType(game::DeathType::Animation);
  z.ApplyDamage(500.0f, {});
  advance(1.9f);
  EXPECT_TRUE(body);
  advance(0.2f);
  EXPECT_FALSE(body);
}

TEST_F(Zombie, RagdollDeathReplacesTheEnemyAtOnceForThreeAndAHalfSeconds) {
  auto& z = spawn(30.0f);
  engine::GameObject& ragdoll = world->createPrototype("Ragdoll");
  ragdoll.addComponent<engine::BoxCollider>();
  ragdoll.addComponent<engine::Rigidbody>();
  z.ragdoll = &ragdoll;
  engine::Ref<engine::GameObject> body = &z.gameObject();
  // Set before the damage, since the death is carried out inside ApplyDamage().
  state().setDeathType(game::DeathType::Ragdoll);
  z.ApplyDamage(500.0f, {});
  // No frame has run since the hit: the swap happens within the call, and z is gone from here on.
  EXPECT_FALSE(body);
  engine::GameObject* doll = world->find("Ragdoll");
  ASSERT_NE(doll, nullptr);
  EXPECT_GT(doll->getComponent<engine::Rigidbody>()->velocity().y, 0.0f) << "knocked up and back";
  engine::Ref<engine::GameObject> dollRef = doll;
  advance(3.4f);
  EXPECT_TRUE(dollRef);
  advance(0.2f);
  EXPECT_FALSE(dollRef);
}

TEST_F(Zombie, WithoutATargetItNeverActsButCanBeKilled) {
  auto& z = spawn(1.0f);
  // At distance 1 it would have struck by now if it had a target; 5 s is well past the start
  // delay.
  z.targetToFollow = nullptr;
  advance(5.0f);
  EXPECT_EQ(vehicle().health, 100.0f);
  z.ApplyDamage(200.0f);
  EXPECT_FALSE(z.isAlvie());
}

// The hit flash: "_Color" grey as the rules say, and a glow that reads at any distance; both
// come back 0.1 s later. An arrow (a hit without a point) staggers without a flash.
class HitFlash : public Zombie {
 protected:
  game::ZombieAiController& spawnWithSkin() {
    loadGamePlay({});
    engine::GameObject& proto = zombieTemplate("Skinned", 100);
    // The skin is added to the template before instantiating, so that the clone gets a child of
    // its own.
    engine::GameObject& body = world->createPrototype("Body", &proto.transform());
    engine::Material& m = body.addComponent<engine::MeshRenderer>().material();
    m.color = kSkin;
    m.emission = kOwnGlow;
    engine::GameObject* z = world->instantiate(proto, {0, 0, 0}, {1, 0, 0, 0});
    frames(2);
    engine::Transform* clone = z->transform().find("Body");
    EXPECT_NE(clone, nullptr);
    // Points at the clone's material, since the hit is applied to the clone and not to the
    // template.
    skin = &clone->gameObject().getComponent<engine::MeshRenderer>()->material();
    return *z->getComponent<game::ZombieAiController>();
  }
  static constexpr engine::Color kSkin{0.4f, 0.6f, 0.35f, 1};
  // Not black, so a flash that ended by merely clearing the emission would fail the test.
  static constexpr engine::Color kOwnGlow{0.1f, 0, 0, 1};
  engine::Material* skin = nullptr;
};

TEST_F(HitFlash, AShotFlashesGreyAndGlowsThenTheColoursComeBack) {
  auto& z = spawnWithSkin();
  z.ApplyDamage(5.0f, {0, 1, 0});
  EXPECT_EQ(skin->color, game::kHitFlashColor);
  EXPECT_EQ(skin->emission, game::kHitFlashGlow);
  // The extra 0.02 s puts the check just past the end of the flash.
  advance(game::kHitFlashSeconds + 0.02f);
  EXPECT_EQ(skin->color, kSkin);
  EXPECT_EQ(skin->emission, kOwnGlow);
}

TEST_F(HitFlash, ArrowHitsStaggerWithoutBloodOrFlash) {
  auto& z = spawnWithSkin();
  advance(3.5f);
  z.ApplyDamage(5.0f);
  EXPECT_EQ(z.animatorState(), State::GettingHit);
  EXPECT_EQ(z.health, 95.0f);
  // Read straight after the hit, when a flash would still be showing.
  EXPECT_EQ(skin->color, kSkin);
  EXPECT_EQ(skin->emission, kOwnGlow);
}

// ---- vehicle health ------------------------------------------------------------------------

TEST_F(Zombie, VehicleHealthZeroRules) {
  loadGamePlay({});
  engine::GameObject* enemy = world->instantiate(aircraftTemplate("Tank", 30));
  auto* h = enemy->getComponent<game::HealthManager>();
  h->ApplyDamage(30.0f);  // the gun's entry: exactly 0 is not a death
  EXPECT_EQ(h->health, 0.0f);
  EXPECT_FALSE(state().isRevivePanelEnabled());
  // The player's vehicle: three shells of 10 from 30 open the revive panel once.
  vehicle().health = 30;
  // 30 - 3 x 10 is exactly 0, which is a death for this form of the call, unlike the gun's.
  for (int i = 0; i < 3; ++i) vehicle().ApplyDamage(10.0f, {});
  EXPECT_EQ(vehicle().health, 0.0f);
  EXPECT_TRUE(state().isRevivePanelEnabled());
  EXPECT_TRUE(hud().revivePannel->activeSelf());
  // Hidden by hand while the revive state stays on, so that a second opening would show.
  hud().revivePannel->setActive(false);
  vehicle().ApplyDamage(10.0f, {});
  EXPECT_FALSE(hud().revivePannel->activeSelf()) << "a shell while the panel is up changes nothing";
  // With the gun's entry, the player's vehicle dies only below 0.
  hud().ReviveCallBack();
  // Health is set after the revive, so 10 - 10 gives exactly 0 and the panel stays closed; the
  // further 0.5 goes below 0 and opens it.
  vehicle().health = 10;
  vehicle().ApplyDamage(10.0f);
  EXPECT_FALSE(state().isRevivePanelEnabled());
  vehicle().ApplyDamage(0.5f);
  EXPECT_TRUE(state().isRevivePanelEnabled());
}

}  // namespace
