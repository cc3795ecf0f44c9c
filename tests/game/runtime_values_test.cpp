// Values that reach the game without content check (set from code, stored in saved data) keep it
// running: coin counters up to the largest reward, a gun's stored interval and damage, a level's
// health multiplier.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/enemies/crosshair_gun.h"
#include "game/state/gun_specifications.h"
#include "level_fixture.h"

namespace {

using testing_support::LevelFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A tenth of this is 214748364 in whole numbers, so ten steps reach 2147483640, still 7 short of
// the target, and a full eleventh step would not fit in an int32_t.
constexpr int32_t kMost = std::numeric_limits<int32_t>::max();

class Counters : public LevelFixture {};

TEST_F(Counters, CountUpToTheLargestRewardWithoutOverflowing) {
  // The step is a tenth of the target: the eleventh step went past the largest integer.
  loadGamePlay({&levelTemplate(5)});
  hud().startRoutine(hud().PlayCoinsCounterCurrentLevel(hud().coinsEarnedTextLF, kMost));
  // Stops at the scene change; the cap of 600 frames makes a counter that does not arrive fail the
  // check below instead of hanging the run.
  for (int i = 0; i < 600 && !inMenu(); ++i) frames(1);
  EXPECT_TRUE(inMenu()) << "the counter arrives and the scene changes";

  loadGamePlay({&levelTemplate(5)});
  engine::GameObject* failPanel = hud().levelFailPanel.get();
  ASSERT_NE(failPanel, nullptr);
  failPanel->setActive(true);
  auto* panel = failPanel->getComponentInChildren<game::LevelFailHandler>();
  ASSERT_NE(panel, nullptr);
  panel->startRoutine(panel->FailPanelEnabled(kMost, kMost));
  advance(3.0f);
  EXPECT_EQ(text(hud().coinsEarnedTextLF), std::to_string(kMost));
  EXPECT_EQ(text(hud().coinsEarned3xTextLF), std::to_string(kMost));
}

TEST_F(Counters, ANaNHealthMultiplierLeavesEnemiesTheirOwnHealth) {
  engine::GameObject& z = zombieTemplate("Walker", 80);
  engine::GameObject& level = levelTemplate(2, 1);
  // Set on the template before loadGamePlay, so the level already has it when its enemies appear.
  level.getComponent<game::LevelController>()->enemiesHealthMultiplyer = kNaN;
  addWave(level, z, 2, 0.5f);
  loadGamePlay({&level});
  advance(3.0f);
  const auto all = zombies();
  ASSERT_EQ(all.size(), 2u);
  // NaN compares unequal to everything, itself included, so equality with 80 also shows that no
  // NaN got into the health.
  for (auto* zombie : all) EXPECT_EQ(zombie->health, 80.0f);
  all[0]->ApplyDamage(1000.0f);
  EXPECT_LE(all[0]->health, 0.0f) << "a NaN health could never reach 0";
}

struct StoredGun {
  const char* name;
  float speed, power;                  // stored over the formulas
  float expectedSpeed, expectedPower;  // what the gun fires with
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredGun; without it a failure prints the row as raw bytes.
void PrintTo(const StoredGun& c, std::ostream* os) { *os << c.name; }

class StoredGunValues : public LevelFixture, public ::testing::WithParamInterface<StoredGun> {};

TEST_P(StoredGunValues, AreHeldToWhatTheGunCanUse) {
  const StoredGun& c = GetParam();
  game::GunSpecifications spec;
  spec.gunName = "Stored";
  // The key is the gun's name followed by the value's name. Both are written before the gun is
  // created, so it starts from them and not from the formulas.
  world->settings().setFloat("StoredCurrentSpeed", c.speed);
  world->settings().setFloat("StoredCurrentPower", c.power);
  loadGamePlay({});
  engine::GameObject& proto = world->createPrototype("Gun");
  proto.addComponent<engine::Animator>();
  proto.addComponent<game::Gun>().gunSpecifications = &spec;
  auto* gun = world->instantiate(proto)->getComponent<game::Gun>();
  frames(2);
  EXPECT_EQ(gun->currentspeed(), c.expectedSpeed);
  EXPECT_EQ(gun->currentpower(), c.expectedPower);
  // The animation speed follows from the interval (250 ms gives 4, as 1000 / 250), so an interval
  // of 0 or NaN would carry over into the animator.
  EXPECT_TRUE(std::isfinite(gun->animator()->speed));
}

// NaN and oversized intervals become the longest interval, zero and negative ones the shortest;
// power ends between 0 and 1e9, with NaN counted as 0. The lambda makes each row's name the test's
// suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredGunValues,
    ::testing::Values(StoredGun{"Plain", 250, 30, 250, 30},
                      StoredGun{"NaN", kNaN, kNaN, game::kMaxIntervalMs, 0},
                      StoredGun{"Negative", -5, -5, game::Gun::kMinShotIntervalMs, 0},
                      StoredGun{"Zero", 0, 0, game::Gun::kMinShotIntervalMs, 0},
                      StoredGun{"Huge", 1e30f, 1e30f, game::kMaxIntervalMs, 1e9f},
                      StoredGun{"Infinite", std::numeric_limits<float>::infinity(), 10,
                                game::kMaxIntervalMs, 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
