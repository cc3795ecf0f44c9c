// The weapons kit: the grenade's explosion, the ammunition pick-up and the touch layout that
// follows the input device in use (or the stored setting).
#include <gtest/gtest.h>

#include "engine/reflect/class_builder.h"
#include "engine/ui/ui.h"
#include "game/enemies/zombie_ai.h"
#include "weapons_fixture.h"

namespace {

// Checks a grenade's blast, an ammunition box the player walks into and a touch layout that is
// shown or hidden by input. The blast and the box run in the shared rig and are judged by their
// effects on health, velocity and reserve after time has passed; the layout test builds no rig and
// feeds raw key and touch events to the input.
class Kit : public weapons_test::WeaponsFixture {
 protected:
  game::ZombieAiController& zombie(const engine::Vec3& at) {
    engine::GameObject& o = make("Zombie");
    o.setLayer(enemyLayer);
    o.transform().setPosition(at);
    o.addComponent<engine::BoxCollider>().center = {0, 1, 0};
    auto& z = o.addComponent<game::ZombieAiController>();
    z.health = z.maxHealth = 1000;
    return z;
  }
};

TEST(GrenadeDamage, FullAtTheCentreNoneAtTheRadius) {
  EXPECT_FLOAT_EQ(game::Grenade::damageAt(0, 7, 400), 400);
  // Damage falls in a straight line with distance: 400 * (1 - 3.5 / 7) = 200.
  EXPECT_FLOAT_EQ(game::Grenade::damageAt(3.5f, 7, 400), 200);
  EXPECT_FLOAT_EQ(game::Grenade::damageAt(7, 7, 400), 0);
  EXPECT_FLOAT_EQ(game::Grenade::damageAt(2, 0, 400), 0) << "no radius, no damage";
}

TEST_F(Kit, TheExplosionDamagesEachEnemyInItsRadiusOnceAndPushesBodies) {
  buildRig({.slots = 1, .sniperSlot = -1, .chosenGun = 0});
  game::ZombieAiController& near = zombie({1, 0, 0});
  game::ZombieAiController& far = zombie({20, 0, 0});
  engine::GameObject& crate = make("Crate");
  crate.setLayer(enemyLayer);
  crate.transform().setPosition({-2, 0.5f, 0});
  crate.addComponent<engine::BoxCollider>();
  auto& body = crate.addComponent<engine::Rigidbody>();
  // A copy of the template explodes, so its damage is set on the copy, before the fuse runs out.
  engine::GameObject* g = world->instantiate(*grenadeTemplate, {0, 0.1f, 0}, {1, 0, 0, 0});
  ASSERT_NE(g, nullptr);
  g->getComponent<game::Grenade>()->damage = 400;
  advance(0.6f);  // the fuse is 0.5 s
  EXPECT_LT(near.health, 1000);
  EXPECT_GT(near.health, 1000 - 400) << "less than the full damage a metre away";
  EXPECT_FLOAT_EQ(far.health, 1000);
  // The crate stands at x = -2 and the grenade at 0, so away from the blast is towards negative x.
  EXPECT_LT(body.velocity().x, -0.01f) << "pushed away from the blast";
  EXPECT_TRUE(world->findObjectsOfType<game::Grenade>().empty()) << "the grenade is gone";
}

TEST_F(Kit, TheAmmunitionBoxFillsTheSlotInHandOnceAndIsGone) {
  buildRig({.slots = 5, .sniperSlot = 4, .chosenGun = 4});
  untilReady();
  engine::GameObject& box = make("AmmoBox");
  box.transform().setPosition({0, 0, 3});
  auto& volume = box.addComponent<engine::BoxCollider>();
  volume.isTrigger = true;
  volume.size = {1.2f, 1.4f, 1.2f};
  volume.center = {0, 0.7f, 0};
  box.addComponent<engine::Rigidbody>().isKinematic = true;
  box.addComponent<game::AmmoPickup>().amount = 24;
  // Read after the weapon is ready, since readying adds the weapon's own reserve to the slot.
  const int32_t before = inventory().reserve(4);
  axis("Vertical", 1);
  advance(1.5f);
  axis("Vertical", 0);
  // Walking through the box takes many frames, yet 24 is added once.
  EXPECT_EQ(inventory().reserve(4), before + 24);
  EXPECT_EQ(gun->ammo, before + 24) << "the weapon in hand took the new reserve";
  EXPECT_TRUE(world->findObjectsOfType<game::AmmoPickup>().empty());
}

TEST_F(Kit, TheTouchLayoutFollowsTheLastDeviceOrTheStoredSetting) {
  // Setting 0 follows the last device, 1 keeps the layout shown and 2 keeps it hidden.
  struct Case {
    int setting;
    bool atStart, afterKey, afterTouch;
  } cases[] = {{0, true, false, true}, {1, true, true, true}, {2, false, false, false}};
  for (const Case& c : cases) {
    game::PlayerPrefsHandler(*world).store().setInt("touchControls", c.setting);
    engine::GameObject& layout = make("Layout");
    engine::GameObject& hud = make("Hud");
    // The object is inactive while the switcher is added, so its layout is set before it starts to
    // work.
    hud.setActive(false);
    hud.addComponent<game::TouchLayoutSwitcher>().layout = &layout;
    hud.setActive(true);
    frames(1);
    EXPECT_EQ(layout.activeSelf(), c.atStart) << c.setting;
    engine::Input& input = engine::Input::of(*world);
    input.queue(engine::KeyEvent{engine::Key::W, true});
    frames(1);
    input.queue(engine::KeyEvent{engine::Key::W, false});
    frames(1);
    EXPECT_EQ(layout.activeSelf(), c.afterKey) << c.setting;
    input.queue(engine::TouchEvent{3, engine::TouchPhase::Began, {100, 100}});
    frames(1);
    input.queue(engine::TouchEvent{3, engine::TouchPhase::Ended, {100, 100}});
    frames(1);
    EXPECT_EQ(layout.activeSelf(), c.afterTouch) << c.setting;
    // The switcher goes before the layout it points to.
    world->destroyNow(hud);
    world->destroyNow(layout);
  }
}

}  // namespace
