// The bow and the crossbow in the player's hands: drawing and lowering the bow, which of the two
// may shoot when, the nocked arrow and the reload, the crosshair rule, the gun's figures
// (upgraded power reaching the arrows, shot and reload times) and the grenade permission.
#include <gtest/gtest.h>

#include <string>

#include "game/enemies/zombie_ai.h"
#include "game/weapons/arrow.h"
#include "game/weapons/bows.h"
#include "weapons_fixture.h"

namespace {

// Plays the bow and the crossbow through simulated buttons and advancing time, and reads the
// outcome from the launcher's counters and flags, the inventory and the arrows in the world. The
// fixture's constructor fills the gun records and builds the arrow prototype and the crosshair;
// ready() then builds a rig around one weapon and sets launcher and nocked, so a test calls it
// before touching either. Tests that loop over cases end a round with clear(), because the
// buttons, arrows and rig of one round would otherwise carry over into the next.
constexpr int kBowSlot = 9;
constexpr int kCrossbowSlot = 10;

class Bows : public weapons_test::WeaponsFixture {
 protected:
  Bows() : drawClip(clip("weapons/bow/Draw", 0.5f)), lowerClip(clip("weapons/bow/Lower", 0.3f)) {
    game::GameStateHandler::Instance(*world)->TargetedTags = {"Enemy"};
    auto* registry = game::GameObjectsContainer::Instance(*world);
    // Records are added until index 10 exists, since the two slots are 9 and 10. The registry gets
    // a raw pointer and guns keeps the ownership, so get() has to be read before the move empties
    // g.
    while (guns.size() < 11) {
      auto g = std::make_unique<game::GunSpecifications>();
      g->gunName = "Gun" + std::to_string(guns.size());
      g->initialPower = 60;
      g->initialPowerIncrementalValue = 9;
      g->maxPowerLevels = 5;
      g->initialSpeed = 400;  // a 0.4 s shot
      g->speeds_currentLevel = 0;
      g->initialReloadTime = 1000;  // a 1 s reload
      g->reloads_TimecurrentLevel = 0;
      registry->gunSpecifications.push_back(g.get());
      guns.push_back(std::move(g));
    }
    // The prototype carries an arrow component as well, so arrowsInFlight() can be 0 only because
    // the world's search leaves prototypes out.
    projectile = &world->createPrototype("Arrow");
    projectile->setLayer(11);
    auto& tip = projectile->addComponent<engine::BoxCollider>();
    tip.size = {0.03f, 0.03f, 0.15f};
    tip.center = {0, 0, -0.05f};
    auto& body = projectile->addComponent<engine::Rigidbody>();
    body.mass = 0.1f;
    body.drag = 20;
    // Differs from the gun powers used below (60, 78 and 96), so a hit that took 50 would show
    // that the gun's power never reached the arrow.
    projectile->addComponent<game::arrow>().damage = 50;
    aim = &make("Crosshair");
  }

