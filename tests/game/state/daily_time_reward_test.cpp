// The time reward: the rate and price rules, the accrual from the stored collection time (epoch
// seconds, or the month-relative stamp of older saves), collection and upgrades.
#include <gtest/gtest.h>

#include <climits>

#include "game/state/daily_time_reward.h"
#include "game/state/player_prefs.h"
#include "support/world_fixture.h"

namespace {

using game::DailyTimeReward;
using game::PlayerPrefsHandler;

class TimeReward : public testing_support::WorldFixture {
 protected:
  // Rate and price are both linear in the level: the rate is 2 + level x 1 and the price 200 +
  // level x 100. Level 1 gives 3 and 300, level 2 gives 4 and 400.
  TimeReward() {
    reward.initialDailyTimeReward = 2;
    reward.initialDailyTimeIncrementalValue = 1;  // rate 3 at the default level 1
    reward.dailyTimeUpgradingPrice = {200, 100};
    clock.set(kNoon);
  }
  PlayerPrefsHandler prefs() { return PlayerPrefsHandler(*world); }
  // Counts from kNoon and not from the clock's present value: later(100) followed by later(19)
  // leaves the clock at noon plus 19 s. Negative values set it before noon.
  void later(int64_t seconds) {
    clock.set(engine::addSeconds(kNoon, static_cast<double>(seconds)));
  }

