// The vehicle rig: the crosshair gun's rhythm, reloads and hit path, the auto-fire volume,
// enemy fire, blood splashes, the endless road and the drag-to-look camera.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/enemies/blood_effects.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/enemy_attacks.h"
#include "game/level/hud_feedback.h"
#include "game/scenery/road.h"
#include "game/scenery/vehicle.h"
#include "game/state/gun_specifications.h"
#include "level_fixture.h"
#include "support/hit_markers.h"

namespace {

using testing_support::LevelFixture;

class Rig : public LevelFixture {
 protected:
  // Increments of 0 make the values independent of any stored upgrade level: each shot takes 20
  // health, shots are 250 ms apart and a reload takes 1000 ms.
  Rig() {
    spec.gunName = "TestGun";
    spec.initialPower = 20;
    spec.initialSpeed = 250;
    spec.initialSpeedIncrementalValue = 0;
    spec.initialReloadTime = 1000;
    spec.initialReloadTimeIncrementalValue = 0;
  }
  // The gameplay scene, a camera looking down +z and a gun aimed with it.
  game::Gun& makeGun() {
    // The scene has to be loaded first, because the container that receives the camera further
    // down comes with it.
    loadGamePlay({});
    engine::GameObject& camObj = make("ViewCamera");
    camObj.setTag("MainCamera");
    camObj.addComponent<engine::Camera>();
    cameraAnimator = &camObj.addComponent<engine::Animator>();
    game::GameObjectsContainer::Instance(*world)->playerCamera =
        camObj.getComponent<engine::Camera>();
    // The prototype is completed before it is instantiated, so the copy has its specification and
    // its target tags from its creation on.
    engine::GameObject& proto = world->createPrototype("Gun");
    proto.addComponent<engine::Animator>();
    auto& gun = proto.addComponent<game::Gun>();
    gun.gunSpecifications = &spec;
    gun.TargetedTags = {"Enemy"};
    auto* g = world->instantiate(proto)->getComponent<game::Gun>();
    shots = 0;
    // Removes the scene's own listeners from the shot event, so nothing else in the scene answers
    // the shots fired here.
    playerShoot.listeners.clear();
    return *g;
  }
  // A solid target tagged Enemy 10 m ahead of the camera, carrying the given health parts.
  engine::GameObject& target(bool zombie, bool vehicle, bool hitBox) {
    engine::GameObject& t = make("Target");
    t.setTag("Enemy");
    t.transform().setPosition({0, 0, 10});
    // One metre deep around z = 10, so its front face lies at 9.5, the hit point that the tests
    // pass to Shoot.
    t.addComponent<engine::BoxCollider>().size = {4, 4, 1};
    // Enough for 50 shots of 20, so a single test shot does not kill it.
    if (zombie) t.addComponent<game::ZombieAiController>().health = 1000;
    if (vehicle) {
      auto& h = t.addComponent<game::HealthManager>();
      h.health = h.maxHealth = 1000;
    }
    if (hitBox) {
      engine::GameObject& part = make("Head", &t.transform());
      // The part is an object of its own and carries its own tag, which it needs to be a valid
      // target in its own right.
      part.setTag("Enemy");
      part.addComponent<engine::BoxCollider>().size = {1, 1, 1};
      // One metre nearer to the camera than the body, around z = 9, so a ray from the camera meets
      // the head before the body.
      part.transform().setLocalPosition({0, 0, -1});
      part.addComponent<game::HitBox>();
    }
    return t;
  }
  game::GunSpecifications spec;
  engine::Animator* cameraAnimator = nullptr;
  int shots = 0;
};

TEST_F(Rig, FiresAtMostOncePerIntervalAndPacesItsAnimations) {
  game::Gun& gun = makeGun();
  target(true, false, false);
  frames(2);
  // Each shot lowers the counter by one, so the difference counts the shots. Eight shots stay well
  // below the 30 that would start a reload.
  const int32_t before = gun.ammoClip();
  advance(2.0f);
  const int fired = before - gun.ammoClip();
  // 2 s / 0.25 s = 8. Shots fall on frames, so each interval can run slightly over and cost one
  // shot in the window.
  EXPECT_GE(fired, 7);
  EXPECT_LE(fired, 8) << "250 ms between shots: at most four per second";
  // 1000 / 250 = 4 cycles a second, one for each shot; the camera's animation runs four times as
  // fast, at 16.
  EXPECT_FLOAT_EQ(gun.animator()->speed, 4.0f);
  EXPECT_FLOAT_EQ(cameraAnimator->speed, 16.0f);
}

TEST_F(Rig, NothingHitOrAnUnlistedTagCostsTheIntervalButFiresNothing) {
  game::Gun& gun = makeGun();
  engine::GameObject& t = target(true, false, false);
  // "Untagged" is not among the gun's TargetedTags, although the object still stands in the line
  // of fire and has health.
  t.setTag("Untagged");
  advance(1.0f);
  EXPECT_EQ(gun.ammoClip(), game::Gun::kStartingRounds);
  // The time of the last attempt moves on without a shot, so the gun does not retry on each frame.
  EXPECT_GT(gun.lastShootTime(), 0.5f);
}

TEST_F(Rig, EachHealthComponentTakesTheShot) {
  struct Row {
    bool zombie, vehicle, hitBox;
  };
  // The third row carries both kinds of health, and each of them must lose the full 20.
  for (const Row r : {Row{true, false, false}, Row{false, true, false}, Row{true, true, false}}) {
    game::Gun& gun = makeGun();
    engine::GameObject& t = target(r.zombie, r.vehicle, r.hitBox);
    // Calls the shot directly, past aiming and the interval: 1000 - 20 = 980 after one.
    gun.Shoot({0, 0, 9.5f}, t);
    if (r.zombie) {
      EXPECT_EQ(t.getComponent<game::ZombieAiController>()->health, 980.0f);
    }
    if (r.vehicle) {
      EXPECT_EQ(t.getComponent<game::HealthManager>()->health, 980.0f);
    }
    // Leaves the scene so that the next row starts without this row's gun and target.
    EXPECT_TRUE(world->scenes().loadScene("MainMenu"));
    frames(1);
  }
  // A body-part hit box forwards to the zombie above it.
  game::Gun& gun = makeGun();
  engine::GameObject& t = target(true, false, true);
  // The object that was hit is the head, which has no health of its own. Its parent loses the same
  // 20 as for a body shot, since this hit box is not marked as a head.
  gun.Shoot({0, 0, 9}, t.transform().child(0)->gameObject());
  EXPECT_EQ(t.getComponent<game::ZombieAiController>()->health, 980.0f);
}

// The crosshair's hit marker: which one a shot shows, and that it fades away.
TEST_F(Rig, AShotThatHitsShowsTheMarkerOfAHitAHeadHitOrAKill) {
  game::Gun& gun = makeGun();
  // The markers start at 40 x 40, the size that the kill marker is compared with below.
  const testing_support::HitMarkers hud =
      testing_support::makeHitMarkers(*world, engine::Vec2{40, 40});
  game::HitMarkerDisplay& markers = *hud.display;
  const std::vector<engine::Image*> images{hud.hit, hud.head, hud.kill};
  EXPECT_EQ(markers.shownMarker(), nullptr);

  engine::GameObject& t = target(true, false, true);
  // The flag on the hit box decides about the head marker; the object's name plays no part.
  t.transform().child(0)->gameObject().getComponent<game::HitBox>()->isHead = true;
  gun.Shoot({0, 0, 9.5f}, t);
  EXPECT_EQ(markers.shownMarker(), images[0]) << "a body hit";
  EXPECT_TRUE(images[0]->gameObject().activeSelf());
  gun.Shoot({0, 0, 9}, t.transform().child(0)->gameObject());
  EXPECT_EQ(markers.shownMarker(), images[1]) << "a head hit";
  EXPECT_FALSE(images[0]->gameObject().activeSelf()) << "one marker at a time";
  // Below the 20 of one shot, so the next hit kills. It is a body hit, and the kill marker takes
  // the place of the body one.
  t.getComponent<game::ZombieAiController>()->health = 5;
  gun.Shoot({0, 0, 9.5f}, t);
  EXPECT_EQ(markers.shownMarker(), images[2]) << "a kill";
  EXPECT_GT(images[2]->getComponent<engine::RectTransform>()->sizeDelta.x, 40.0f)
      << "the kill marker starts larger";
  advance(markers.showSeconds + 0.05f);
  EXPECT_EQ(markers.shownMarker(), nullptr);
  EXPECT_FALSE(images[2]->gameObject().activeSelf());
  // Back at its first size, so the next kill starts from 40 again and not from an enlarged marker.
  EXPECT_EQ(images[2]->getComponent<engine::RectTransform>()->sizeDelta.x, 40.0f);
  // A shot at something without health shows nothing.
  engine::GameObject& wall = make("Wall");
  gun.Shoot({0, 0, 5}, wall);
  EXPECT_EQ(markers.shownMarker(), nullptr);
}

// The intro camera hides what would float over its shot (the crosshair) and brings back only
// what it hid when it goes.
TEST_F(Rig, TheIntroShotHidesTheCrosshairUntilItEnds) {
  engine::GameObject& crosshair = make("Crosshair");
  engine::GameObject& hiddenBefore = make("HiddenBefore");
  hiddenBefore.setActive(false);
  engine::GameObject& intro = make("Intro");
  // Kept inactive while its list is filled in, because it is the activation that hides the listed
  // objects.
  intro.setActive(false);
  auto& cut = intro.addComponent<game::CutSceneFollowCamera>();
  cut.hideWhileShown = {&crosshair, &hiddenBefore};
  intro.setActive(true);
  EXPECT_FALSE(crosshair.activeSelf());
  // The camera counts just the objects it switched off itself. HiddenBefore was off already, so it
  // stays off at the end.
  EXPECT_EQ(cut.hiddenCount(), 1u) << "what was hidden already is not its to bring back";
  // The intro is destroyed without being deactivated first, so the restoring must happen on that
  // path too.
  world->destroyNow(intro);
  EXPECT_TRUE(crosshair.activeSelf());
  EXPECT_FALSE(hiddenBefore.activeSelf());
}

TEST_F(Rig, ReloadsEveryThirtyShotsAlsoAtZeroAndBelow) {
  // The rule, on the rounds a shot leaves: multiples of 30, also 0 and below (never dry).
  struct Row {
    int32_t after;
    bool reloads;
  };
  // The value is what remains after the shot: 930 and -30 are multiples of 30, while 929 and 16
  // are not.
  for (const Row r :
       {Row{930, true}, Row{0, true}, Row{-30, true}, Row{929, false}, Row{16, false}}) {
    EXPECT_EQ(game::Gun::shotStartsReload(r.after), r.reloads) << "leaving " << r.after;
  }
  // In play: from the starting rounds the 30th shot reloads, the gun and the live state alike.
  game::Gun& gun = makeGun();
  engine::GameObject& t = target(true, false, false);
  t.getComponent<game::ZombieAiController>()->health = 1e9f;
  // 930 - 29 = 901 is not a multiple of 30; the next shot leaves 900 and starts the reload.
  for (int i = 0; i < 29; ++i) gun.Shoot({0, 0, 9.5f}, t);
  EXPECT_FALSE(gun.isReloading());
  EXPECT_FALSE(state().isReloading());
  gun.Shoot({0, 0, 9.5f}, t);
  EXPECT_EQ(gun.ammoClip(), game::Gun::kStartingRounds - 30);
  ASSERT_TRUE(gun.isReloading());
  EXPECT_TRUE(state().isReloading());
  // The reload time is 1000 ms, so 0.9 s is still inside it and 1.1 s is past it.
  advance(0.9f);
  EXPECT_TRUE(gun.isReloading());
  advance(0.2f);
  EXPECT_FALSE(gun.isReloading()) << "the reload lasts the reload time";
  EXPECT_FALSE(state().isReloading());
}

TEST_F(Rig, ManualReloadRoundsTheCounterDownToThirties) {
  // Rounding goes towards zero: 917 drops to 900, but -5 rises to 0 and not to -30. A multiple of
  // 30 stays as it is.
  for (const auto& [from, to] : {std::pair{917, 900}, std::pair{-5, 0}, std::pair{30, 30}}) {
    EXPECT_EQ(game::Gun::roundsAfterReload(from), to) << "from " << from;
  }
  game::Gun& gun = makeGun();
  engine::GameObject& t = target(true, false, false);
  t.getComponent<game::ZombieAiController>()->health = 1e9f;
  // 930 - 13 = 917, in the middle of a group of thirty, so no reload has started by itself.
  for (int i = 0; i < 13; ++i) gun.Shoot({0, 0, 9.5f}, t);
  ASSERT_EQ(gun.ammoClip(), 917);
  gun.Reload();
  EXPECT_EQ(gun.ammoClip(), 900);
  EXPECT_TRUE(gun.isReloading());
  EXPECT_TRUE(state().isReloading());
}

TEST_F(Rig, StopsFiringOnceTheLevelIsOver) {
  game::Gun& gun = makeGun();
  target(true, false, false);
  // Set before any time passes. The target stands in view and would otherwise be shot at during
  // the second that follows.
  state().markCompleted();
  advance(1.0f);
  EXPECT_EQ(gun.ammoClip(), game::Gun::kStartingRounds);
}

// ---- auto-fire volume ------------------------------------------------------------------------

TEST_F(Rig, AutoFireSharesOneRateLimitAmongHitBoxes) {
  loadGamePlay({});
  int raised = 0;
  engine::GameObject& counter = make("Counter");
  auto& listener = counter.addComponent<game::GameEventListener>();
  // Off while the event is assigned, as enabling is what registers the listener with it.
  listener.setEnabled(false);
  listener.gameEvent = &autoShoot;
  listener.response.addListener([&] { ++raised; });
  listener.setEnabled(true);
  engine::GameObject& volume = make("Volume");
  auto& box = volume.addComponent<engine::BoxCollider>();
  box.isTrigger = true;
  // Reaches 5 m to each side, so the parts at x = 0 and x = 1 are both well inside.
  box.size = {10, 10, 10};
  volume.addComponent<engine::Rigidbody>().isKinematic = true;
  volume.addComponent<game::AutoFireTrigger>().waitTime = 0.1f;
  for (int i = 0; i < 2; ++i) {
    engine::GameObject& part = make("Part" + std::to_string(i));
    part.transform().setPosition({static_cast<float>(i), 0, 0});
    part.addComponent<engine::SphereCollider>();
    part.addComponent<game::HitBox>();
  }
  advance(1.0f);
  // 1 s / 0.1 s gives at most 10 events, with some lost to frame steps. A limit kept per hit box
  // would allow about twice as many.
  EXPECT_GE(raised, 8);
  EXPECT_LE(raised, 10) << "two hit boxes inside share the 0.1 s limit";
}

// ---- enemy fire --------------------------------------------------------------------------------

class EnemyFire : public Rig {
 protected:
  // Builds a shell prototype and a tank at the given z that fires copies of it. The muzzle sits at
  // the tank's own position, so flight distances can be counted from z.
  game::MissileAttack& attacker(float z) {
    engine::GameObject& shell = world->createPrototype("Shell");
    auto& c = shell.addComponent<engine::SphereCollider>();
    c.isTrigger = true;
    c.radius = 0.3f;
    auto& body = shell.addComponent<engine::Rigidbody>();
    // Without gravity the shell flies level and reaches targets at the tank's height at any
    // distance.
    body.useGravity = false;
    shell.addComponent<game::TankBulletScript>();
    engine::GameObject& a = make("Tank");
    a.transform().setPosition({0, 0, z});
    engine::GameObject& muzzle = make("Muzzle", &a.transform());
    auto& m = a.addComponent<game::MissileAttack>();
    m.shootPosition = &muzzle.transform();
    m.bullet = &shell;
    // The first shell leaves after one second, then one follows each second; the waiting times in
    // the tests build on this.
    m.shootWaitTime = 1;
    m.shootForce = 1500;
    return m;
  }
  // Counts shells in flight. The prototype is not among them: the hold-fire test expects 0 while
  // one exists.
  size_t shells() { return world->findObjectsOfType<game::TankBulletScript>().size(); }
};

TEST_F(EnemyFire, HoldsFireFiftyOrMoreUnitsBehindThePlayer) {
  loadGamePlay({});
  // A tank fires only when its z is greater than the player's z minus 50. With the player at 150
  // the border is 100, which itself is still too far back; 100.5 is enough.
  world->find("Rig")->transform().setPosition({0, 0, 150});
  attacker(100);
  advance(1.1f);
  EXPECT_EQ(shells(), 0u) << "100 is not greater than 150 - 50";
  // Leaves the scene to get rid of the first tank, which would otherwise stand beside the second.
  EXPECT_TRUE(world->scenes().loadScene("MainMenu"));
  frames(1);
  loadGamePlay({});
  world->find("Rig")->transform().setPosition({0, 0, 150});
  attacker(100.5f);
  advance(1.1f);
  EXPECT_EQ(shells(), 1u);
}

TEST_F(EnemyFire, ShellsDamageThePlayersVehicleAndVanish) {
  loadGamePlay({});
  engine::GameObject* car = world->find("Rig/Car");
  // Gives the car something a shell can touch: 4 m long around z = 30, so its near end is at 28.
  car->addComponent<engine::BoxCollider>().size = {2, 2, 4};
  car->addComponent<engine::Rigidbody>().isKinematic = true;
  car->transform().setPosition({0, 0, 30});
  attacker(0);  // fires along +z towards the car
  // Shells leave at 1, 2 and 3 s. At 30 m/s each needs a little over 0.9 s for the way, so the
  // first two have hit and the third is still flying, which is the one shell allowed below.
  advance(3.2f);
  EXPECT_LT(vehicle().health, 100.0f);
  // The loss is a whole number of shell hits, so no shell did partial damage.
  EXPECT_EQ(std::fmod(100.0f - vehicle().health, game::TankBulletScript::kDamage), 0.0f);
  EXPECT_LE(shells(), 1u) << "shells that reached the car were removed";
}

TEST_F(EnemyFire, AShellOnAPlayerWithoutVehicleHealthIsRemovedWithoutDamage) {
  loadGamePlay({});
  engine::GameObject& walker = make("Walker");
  // The tag marks the walker as a player, yet it has no vehicle health that a shell could lower.
  walker.setTag("Player");
  walker.transform().setPosition({0, 0, 20});
  walker.addComponent<engine::BoxCollider>();
  walker.addComponent<engine::Rigidbody>().isKinematic = true;
  attacker(0);
  advance(2.9f);  // two shells, launched at 1 s and 2 s, 20 m from the walker at 30 m/s
  EXPECT_EQ(vehicle().health, 100.0f);
  EXPECT_EQ(shells(), 0u);
}

// ---- blood and bodies -------------------------------------------------------------------------

class Blood : public LevelFixture {
 protected:
  game::BloodImagesHandler& splashes(int count) {
    engine::GameObject& root = make("BloodContainer");
    auto& handler = root.addComponent<game::BloodImagesHandler>();
    for (int i = 0; i < count; ++i) {
      // Splashes start inactive, since the handler takes an inactive one for each hit. Their
      // height of 1 is the start that the slide is measured from.
      engine::GameObject& s = make("Splash" + std::to_string(i), &root.transform());
      s.transform().setLocalPosition({0, 1, 0});
      s.addComponent<engine::SpriteRenderer>();
      s.addComponent<game::BloodImageFadeWithTime>();
      s.setActive(false);
      handler.bloodImages.emplace_back(&s);
    }
    return handler;
  }
  int showing(game::BloodImagesHandler& h) {
    int n = 0;
    for (auto& s : h.bloodImages) n += s->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(Blood, EachHitShowsAnotherSplashAndAFullSetShowsNothingMore) {
  auto& h = splashes(3);
  h.PlayerDamageTriggered();
  h.PlayerDamageTriggered();
  EXPECT_EQ(showing(h), 2) << "two hits in one frame show two different splashes";
  h.PlayerDamageTriggered();
  // The fourth hit finds no hidden splash; it must neither fail nor restart one that is showing.
  h.PlayerDamageTriggered();  // every splash showing: returns without showing more
  EXPECT_EQ(showing(h), 3);
}

TEST_F(Blood, ASplashFadesInSlidesDownAndHidesAfterTwoSeconds) {
  auto& h = splashes(1);
  h.PlayerDamageTriggered();
  engine::GameObject& s = *h.bloodImages[0];
  auto* sprite = s.getComponent<engine::SpriteRenderer>();
  advance(0.5f);
  // The alpha grows by 1.5 a second: 0.75 after half a second and full after about 0.67 s.
  EXPECT_NEAR(sprite->color.a, 0.75f, 0.05f);
  advance(0.3f);
  EXPECT_TRUE(s.getComponent<game::BloodImageFadeWithTime>()->toggle()) << "fully opaque by 0.67 s";
  // 0.5 + 0.3 + 1.1 = 1.9 s in all: nearly faded but still active. The 0.15 s after that pass the
  // two-second mark.
  advance(1.1f);
  EXPECT_TRUE(s.activeSelf());
  EXPECT_LE(sprite->color.a, 0.1f);
  advance(0.15f);
  EXPECT_FALSE(s.activeSelf());
  // It slid down 0.2 over its two seconds, which is 0.1 a second.
  EXPECT_NEAR(s.transform().localPosition().y, 1.0f - 0.2f, 0.01f);
  // Shown again: back at its start with alpha 0.
  h.PlayerDamageTriggered();
  // Checked before a frame runs, so the reset has to happen in the activation itself, not in the
  // first update.
  EXPECT_EQ(s.transform().localPosition().y, 1.0f);
  EXPECT_EQ(sprite->color.a, 0.0f);
}

// ---- road and camera --------------------------------------------------------------------------

TEST_F(Rig, TheRoadMovesItsStretchesAheadInTurn) {
  engine::GameObject& pool = make("Road");
  auto& m = pool.addComponent<game::EnvironmentPoolManager>();
  m.environmentPatchLengths = 100;
  for (int i = 0; i < 3; ++i) {
    engine::GameObject& s = make("Stretch" + std::to_string(i));
    // All three start at the same spot, off the road's line, to show that the layout sets x and y
    // to 0 as well as spacing z.
    s.transform().setPosition({5, 2, 0});
    m.environmentPatch.emplace_back(&s);
  }
  frames(1);
  auto z = [&](int i) {
    return m.environmentPatch[static_cast<size_t>(i)]->transform().position();
  };
  EXPECT_EQ(z(0), engine::Vec3(0, 0, 0));
  EXPECT_EQ(z(1), engine::Vec3(0, 0, -100));
  EXPECT_EQ(z(2), engine::Vec3(0, 0, -200));
  std::vector<float> moved;
  for (int k = 0; k < 4; ++k) {
    // Read before the call, because PoolEnvironment moves the index on to the next stretch.
    const int next = m.indexToMovePatch;
    m.PoolEnvironment();
    moved.push_back(z(next).z);
  }
  // From 0, -100 and -200 the rearmost stretch goes first: 2 to 100, 1 to 200, 0 to 300, then 2
  // again to 400. Each move lands one length beyond the farthest stretch.
  EXPECT_THAT(moved, ::testing::ElementsAre(100, 200, 300, 400));
  EXPECT_EQ(z(2), engine::Vec3(0, 0, 400)) << "stretch 2 again after 2, 1, 0";
}

TEST_F(Rig, PlayerTriggersPoolTheRoad) {
  engine::GameObject& pool = make("Road");
  auto& m = pool.addComponent<game::EnvironmentPoolManager>();
  engine::GameObject& stretch = make("Stretch");
  m.environmentPatch.emplace_back(&stretch);
  // A child of the stretch, so it travels with it. After the move the gate is 100 m away and the
  // car can't trigger it again.
  engine::GameObject& gate = make("Gate", &stretch.transform());
  auto& box = gate.addComponent<engine::BoxCollider>();
  box.isTrigger = true;
  box.size = {10, 10, 1};
  gate.addComponent<game::CheckForEnvironmentPool>();
  engine::GameObject& car = make("Car");
  car.setTag("Player");
  car.addComponent<engine::BoxCollider>();
  car.addComponent<engine::Rigidbody>().isKinematic = true;
  // Starts clear of the gate, which is 1 m deep around z = 0, so that the later move counts as an
  // entry.
  car.transform().setPosition({0, 0, -5});
  frames(2);
  car.transform().setPosition({0, 0, 0});
  frames(3);
  // One length further, so the gate pooled the road exactly once in these frames. The length is
  // not set here; the default of 100 applies.
  EXPECT_EQ(stretch.transform().position().z, 100.0f);
}

TEST_F(Rig, TheCameraLooksAtMostThirtyDownAndTenUpWithinItsYawRange) {
  using Look = game::CameraMovement::Look;
  struct Row {
    Look in, out;
  };
  // Pitch is positive looking down; yaw 180 looks straight back.
  for (const Row& r :
       {Row{{180, 45}, {180, 30}}, Row{{180, -20}, {180, -10}}, Row{{180, -5}, {180, -5}},
        Row{{60, 10}, {90, 10}}, Row{{300, 0}, {270, 0}}, Row{{-160, 0}, {200, 0}},
        Row{{200, -61}, {200, -10}}, Row{{NAN, NAN}, {180, 0}}}) {
    // Yaw is brought into 0 to 360 before it is limited to 90 to 270: -160 is the same direction
    // as 200 and stays valid, while 60 and 300 go to the nearer limit. A NaN look becomes straight
    // back and level.
    const Look c = game::CameraMovement::clampLook(r.in);
    EXPECT_NEAR(c.pitch, r.out.pitch, 1e-4f) << r.in.pitch;
    EXPECT_NEAR(c.yaw, r.out.yaw, 1e-4f) << r.in.yaw;
  }
}

// The drag-to-look camera on a vehicle that is itself turned and tilted.
class DragLook : public Rig {
 protected:
  DragLook() {
    engine::GameObject& car = make("Car");
    car.transform().setLocalEulerAngles({0, 30, 0});
    camObj = &make("PlayerCamera", &car.transform());
    camObj->setTag("MainCamera");
    camObj->addComponent<engine::Camera>();
    // Set before the movement component is added, because that takes its starting look from the
    // camera's rotation.
    camObj->transform().setLocalEulerAngles({8, 180, 0});
    look = &camObj->addComponent<game::CameraMovement>();
  }
  // The angles below are read from its local rotation, so the car's own 30 degrees do not enter
  // them.
  engine::Transform& view() { return camObj->transform(); }
  // The camera's roll: how far its right axis tips out of the vehicle's ground plane.
  float rollDegrees() {
    const engine::Vec3 right = view().localRotation() * engine::Vec3(1, 0, 0);
    // The height of a unit axis is the sine of its tilt. Rounding can push it slightly past 1,
    // where asin would give NaN, hence the clamp.
    return glm::degrees(std::asin(std::clamp(right.y, -1.0f, 1.0f)));
  }
  engine::GameObject* camObj = nullptr;
  game::CameraMovement* look = nullptr;
};

TEST_F(DragLook, StartsFromTheDesignedDirection) {
  EXPECT_NEAR(look->look().yaw, 180, 1e-3f);
  EXPECT_NEAR(look->look().pitch, 8, 1e-3f);
  EXPECT_NEAR(rollDegrees(), 0, 1e-3f);
}

// Any sequence of drags (towards the corners and back, held, released, beyond every limit)
// leaves the horizon level and the look inside its limits: a property over seeded random drags.
TEST_F(DragLook, NeverRollsAndKeepsItsLimitsForAnySequenceOfDrags) {
  auto& input = engine::Input::of(*world);
  const engine::Screen& screen = world->service<engine::Screen>();
  // A fixed seed repeats the same drags on each run, so the drag and move numbers in a failure
  // message can be reproduced.
  engine::Random random(20240611);
  for (int drag = 0; drag < 150; ++drag) {
    const engine::Vec2 down{random.range(0.0f, static_cast<float>(screen.width)),
                            random.range(0.0f, static_cast<float>(screen.height))};
    input.queue(engine::PointerButtonEvent{0, true, down});
    frames(1);
    const int moves = random.range(1, 6);
    for (int m = 0; m < moves; ++m) {
      // Far corners as often as small nudges: the corners are where the view used to tip.
      const bool corner = random.range(0, 2) == 0;
      // A nudge is taken from the press point and can end outside the screen, which covers
      // pointers beyond the edge too.
      const engine::Vec2 to =
          corner
              ? engine::Vec2{random.range(0, 2) * static_cast<float>(screen.width),
                             random.range(0, 2) * static_cast<float>(screen.height)}
              : down + engine::Vec2{random.range(-200.0f, 200.0f), random.range(-200.0f, 200.0f)};
      input.queue(engine::PointerMoveEvent{to});
      // The view goes on turning while the pointer is held still away from the press point, so the
      // time held matters as much as the move.
      const int held = random.range(1, 40);
      for (int f = 0; f < held; ++f) {
        frames(1);
        ASSERT_NEAR(rollDegrees(), 0, 0.01f) << "drag " << drag << " move " << m;
        // Reads the look back from the transform, so the test judges the view that is shown and
        // not the numbers the component keeps.
        const game::CameraMovement::Look l = game::CameraMovement::lookOf(view().localRotation());
        // The angle may come back as negative: -90 means 270. Adding 360 makes it comparable with
        // the limits of 90 and 270; the 0.01 allows for rounding.
        ASSERT_GE(l.yaw < 0 ? l.yaw + 360 : l.yaw, 90 - 0.01f);
        ASSERT_LE(l.yaw < 0 ? l.yaw + 360 : l.yaw, 270 + 0.01f);
        ASSERT_GE(l.pitch, -10 - 0.01f);
        ASSERT_LE(l.pitch, 30 + 0.01f);
      }
    }
    // Ends the drag, so the next press is a new one and not a jump within this one.
    input.queue(engine::PointerButtonEvent{0, false, down});
    frames(1);
  }
}

// Held towards each corner, the view turns to the limits and stays level there.
TEST_F(DragLook, HeldTowardsACornerItStopsAtTheLimitsLevel) {
  auto& input = engine::Input::of(*world);
  const engine::Screen& screen = world->service<engine::Screen>();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  struct Corner {
    engine::Vec2 at;
    float yaw, pitch;
  };
  // The pointer's origin is the bottom-left corner: up the screen looks up.
  for (const Corner& c : {Corner{{w, h}, 270, -10}, Corner{{0, h}, 90, -10},
                          Corner{{w, 0}, 270, 30}, Corner{{0, 0}, 90, 30}}) {
    // Each pass presses in the middle but starts with the view where the corner before left it.
    // The yaw therefore has to cross its full 180 degrees, from one limit to the other, within the
    // 600 frames.
    input.queue(engine::PointerButtonEvent{0, true, {w * 0.5f, h * 0.5f}});
    frames(1);
    input.queue(engine::PointerMoveEvent{c.at});
    float worstRoll = 0;
    for (int f = 0; f < 600; ++f) {
      frames(1);
      // Keeps the largest tilt of the whole way, as a view that tips and rights itself again would
      // pass a check at the end.
      worstRoll = std::max(worstRoll, std::abs(rollDegrees()));
    }
    input.queue(engine::PointerButtonEvent{0, false, c.at});
    frames(1);
    EXPECT_LT(worstRoll, 1e-3f) << c.at.x << ", " << c.at.y;
    const game::CameraMovement::Look l = game::CameraMovement::lookOf(view().localRotation());
    EXPECT_NEAR(l.yaw < 0 ? l.yaw + 360 : l.yaw, c.yaw, 1e-3f) << c.at.x << ", " << c.at.y;
    EXPECT_NEAR(l.pitch, c.pitch, 1e-3f) << c.at.x << ", " << c.at.y;
  }
}

TEST_F(Rig, DraggingTurnsTheCameraWhileHeld) {
  engine::GameObject& camObj = make("PlayerCamera");
  camObj.setTag("MainCamera");
  camObj.addComponent<engine::Camera>();
  camObj.transform().setLocalEulerAngles({0, 180, 0});
  auto& look = camObj.addComponent<game::CameraMovement>();
  auto& input = engine::Input::of(*world);
  input.queue(engine::PointerButtonEvent{0, true, {640, 360}});
  frames(1);
  // 100 pixels to the right at the same height, so the drag asks for yaw alone.
  input.queue(engine::PointerMoveEvent{{740, 360}});
  frames(10);
  const float yaw = look.look().yaw;
  EXPECT_GT(yaw, 180.5f) << "dragging right turns right";
  input.queue(engine::PointerButtonEvent{0, false, {740, 360}});
  // Gives the release time to be handled; the yaw is taken after that and must stay the same for
  // five more frames.
  frames(2);
  const float after = look.look().yaw;
  frames(5);
  EXPECT_FLOAT_EQ(look.look().yaw, after) << "released: it stops";
}

TEST_F(Rig, TheCarCarriesOnlyTheSelectedGun) {
  // Stored before the car is instantiated, since the choice is checked right after creation,
  // without a frame in between.
  prefs().SetCurrentSelectedGun(2);
  engine::GameObject& car = world->createPrototype("Car");
  std::vector<engine::GameObject*> guns;
  for (int i = 0; i < 4; ++i) {
    engine::GameObject& g = world->createPrototype("Gun" + std::to_string(i), &car.transform());
    g.addComponent<game::Gun>();
  }
  auto& pc = car.addComponent<game::PlayerCarController>();
  // The references point at the prototype's guns. Instantiating has to redirect them to the copy's
  // own children, which the last check confirms by comparing with child 2 of the copy.
  for (engine::Transform* t : car.transform().children())
    pc.GunsReferences.emplace_back(t->gameObject().getComponent<game::Gun>());
  engine::GameObject* c = world->instantiate(car);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(c->transform().child(static_cast<size_t>(i))->gameObject().activeSelf(), i == 2);
  EXPECT_EQ(c->getComponent<game::PlayerCarController>()->currentGun(),
            c->transform().child(2)->gameObject().getComponent<game::Gun>());
}

}  // namespace