  /// The rig with a bow (or a crossbow) in hand, drawn out and ready.
  void ready(int slot, int32_t clip = 1, int32_t reserve = 10) {
    buildRig({.slots = 11, .sniperSlot = -1, .chosenGun = slot});
    inventory().AIM = aim;
    engine::GameObject& w = *slots[static_cast<size_t>(slot)];
    if (slot == kBowSlot) {
      auto& b = w.addComponent<game::bow>();
      b.aimAnim = &drawClip;
      b.unaimAnim = &lowerClip;
      b.aimSound = beep.get();
      launcher = &b;
    } else {
      launcher = &w.addComponent<game::crossbow>();
    }
    auto& anim = w.addComponent<engine::Animation>();
    anim.clips = {&fireClip, &reloadClip, &readyClip, &hideClip, &drawClip, &lowerClip};
    anim.playAutomatically = false;
    game::ArrowLauncher& l = *launcher;
    l.fireAnim = &fireClip;
    l.reloadAnim = &reloadClip;
    l.readyAnim = &readyClip;
    l.hideAnim = &hideClip;
    // Capacity and load are set together: ready(slot, 3) starts with 3 of 3, ready(slot, 0, 0)
    // with an empty clip that has no room either.
    l.currentammo = l.clipSize = clip;
    l.ammo = reserve;
    l.speed = 4;
    l.readySound = beep2.get();
    l.fireSound = beep3.get();
    l.myAudioSource = &w.addComponent<engine::AudioSource>();
    l.myAudioSource->playOnAwake = false;
    l.recoilCamera = &camera->transform();
    l.player = &player->transform();
    l.grenadethrower = &thrower->transform();
    l.meleeweapon = &knife->transform();
    l.projectile = projectile;
    l.projectilePos = &make("Launch", &camera->transform()).transform();
    l.projectilePos->setLocalPosition({0, 0, 0.8f});
    nocked = &make("Nocked", &w.transform());
    l.arrow = &nocked->transform();
    // Comes last, because the weapon is drawn out here and its clips, sounds and launch point must
    // be in place by then.
    untilReady();
  }
  // One frame down and one frame up, so the shot has happened when the call returns and the button
  // is free for the next press. Aim is left as it was.
  void tap(const std::string& button) {
    hold(button, true);
    frames(1);
    hold(button, false);
    frames(1);
  }
  /// Ends a case of a table: the rig and every arrow go.
  void clear() {
    hold("Aim", false);
    frames(1);
    for (game::arrow* a : world->findObjectsOfType<game::arrow>())
      world->destroyNow(a->gameObject());
    world->destroyNow(*player);
  }
  int arrowsInFlight() { return static_cast<int>(world->findObjectsOfType<game::arrow>().size()); }
  // Stands 12 ahead at height 1.75, in the line of the arrow. clear() does not remove it, so the
  // test destroys it itself.
  engine::GameObject& zombie(float health) {
    engine::GameObject& z = target({0, 1.75f, 12});
    auto& ai = z.addComponent<game::ZombieAiController>();
    ai.health = ai.maxHealth = health;
    return z;
  }

