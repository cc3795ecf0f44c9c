// The firearms beside the sniper: what follows a shot (bolt, pump or nothing), the Thumper's
// barrels and shell-by-shell loading, the revolver's chamber order and cylinder, the minigun's
// spin, the machine gun's belt and its two reloads, the shotgun's shell loop, the akimbo guns'
// turns, the reload permission once out of ammunition, and the menu's upgrades in the clips.
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/world.h"
#include "game/weapons/magazine_guns.h"
#include "game/weapons/minigun.h"
#include "game/weapons/pump_guns.h"
#include "game/weapons/revolver.h"
#include "game/weapons/thumper.h"
#include "weapons_fixture.h"

namespace {

using game::Firearm;
using weapons_test::DamageProbe;

using Maker = std::function<Firearm&(engine::GameObject&)>;

// Wraps a gun type in a plain factory, so that one table of test parameters can list guns of
// different types side by side.
template <class T>
Maker maker() {
  return [](engine::GameObject& o) -> Firearm& { return o.addComponent<T>(); };
}

class Variants : public weapons_test::WeaponsFixture {
 protected:
  Variants()
      : pumpClip(clip("weapons/test/Pump", 0.4f)),
        reload2Clip(clip("weapons/test/Reload2", 1.0f)),
        toReloadClip(clip("weapons/test/ToReload", 0.5f)),
        onceClip(clip("weapons/test/ReloadOnce", 0.3f)),
        lastClip(clip("weapons/test/ReloadLast", 0.4f)),
        fire2Clip(clip("weapons/test/Fire2", 0.25f)) {
    // Guns and Animation components are given pointers into this vector, so it must not grow once
    // a rig has been built.
    for (int i = 0; i < 6; ++i)
      chamberClips.push_back(clip("weapons/test/ReloadB" + std::to_string(i + 1), 0.2f));
    casing = &world->createPrototype("Casing");
    casing->addComponent<DamageProbe>();  // a marker to count the casings by
  }

  /// Builds the rig with `make` in the gun slot, hands it the variants' clips and a casing,
  /// lets `setUp` fill its own fields, and runs until it is drawn.
  template <class T>
  T& ready(weapons_test::RigOptions o = {}, const std::function<void(T&)>& setUp = {}) {
    // The factory captures this function's locals by reference, so it may run during the buildRig
    // call below but not after ready() returns.
    o.makeGun = [&](engine::GameObject& w) -> Firearm& {
      T& g = w.addComponent<T>();
      g.shell = casing;
      g.shellPos = &w.transform();
      firearm = &g;  // part() hangs its objects on it
      // Runs after the shared fields are set, so a test may replace the casing or its position,
      // and after firearm is set, so it may call part().
      if (setUp) setUp(g);
      return g;
    };
    buildRig(o);
    auto* anim = firearm->getComponent<engine::Animation>();
    // The clips join the gun's Animation once the rig stands; playing() asks that same component
    // about them.
    for (engine::AnimationClip* c :
         {&pumpClip, &reload2Clip, &toReloadClip, &onceClip, &lastClip, &fire2Clip})
      anim->clips.push_back(c);
    for (engine::AnimationClip& c : chamberClips) anim->clips.push_back(&c);
    untilReady();
    return *static_cast<T*>(firearm);
  }
  // One press, one frame long. The second frame sees the trigger released, so the next call counts
  // as a new press.
  void shoot() {
    hold("Fire1", true);
    frames(1);
    hold("Fire1", false);
    frames(1);
  }
  // A clip goes by the last part of the path it was given in clip(): "weapons/test/Pump" is asked
  // for as "Pump".
  bool playing(const std::string& clip) {
    return firearm->getComponent<engine::Animation>()->IsPlaying(clip);
  }
  // Counts each DamageProbe in the world, so tests compare a count from before with one from
  // after, and must not add other probes in between.
  size_t casings() { return world->findObjectsOfType<DamageProbe>().size(); }
  // Needs firearm to be set: call it from the setUp passed to ready(), or later.
  engine::Transform* part(const std::string& name) {
    return &make(name, &firearm->transform()).transform();
  }

