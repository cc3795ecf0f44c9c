// The bot's level log over long runs: the records stop at a fixed number, the totals go on and
// sum in 64 bits.
#include <gtest/gtest.h>

#include "app/bot.h"

namespace {

TEST(BotLog, KeepsTheFirstLevelsAndTotalsEveryLevel) {
  app::Bot bot(app::BotOptions{});
  const int64_t levels = static_cast<int64_t>(app::Bot::kMaxRecords) + 25;
  for (int64_t i = 0; i < levels; ++i) {
    app::LevelRecord r;
    r.storedLevel = static_cast<int32_t>(i);
    r.outcome = i % 5 == 0 ? "lost" : "won";
    r.kills = 20;
    r.reward = INT32_MAX;  // an edited save: every level pays the most
    r.revives = i % 5 == 0 ? 1 : 0;
    bot.record(r);
  }
  EXPECT_EQ(bot.levels().size(), app::Bot::kMaxRecords);
  EXPECT_EQ(bot.levels().back().storedLevel, static_cast<int32_t>(app::Bot::kMaxRecords) - 1);
  const app::LevelTotals& t = bot.totals();
  EXPECT_EQ(t.played, levels);
  EXPECT_EQ(t.lost, 2005);
  EXPECT_EQ(t.won, levels - 2005);
  EXPECT_EQ(t.kills, levels * 20);
  EXPECT_EQ(t.rewards, levels * INT32_MAX) << "no 32-bit wrap";
  EXPECT_EQ(t.revives, 2005);
}

}  // namespace
