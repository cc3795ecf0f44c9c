// Gun statistics and prices follow the stored upgrade levels; keys are built from the name.
#include <gtest/gtest.h>

#include "game/state/gun_specifications.h"
#include "support/world_fixture.h"

namespace {

using game::GunSpecifications;

// Checks that a gun's power, speed, reload time, price and unlock state come from the world's
// settings, with the gun's own fields supplying the starting values. The fixture builds one gun,
// and each test stores levels through the setters or writes settings directly, then reads the
// results back. Only the power level is set here, to 0, so the speed and reload figures rest on a
// default level of 1.
class Guns : public testing_support::WorldFixture {
 protected:
  Guns() {
    gun.gunName = "Rifle";
    gun.initialPower = 20;
    gun.initialPowerIncrementalValue = 5;
    gun.maxPowerLevels = 5;
    gun.powers_currentLevel = 0;
    gun.powerUpgradingInstance = {100, 50};
    gun.initialSpeed = 300;
    gun.initialSpeedIncrementalValue = 20;
    gun.maxSpeedLevels = 5;
    gun.initialReloadTime = 2000;
    gun.initialReloadTimeIncrementalValue = -100;
    gun.maxReloadLevels = 4;
  }
  GunSpecifications gun;
};

// Power adds the increment per level (20 + 2 * 5 = 30) while speed subtracts it (300 - 3 * 20 =
// 240). Reload time adds its increment, which is negative here: 2000 - 100 = 1900 at level 1.
TEST_F(Guns, ValuesFollowTheStoredLevels) {
  EXPECT_EQ(gun.CurrentPower(*world), 20.0f) << "no stored level: the asset's level 0";
  gun.SetPowers_CurrentLevel(*world, 2);
  EXPECT_EQ(gun.CurrentPower(*world), 30.0f);
  EXPECT_EQ(gun.CurrentSpeed(*world), 280.0f) << "speed level defaults to 1";
  gun.SetSpeeds_CurrentLevel(*world, 3);
  EXPECT_EQ(gun.CurrentSpeed(*world), 240.0f);
  EXPECT_EQ(gun.CurrentReloadTime(*world), 1900.0f);
}

struct PriceCase {
  int32_t initial, increment, level, price;
};

// Guns already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Prices : public Guns, public ::testing::WithParamInterface<PriceCase> {};

// The price is initial + increment * level, as in 100 + 50 * 3 = 250. With level 3000000 and
// increment 1000 it would be 3000000100, past INT32_MAX, so the limit is expected.
TEST_P(Prices, FollowTheLevelAndSaturateInsteadOfWrapping) {
  const PriceCase& c = GetParam();
  gun.powerUpgradingInstance = {c.initial, c.increment};
  // The setter rejects levels above the maximum, so the maximum is raised to let the huge levels
  // be stored.
  gun.maxPowerLevels = INT32_MAX;
  gun.SetPowers_CurrentLevel(*world, c.level);
  EXPECT_EQ(gun.CurrentPowerUpgradingPrice(*world), c.price);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Prices,
    ::testing::Values(PriceCase{100, 50, 0, 100}, PriceCase{100, 50, 3, 250},
                      // A stored level from an edited save: the price stops at the limit (a
                      // wrapped one would be negative, an upgrade that pays).
                      PriceCase{100, 1000, 3000000, INT32_MAX},
                      PriceCase{2000000000, 200000000, 1, INT32_MAX},
                      PriceCase{-100, 1000, -3000000, INT32_MIN}));

// A rejected level leaves the stored state as it was, hence the 0 after trying 6; the maximum
// itself, 5, is accepted.
TEST_F(Guns, LevelSettersRejectValuesAboveTheMaximumWithTheLogLine) {
  gun.SetPowers_CurrentLevel(*world, 6);
  EXPECT_TRUE(capture->contains("gunName reloads_TimecurrentLevel is Out Of Range."));
  EXPECT_EQ(gun.Powers_CurrentLevel(*world), 0);
  gun.SetPowers_CurrentLevel(*world, 5);
  EXPECT_EQ(gun.Powers_CurrentLevel(*world), 5);
  gun.SetReloads_CurrentLevel(*world, -2);  // below 0 is not rejected
  EXPECT_EQ(gun.Reloads_CurrentLevel(*world), -2);
}

// The level key starts with the gun's name and the unlock key ends with it. The fallback of -1
// tells a missing key from a stored value.
TEST_F(Guns, KeysAreTheNameJoinedWithoutSeparator) {
  gun.SetPowers_CurrentLevel(*world, 1);
  gun.SetIsGunUnlock(*world, true);
  EXPECT_EQ(world->settings().getInt("Riflepowers_currentLevel", -1), 1);
  EXPECT_EQ(world->settings().getInt("IsGunUnlockRifle", -1), 1);
}

// The keys follow the name however often they were read under the old one, a copy included.
TEST_F(Guns, ARenamedGunReadsAndWritesUnderItsNewName) {
  gun.SetPowers_CurrentLevel(*world, 1);
  gun.SetIsGunUnlock(*world, true);
  // Reading under the old name first makes the later checks fail if a key were kept from this
  // call.
  ASSERT_EQ(gun.Powers_CurrentLevel(*world), 1);
  world->settings().setInt("Carbinepowers_currentLevel", 3);
  world->settings().setInt("CarbineCurrentSpeedUpgradingPrice", 77);
  gun.gunName = "Carbine";
  EXPECT_EQ(gun.Powers_CurrentLevel(*world), 3);
  EXPECT_EQ(gun.CurrentPower(*world), 35.0f);
  EXPECT_EQ(gun.CurrentSpeedUpgradingPrice(*world), 77);
  EXPECT_FALSE(gun.IsGunUnlock(*world)) << "the Carbine was never bought";
  gun.SetReloads_CurrentLevel(*world, 2);
  EXPECT_EQ(world->settings().getInt("Carbinereloads_TimecurrentLevel", -1), 2);
  GunSpecifications copy = gun;
  copy.gunName = "Rifle";
  EXPECT_EQ(copy.Powers_CurrentLevel(*world), 1);
  EXPECT_TRUE(copy.IsGunUnlock(*world));
  EXPECT_EQ(gun.Powers_CurrentLevel(*world), 3) << "the original keeps its own name's keys";
}

// Without the stored value the formula would give 20 here.
TEST_F(Guns, AStoredValueOverridesTheFormula) {
  world->settings().setFloat("RifleCurrentPower", 99.5f);
  EXPECT_EQ(gun.CurrentPower(*world), 99.5f);
}

TEST_F(Guns, UnlockStateReadsNoUntilBoughtAndIsCopied) {
  EXPECT_FALSE(gun.IsGunUnlock(*world));
  gun.SetIsGunUnlock(*world, true);
  GunSpecifications sameGun = gun;
  // The field is cleared so that the next call has to take the state from the settings; the last
  // check shows that the call also writes it back to the field.
  sameGun.isGunUnlock = false;
  EXPECT_TRUE(sameGun.IsGunUnlock(*world));
  EXPECT_TRUE(sameGun.isGunUnlock);
}

}  // namespace
