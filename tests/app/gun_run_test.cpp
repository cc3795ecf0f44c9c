// `--gun K` end to end: the bot plays the first level on foot with gun index K in hand (bought
// or not) and wins it, the report naming the weapon class that served; a gun index without a
// hand-held weapon falls back to the first slot that has one and says so in the log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/launch.h"

namespace {

namespace fs = std::filesystem;

struct GunCase {
  int gun;
  const char* weaponClass;
};

class GunInHand : public ::testing::TestWithParam<GunCase> {
 protected:
  GunInHand() {
    dir = fs::temp_directory_path() /
          ("lc-gun-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam().gun));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~GunInHand() override { fs::remove_all(dir); }
  std::string run(const std::string& args, int& code) const {
    const std::string cmd =
        testing_support::launchCommand(std::string(LC_TEST_BINARY_DIR) + "/src/app/lastconvoy") +
        " " + args + " --data-dir " + (dir / "data").string() +
        " --promo-url http://127.0.0.1:9/promo.json 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = pclose(p);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }
  fs::path dir;
};

TEST_P(GunInHand, TheBotWinsTheFirstOnFootLevelWithIt) {
  const GunCase& c = GetParam();
  int code = -1;
  // The third level (stored 2) is the first played on foot.
  run("prefs set currentLevel 2 --type int", code);
  ASSERT_EQ(code, 0);
  const std::string report = (dir / "r.json").string();
  const std::string out = run(
      "--headless --bot --gun " + std::to_string(c.gun) + " --levels 1 --seed 1 --report " + report,
      code);
  ASSERT_EQ(code, 0) << out;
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
