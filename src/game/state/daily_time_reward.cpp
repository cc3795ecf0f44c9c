/*
 * Turns the time waited since the last collection into coins, and sells upgrades of the rate.
 * CollectableAmount reads the two stored texts, SecondsSinceCollection turns them into elapsed
 * seconds and AmountFor into coins; Collect then stamps the time and pays out. Level, rate and
 * price all come from the settings store, with this asset's fields as the fallback. Collect stamps
 * only when it pays, so with no readable time stored the amount stays 0 until StampCollectionNow
 * or RepairStoredTime starts the count.
 */
#include "game/state/daily_time_reward.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(DailyTimeReward)

namespace {

constexpr int64_t kDay = 86400;

// Digits only, no sign, at most 18 of them (a 64-bit value with room to spare).
std::optional<int64_t> parseDigits(std::string_view text) {
  // Eighteen digits reach 999999999999999999 at most, well under the 64-bit limit, so the parse
  // below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops without an error at the first character it cannot use and accepts a leading
  // minus, so both need their own test: "12a" ends early and "-5" parses in full.
  if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-')
    return std::nullopt;
  return v;
}

// Days from 1970-01-01 to the given date, so 1970-01-02 gives 1. No time zone is applied; sys_days
// serves purely as a day count.
int64_t daysFromCivil(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days d =
      year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  return d.time_since_epoch().count();
}

// Takes leap years into account: February 2024 gives 29, February 2023 gives 28.
int daysInMonth(int year, int month) {
  using namespace std::chrono;
  const year_month_day_last last{std::chrono::year{year},
                                 month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

// The stored texts, or nothing for an absent key. A value of another type reads as an empty
// text, which no parser accepts.
std::optional<std::string> storedText(const engine::SettingsStore& store, std::string_view key) {
  const std::optional<engine::SettingValue> v = store.find(key);
  if (!v) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&*v)) return *s;
  // Empty rather than absent, so that RepairStoredTime still sees something stored and can restart
  // the count.
  return std::string();
}

}  // namespace

void DailyTimeUpgradingPrice::describe(engine::ClassBuilder<DailyTimeUpgradingPrice>& b) {
  b.field("initialValue", &DailyTimeUpgradingPrice::initialValue)
      .range(0, kMaxPrice)
      .field("incrementalValuel", &DailyTimeUpgradingPrice::incrementalValuel)
      .range(0, kMaxPrice);
}

void DailyTimeReward::describe(engine::ClassBuilder<DailyTimeReward>& b) {
  using D = DailyTimeReward;
  b.field("initialDailyTimeReward", &D::initialDailyTimeReward)
      .range(0, kMaxPrice)
      .field("initialDailyTimeIncrementalValue", &D::initialDailyTimeIncrementalValue)
      .range(0, kMaxPrice)
      .field("daily_TimecurrentLevel", &D::daily_TimecurrentLevel)
      .atLeast(0)
      .field("dailyTimeUpgradingPrice", &D::dailyTimeUpgradingPrice);
}

int32_t DailyTimeReward::DailyTime_CurrentLevel(engine::World& w) const {
  return w.settings().getInt(kLevelKey, daily_TimecurrentLevel);
}

void DailyTimeReward::SetDailyTime_CurrentLevel(engine::World& w, int32_t level) const {
  w.settings().setInt(kLevelKey, level);
}

int32_t DailyTimeReward::CurrentDailyTime(engine::World& w) const {
  // With an initial rate of 10, an increment of 5 and level 2 the formula gives 20. It counts only
  // while nothing is stored under kRateKey; a stored rate wins whatever the level.
  const int32_t formula = engine::saturatingAdd(
      initialDailyTimeReward,
      engine::saturatingMul(DailyTime_CurrentLevel(w), initialDailyTimeIncrementalValue));
  return w.settings().getInt(kRateKey, formula);
}

int32_t DailyTimeReward::CurrentDailyTimeUpgradingPrice(engine::World& w) const {
  const int32_t formula = engine::saturatingAdd(
      dailyTimeUpgradingPrice.initialValue,
      engine::saturatingMul(DailyTime_CurrentLevel(w), dailyTimeUpgradingPrice.incrementalValuel));
  return w.settings().getInt(kPriceKey, formula);
}

int64_t DailyTimeReward::EpochSeconds(const engine::LocalDateTime& t) {
  // For example, 1970-01-02 01:00:05 gives 86400 + 3600 + 5 = 90005.
  return daysFromCivil(t.year, t.month, t.day) * kDay + int64_t{t.hour} * 3600 +
         int64_t{t.minute} * 60 + t.second;
}