  static constexpr engine::LocalDateTime kNoon{2026, 3, 14, 12, 0, 0, 0};
  DailyTimeReward reward;
};

TEST_F(TimeReward, RateAndPriceFollowTheStoredLevel) {
  EXPECT_EQ(reward.DailyTime_CurrentLevel(*world), 1) << "the asset's level while none is stored";
  EXPECT_EQ(reward.CurrentDailyTime(*world), 3);
  EXPECT_EQ(reward.CurrentDailyTimeUpgradingPrice(*world), 300);
  reward.SetDailyTime_CurrentLevel(*world, 1000000);  // no upper bound
  EXPECT_EQ(reward.CurrentDailyTime(*world), 1000002);
  world->settings().setInt("CurrentDailyTime", 7);  // a stored value beats the formula
  EXPECT_EQ(reward.CurrentDailyTime(*world), 7);
  // At the level of 1000000 set above, the product is far outside 32 bits. The stored rate has to
  // be deleted next, because it would hide the formula.
  reward.initialDailyTimeIncrementalValue = INT32_MAX;
  world->settings().deleteKey("CurrentDailyTime");
  EXPECT_EQ(reward.CurrentDailyTime(*world), INT32_MAX) << "saturates";
}

TEST_F(TimeReward, AccruesWithTheTimeSinceTheLastCollection) {
  EXPECT_EQ(reward.CollectableAmount(*world), 0) << "nothing collected yet";
  DailyTimeReward::StampCollectionNow(*world);
  EXPECT_EQ(world->settings().getString("TimeString"), prefs().CurrentTime());
  EXPECT_EQ(world->settings().getString("TimeStampSeconds"),
            std::to_string(DailyTimeReward::EpochSeconds(kNoon)));
  later(100);
  EXPECT_EQ(reward.CollectableAmount(*world), 15) << "100 s x 3 / 20";
  reward.initialDailyTimeReward = 0;  // rate 1
  later(19);
  // 19 s x 1 / 20 is below one whole coin, and the fraction is cut off.
  EXPECT_EQ(reward.CollectableAmount(*world), 0);
  later(-3600);  // the clock set back an hour
  EXPECT_EQ(reward.CollectableAmount(*world), 0) << "never negative";
  // Across the end of the month the seconds keep counting.
  later(20 * 86400);
  // 20 days are 1728000 s; at rate 1, divided by 20, that makes 86400. The clock now stands at 3
  // April, where a difference of month-relative stamps would be wrong.
  EXPECT_EQ(reward.CollectableAmount(*world), 86400);
}

TEST(TimeRewardRule, ReadsTheEpochSecondsOrTheMonthStampOfOlderSaves) {
  using engine::LocalDateTime;
  // Either stored value may be absent, and an empty `elapsed` means that no collection time could
  // be read, which differs from 0 seconds.
  struct Row {
    const char* what;
    LocalDateTime now;
    std::optional<std::string_view> seconds, stamp;
    std::optional<int64_t> elapsed;
  };
  const LocalDateTime feb1{2026, 2, 1, 1, 0, 0, 0};
  // Kept in a named string because the rows hold views into it; a temporary would be gone before
  // the loop reads them.
  const std::string feb1Seconds = std::to_string(DailyTimeReward::EpochSeconds(feb1));
  // A stamp is day x 86400 plus the seconds of the day, so 86400 is the smallest valid one. 296400
  // is day 3 at 10:20:00, 30 s before its `now`. 2764790 is day 31 at 23:59:50: read on 1 January
  // it belongs to December, but read on 1 May it would need a 31 April, so it gives nothing.
  const Row rows[] = {
      {"seconds decide", feb1, feb1Seconds, "999999", 0},
      {"seconds: clock set back", {2026, 2, 1, 0, 0, 0, 0}, feb1Seconds, std::nullopt, -3600},
      {"stamp of this month", {2026, 3, 3, 10, 20, 30, 0}, std::nullopt, "296400", 30},
      // 31 January 23:00:00 = 31 x 86400 + 23 x 3600, read on 1 February at 01:00.
      {"stamp of last month", feb1, std::nullopt, "2761200", 7200},
      {"stamp of last year", {2027, 1, 1, 0, 0, 10, 0}, std::nullopt, "2764790", 20},
      {"day 31 of a 30-day month", {2026, 5, 1, 0, 0, 0, 0}, std::nullopt, "2764790", std::nullopt},
      {"unreadable seconds fall back", {2026, 3, 1, 0, 1, 0, 0}, "12x", "86400", 60},
      {"signed stamp", feb1, std::nullopt, "-5", std::nullopt},
      {"stamp of day 0", feb1, std::nullopt, "86399", std::nullopt},
      {"huge stamp", feb1, std::nullopt, "99999999999999999999", std::nullopt},
      {"nothing stored", feb1, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DailyTimeReward::SecondsSinceCollection(r.now, r.seconds, r.stamp), r.elapsed)
        << r.what;
  // The product would not even fit in 64 bits, so the limit has to be applied without computing it
  // plainly.
  EXPECT_EQ(DailyTimeReward::AmountFor(int64_t{1} << 60, INT32_MAX), INT32_MAX);
  // -40 x 3 / 20 would be -6; a clock set back must not take coins away.
  EXPECT_EQ(DailyTimeReward::AmountFor(-40, 3), 0);
}

TEST_F(TimeReward, AMonthEndInAnOlderSaveKeepsWhatWasAccrued) {
  clock.set({2026, 1, 31, 23, 0, 0, 0});
  prefs().SetLastCollectedTime(prefs().CurrentTime());  // an older build wrote only this
  clock.set({2026, 2, 1, 1, 0, 0, 0});
  EXPECT_EQ(reward.CollectableAmount(*world), 7200 * 3 / 20);
  // 2 hours are 7200 s; x 3 / 20 gives 1080. The stamp of 31 January is read on 1 February, so the
  // month's length has to enter the sum.
  EXPECT_EQ(reward.Collect(*world), 1080);
  EXPECT_TRUE(world->settings().hasKey("TimeStampSeconds")) << "collection writes both keys";
}

TEST_F(TimeReward, CollectingAddsTheAmountOnceAndSaturates) {
  DailyTimeReward::StampCollectionNow(*world);
  EXPECT_EQ(reward.Collect(*world), 0);
  // A snapshot of every stored key, to show that a collection worth 0 writes nothing, the
  // collection time included.
  const auto stored = world->settings().all();
  later(-10);
  EXPECT_EQ(reward.Collect(*world), 0);
  EXPECT_EQ(world->settings().all(), stored) << "nothing collectable changes nothing";
  later(200);
  prefs().SetCoins(INT32_MAX - 5);
  // 200 s x 3 / 20 = 30, counted from noon. Had the empty collection at -10 s moved the stamp
  // back, this would be 31. The full 30 is returned although the balance has room for just 5.
  EXPECT_EQ(reward.Collect(*world), 30);
  EXPECT_EQ(prefs().Coins(), INT32_MAX);
  EXPECT_EQ(reward.CollectableAmount(*world), 0) << "back to 0 at once";
}

TEST_F(TimeReward, UpgradeTakesThePriceAtTheOldLevelAndNeedsTheCoins) {
  prefs().SetCoins(300);
  ASSERT_TRUE(reward.Upgrade(*world));
  EXPECT_EQ(prefs().Coins(), 0) << "an exact balance pays";
  EXPECT_EQ(reward.DailyTime_CurrentLevel(*world), 2);
  EXPECT_EQ(reward.CurrentDailyTime(*world), 4);
  EXPECT_EQ(reward.CurrentDailyTimeUpgradingPrice(*world), 400);
  // One coin short of the level 2 price. A refused upgrade leaves both the coins and the level
  // alone.
  prefs().SetCoins(399);
  EXPECT_FALSE(reward.Upgrade(*world));
  EXPECT_EQ(prefs().Coins(), 399);
  EXPECT_EQ(reward.DailyTime_CurrentLevel(*world), 2);
}

TEST_F(TimeReward, AnUnreadableStoredTimeRestartsFromNow) {
  EXPECT_FALSE(DailyTimeReward::RepairStoredTime(*world)) << "nothing stored is no fault";
  world->settings().setString("TimeString", "yesterday");
  // Both keys are made unreadable, so neither the seconds nor the older stamp can serve as a
  // fallback.
  world->settings().setInt("TimeStampSeconds", 5);  // wrong type
  EXPECT_TRUE(DailyTimeReward::RepairStoredTime(*world));
  EXPECT_TRUE(capture->containsFragment("cannot be read; the reward counts from now"));
  later(40);
  // 40 s x 3 / 20 = 6, counted from the repair, which ran at noon.
  EXPECT_EQ(reward.CollectableAmount(*world), 6);
  // The first repair left a readable time behind, so a second one finds nothing to do.
  EXPECT_FALSE(DailyTimeReward::RepairStoredTime(*world));
}

}  // namespace
