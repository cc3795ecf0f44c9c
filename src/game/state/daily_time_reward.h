// DailyTimeReward: the time reward's rate rule and upgrade price rule (a data asset). Coins accrue
// with the time since the last collection at the rate the player buys up; the rate's level and
// the time of the last collection live in the settings store.
//
// The last collection is stored twice: as the month-relative time stamp under "TimeString"
// (what older saves hold) and as whole seconds since 1970-01-01 on the local calendar under
// "TimeStampSeconds". The seconds decide when present; a save with the stamp alone is read as
// the stamp of this month, or of the month before when this month's would lie in the future, so
// a month's end never hides what was accrued. A clock that reads earlier than the last
// collection gives 0, never a negative amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/time.h"
#include "engine/scene/component.h"

namespace engine {
class World;
}

namespace game {

/// Price rule of the time reward's upgrades.
struct DailyTimeUpgradingPrice {
  LC_RECORD(DailyTimeUpgradingPrice)
  static void describe(engine::ClassBuilder<DailyTimeUpgradingPrice>& b);
  int32_t initialValue = 0;       // price at level 0
  int32_t incrementalValuel = 0;  // price added per level
};

class DailyTimeReward final : public engine::Asset {
  LC_ASSET(DailyTimeReward)

 public:
  static void describe(engine::ClassBuilder<DailyTimeReward>& b);

  static constexpr const char* kLevelKey = "daily_TimecurrentLevel";
  static constexpr const char* kRateKey = "CurrentDailyTime";
  static constexpr const char* kPriceKey = "CurrentDailyTimeUpgradingPrice";
  /// Whole seconds since 1970-01-01 00:00:00 of the local calendar at the last collection.
  static constexpr const char* kSecondsKey = "TimeStampSeconds";
  /// The rate is coins per this many seconds of waiting.
  static constexpr int32_t kSecondsPerRate = 20;

  int32_t initialDailyTimeReward = 0;            // rate at level 0
  int32_t initialDailyTimeIncrementalValue = 0;  // rate added per level
  int32_t daily_TimecurrentLevel = 1;            // level assumed while none is stored
  DailyTimeUpgradingPrice dailyTimeUpgradingPrice;

  /// The rate's level ("daily_TimecurrentLevel"); the setter has no upper bound.
  int32_t DailyTime_CurrentLevel(engine::World& w) const;
  void SetDailyTime_CurrentLevel(engine::World& w, int32_t level) const;
  /// Coins per 20 seconds: "CurrentDailyTime", else initial + level x increment (saturating).
  int32_t CurrentDailyTime(engine::World& w) const;
  /// "CurrentDailyTimeUpgradingPrice", else initialValue + level x incrementalValuel.
  int32_t CurrentDailyTimeUpgradingPrice(engine::World& w) const;

  /// Coins collectable now: seconds since the last collection x rate / 20, truncated; 0 when
  /// the clock reads earlier than the last collection or nothing has been collected yet.
  int32_t CollectableAmount(engine::World& w) const;
  /// Collects what is collectable: stamps the collection time and adds the amount to the coins
  /// (saturating). Returns the coins added; 0 collects nothing and changes nothing.
  int32_t Collect(engine::World& w) const;
  /// One rate level for CurrentDailyTimeUpgradingPrice coins, the price taken at the old level.
  /// Refused (false, nothing changes) when the balance does not cover the price.
  [[nodiscard]] bool Upgrade(engine::World& w) const;

  /// Stamps "TimeString" and "TimeStampSeconds" with the local clock's now.
  static void StampCollectionNow(engine::World& w);
  /// A stored collection time that cannot be read (an edited or damaged save) would block the
  /// reward for good: it is logged and restarted from now. True when it did so.
  static bool RepairStoredTime(engine::World& w);

  // The accrual rule without a world (tests and the menu's display use these).
  /// Seconds since 1970-01-01 00:00:00 of `t`'s calendar date and time.
  static int64_t EpochSeconds(const engine::LocalDateTime& t);
  /// Seconds from the last collection to `now`, from the stored texts (either may be absent);
  /// nothing when neither can be read. Negative when the clock was set back.
  static std::optional<int64_t> SecondsSinceCollection(const engine::LocalDateTime& now,
                                                       std::optional<std::string_view> seconds,
                                                       std::optional<std::string_view> stamp);
  /// seconds x rate / 20 truncated and held to 0 .. INT32_MAX.
  static int32_t AmountFor(int64_t seconds, int32_t rate);
};

}  // namespace game