std::optional<int64_t> DailyTimeReward::SecondsSinceCollection(
    const engine::LocalDateTime& now, std::optional<std::string_view> seconds,
    std::optional<std::string_view> stamp) {
  const int64_t nowSeconds = EpochSeconds(now);
  // Seconds that are present but do not parse fall through to the stamp instead of ending the
  // search.
  if (seconds)
    if (const std::optional<int64_t> last = parseDigits(*seconds)) return nowSeconds - *last;
  if (!stamp) return std::nullopt;
  const std::optional<int64_t> last = parseDigits(*stamp);
  // A stamp is day x 86400 plus the time of day, so the division gives back the day of the month:
  // 1300000 / 86400 is 15, with 4000 seconds left over (01:06:40).
  const int64_t lastDay = last ? *last / kDay : 0;
  if (!last || lastDay < 1 || lastDay > 31) return std::nullopt;
  // The stamp counts from the 1st of some month: this one, or the one before when this month's
  // stamp has not reached it yet (a collection late last month).
  int year = now.year, month = now.month;
  const int64_t nowStamp =
      int64_t{now.day} * kDay + int64_t{now.hour} * 3600 + int64_t{now.minute} * 60 + now.second;
  // A stamp ahead of now must belong to the previous month. On 2 March at 00:00 nowStamp is
  // 172800; a stamp of 2419200 (day 28) is larger, so it is read as 28 February.
  if (*last > nowStamp) {
    if (--month == 0) {
      month = 12;
      --year;
    }
    // A day the previous month does not have, such as 31 in April, cannot be placed and counts as
    // unreadable.
    if (lastDay > daysInMonth(year, month)) return std::nullopt;
  } else if (lastDay > daysInMonth(year, month)) {
    return std::nullopt;
  }
  // The month's start already stands for day 1, while a stamp on day 1 already holds 86400, so one
  // day is taken off to avoid counting it twice.
  return nowSeconds - (daysFromCivil(year, month, 1) * kDay + (*last - kDay));
}

int32_t DailyTimeReward::AmountFor(int64_t seconds, int32_t rate) {
  if (seconds <= 0 || rate <= 0) return 0;
  // Multiplying before dividing keeps the fraction: 50 seconds at rate 3 give 150 / 20 = 7, where
  // dividing first would give 6. The product is 64-bit and narrowed only at the end.
  return engine::saturatingNarrow<int32_t>(engine::saturatingMul<int64_t>(seconds, rate) /
                                           kSecondsPerRate);
}

int32_t DailyTimeReward::CollectableAmount(engine::World& w) const {
  const engine::SettingsStore& store = w.settings();
  // Both texts are kept in locals because SecondsSinceCollection receives only views into them.
  const std::optional<std::string> seconds = storedText(store, kSecondsKey);
  const std::optional<std::string> stamp = storedText(store, PlayerPrefsHandler::TimeString);
  const std::optional<int64_t> elapsed =
      SecondsSinceCollection(w.time().clock().now(), seconds, stamp);
  return elapsed ? AmountFor(*elapsed, CurrentDailyTime(w)) : 0;
}

int32_t DailyTimeReward::Collect(engine::World& w) const {
  const int32_t amount = CollectableAmount(w);
  // Leaving before the stamp keeps the wait running: 19 seconds at rate 1 are worth 0 coins, and
  // they still count at the next attempt.
  if (amount <= 0) return 0;
  StampCollectionNow(w);
  PlayerPrefsHandler prefs(w);
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), amount));
  return amount;
}

bool DailyTimeReward::Upgrade(engine::World& w) const {
  PlayerPrefsHandler prefs(w);
  // Read before the level rises, since the formula price depends on the level.
  const int32_t price = CurrentDailyTimeUpgradingPrice(w);
  // A negative price can only come from the store or a negative level, and paying it would add
  // coins.
  if (price < 0 || prefs.Coins() < price) return false;
  prefs.SetCoins(prefs.Coins() - price);
  SetDailyTime_CurrentLevel(w, engine::saturatingAdd(DailyTime_CurrentLevel(w), 1));
  return true;
}

void DailyTimeReward::StampCollectionNow(engine::World& w) {
  // One clock reading feeds both entries, so they describe the same moment.
  const engine::LocalDateTime now = w.time().clock().now();
  PlayerPrefsHandler(w).SetLastCollectedTime(PlayerPrefsHandler::TimeStamp(now));
  w.settings().setString(kSecondsKey, fmt::format("{}", EpochSeconds(now)));
}

bool DailyTimeReward::RepairStoredTime(engine::World& w) {
  const engine::SettingsStore& store = w.settings();
  const std::optional<std::string> seconds = storedText(store, kSecondsKey);
  const std::optional<std::string> stamp = storedText(store, PlayerPrefsHandler::TimeString);
  // Nothing stored is the state before the first collection, not damage, so no count is started
  // here.
  if (!seconds && !stamp) return false;
  // One readable entry is enough. A negative result also counts as readable, so a clock that was
  // set back does not restart the count.
  if (SecondsSinceCollection(w.time().clock().now(), seconds, stamp)) return false;
  w.log().error(fmt::format(
      "time reward: the stored collection time (\"{}\" {}, \"{}\" {}) cannot be read; the "
      "reward counts from now",
      kSecondsKey, seconds ? "\"" + *seconds + "\"" : "absent", PlayerPrefsHandler::TimeString,
      stamp ? "\"" + *stamp + "\"" : "absent"));
  StampCollectionNow(w);
  return true;
}

}  // namespace game
