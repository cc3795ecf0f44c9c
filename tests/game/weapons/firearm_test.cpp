// The sniper and its ray-cast firer: readying, shots and the bolt, the reload arithmetic and
// its restart after a put-away, the empty click, grenades and the knife, the pose rules and the
// crosshair, and what a ray does to what it hits.
#include <gtest/gtest.h>

#include <climits>

#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/hud_feedback.h"
#include "support/hit_markers.h"
#include "weapons_fixture.h"

namespace {

using game::Firearm;
using weapons_test::DamageProbe;

// Works a sniper rifle through buttons and time, then its ray-casting firer by direct calls.
// Sniper tests begin with ready(), which builds the rig and waits until the weapon is drawn out;
// from there shots, bolt and reload follow one another by the lengths of their clips, so the tests
// step time to just before and just after a change. Rays builds a rig without a sniper and mostly
// calls firebullet() itself, which leaves clip timing and ammunition out. The refill arithmetic is
// checked with neither rig nor world.
class Sniper : public weapons_test::WeaponsFixture {
 protected:
  void ready(const weapons_test::RigOptions& o = {}) {
    buildRig(o);
    untilReady();
  }
  bool boltPlaying() { return gun->getComponent<engine::Animation>()->IsPlaying("Bolt"); }
  bool crosshairShown() { return aim->activeSelf(); }
  // The crosshair exists from the start but reaches the inventory only through withCrosshair(),
  // which needs the rig and so comes after ready().
  void SetUp() override { aim = &make("Crosshair"); }
  void withCrosshair() { inventory().AIM = aim; }
  engine::GameObject* aim = nullptr;
};

TEST(FirearmRefill, TheClipTakesWhatTheReserveHoldsUpToItsCapacity) {
  struct Case {
    int32_t capacity, reserve, clip, left;
  } cases[] = {
      {20, 200, 20, 180},  // bullets left in the clip are discarded
      {20, 7, 7, 0},       // the reserve runs out
      {20, 0, 0, 0},       // nothing to take
      {20, -5, 0, 0},      // a broken reserve takes nothing and stays at 0
      {8, INT_MAX, 8, INT_MAX - 8},
  };
  // refill() is not told how many bullets are still in the clip; it fills from the reserve alone.
  // The last row reaches the top of the integer range: 2147483647 - 8 = 2147483639.
  for (const Case& c : cases) {
    const Firearm::Refill r = Firearm::refill(c.capacity, c.reserve);
    EXPECT_EQ(r.clip, c.clip) << c.capacity << " " << c.reserve;
    EXPECT_EQ(r.reserve, c.left) << c.capacity << " " << c.reserve;
  }
}

TEST_F(Sniper, ReadyingAddsItsReserveToTheSlotAndTakesDamageFromTheGunRecord) {
  ready({.weaponsAmmo = {0, 0, 0, 0, 10}});
  EXPECT_EQ(inventory().reserve(4), 50) << "the weapon's 40 on top of the slot's 10";
  EXPECT_EQ(gun->ammo, 50) << "the weapon's reserve follows its slot";
  EXPECT_FLOAT_EQ(gun->weaponSpecs.damage, 90);
  EXPECT_FLOAT_EQ(firer().damage, 90);
  EXPECT_TRUE(gun->canfire());
  EXPECT_EQ(level->ammo, "8 / 50");
}

TEST_F(Sniper, AShotWorksTheBoltExceptAfterTheLastBullet) {
  ready({.clip = 2});
  hold("Fire1", true);
  frames(1);
  hold("Fire1", false);
  EXPECT_EQ(gun->currentammo, 1);
  EXPECT_EQ(firer().raysCast(), 1);
  advance(0.3f);
  EXPECT_TRUE(boltPlaying()) << "two bullets before the shot: bolt action";
  // With the 0.3 s before, 1 s has passed, more than the 0.25 s fire clip and the 0.6 s bolt
  // together, so the next press is accepted.
  advance(0.7f);
  hold("Fire1", true);
  frames(1);
  hold("Fire1", false);
  EXPECT_EQ(gun->currentammo, 0);
  advance(0.3f);
  EXPECT_FALSE(boltPlaying()) << "the last bullet: no bolt";
}

TEST_F(Sniper, ShotsWaitForTheClipsSoHoldingFireSetsTheRate) {
  ready({.clip = 8});
  hold("Fire1", true);
  // Shots fall at about 0, 0.85 and 1.7 s; a fourth would come at 2.55 s.
  advance(2.0f);
  hold("Fire1", false);
  // Each shot takes the fire clip (0.25 s) and the bolt (0.6 s).
  EXPECT_EQ(gun->shotsFired(), 3);
}

TEST_F(Sniper, ReloadRefillsInTwoHalvesAndBlocksAimingAndSwitching) {
  ready({.clip = 8, .reserve = 40});
  gun->currentammo = 3;
  gun->Reload();
  EXPECT_TRUE(gun->isreloading());
  EXPECT_FALSE(inventory().canswitch);
  EXPECT_FALSE(body().canclimb);
  hold("Aim", true);
  advance(0.5f);
  EXPECT_FALSE(gun->aiming()) << "no aiming while reloading";
  EXPECT_EQ(gun->currentammo, 3) << "the magazine is still out";
  // At 1.1 s the refill has happened: 8 in the clip and 40 - 8 = 32 in reserve. The 3 old bullets
  // are lost, as topping up would have left 35.
  advance(0.6f);
  EXPECT_EQ(gun->currentammo, 8);
  EXPECT_EQ(gun->ammo, 32);
  EXPECT_EQ(inventory().reserve(4), 32);
  advance(0.9f);
  EXPECT_TRUE(gun->isreloading()) << "the bolt closes the reload";
  // The full clip does not end the reload: it is still running at 2 s and over by 2.5 s, and the
  // locks on switching and climbing are released by then.
  advance(0.5f);
  EXPECT_FALSE(gun->isreloading());
  EXPECT_TRUE(inventory().canswitch);
  EXPECT_TRUE(body().canclimb);
}

TEST_F(Sniper, ReloadOnRequestNeedsRoomInTheClipAndSomethingInReserve) {
  ready({.clip = 8, .reserve = 40});
  gun->Reload();
  EXPECT_FALSE(gun->isreloading()) << "full clip";
  gun->currentammo = 2;
  gun->ammo = 0;
  gun->Reload();
  EXPECT_FALSE(gun->isreloading()) << "empty reserve";
}

TEST_F(Sniper, AReloadCutShortByAPutAwayStartsAgainWhenTheWeaponIsReady) {
  ready({.clip = 8, .reserve = 40});
  gun->currentammo = 1;
  gun->Reload();
  advance(0.3f);
  slots[4]->setActive(false);  // put away in the middle: its routines end
  frames(2);
  EXPECT_TRUE(gun->isreloading());
  slots[4]->setActive(true);
  // The reload flag outlived the routine that would have cleared it, so readying must start a new
  // reload or the weapon would stay locked.
  gun->doNormal();
  EXPECT_TRUE(gun->isreloading());
  // Long enough for a whole reload from the beginning, which takes between 2 and 2.5 s.
  advance(2.6f);
  EXPECT_FALSE(gun->isreloading()) << "not left locked";
  EXPECT_EQ(gun->currentammo, 8);
}

TEST_F(Sniper, AnEmptyClipWithNoReserveClicksOnlyWhileTheSourceIsSilent) {
  ready({.clip = 8, .reserve = 0});
  gun->currentammo = 0;
  hold("Fire1", true);
  frames(1);
  EXPECT_TRUE(sounds().isPlaying());
  EXPECT_EQ(sounds().oneShotCount(), 1u);
  frames(2);
  EXPECT_EQ(sounds().oneShotCount(), 1u) << "no second click over the first";
  EXPECT_EQ(firer().raysCast(), 0);
  EXPECT_FALSE(gun->canfire());
  hold("Fire1", false);
}

TEST_F(Sniper, GrenadesAreThrownAtMostOncePerSecondAndNoneWhenNoneAreLeft) {
  ready();
  hold("ThrowGrenade", true);
  // Throws at about 0, 1 and 2 s take the 10 grenades to 7.
  advance(2.5f);
  EXPECT_EQ(inventory().grenade, 7) << "one at once, then one a second";
  inventory().grenade = 0;
  advance(2.0f);
  EXPECT_EQ(inventory().grenade, 0);
  hold("ThrowGrenade", false);
  EXPECT_GE(thrower->getComponent<game::GrenadeThrower>()->thrown(), 2);
}

TEST_F(Sniper, MeleeWhileTheKnifeIsOutIsIgnored) {
  ready();
  target({0, 1.75f, 2});
  hold("Melee", true);
  frames(1);
  hold("Melee", false);
  EXPECT_TRUE(knife->activeSelf());
  EXPECT_TRUE(gun->retract());
  // The strike's routine checks the knife first: a second request while it is out is dropped.
  hold("Melee", true);
  frames(5);
  hold("Melee", false);
  // By now the strike is over, so a request that had been kept for later would show as a second
  // strike or a knife still out.
  advance(0.6f);
  EXPECT_FALSE(knife->activeSelf());
  EXPECT_EQ(knife->getComponent<game::MeleeWeapon>()->strikes(), 1);
  EXPECT_FALSE(gun->retract());
}

TEST_F(Sniper, CrosshairHiddenWhileAimingRunningStopsFireReloadingStopsAim) {
  ready();
  withCrosshair();
  frames(1);
  EXPECT_TRUE(crosshairShown());
  hold("Aim", true);
  advance(1.0f);
  EXPECT_TRUE(gun->aiming());
  EXPECT_FALSE(crosshairShown()) << "the scope replaces it";
  hold("Aim", false);
  advance(1.5f);
  EXPECT_TRUE(crosshairShown());
  body().running = true;  // as the body sets it while running
  // Updates the weapon directly, because in a whole frame the body could set running again from
  // its buttons, none of which is held.
  gun->onUpdate();
  EXPECT_FALSE(gun->canfire());
}

TEST_F(Sniper, RunningOnlyForwardKeepsTheWeaponFromFiring) {
  ready();
  hold("Fire2", true);
  axis("Vertical", 1);
  advance(0.5f);
  EXPECT_TRUE(body().running);
  EXPECT_FALSE(gun->canfire());
  const int before = firer().raysCast();
  hold("Fire1", true);
  frames(3);
  hold("Fire1", false);
  EXPECT_EQ(firer().raysCast(), before);
  axis("Vertical", 0);
  hold("Fire2", false);
}

class Rays : public weapons_test::WeaponsFixture {
 protected:
  void SetUp() override {
    buildRig({.slots = 1, .sniperSlot = -1, .chosenGun = 0});
    frames(1);
  }
  // An enemy of 500 health standing 8 m ahead, its collider across the rays' path.
  game::ZombieAiController& zombieAhead() {
    engine::GameObject& zombie = make("Zombie");
    zombie.setTag("Enemy");
    zombie.setLayer(enemyLayer);
    zombie.transform().setPosition({0, 0, 8});
    auto& z = zombie.addComponent<game::ZombieAiController>();
    z.health = z.maxHealth = 500;
    // Four high and centred on an object at height 0, the box reaches up to 2, so a level ray at
    // height 1.75 still meets it.
    zombie.addComponent<engine::BoxCollider>().size = {1, 4, 1};
    return z;
  }
};

TEST_F(Rays, WithNoSpreadEveryRayGoesStraightAlongTheFirer) {
  firer().inaccuracy = 0;
  for (int i = 0; i < 5; ++i) {
    firer().firebullet();
    const engine::Vec3 d = glm::normalize(firer().lastDirection());
    const engine::Vec3 f = rayFirer->transform().forward();
    // The dot product of two unit vectors is the cosine of the angle between them, so 1 means the
    // same direction. Five rays are tried since a random spread could send one straight by chance.
    EXPECT_NEAR(glm::dot(d, f), 1.0f, 1e-6f);
  }
}

TEST_F(Rays, TheImpactEffectFollowsTheSurfaceTagAndEveryHitGetsDamageAndATracer) {
  firer().inaccuracy = 0;
  struct Case {
    const char* tag;
    bool effect;
  } cases[] = {{"metal", true}, {"carpet", false}};
  for (const Case& c : cases) {
    engine::GameObject& wall = box("Wall", {0, 1.75f, 6}, {4, 4, 0.5f}, c.tag);
    auto& probe = wall.addComponent<DamageProbe>();
    frames(1);
    firer().firebullet();
    EXPECT_EQ(probe.received, (std::vector<float>{firer().damage})) << c.tag;
    int effects = 0, tracers = 0;
    for (engine::Transform* child : wall.transform().children())
      effects += child->gameObject().name() == "MetalImpact";
    for (auto* line : world->findObjectsOfType<engine::LineRenderer>()) {
      tracers += 1;
      // The wall is centred at 6 and is 0.5 thick, so its near face lies at 6 - 0.25 = 5.75.
      EXPECT_NEAR(line->getPosition(1).z, 5.75f, 1e-3f) << "ends at the hit point";
    }
    EXPECT_EQ(effects, c.effect ? 1 : 0) << c.tag;
    EXPECT_GE(tracers, 1) << c.tag;
    world->destroyNow(wall);
    // Tracers are removed apart from the wall; one left over would be counted and measured again
    // in the next round.
    for (auto* line : world->findObjectsOfType<engine::LineRenderer>())
      world->destroyNow(line->gameObject());
  }
}

TEST_F(Rays, ATargetedEnemyPartTakesTheDamageAndRaisesTheShootEventOnce) {
  firer().inaccuracy = 0;
  game::ZombieAiController& z = zombieAhead();
  frames(1);
  firer().firebullet();
  EXPECT_FLOAT_EQ(z.health, 500 - firer().damage);
  EXPECT_EQ(shootEvents, 1);
  EXPECT_EQ(firer().targetedHits(), 1);
  // An untargeted tag is only sent the message.
  z.gameObject().setTag("Untagged");
  // The second ray still hits, but health, which falls only on the path for targeted tags, stays
  // where the first ray left it.
  firer().firebullet();
  EXPECT_FLOAT_EQ(z.health, 500 - firer().damage);
  EXPECT_EQ(shootEvents, 1);
}

// On foot as on the vehicle, a ray that hurts an enemy shows the crosshair's hit marker, and the
// one of a kill when it dies of it; a wall shows none.
TEST_F(Rays, AHitOnAnEnemyShowsTheHitMarkerAndAKillItsOwn) {
  firer().inaccuracy = 0;
  const testing_support::HitMarkers hud = testing_support::makeHitMarkers(*world);
  game::HitMarkerDisplay& markers = *hud.display;
  // The order gives the indices used below: 0 for a hit, 2 for a kill.
  const std::vector<engine::Image*> images{hud.hit, hud.head, hud.kill};
  engine::GameObject& wall = box("Wall", {0, 1.75f, 6}, {4, 4, 0.5f}, "metal");
  frames(1);
  firer().firebullet();
  EXPECT_EQ(markers.shownMarker(), nullptr) << "a wall is no hit";
  world->destroyNow(wall);
  game::ZombieAiController& z = zombieAhead();
  frames(1);
  firer().firebullet();
  EXPECT_EQ(markers.shownMarker(), images[0]);
  z.health = 1;
  firer().firebullet();
  EXPECT_EQ(markers.shownMarker(), images[2]) << "a kill";
}

TEST_F(Rays, AnEnemyStraightAheadRaisesAutoShootAtMostOncePerWait) {
  firer().waitTimeBtwFire = 0.5f;
  target({0, 1.75f, 10});
  // With a wait of 0.5 s, events at 0, 0.5, 1, 1.5 and 2 s make 5; a first one that comes late
  // still leaves 4.
  advance(2.05f);
  EXPECT_GE(autoShootEvents, 4);
  EXPECT_LE(autoShootEvents, 5);
}

}  // namespace