  engine::AnimationClip drawClip, lowerClip;
  engine::GameObject* projectile = nullptr;
  engine::GameObject* aim = nullptr;
  engine::GameObject* nocked = nullptr;
  game::ArrowLauncher* launcher = nullptr;
};

TEST_F(Bows, OnlyADrawnBowShootsAndTheCrossbowNeedsNoDraw) {
  struct Case {
    int slot;
    float aimSeconds;  // "Aim" held this long before "Fire1" (0: not held)
    bool shoots;
  } cases[] = {
      {kBowSlot, 0, false},      // lowered
      {kBowSlot, 0.3f, false},   // the draw (0.5 s) has not ended
      {kBowSlot, 0.6f, true},    // drawn
      {kCrossbowSlot, 0, true},  // shoots like a firearm
      {kCrossbowSlot, 0.6f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " aim " << c.aimSeconds);
    ready(c.slot);
    if (c.aimSeconds > 0) {
      hold("Aim", true);
      advance(c.aimSeconds);
    }
    tap("Fire1");
    EXPECT_EQ(launcher->shotsFired(), c.shoots ? 1 : 0);
    EXPECT_EQ(arrowsInFlight(), c.shoots ? 1 : 0);
    EXPECT_EQ(launcher->currentammo, c.shoots ? 0 : 1);
    EXPECT_EQ(nocked->activeSelf(), !c.shoots) << "the nocked arrow leaves with the shot";
    clear();
  }
}

TEST_F(Bows, LettingGoOfAimLowersTheBowAfterTheLowerClip) {
  // Three arrows are loaded, so the refusal at the end comes from the lowered bow and not from an
  // empty clip.
  ready(kBowSlot, 3);
  hold("Aim", true);
  advance(0.6f);
  EXPECT_TRUE(launcher->canfire()) << "drawn";
  hold("Aim", false);
  advance(0.2f);
  EXPECT_TRUE(launcher->canfire()) << "still lowering";
  advance(0.2f);
  EXPECT_FALSE(launcher->canfire()) << "lowered";
  tap("Fire1");
  EXPECT_EQ(launcher->shotsFired(), 0);
}

TEST_F(Bows, LettingGoOfAimWhileTheShotClipPlaysKeepsTheBowDrawn) {
  ready(kBowSlot, 3);
  hold("Aim", true);
  advance(0.6f);
  hold("Fire1", true);
  frames(1);
  hold("Fire1", false);
  hold("Aim", false);  // the shot clip (0.4 s) still plays
  // Lowering takes 0.3 s, so had it begun at the release it would be over after these 0.6 s and
  // canfire() would be false.
  advance(0.6f);
  EXPECT_TRUE(launcher->canfire()) << "lowering was ignored during the shot";
  tap("Fire1");
  EXPECT_EQ(launcher->shotsFired(), 2) << "it shoots again without a new draw";
}

TEST_F(Bows, EachArrowIsFollowedByAReloadThatNocksTheNextAt60PerCent) {
  ready(kBowSlot, 1, 10);
  hold("Aim", true);
  advance(0.6f);
  tap("Fire1");
  // The shot clip lasts the gun's 0.4 s, then the 1 s reload starts.
  advance(0.45f);
  EXPECT_TRUE(launcher->isreloading());
  EXPECT_FALSE(launcher->canfire()) << "a reload lowers the bow";
  // About 0.05 s of the reload has passed, so this step reaches 0.55 s, just short of the 0.6 s
  // mark, and the next one about 0.7 s.
  advance(0.5f);
  EXPECT_FALSE(nocked->activeSelf());
  EXPECT_EQ(launcher->currentammo, 0);
  advance(0.15f);
  EXPECT_TRUE(nocked->activeSelf()) << "nocked at 60 % of the reload";
  EXPECT_EQ(launcher->currentammo, 1);
  EXPECT_EQ(inventory().reserve(kBowSlot), 9);
  // Brings the reload to about 1.15 s, past its end at 1 s. The new draw of 0.5 s has then just
  // begun, and the 0.55 s below completes it.
  advance(0.45f);
  EXPECT_FALSE(launcher->isreloading());
  EXPECT_FALSE(launcher->canfire()) << "drawn again before it shoots, though Aim is held";
  advance(0.55f);
  EXPECT_TRUE(launcher->canfire());
  tap("Fire1");
  EXPECT_EQ(launcher->shotsFired(), 2);
}

TEST_F(Bows, TheCrosshairShowsForTheCrossbowUnlessAimingAndNeverForTheBow) {
  struct Case {
    int slot;
    bool aiming, shown;
  } cases[] = {{kCrossbowSlot, false, true},
               {kCrossbowSlot, true, false},
               {kBowSlot, false, false},
               {kBowSlot, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " aiming " << c.aiming);
    ready(c.slot, 3);
    hold("Aim", c.aiming);
    advance(1.0f);  // the fields of view settle; the bow is drawn
    EXPECT_EQ(aim->activeSelf(), c.shown);
    clear();
  }
}

TEST_F(Bows, UpgradedPowerReachesTheArrows) {
  struct Case {
    int slot, powerLevel;
    float damage;
  } cases[] = {{kBowSlot, 0, 60}, {kBowSlot, 4, 96}, {kCrossbowSlot, 2, 78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " level " << c.powerLevel);
    // The level is set before ready(), so the gun record already holds the upgraded power when the
    // weapon is readied.
    guns[static_cast<size_t>(c.slot)]->SetPowers_CurrentLevel(*world, c.powerLevel);
    engine::GameObject& z = zombie(500);
    ready(c.slot);
    hold("Aim", true);
    advance(0.6f);
    tap("Fire1");
    advance(1.0f);
    EXPECT_FLOAT_EQ(z.getComponent<game::ZombieAiController>()->health, 500 - c.damage);
    EXPECT_EQ(launcher->targetedHits(), 1);
    EXPECT_EQ(shootEvents, 1);
    clear();
    // A zombie left standing would catch the next round's arrow, and shootEvents would go on
    // counting from this round.
    world->destroyNow(z);
    shootEvents = 0;
  }
}

TEST_F(Bows, TheGunsShotAndReloadTimesSetTheClips) {
  // Both figures are milliseconds, and they are set before ready() so that the weapon finds them
  // when it is readied.
  guns[kCrossbowSlot]->initialSpeed = 900;
  guns[kCrossbowSlot]->initialReloadTime = 2000;
  ready(kCrossbowSlot, 1);
  EXPECT_FLOAT_EQ(launcher->shotSeconds(), 0.9f);
  EXPECT_FLOAT_EQ(launcher->reloadSeconds(), 2.0f);
  tap("Fire1");
  advance(0.8f);
  EXPECT_FALSE(launcher->isreloading()) << "the shot clip still plays";
  advance(0.2f);
  EXPECT_TRUE(launcher->isreloading());
  // The reload began about 0.1 s ago, so this reaches roughly 1.9 of its 2 s; the 0.4 s after it
  // passes the end.
  advance(1.8f);
  EXPECT_TRUE(launcher->isreloading());
  advance(0.4f);
  EXPECT_FALSE(launcher->isreloading());
}

TEST_F(Bows, AGrenadeThrowLowersTheBowAndKeepsItsOwnPermission) {
  ready(kBowSlot, 3);
  hold("Aim", true);
  advance(0.6f);
  ASSERT_TRUE(launcher->canfire());
  // Aim goes up in the same frame as the throw starts, so no held button draws the bow again
  // before the last check.
  hold("Aim", false);
  hold("ThrowGrenade", true);
  frames(1);
  hold("ThrowGrenade", false);
  EXPECT_TRUE(launcher->retract());
  EXPECT_FALSE(launcher->canfire2()) << "no second throw or strike meanwhile";
  EXPECT_EQ(inventory().grenade, game::weaponselector::kStartingGrenades - 1);
  advance(1.0f);
  EXPECT_FALSE(launcher->retract());
  EXPECT_TRUE(launcher->canfire2());
  EXPECT_FALSE(launcher->canfire()) << "put away lowered it";
  tap("Fire1");
  EXPECT_EQ(launcher->shotsFired(), 0);
}

}  // namespace

