// `--gun K` end to end: the bot plays the first level on foot with gun index K in hand (bought
// or not) and wins it, the report naming the weapon class that served; a gun index without a
// hand-held weapon falls back to the first slot that has one and says so in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/process_run.h"

namespace {

namespace fs = std::filesystem;

struct GunCase {
  int gun;
  const char* weaponClass;
};

class GunInHand : public testing_support::GameRunFixture,
                  public ::testing::WithParamInterface<GunCase> {
 protected:
  GunInHand() : GameRunFixture("gun") {}
};

TEST_P(GunInHand, TheBotWinsTheFirstOnFootLevelWithIt) {
  const GunCase& c = GetParam();
  // The third level (stored 2) is the first played on foot.
  ASSERT_EQ(run("prefs set currentLevel 2 --type int" + data()).code, 0);
  const std::string report = (dir / "r.json").string();
  const testing_support::ProcessResult r = run("--headless --bot --gun " + std::to_string(c.gun) +
                                               " --levels 1 --seed 1 --report " + report + data());
  const std::string& out = r.output;
  ASSERT_EQ(r.code, 0) << out;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << out;
  ASSERT_EQ(j["levels"].size(), 1u);
  const auto& level = j["levels"][0];
  EXPECT_EQ(level["rig"], "onFoot");
  EXPECT_EQ(level["outcome"], "won") << level.dump();
  const auto& w = level["onFoot"]["weapon"];
  EXPECT_EQ(w["class"], c.weaponClass);
  EXPECT_GT(w["shots"].get<int>(), 0);
  EXPECT_GT(w["shotsPerSecond"].get<float>(), 0);
  if (c.gun < 11) {
    EXPECT_EQ(w["gun"], c.gun);
    EXPECT_EQ(out.find("has no hand-held weapon"), std::string::npos) << out;
  } else {
    EXPECT_NE(out.find("gun " + std::to_string(c.gun) + " has no hand-held weapon; slot 0 serves"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guns, GunInHand,
    ::testing::Values(GunCase{0, "revolver"}, GunCase{1, "blaster"}, GunCase{2, "shotgun"},
                      GunCase{3, "machinegun"}, GunCase{4, "sniper"}, GunCase{5, "Thumper"},
                      GunCase{6, "minigun"}, GunCase{7, "genericShooter"},
                      GunCase{8, "akimboShooter"},
                      // Past the gun list: the first slot with a weapon serves.
                      GunCase{20, "revolver"}),
    [](const auto& info) { return "Gun" + std::to_string(info.param.gun); });

}  // namespace
