// The executable end to end: headless boot, saved-progress commands, the
// content check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Result {
  int code;
  std::string output;  // stdout and stderr together
};

Result run(const std::string& args) {
  const std::string cmd = std::string(LC_TEST_BINARY_DIR) + "/src/app/lastconvoy " + args + " 2>&1";
  Result r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class Cli : public ::testing::Test {
 protected:
  Cli() {
    dir = fs::temp_directory_path() /
          ("lc-cli-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Cli() override { fs::remove_all(dir); }
  // The promotion's descriptor address points at a closed loopback port: tests never reach
  // past this machine.
  std::string data() const {
    return " --data-dir " + (dir / "data").string() + " --promo-url http://127.0.0.1:9/promo.json";
  }
  fs::path dir;
};

TEST_F(Cli, HeadlessBootReachesTheMainMenu) {
  const Result r = run("--headless --seconds 5 --seed 1" + data());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("scene loaded: \"Startup\""));
  EXPECT_THAT(r.output, HasSubstr("scene loaded: \"MainMenu\" (build index 1, single)"));
  EXPECT_THAT(r.output, HasSubstr("active scene \"MainMenu\""));
}

TEST_F(Cli, PrefsOnAFreshFolderAndAcrossProcesses) {
  Result dump = run("prefs dump" + data());
  EXPECT_EQ(dump.code, 0) << dump.output;
  EXPECT_EQ(dump.output, "{}\n");
  EXPECT_EQ(run("prefs get Coins" + data()).output, "2400\n");
  EXPECT_EQ(run("prefs set Coins 5000" + data()).code, 0);
  EXPECT_EQ(run("prefs get Coins" + data()).output, "5000\n");
  EXPECT_THAT(run("prefs dump" + data()).output, HasSubstr("\"Coins\": 5000"));
  EXPECT_EQ(run("prefs set ratio 0.5 --type float" + data()).code, 0);
  EXPECT_EQ(run("prefs get ratio" + data()).output, "0.5\n");
  EXPECT_EQ(run("prefs reset" + data()).code, 0);
  EXPECT_EQ(run("prefs dump" + data()).output, "{}\n");
}

TEST_F(Cli, BadArgumentsGiveClearErrors) {
  const Result notInt = run("prefs set Coins lots" + data());
  EXPECT_EQ(notInt.code, 2);
  EXPECT_THAT(notInt.output, HasSubstr("is not a 32-bit integer"));
  EXPECT_NE(run("--frames -3 --headless" + data()).code, 0);
  const Result unknown = run("prefs get NoSuchKey" + data());
  EXPECT_EQ(unknown.code, 1);
  EXPECT_THAT(unknown.output, HasSubstr("is not stored and has no default"));
  EXPECT_EQ(run("--help").code, 0);
}

TEST_F(Cli, ContentCheckPassesOnTheShippedContentAndFailsOnBrokenContent) {
  const Result ok = run("content check --content-dir " + std::string(LC_TEST_CONTENT_DIR));
  EXPECT_EQ(ok.code, 0) << ok.output;
  EXPECT_THAT(ok.output, HasSubstr("0 problem(s)"));

  const fs::path bad = dir / "content";
  fs::create_directories(bad / "scenes");
  std::ofstream(bad / "build.json") << R"({"scenes": ["Startup"]})";
  std::ofstream(bad / "scenes" / "Startup.json")
      << R"({"objects": [{"name": "X", "components": [{"class": "SceneSwitch_Valdrin", "time": "soon"}]}]})";
  const Result broken = run("content check --content-dir " + bad.string());
  EXPECT_EQ(broken.code, 1);
  EXPECT_THAT(broken.output, HasSubstr("scenes/Startup.json: X: SceneSwitch_Valdrin.time: "
                                       "expected a number"));
  // The game itself does not crash on it: it reports and keeps running.
  const Result game = run("--headless --frames 10 --content-dir " + bad.string() + data());
  EXPECT_EQ(game.code, 0) << game.output;
}

}  // namespace

namespace {

TEST_F(Cli, TheBotWinsFourLevelsThroughTheVehicleGunAndTheProgressIsStored) {
  const std::string report = (dir / "r.json").string();
  const Result r = run("--headless --bot --levels 4 --seed 5 --report " + report + data());
  ASSERT_EQ(r.code, 0) << r.output;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in);
  ASSERT_EQ(j["levelsPlayed"], 4);
  int rewards = 0, shellHits = 0;
  std::set<std::string> environments;
  for (const auto& level : j["levels"]) {
    EXPECT_EQ(level["outcome"], "won");
    rewards += level["reward"].get<int>();
    environments.insert(level["environment"].get<std::string>());
    const int hits = level["shellHits"].get<int>();
    shellHits += hits;
    EXPECT_GE(level["vehicleDamage"].get<float>(), 10.0f * static_cast<float>(hits));
  }
  EXPECT_GE(environments.size(), 2u);
  EXPECT_GT(shellHits, 0) << "the gunships' rockets reach the vehicle";
  EXPECT_EQ(j["storedLevelBefore"], 0);
  EXPECT_EQ(j["storedLevelAfter"], 4);
  EXPECT_EQ(j["coinsAfter"], 2400 + rewards);
  EXPECT_GT(j["speedOverRealTime"].get<double>(), 5.0) << "headless runs far faster than real time";
  // A new process reads the same progress.
  EXPECT_EQ(run("prefs get currentLevel" + data()).output, "4\n");
  EXPECT_EQ(run("prefs get Coins" + data()).output, std::to_string(2400 + rewards) + "\n");
}

TEST_F(Cli, ContentCheckReportsALevelThatCanNeverBeWon) {
  const fs::path content = dir / "content";
  fs::create_directories(content / "scenes");
  fs::create_directories(content / "templates");
  std::ofstream(content / "build.json") << R"({"scenes": ["Startup"]})";
  std::ofstream(content / "scenes" / "Startup.json") << R"({"objects": []})";
  std::ofstream(content / "templates" / "Zombie.json")
      << R"({"name": "Zombie", "components": [{"class": "ZombieAiController"}]})";
  std::ofstream(content / "templates" / "Hard.json") << R"({"name": "Hard", "components": [
      {"class": "LevelController", "enemiesToKill": 9,
       "enemiesWaves": [{"enemiesPrefabs": ["template:Zombie"], "enemiesCountForThisWave": 5}],
       "planeEnemiesWaves": [{"enemiesPrefabs": ["template:Zombie"], "enemiesCountForThisWave": 3}]}]})";
  const Result r = run("content check --content-dir " + content.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.output, HasSubstr("templates/Hard.json: Hard: LevelController.enemiesToKill: the "
                                  "waves spawn 8 enemies in all, fewer than the kill target 9"));
}

}  // namespace