namespace {

TEST_F(Bows, OutOfAllArrowsTheKnifeAndGrenadesStillWork) {
  for (const int slot : {kBowSlot, kCrossbowSlot}) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    ready(slot, 0, 0);
    // The bow would refuse anyway while lowered; the crossbow needs no draw, so its round ties the
    // refusal to the empty clip.
    EXPECT_FALSE(launcher->canfire()) << "nothing to shoot";
    hold("Melee", true);
    frames(1);
    hold("Melee", false);
    EXPECT_TRUE(knife->activeSelf()) << "the knife strikes";
    EXPECT_TRUE(launcher->retract());
    advance(0.6f);
    EXPECT_FALSE(launcher->retract());
    hold("ThrowGrenade", true);
    frames(1);
    hold("ThrowGrenade", false);
    EXPECT_EQ(inventory().grenade, game::weaponselector::kStartingGrenades - 1);
    advance(1.0f);
    clear();
  }
}

}  // namespace

namespace {

TEST_F(Bows, TheAutoFireEventShootsOnlyWhatMayShoot) {
  struct Case {
    int slot;
    bool drawn, shoots;
  } cases[] = {{kBowSlot, false, false}, {kBowSlot, true, true}, {kCrossbowSlot, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " drawn " << c.drawn);
    ready(c.slot, 3);
    hold("Aim", c.drawn);
    advance(0.6f);
    // No frame runs before the check, so the shot has to happen inside this call.
    inventory().AutoFireWeaponInHand();
    EXPECT_EQ(launcher->shotsFired(), c.shoots ? 1 : 0);
    clear();
  }
}

}  // namespace