  engine::AnimationClip pumpClip, reload2Clip, toReloadClip, onceClip, lastClip, fire2Clip;
  std::vector<engine::AnimationClip> chamberClips;
  engine::GameObject* casing = nullptr;
};

// ---- what follows a shot -------------------------------------------------------------------

struct FollowCase {
  const char* gun;
  // Left empty for the sniper, in which case the rig options carry no factory.
  Maker make;
  int32_t clipBefore;
  const char* follows;  // the clip playing just after the shot clip; "" for none
};

class FollowsAShot : public Variants, public testing::WithParamInterface<FollowCase> {};

TEST_P(FollowsAShot, ABoltOrAPumpFollowsAShotAsEachGunHasIt) {
  const FollowCase& c = GetParam();
  // With nothing in reserve, no reload can follow the last shot and change the count or the clip
  // that is playing.
  weapons_test::RigOptions o{.clip = 4, .reserve = 0};
  if (c.make)
    o.makeGun = [&](engine::GameObject& w) -> Firearm& {
      Firearm& g = c.make(w);
      // pumpAnim is set through the concrete gun types, hence the casts; for a gun of another type
      // the cast gives null and the line does nothing.
      if (auto* b = dynamic_cast<game::blaster*>(&g)) b->pumpAnim = &pumpClip;
      if (auto* s = dynamic_cast<game::shotgun*>(&g)) s->pumpAnim = &pumpClip;
      return g;
    };
  buildRig(o);
  firearm->getComponent<engine::Animation>()->clips.push_back(&pumpClip);
  untilReady();
  // Set after the draw, so the shot starts from exactly the row's count; 1 makes it the last
  // round.
  firearm->currentammo = c.clipBefore;
  shoot();
  EXPECT_EQ(firearm->currentammo, c.clipBefore - 1);
  advance(0.3f);  // past the 0.25 s shot clip
  // Compares both ways: a missing bolt or pump fails, and so does one that plays where the row has
  // "". At this moment the 0.4 s pump or the 0.6 s bolt would still be running.
  EXPECT_EQ(playing("Bolt") || playing("Pump"), *c.follows != '\0');
  if (*c.follows) {
    EXPECT_TRUE(playing(c.follows));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guns, FollowsAShot,
    testing::Values(FollowCase{"sniper", {}, 2, "Bolt"}, FollowCase{"sniper", {}, 1, ""},
                    FollowCase{"blaster", maker<game::blaster>(), 2, "Pump"},
                    FollowCase{"blaster", maker<game::blaster>(), 1, "Pump"},  // the last too
                    FollowCase{"shotgun", maker<game::shotgun>(), 2, "Pump"},
                    FollowCase{"shotgun", maker<game::shotgun>(), 1, ""}));  // not the last

// ---- Thumper -------------------------------------------------------------------------------

TEST(ThumperLoading, AStepLoadsHalfTheCapacityAndTakesOnlyWhatItLoads) {
  // A step loads capacity / 2 shells, cut to the room left and to the reserve. For 0 of 4 with 1
  // in reserve that is the least of 2, 4 and 1, so one shell goes in and the reserve ends at 0.
  // The reserve pays for what went in, not for the size of the step.
  struct Case {
    int32_t clip, capacity, reserve, clipAfter, reserveAfter;
  } cases[] = {
      {0, 2, 5, 1, 4},                     // one shell for a capacity of two
      {0, 2, 1, 1, 0},                     // the last shell of the reserve
      {1, 2, 0, 1, 0},                     // a step that loads nothing takes nothing
      {1, 2, 3, 2, 2}, {2, 2, 3, 2, 3},    // full: nothing fits
      {0, 4, 5, 2, 3},                     // a bigger gun loads two a step and pays two
      {0, 4, 1, 1, 0}, {-3, 2, -2, 0, 0},  // broken counts stay at zero
  };
  for (const Case& c : cases) {
    const game::Thumper::Load l = game::Thumper::loadStep(c.clip, c.capacity, c.reserve);
    EXPECT_EQ(l.clip, c.clipAfter) << c.clip << " " << c.capacity << " " << c.reserve;
    EXPECT_EQ(l.reserve, c.reserveAfter) << c.clip << " " << c.capacity << " " << c.reserve;
  }
}

TEST_F(Variants, ThumperFromEmptyWithOneShellInReserveLoadsItAndStopsAtZero) {
  auto& g = ready<game::Thumper>({.clip = 2, .reserve = 1});
  // The gun is drawn with a full clip and emptied by hand, so that Reload() is called on an empty
  // gun, which takes the full reload and not the short one.
  g.currentammo = 0;
  g.Reload();
  EXPECT_TRUE(g.isreloading());
  EXPECT_FALSE(g.lastReloadWasShort());
  advance(2.0f);  // the 1.8 s full reload: two steps, the second finds nothing
  EXPECT_FALSE(g.isreloading());
  EXPECT_EQ(g.currentammo, 1);
  EXPECT_EQ(g.ammo, 0);
  // The gun's own count and the inventory's reserve for gun 4 must agree once the reload is over.
  EXPECT_EQ(inventory().reserve(4), 0);
}

TEST_F(Variants, ThumperWithOneShellLeftReloadsOneShellAndDropsOneCasing) {
  auto& g = ready<game::Thumper>({.clip = 2, .reserve = 10},
                                 [&](game::Thumper& t) { t.reload2Anim = &reload2Clip; });
  g.currentammo = 1;
  // Taken just before the reload, so that casings already in the world drop out of the difference.
  const size_t before = casings();
  g.Reload();
  EXPECT_TRUE(g.lastReloadWasShort());
  EXPECT_TRUE(playing("Reload2"));
  // At 0.6 s of the 1 s clip the shell is already counted and its casing dropped, while the reload
  // itself is still running.
  advance(0.6f);
  EXPECT_EQ(g.currentammo, 2);
  EXPECT_EQ(g.ammo, 9);
  EXPECT_EQ(casings() - before, 1u) << "one spent shell: the clip was one short";
  advance(0.5f);
  EXPECT_FALSE(g.isreloading()) << "the one-shell reload takes the 1 s clip";
}

TEST_F(Variants, ThumperFiresTheLeftBarrelFirstAndTheRightOneWithTheLastShell) {
  engine::Transform *left = nullptr, *right = nullptr;
  auto& g = ready<game::Thumper>({.clip = 2, .reserve = 10}, [&](game::Thumper& t) {
    left = part("Left");
    right = part("Right");
    // Both muzzles start switched off, so an active one shows which barrel has fired.
    left->gameObject().setActive(false);
    right->gameObject().setActive(false);
    t.muzzleLeft = left;
    t.muzzleRight = right;
  });
  // shoot() would run a release frame before the checks; here they read what the shot's own frame
  // left behind.
  hold("Fire1", true);
  frames(1);
  hold("Fire1", false);
  EXPECT_TRUE(left->gameObject().activeSelf());
  EXPECT_FALSE(right->gameObject().activeSelf());
  // Longer than the 0.25 s shot clip, so the next press can fire again.
  advance(0.4f);
  hold("Fire1", true);
  frames(1);
  hold("Fire1", false);
  EXPECT_TRUE(right->gameObject().activeSelf());
  EXPECT_EQ(g.currentammo, 0);
  EXPECT_EQ(firer().currentmuzzle.get(), right);
}

// ---- revolver ------------------------------------------------------------------------------

TEST(RevolverCylinder, TheCylinderShowsItsCartridgesFromTheFifthChamberOn) {
  // Bit n stands for chamber n + 1. One cartridge sets bit 4 (chamber 5), the second adds bit 5
  // (chamber 6), and chambers 3, 4, 2 and 1 follow. Counts outside 0 to 6 give -1, which is no
  // mask at all.
  struct Case {
    int32_t activator, shown;
  } cases[] = {{0, 0b000000}, {1, 0b010000}, {2, 0b110000}, {3, 0b110100}, {4, 0b111100},
               {5, 0b111110}, {6, 0b111111}, {7, -1},       {-1, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(game::revolver::cartridgesShown(c.activator), c.shown) << c.activator;
  // The chamber to load next follows the same order as the mask: with 2 loaded, chambers 5 and 6
  // are full, so the answer is 3. At 6 loaded, 0 means that no chamber is left to fill.
  const int32_t order[] = {5, 6, 3, 4, 2, 1, 0};  // chamber clips for 0 ... 5 loaded, then none
  for (int32_t loaded = 0; loaded <= 6; ++loaded)
    EXPECT_EQ(game::revolver::chamberClip(loaded), order[loaded]) << loaded;
}

struct ChamberCase {
  int32_t clip, reserve;
  // Chambers in the order they are filled. With 2 cartridges left the list begins at 3, as 5 and 6
  // are already taken.
  std::vector<int32_t> chambers;
  int32_t clipAfter, reserveAfter;
};

class RevolverReload : public Variants, public testing::WithParamInterface<ChamberCase> {};

TEST_P(RevolverReload, LoadsEachEmptyChamberInTheCylindersOrder) {
  const ChamberCase& c = GetParam();
  {
    // Index i holds the object "Bullet" i + 1, so bullets[4] belongs to chamber 5 and bullets[0]
    // to chamber 1.
    std::array<engine::Transform*, 6> bullets{};
    auto& g = ready<game::revolver>({.clip = 6, .reserve = c.reserve}, [&](game::revolver& r) {
      r.toreloadAnim = &toReloadClip;
      r.reloadlastAnim = &lastClip;
      // The clips and bullets are separate fields of the gun; these tables of addresses let one
      // loop fill all six of each.
      engine::AnimationClip** anims[] = {&r.reloadB1Anim, &r.reloadB2Anim, &r.reloadB3Anim,
                                         &r.reloadB4Anim, &r.reloadB5Anim, &r.reloadB6Anim};
      engine::Ref<engine::Transform>* slots[] = {&r.bullet1, &r.bullet2, &r.bullet3,
                                                 &r.bullet4, &r.bullet5, &r.bullet6};
      for (int i = 0; i < 6; ++i) {
        *anims[i] = &chamberClips[static_cast<size_t>(i)];
        bullets[static_cast<size_t>(i)] = part("Bullet" + std::to_string(i + 1));
        *slots[i] = bullets[static_cast<size_t>(i)];
      }
    });
    // Both counts are written after the draw, so the reload begins with exactly the row's numbers
    // in a gun built full.
    g.ammo = c.reserve;
    g.currentammo = c.clip;
    g.Reload();
    advance(0.4f);  // the 0.5 s opening clip is past 60 %: the cylinder shows what was left
    EXPECT_EQ(g.bulletactivator, c.clip);
    // Chamber 5 is the first to show a cartridge and chamber 1 the last, so these two checks pin
    // both ends of the order.
    EXPECT_EQ(bullets[4]->gameObject().activeSelf(), c.clip >= 1);
    EXPECT_EQ(bullets[0]->gameObject().activeSelf(), c.clip >= 6);
    // 0.1 s ends the opening clip, each chamber takes its 0.2 s clip, and 0.05 s reaches into the
    // closing one. Four chambers make 0.95 s, or 1.35 s since Reload().
    advance(0.1f + 0.2f * static_cast<float>(c.chambers.size()) + 0.05f);
    EXPECT_TRUE(playing("ReloadLast")) << "the last cartridge is followed by the closing clip";
    // Outlasts what remains of the 0.4 s closing clip, which ends the reload.
    advance(0.5f);
    EXPECT_FALSE(g.isreloading());
    EXPECT_EQ(g.chambersLoaded(), c.chambers);
    EXPECT_EQ(g.currentammo, c.clipAfter);
    EXPECT_EQ(g.ammo, c.reserveAfter);
  }
}

// The rows cover a part-filled cylinder (10 - 4 = 6 stay in reserve), a reserve that runs out
// after one cartridge, and an empty cylinder that takes all six (10 - 6 = 4).
INSTANTIATE_TEST_SUITE_P(Cylinders, RevolverReload,
                         testing::Values(ChamberCase{2, 10, {3, 4, 2, 1}, 6, 6},
                                         ChamberCase{2, 1, {3}, 3, 0},  // then the closing clip
                                         ChamberCase{0, 10, {5, 6, 3, 4, 2, 1}, 6, 4}));

TEST_F(Variants, ARevolverWithMoreThanSixCartridgesIsCutToSix) {
  // Nine cartridges have no place in six chambers, and cartridgesShown() has no mask above 6. The
  // clip size and the loaded count must both come down, and the log must say so.
  auto& g = ready<game::revolver>({.clip = 9, .reserve = 20});
  EXPECT_EQ(g.clipSize, 6);
  EXPECT_EQ(g.currentammo, 6);
  EXPECT_TRUE(capture->containsFragment("it holds at most 6"));
}

// ---- minigun -------------------------------------------------------------------------------

TEST_F(Variants, TheMinigunFiresOnlyOnceItsBarrelsSpinAtFiveHundred) {
  // Built without ready(), which would run on for 1.2 s; this test looks at the gun as soon as it
  // becomes active.
  weapons_test::RigOptions o{.clip = 50, .reserve = 100};
  o.makeGun = [](engine::GameObject& w) -> Firearm& { return w.addComponent<game::minigun>(); };
  buildRig(o);
  auto& g = *static_cast<game::minigun*>(firearm);
  while (!g.gameObject().activeInHierarchy()) frames(1);
  EXPECT_FALSE(g.canfire()) << "readying leaves firing to the spin";
  int spunUp = 0;
  hold("Fire1", true);
  // The limit of 80 frames ends the loop if the barrels never reach the firing spin, so the test
  // fails below instead of hanging.
  for (int i = 1; i <= 80 && !g.canfire(); ++i) {
    frames(1);
    // The trigger is held all the while, so a shot counted below the firing spin would mean that
    // the trigger alone is enough.
    if (g.wantedspeed < game::minigun::kFireSpin) {
      EXPECT_EQ(g.shotsFired(), 0) << "frame " << i;
    }
    spunUp = i;
  }
  // From rest at 60 frames a second the spin passes 500 after 53 frames.
  EXPECT_NEAR(spunUp, 53, 1);
  frames(1);
  EXPECT_GT(g.shotsFired(), 0);
  hold("Fire1", false);
  // Running: no firing, and the barrels wind down; after it, the spin must build up again.
  hold("Fire2", true);
  axis("Vertical", 1);
  advance(3.0f);
  EXPECT_TRUE(body().running);
  EXPECT_FALSE(g.canfire());
  EXPECT_LT(g.wantedspeed, game::minigun::kFireSpin);
  hold("Fire2", false);
  axis("Vertical", 0);
  // 0.3 s is 18 frames: enough for the body to stop running, but well short of the 53 the barrels
  // need from rest.
  advance(0.3f);
  EXPECT_FALSE(body().running);
  EXPECT_FALSE(g.canfire()) << "still spinning up";
  // With the 0.3 s before it this makes 1.8 s, about twice the time needed from rest.
  advance(1.5f);
  EXPECT_TRUE(g.canfire());
}

// ---- machinegun ----------------------------------------------------------------------------

TEST(MachinegunBelt, TheBeltShowsTheClipAndTheNextCartridge) {
  // Bit n stands for bullet n + 1. Bullets in "shown" are switched on, those in "keep" stay as
  // they are, and "next" is the number of the next cartridge. With 5 in the clip, 0x3F keeps
  // bullets 1 to 6 and next is 6. At 8 or more the whole belt shows and next is 0; at 7 a next of
  // -1 leaves it unchanged.
  struct Case {
    int32_t clip;
    uint32_t shown, keep;
    int32_t next;
  } cases[] = {
      {40, 0xFF, 0, 0}, {8, 0xFF, 0, 0}, {7, 0, 0xFF, -1},  // 7: as it was
      {6, 0, 0x7F, 7},  {5, 0, 0x3F, 6}, {1, 0, 0x03, 2},  {0, 0, 0, 1}, {-2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const game::machinegun::Belt b = game::machinegun::belt(c.clip);
    EXPECT_EQ(b.shown, c.shown) << c.clip;
    EXPECT_EQ(b.keep, c.keep) << c.clip;
    EXPECT_EQ(b.next, c.next) << c.clip;
  }
  // With 200 in reserve, 3 or 6 left gives the short reload, while 0 or 7 gives the full one. A
  // reserve of 5 or 3 makes it short even with 0 or 8 in the clip.
  struct Reload {
    int32_t clip, reserve;
    bool isShort;
  } reloads[] = {{3, 200, true}, {0, 200, false}, {0, 5, true},
                 {6, 200, true}, {7, 200, false}, {8, 3, true}};
  for (const Reload& r : reloads)
    EXPECT_EQ(game::machinegun::shortReload(r.clip, r.reserve), r.isShort)
        << r.clip << " " << r.reserve;
}

TEST_F(Variants, TheMachinegunsBeltRunsDownAndTheNextCartridgeBlinksWhileFiring) {
  std::array<engine::Transform*, 8> belt{};
  auto& g = ready<game::machinegun>({.clip = 8, .reserve = 200}, [&](game::machinegun& m) {
    m.reload2Anim = &reload2Clip;
    engine::Ref<engine::Transform>* slots[] = {&m.bullet1, &m.bullet2, &m.bullet3, &m.bullet4,
                                               &m.bullet5, &m.bullet6, &m.bullet7, &m.bullet8};
    for (int i = 0; i < 8; ++i) {
      belt[static_cast<size_t>(i)] = part("Bullet" + std::to_string(i + 1));
      *slots[i] = belt[static_cast<size_t>(i)];
    }
  });
  // One character for each bullet, bullet1 first, so a failure prints the belt as a picture.
  const auto shown = [&] {
    std::string s;
    for (engine::Transform* b : belt) s += b->gameObject().activeSelf() ? '1' : '0';
    return s;
  };
  // Takes the clip from 8 to 5; each wait outlasts the 0.25 s shot clip, so each press fires.
  for (int i = 0; i < 3; ++i) {
    shoot();
    advance(0.3f);
  }
  EXPECT_EQ(g.currentammo, 5);
  EXPECT_EQ(shown(), "11111100") << "five in the clip and the next one";
  EXPECT_EQ(g.nextbullet(), belt[5]);
  hold("Fire1", true);
  frames(1);  // the sixth-to-last shot: bullet6 goes
  EXPECT_EQ(shown(), "11111000");
  frames(3);  // trigger held while the shot clip plays: the next cartridge shows
  EXPECT_EQ(g.nextbullet(), belt[4]);
  EXPECT_EQ(shown(), "11111000");
  // Four frames are about 0.07 s of the 0.25 s shot clip, so one shot has gone and four cartridges
  // remain for the reload below.
  hold("Fire1", false);
  advance(0.3f);
  g.Reload();
  EXPECT_TRUE(g.lastReloadWasShort()) << "four left: the short reload";
  EXPECT_TRUE(playing("Reload2"));
  advance(0.36f);
  EXPECT_EQ(g.currentammo, 8) << "refilled at 35 % of the clip";
  // 0.36 + 0.7 s passes the end of the 1 s clip; the refill came earlier, so the count and the end
  // of the reload are checked apart.
  advance(0.7f);
  EXPECT_FALSE(g.isreloading());
  EXPECT_EQ(shown(), "11111111");
}

// ---- shotgun -------------------------------------------------------------------------------

struct ShellCase {
  // clipAfter is clip + reserve, cut to the clip size of 6: 2 + 10 gives 6, 2 + 3 gives 5, and 0 +
  // 1 gives 1.
  int32_t clip, reserve, clipAfter;
};

class ShotgunReload : public Variants, public testing::WithParamInterface<ShellCase> {};

TEST_P(ShotgunReload, LoadsShellByShellUntilFullOrTheReserveRunsOut) {
  const ShellCase& c = GetParam();
  {
    engine::Transform* hand = nullptr;
    auto& g = ready<game::shotgun>({.clip = 6, .reserve = c.reserve}, [&](game::shotgun& s) {
      s.toreloadAnim = &toReloadClip;
      s.reloadonceAnim = &onceClip;
      s.reloadlastAnim = &lastClip;
      hand = part("HandShell");
      // Hidden from the start, so that finding it active later shows the reload's doing.
      hand->gameObject().setActive(false);
      s.handshell = hand;
    });
    g.ammo = c.reserve;
    g.currentammo = c.clip;
    g.Reload();
    advance(0.5f + 0.06f);  // open, then into the first shell's step
    EXPECT_TRUE(hand->gameObject().activeSelf()) << "the shell is in the hand";
    const int32_t shells = c.clipAfter - c.clip;
    // Each shell takes the 0.3 s clip, of which 0.06 s has already passed; the last 0.05 s reaches
    // into the closing clip. For four shells that is 1.2 - 0.06 + 0.05 = 1.19 s.
    advance(0.3f * static_cast<float>(shells) - 0.06f + 0.05f);
    EXPECT_TRUE(playing("ReloadLast"));
    EXPECT_FALSE(hand->gameObject().activeSelf());
    advance(0.45f);
    EXPECT_FALSE(g.isreloading());
    EXPECT_EQ(g.shellsLoaded(), shells);
    EXPECT_EQ(g.currentammo, c.clipAfter);
    // Each shell loaded costs the reserve one, also when the reserve runs out first: 3 - 3 = 0.
    EXPECT_EQ(g.ammo, c.reserve - shells);
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShotgunReload,
                         testing::Values(ShellCase{2, 10, 6}, ShellCase{2, 3, 5},
                                         ShellCase{0, 1, 1}));

// ---- akimboShooter -------------------------------------------------------------------------

TEST_F(Variants, TheAkimboGunsFireInTurnTheFirstGunFirst) {
  engine::Transform *m1 = nullptr, *m2 = nullptr;
  auto& g = ready<game::akimboShooter>({.clip = 10, .reserve = 20}, [&](game::akimboShooter& a) {
    // Both shot clips last 0.25 s, so the 0.3 s wait in the loop frees either gun for the next
    // press.
    a.fireAnim1 = &fireClip;
    a.fireAnim2 = &fire2Clip;
    m1 = part("Muzzle1");
    m2 = part("Muzzle2");
    a.muzzle1 = m1;
    a.muzzle2 = m2;
  });
  std::vector<const engine::Transform*> from;
  for (int i = 0; i < 4; ++i) {
    shoot();
    // Read after each shot, while the firer still holds the muzzle that shot used; the list then
    // shows the turns in order.
    from.push_back(firer().currentmuzzle.get());
    advance(0.3f);
  }
  EXPECT_EQ(from, (std::vector<const engine::Transform*>{m1, m2, m1, m2}));
  EXPECT_EQ(g.shotsOf(1), 2);
  EXPECT_EQ(g.shotsOf(2), 2);
  // Four shots are an even number, so the turn has come back to the first gun.
  EXPECT_FALSE(g.fireleft()) << "the first gun is next again";
}

// ---- shared rules --------------------------------------------------------------------------

struct GunCase {
  // Also becomes the end of the test's name, so each row needs its own, made of letters and
  // digits.
  const char* gun;
  Maker make;
};

class OutOfAmmunition : public Variants, public testing::WithParamInterface<GunCase> {};

TEST_P(OutOfAmmunition, LoadsAmmunitionPickedUpLater) {
  // An empty reserve keeps the gun from loading anything before the pick-up.
  buildRig({.clip = 2, .reserve = 0, .makeGun = GetParam().make});
  untilReady();
  firearm->currentammo = 0;
  hold("Fire1", true);
  advance(0.2f);  // the empty click
  hold("Fire1", false);
  frames(2);
  EXPECT_TRUE(firearm->canreload()) << "the permission comes back between clicks";
  inventory().PickAmmo(4, 6);
  // No frame runs after PickAmmo, so the gun's own count must follow the inventory's at once.
  EXPECT_EQ(firearm->ammo, 6);
  // Nothing calls Reload() here: the gun has to start loading by itself once it has a reserve.
  advance(4.0f);
  EXPECT_GT(firearm->currentammo, 0) << "the picked-up ammunition was loaded";
}

INSTANTIATE_TEST_SUITE_P(EveryFirearm, OutOfAmmunition,
                         testing::Values(GunCase{"sniper", {}},
                                         GunCase{"blaster", maker<game::blaster>()},
                                         GunCase{"Thumper", maker<game::Thumper>()},
                                         GunCase{"revolver", maker<game::revolver>()},
                                         GunCase{"machinegun", maker<game::machinegun>()},
                                         GunCase{"genericShooter", maker<game::genericShooter>()},
                                         GunCase{"shotgun", maker<game::shotgun>()},
                                         GunCase{"akimboShooter", maker<game::akimboShooter>()}),
                         [](const auto& info) { return std::string(info.param.gun); });

TEST(FirearmUpgrades, SpeedAndReloadUpgradesQuickenTheClipsWithinBounds) {
  // The factor is levelZero / current, held between 0.1 and 10: 360 / 180 = 2, while 360 / 1 is
  // cut to 10 and 360 / 1e6 is raised to 0.1. A zero or negative value on either side gives 1,
  // which leaves the clip at its own pace.
  struct Case {
    float levelZero, current, factor;
  } cases[] = {{360, 360, 1}, {360, 180, 2},     {2400, 1800, 4.0f / 3.0f},
               {360, 1, 10},  {360, 1e6f, 0.1f},  // bounded both ways
               {0, 300, 1},   {360, 0, 1},       {360, -5, 1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Firearm::upgradeFactor(c.levelZero, c.current), c.factor)
        << c.levelZero << " " << c.current;
}

TEST_F(Variants, TheGunsUpgradesReachTheWeaponInHand) {
  // The values and levels are set before the rig is built, so the weapon finds them when it is
  // drawn. Five levels of 10 on top of 40 make the damage of 90; five of -200 bring the reload
  // time from 2000 to 1000, hence the factor of 2.
  guns[4]->initialPower = 40;
  guns[4]->initialPowerIncrementalValue = 10;
  guns[4]->maxPowerLevels = 5;
  guns[4]->initialSpeed = 200;
  guns[4]->initialSpeedIncrementalValue = 20;
  guns[4]->maxSpeedLevels = 5;
  guns[4]->initialReloadTime = 2000;
  guns[4]->initialReloadTimeIncrementalValue = -200;
  guns[4]->maxReloadLevels = 5;
  guns[4]->SetPowers_CurrentLevel(*world, 5);
  guns[4]->SetSpeeds_CurrentLevel(*world, 5);
  guns[4]->SetReloads_CurrentLevel(*world, 5);
  auto& g = ready<game::genericShooter>({.clip = 30, .reserve = 60});
  EXPECT_FLOAT_EQ(firer().damage, 90);
  EXPECT_FLOAT_EQ(g.rateFactor(), 2);
  EXPECT_FLOAT_EQ(g.reloadFactor(), 2);
  hold("Fire1", true);
  advance(1.0f);
  hold("Fire1", false);
  // The 0.25 s shot clip at twice its pace: eight shots a second.
  EXPECT_NEAR(g.shotsFired(), 8, 1);
  g.Reload();
  advance(0.95f);
  EXPECT_FALSE(g.isreloading()) << "the 1.8 s reload in half the time";
}

}  // namespace
