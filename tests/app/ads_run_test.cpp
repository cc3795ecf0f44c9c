// The ads in whole runs of the executable: the bot's report with networks that fill everything
// or nothing, and the ad options of the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli.h"
#include "parse_command_line.h"
#include "support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Plays the game as a child process with a chosen ad fill, then checks the JSON report and the
// captured log against each other. One test runs the same seed twice, with ads that fill and ads
// that don't, and reconciles the coin balance of each run from its own levels, menu visits and
// rewards. The other needs no process: it passes option lists to the parser and checks the values
// or the error text.
class AdsRun : public testing_support::GameRunFixture {
 protected:
  AdsRun() : GameRunFixture("ads") {}
  // Four levels by the bot with the networks filling `fill`; the report, and the log in `log`.
  nlohmann::json play(const std::string& fill, std::string& log) {
    // Named after the fill, so the second run in a test does not overwrite the first one's report.
    const fs::path report = dir / (fill + ".json");
    const testing_support::ProcessResult r =
        run("--headless --bot --levels 4 --seed 5 --ads " + fill + " --report " + report.string() +
            data(fill));
    // Not an ASSERT, which gtest allows only in functions returning void; a failed run therefore
    // still goes on to the parse below.
    EXPECT_EQ(r.code, 0) << r.output.substr(0, 3000);
    log = r.output;
    std::ifstream in(report);
    // With exceptions off, a missing or broken report gives a discarded value, for which
    // contains() is false.
    return nlohmann::json::parse(in, nullptr, false);
  }
};

TEST_F(AdsRun, TheReportSaysWhichPlacementShowedWhichNetworkAndWhatWasPaid) {
  std::string allLog, noneLog;
  const nlohmann::json all = play("fill-all", allLog);
  const nlohmann::json none = play("fill-none", noneLog);
  // Must stop the test here: operator[] on a const json with an absent key is undefined behaviour.
  ASSERT_TRUE(all.contains("ads")) << allLog.substr(0, 2000);
  const nlohmann::json& ads = all["ads"];
  EXPECT_EQ(ads["fill"], "fill-all");
  EXPECT_EQ(ads["probe"], "fixed 30 ms") << "a repeatable run sends no probe";
  // A placement that never showed reads as 0 here, so the counts below also catch an empty list.
  std::map<std::string, int> byPlacement;
  for (const auto& s : ads["shown"]) {
    EXPECT_EQ(s["network"], "AdMob") << "the first network fills first";
    ++byPlacement[s["placement"].get<std::string>()];
  }
  EXPECT_EQ(byPlacement["GameEnd"], 4);
  EXPECT_EQ(byPlacement["MainMenu"], 4) << "every visit of the menu but the first";
  EXPECT_EQ(byPlacement["Rewarded"], 8) << "the menu's coin video and the triple reward's";
  EXPECT_EQ(ads["rewardsGranted"], 8);
  std::map<int, int> byPurpose;
  for (const auto& r : ads["rewards"]) {
    EXPECT_TRUE(r["granted"].get<bool>());
    ++byPurpose[r["purpose"].get<int>()];
  }
  EXPECT_EQ(byPurpose[5], 4);
  EXPECT_EQ(byPurpose[3], 4);
  // Coins on top of the level rewards. If those sum to 1000 and the menu visits net -300, the
  // balance must be 2400 + 4400 + 1000 - 300 = 7500.
  int paid = 4 * 1100;
  for (const auto& level : all["levels"]) {
    EXPECT_TRUE(level["rewardVideo"].get<bool>());
    paid += level["reward"].get<int>();
  }
  for (const auto& visit : all["menuVisits"])  // the menu bot's collecting and spending
    paid += visit["collected"].get<int>() - visit["spent"].get<int>();
  EXPECT_EQ(all["coinsAfter"], 2400 + paid);

  // Nothing fills: the same levels, the toasts, no ad and no reward.
  ASSERT_TRUE(none.contains("ads"));
  EXPECT_TRUE(none["ads"]["shown"].empty());
  EXPECT_TRUE(none["ads"]["rewards"].empty());
  // Fatal because the loop indexes both arrays by the same i.
  ASSERT_EQ(none["levels"].size(), all["levels"].size());
  int plain = 0;
  for (size_t i = 0; i < none["levels"].size(); ++i) {
    EXPECT_EQ(none["levels"][i]["level"], all["levels"][i]["level"]);
    EXPECT_EQ(none["levels"][i]["environment"], all["levels"][i]["environment"]);
    EXPECT_FALSE(none["levels"][i]["rewardVideo"].get<bool>());
    // Rewards are summed, not compared with the other run's, and the total has no 4400 term.
    plain += none["levels"][i]["reward"].get<int>();
  }
  for (const auto& visit : none["menuVisits"])
    plain += visit["collected"].get<int>() - visit["spent"].get<int>();
  EXPECT_EQ(none["coinsAfter"], 2400 + plain);
  EXPECT_THAT(noneLog, HasSubstr("toast: Video ad not available at this time"));
  EXPECT_THAT(noneLog, HasSubstr("HandleInterstitialFailedToLoad event received with message: "));
}

using testing_support::parse;
using testing_support::Parsed;

TEST(AdOptions, GoodValuesLandAndBadOnesNameTheOption) {
  const Parsed good = parse({"--ads", "fill-none", "--ping", "fixed:119", "--ping-address",
                             "[::1]:5353", "--remote-config-url", "https://cfg.example/a.json"});
  // std::get below throws if the parser returned its int alternative instead.
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(good.result)) << good.err;
  const app::RunOptions& o = std::get<app::ParsedCommand>(good.result).options;
  EXPECT_EQ(o.adsFill, "fill-none");
  EXPECT_EQ(o.ping, "fixed:119");
  EXPECT_EQ(o.pingAddress, "[::1]:5353");
  EXPECT_EQ(o.remoteConfigUrl, "https://cfg.example/a.json");
  struct Bad {
    std::vector<std::string> args;
    const char* option;
  };
  // Malformed values: unknown words, a negative and an empty number, a host name instead of a
  // numeric address, and a scheme other than http.
  for (const Bad& b : {Bad{{"--ads", "sometimes"}, "--ads"}, Bad{{"--ping", "fast"}, "--ping"},
                       Bad{{"--ping", "fixed:-1"}, "--ping"}, Bad{{"--ping", "fixed:"}, "--ping"},
                       Bad{{"--ping-address", "dns.example:53"}, "--ping-address"},
                       Bad{{"--remote-config-url", "ftp://x/y"}, "--remote-config-url"}}) {
    const Parsed p = parse(b.args);
    ASSERT_TRUE(std::holds_alternative<int>(p.result)) << b.args[1];
    EXPECT_NE(std::get<int>(p.result), 0);
    EXPECT_THAT(p.err, HasSubstr(b.option)) << b.args[1];
    // Exactly one newline keeps the error to a single line.
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  }
}

}  // namespace
