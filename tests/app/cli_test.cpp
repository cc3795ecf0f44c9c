// The executable end to end: headless boot, saved-progress commands, the
// content check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/bot.h"
#include "engine/core/log.h"
#include "engine/settings/folder_lock.h"
#include "engine/settings/settings_store.h"

#include "support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using testing_support::ProcessResult;

class Cli : public testing_support::GameRunFixture {
 protected:
  Cli() : GameRunFixture("cli") {}
  fs::path db() const { return dir / "data" / "settings.db"; }
};

TEST_F(Cli, HeadlessBootReachesTheMainMenu) {
  const ProcessResult r = run("--headless --seconds 5 --seed 1" + data());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("scene loaded: \"Startup\""));
  EXPECT_THAT(r.output, HasSubstr("scene loaded: \"MainMenu\" (build index 1, single)"));
  EXPECT_THAT(r.output, HasSubstr("active scene \"MainMenu\""));
}

// Where no X or Wayland session exists, a window would open offscreen, unseen, and spin: the game
// says so in one line, with the way to play without a window, and exits non-zero. A screenshot
// run still draws offscreen, which is what it asks for.
TEST_F(Cli, WithoutADisplayTheGameSaysSoAndHowToPlayHeadless) {
  const testing_support::ProcessOptions noDisplay{
      .unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}};
  auto direct = [&](const std::string& args) { return run(args, noDisplay); };
  const ProcessResult r = direct("--frames 600" + data());
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.output, HasSubstr("no display"));
  EXPECT_THAT(r.output, HasSubstr("lastconvoy --headless --bot"));
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_FALSE(fs::exists(dir / "data")) << "nothing started";
  const fs::path shot = dir / "shot.png";
  const ProcessResult s = direct("--screenshot " + shot.string() + " --at 0.1" + data());
  if (s.output.find("no GL context") != std::string::npos) GTEST_SKIP() << "no GL here";
  EXPECT_EQ(s.code, 0) << s.output;
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(Cli, PrefsOnAFreshFolderAndAcrossProcesses) {
  ProcessResult dump = run("prefs dump" + data());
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
  const ProcessResult notInt = run("prefs set Coins lots" + data());
  EXPECT_EQ(notInt.code, 2);
  EXPECT_THAT(notInt.output, HasSubstr("is not a 32-bit integer"));
  EXPECT_NE(run("--frames -3 --headless" + data()).code, 0);
  const ProcessResult unknown = run("prefs get NoSuchKey" + data());
  EXPECT_EQ(unknown.code, 1);
  EXPECT_THAT(unknown.output, HasSubstr("is not stored and has no default"));
  EXPECT_EQ(run("--help").code, 0);
}

TEST_F(Cli, ContentCheckPassesOnTheShippedContentAndFailsOnBrokenContent) {
  const ProcessResult ok = run("content check --content-dir " + std::string(LC_TEST_CONTENT_DIR));
  EXPECT_EQ(ok.code, 0) << ok.output;
  EXPECT_THAT(ok.output, HasSubstr("0 problem(s)"));

  const fs::path bad = dir / "content";
  fs::create_directories(bad / "scenes");
  std::ofstream(bad / "build.json") << R"({"scenes": ["Startup"]})";
  std::ofstream(bad / "scenes" / "Startup.json")
      << R"({"objects": [{"name": "X", "components": [{"class": "SceneSwitch_Valdrin", "time": "soon"}]}]})";
  const ProcessResult broken = run("content check --content-dir " + bad.string());
  EXPECT_EQ(broken.code, 1);
  EXPECT_THAT(broken.output, HasSubstr("scenes/Startup.json: X: SceneSwitch_Valdrin.time: "
                                       "expected a number"));
  // The game itself does not crash on it: it reports and keeps running.
  const ProcessResult game = run("--headless --frames 10 --content-dir " + bad.string() + data());
  EXPECT_EQ(game.code, 0) << game.output;
}

}  // namespace

namespace {

TEST_F(Cli, ABrokenPlayersBindingsFileLeavesTheDefaultsAndTheGameStarts) {
  // Deep enough to exhaust the stack of a recursive reader: once, the game died on every start.
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data" / "bindings.json")
      << std::string(200000, '[') << std::string(200000, ']');
  const ProcessResult r = run("--headless --seconds 3 --seed 1" + data());
  EXPECT_EQ(r.code, 0) << r.output.substr(0, 2000);
  EXPECT_THAT(r.output, HasSubstr("scene loaded: \"MainMenu\""));
  size_t lines = 0;
  for (size_t at = r.output.find("input bindings:"); at != std::string::npos;
       at = r.output.find("input bindings:", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.output.substr(0, 2000);
  EXPECT_THAT(r.output, HasSubstr("data/bindings.json: ignored, the shipped bindings are used "
                                  "instead: is nested deeper than 16 levels"));
  EXPECT_LT(r.output.size(), 20000u);
}

TEST_F(Cli, TheBotWinsFiveLevelsThroughTheVehicleGunAndTheProgressIsStored) {
  // Five levels: the fifth is the first whose gunships reliably reach the vehicle (whether the
  // fourth's do depends on how long the on-foot level before it lasted).
  const std::string report = (dir / "r.json").string();
  const ProcessResult r = run("--headless --bot --levels 5 --seed 3 --report " + report + data());
  ASSERT_EQ(r.code, 0) << r.output;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in);
  ASSERT_EQ(j["levelsPlayed"], 5);
  int rewards = 0;
  std::set<std::string> environments;
  for (const auto& level : j["levels"]) {
    EXPECT_EQ(level["outcome"], "won");
    rewards += level["reward"].get<int>();
    environments.insert(level["environment"].get<std::string>());
    EXPECT_EQ(level["outOfReachSeconds"], 0.0) << "nothing strikes from where the gun cannot turn";
  }
  EXPECT_GE(environments.size(), 2u);
  EXPECT_EQ(j["storedLevelBefore"], 0);
  EXPECT_EQ(j["storedLevelAfter"], 5);
  // Every coin is accounted for: each visit of the menu opens with the last balance, the
  // level's reward and the coin videos watched on arriving, adds the time reward collected and
  // pays for what was bought and upgraded.
  ASSERT_EQ(j["menuVisits"].size(), 5u);
  int64_t videoCoins = 0;
  for (const auto& r : j["ads"]["rewards"])
    if (r["purpose"] == 5 && r["granted"].get<bool>()) videoCoins += 1100;
  int64_t balance = 2400, seenVideoCoins = 0;
  for (size_t i = 0; i < 5; ++i) {
    const auto& visit = j["menuVisits"][i];
    if (i > 0) balance += j["levels"][i - 1]["reward"].get<int64_t>();
    const int64_t videos = visit["opening"].get<int64_t>() - balance;
    EXPECT_TRUE(videos >= 0 && videos % 1100 == 0) << "visit " << i + 1 << ": " << videos;
    seenVideoCoins += videos;
    balance += videos + visit["collected"].get<int64_t>() - visit["spent"].get<int64_t>();
    EXPECT_EQ(visit["balance"].get<int64_t>(), balance) << "visit " << i + 1;
  }
  EXPECT_EQ(seenVideoCoins, videoCoins);
  EXPECT_EQ(j["coinsAfter"].get<int64_t>(), balance + j["levels"][4]["reward"].get<int64_t>());
  EXPECT_GT(j["wallClock"]["speedOverRealTime"].get<double>(), 5.0)
      << "headless runs far faster than real time";
  // A new process reads the same progress.
  EXPECT_EQ(run("prefs get currentLevel" + data()).output, "5\n");
  EXPECT_EQ(run("prefs get Coins" + data()).output,
            std::to_string(j["coinsAfter"].get<int64_t>()) + "\n");
}

// Between levels the bot plays the menu through its buttons and the strip: the three tutorial
// stages, the time reward, guns bought and upgraded; the stored keys show what it did.
TEST_F(Cli, TheBotPassesTheTutorialStagesAndBuysAndUpgradesGuns) {
  const std::string report = (dir / "r.json").string();
  const ProcessResult r = run("--headless --bot --levels 10 --seed 5 --report " + report + data());
  ASSERT_EQ(r.code, 0) << r.output;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in);
  const auto& visits = j["menuVisits"];
  ASSERT_EQ(visits.size(), 10u);
  EXPECT_EQ(visits[0]["tutorialStage"], "play");
  EXPECT_EQ(visits[0]["bought"], nlohmann::json::array({"Revolver"})) << "the free starter gun";
  EXPECT_EQ(visits[1]["tutorialStage"], "upgrade");
  EXPECT_THAT(visits[1]["upgrades"].dump(), HasSubstr("Revolver power 5"));
  EXPECT_EQ(visits[2]["tutorialStage"], "try gun");
  EXPECT_EQ(visits[2]["played"], "MachineGun") << "the tutorial's gun, not bought";
  int bought = 0, upgrades = 0, collected = 0;
  for (size_t i = 3; i < visits.size(); ++i) {
    EXPECT_EQ(visits[i]["tutorialStage"], "");
    bought += static_cast<int>(visits[i]["bought"].size());
    upgrades += static_cast<int>(visits[i]["upgrades"].size());
    collected += visits[i]["collected"].get<int>();
  }
  EXPECT_GE(bought, 3);
  EXPECT_GE(upgrades, 3);
  EXPECT_GT(collected, 0) << "the time reward accrues while the levels are played";
  for (const auto& level : j["levels"]) EXPECT_EQ(level["outcome"], "won");
  const nlohmann::json prefs = nlohmann::json::parse(run("prefs dump" + data()).output);
  for (const char* key :
       {"currentLevel", "currentGun", "Coins", "TimeString", "SelectedGun", "IsFirstTimeOpen",
        "IsGunUnlockRevolver", "IsGunUnlockBlaster", "Revolverpowers_currentLevel",
        "Revolverspeeds_currentLevel", "Revolverreloads_TimecurrentLevel", "daily_TimecurrentLevel",
        "TimeStampSeconds"})
    EXPECT_TRUE(prefs.contains(key)) << key;
  EXPECT_EQ(prefs["IsFirstTimeOpen"], 0);
  EXPECT_EQ(prefs["Revolverpowers_currentLevel"], 5);
}

// An input timeline from the command line reaches the menu's buttons (here the settings
// button, then the sound switch); a file that is not a script stops the game at once.
TEST_F(Cli, AnInputScriptPlaysFromTheFirstFrame) {
  const fs::path script = dir / "taps.json";
  std::ofstream(script) << R"({"steps": [
    {"time": 0.5, "pointerDown": [1185, 682]}, {"time": 0.55, "pointerUp": [1185, 682]},
    {"time": 0.7, "pointerDown": [482, 554]}, {"time": 0.75, "pointerUp": [482, 554]}]})";
  ASSERT_EQ(run("prefs set currentLevel 5" + data()).code, 0);  // past the tutorial stages
  const ProcessResult r =
      run("--headless --scene MainMenu --seconds 1 --input-script " + script.string() + data());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(run("prefs get musicFlag" + data()).output, "0\n") << "the sound switch was pressed";
  std::ofstream(script) << "not a script";
  const ProcessResult bad = run("--headless --frames 3 --input-script " + script.string() + data());
  EXPECT_EQ(bad.code, 1);
  EXPECT_THAT(bad.output, HasSubstr("taps.json"));
}

// From a fresh data folder the bot's first six levels include two played on foot, in two
// environments, with the sniper (the gun in hand whatever the menu chose), and wins them; the
// report says which rig played each level and what the bot did on foot.
TEST_F(Cli, TheBotWinsTheOnFootLevelsInTwoEnvironments) {
  // With the revolver, the slowest-killing gun, the zombies reach the bot before they fall.
  const std::string report = (dir / "r.json").string();
  const ProcessResult r =
      run("--headless --bot --levels 6 --seed 3 --gun 0 --report " + report + data());
  ASSERT_EQ(r.code, 0) << r.output;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in);
  std::set<std::string> environments;
  float damage = 0, regenerated = 0;
  for (const auto& level : j["levels"]) {
    EXPECT_EQ(level["outcome"], "won") << level.dump();
    if (level["rig"] != "onFoot") continue;
    environments.insert(level["environment"].get<std::string>());
    const auto& f = level["onFoot"];
    EXPECT_GT(f["shotsFired"].get<int>(), 0);
    EXPECT_GT(f["hits"].get<int>(), 0);
    EXPECT_LE(f["hits"].get<int>(), f["shotsFired"].get<int>() + 64) << "knife strikes count too";
    EXPECT_GE(f["accuracy"].get<float>(), 0.0f);
    damage += f["damageTaken"].get<float>();
    regenerated += f["damageRegenerated"].get<float>();
  }
  EXPECT_EQ(environments.size(), 2u);
  EXPECT_GT(damage, 0) << "the zombies reach the player";
  EXPECT_GT(regenerated, 0);
  EXPECT_THAT(r.output, Not(HasSubstr("has no hand-held weapon")))
      << "every gun the menu plays has a weapon of its own in hand";
}

// The first levels teach without gunships; later they fly, and their rockets reach the vehicle
// (each hit costs at least 10 of its health).
TEST_F(Cli, TheGunshipsRocketsReachTheVehicleInTheSnowyTown) {
  ASSERT_EQ(run("prefs set currentLevel 10" + data()).code, 0);
  const std::string report = (dir / "r.json").string();
  // Without shopping: upgrades bought in the menu would shoot the gunships down sooner.
  const ProcessResult r =
      run("--headless --bot --bot-shop no --levels 1 --seed 5 --report " + report + data());
  ASSERT_EQ(r.code, 0) << r.output;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in);
  ASSERT_EQ(j["levelsPlayed"], 1);
  const auto& level = j["levels"][0];
  EXPECT_EQ(level["level"], 11);
  EXPECT_EQ(level["environment"], "ZE_3");
  ASSERT_EQ(j["menuVisits"].size(), 1u);
  const auto& visit = j["menuVisits"][0];
  EXPECT_TRUE(visit["upgrades"].empty()) << visit.dump();
  EXPECT_EQ(visit["spent"], 0) << "only the free first gun is taken";
  EXPECT_EQ(visit["collected"], 0);
  EXPECT_EQ(visit["opening"], visit["balance"]) << "no coin video, nothing spent";
  const int hits = level["shellHits"].get<int>();
  EXPECT_GT(hits, 0) << "the gunships' rockets reach the vehicle";
  EXPECT_GE(level["vehicleDamage"].get<float>(), 10.0f * static_cast<float>(hits));
}

// Two processes playing with one seed give the same report, byte for byte, once the section of
// wall-clock figures (elapsed seconds, speed, memory) is set aside; another seed differs.
TEST_F(Cli, TheBotRepeatsARunWithTheSameSeedExactly) {
  auto play = [&](int i, int seed) {
    const fs::path data = dir / ("data" + std::to_string(i));
    const fs::path report = dir / ("r" + std::to_string(i) + ".json");
    const ProcessResult r = run("--headless --bot --levels 3 --seed " + std::to_string(seed) +
                                " --report " + report.string() + " --data-dir " + data.string());
    EXPECT_EQ(r.code, 0) << r.output;
    std::ifstream in(report);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    EXPECT_TRUE(j.contains("wallClock")) << r.output;
    EXPECT_EQ(j["levelsPlayed"], 3);
    j.erase("wallClock");
    return j.dump(2);
  };
  const std::string first = play(1, 11);
  EXPECT_EQ(play(2, 11), first);
  EXPECT_NE(play(3, 12), first) << "the seed decides the run";
}

// The work a frame hands to worker threads (the tiles of a navigation mesh, built while a level
// starts) gives the same run on one thread as on several: the same report, wall clock aside.
// Fresh data folders, so that the meshes are built rather than read from the folder's cache.
TEST_F(Cli, ARunIsTheSameWithTheWorkerThreadsOnAndOff) {
  auto play = [&](const std::string& name, int threads) {
    const fs::path report = dir / ("r-" + name + ".json");
    const ProcessResult r =
        run("--headless --bot --levels 2 --seed 21 --threads " + std::to_string(threads) +
            " --report " + report.string() + data("data-" + name));
    EXPECT_EQ(r.code, 0) << r.output;
    int built = 0;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
      if (line.find("NavMeshSurface on") != std::string::npos &&
          line.find("(from the cache)") == std::string::npos)
        ++built;
    EXPECT_GE(built, 1) << "a mesh is built, not read: " << r.output;
    std::ifstream in(report);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    EXPECT_EQ(j["levelsPlayed"], 2) << r.output;
    j.erase("wallClock");
    return j.dump(2);
  };
  const std::string alone = play("one", 1);
  EXPECT_EQ(play("four", 4), alone);
}

TEST_F(Cli, ARejectedThreadCountNamesTheOption) {
  for (const char* bad : {"0", "65", "-2", "many"}) {
    const ProcessResult r = run(std::string("--headless --frames 1 --threads ") + bad + data());
    EXPECT_NE(r.code, 0) << bad;
    EXPECT_THAT(r.output, HasSubstr("--threads")) << bad << ": " << r.output;
  }
}

TEST_F(Cli, AReportThatCannotBeWrittenFailsTheRun) {
  // /dev/full passes every check (even for root) and fails the write itself.
  const ProcessResult full = run("--headless --frames 5 --report /dev/full" + data());
  EXPECT_EQ(full.code, 1) << full.output;
  EXPECT_THAT(full.output, HasSubstr("cannot write the report /dev/full"));
  const ProcessResult missing =
      run("--headless --frames 5 --report " + (dir / "no/r.json").string());
  EXPECT_EQ(missing.code, 2);
  EXPECT_THAT(missing.output, HasSubstr("--report"));
  EXPECT_THAT(missing.output, Not(HasSubstr("scene loaded"))) << "refused before the game runs";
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
  const ProcessResult r = run("content check --content-dir " + content.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.output, HasSubstr("templates/Hard.json: Hard: LevelController.enemiesToKill: the "
                                  "waves spawn 8 enemies in all, fewer than the kill target 9"));
}

struct RefusedSet {
  const char* args;
  const char* message;
};

// Values the game would ignore or misread are refused, naming the key and both types.
TEST_F(Cli, PrefsSetRefusesValuesTheGameWouldIgnore) {
  ASSERT_EQ(run("prefs set Coins 5000" + data()).code, 0);
  ASSERT_EQ(run("prefs set ratio 0.5 --type float" + data()).code, 0);
  ASSERT_EQ(run("prefs set name Rook" + data()).code, 0);
  const std::string before = run("prefs dump" + data()).output;
  const RefusedSet cases[] = {
      {"Coins 5 --type float",
       "\"Coins\" is an int key (known to the game); refusing --type float"},
      {"musicFlag 1 --type text", "\"musicFlag\" is an int key (known to the game)"},
      {"TimeString 5 --type int", "\"TimeString\" is a text key (known to the game)"},
      {"ratio 3 --type int", "\"ratio\" is a float key (as stored); refusing --type int"},
      {"name 3 --type int", "\"name\" is a text key (as stored); refusing --type int"},
      {"Coins 12abc", "\"12abc\" is not a 32-bit integer"},
      {"Coins 2147483648", "is not a 32-bit integer"},
      {"Coins -2147483649", "is not a 32-bit integer"},
      {"Coins 1.5", "is not a 32-bit integer"},
      {"ratio nan", "\"nan\" is not a finite 32-bit number"},
      {"ratio inf", "is not a finite 32-bit number"},
      {"ratio infinity", "is not a finite 32-bit number"},
      {"ratio 1e40", "is not a finite 32-bit number"},
      {"ratio 0.25abc", "is not a finite 32-bit number"},
      {"note \"$(printf '\\225')\"", "the text is not valid UTF-8"},
      {"\"$(printf 'k\\377')\" 1", "the key is not valid UTF-8"},
  };
  for (const RefusedSet& c : cases) {
    const ProcessResult r = run(std::string("prefs set ") + c.args + data());
    EXPECT_EQ(r.code, 2) << c.args << ": " << r.output;
    EXPECT_THAT(r.output, HasSubstr(c.message)) << c.args;
  }
  EXPECT_EQ(run("prefs dump" + data()).output, before);
  EXPECT_EQ(run("prefs set ratio -0.125" + data()).code, 0);
  EXPECT_EQ(run("prefs get ratio" + data()).output, "-0.125\n");
}

// A text that is not UTF-8 (a hand-edited or damaged save) is shown, not a reason to abort.
TEST_F(Cli, PrefsDumpShowsTextsThatAreNotUtf8) {
  {
    engine::Log log;
    fs::create_directories(db().parent_path());
    auto store = engine::SqliteSettingsStore::open(db(), log);
    ASSERT_TRUE(store->setString("note", "caf\xe9"));
  }
  const ProcessResult r = run("prefs dump" + data());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("\"note\": \"caf\xef\xbf\xbd\""));
  EXPECT_THAT(r.output, HasSubstr("not valid UTF-8"));
  EXPECT_EQ(run("prefs get note" + data()).output, "caf\xe9\n");
}

TEST_F(Cli, PrefsOnAFileInsteadOfADataFolderFails) {
  const fs::path file = dir / "file";
  std::ofstream(file) << "not a folder";
  for (const char* action : {"dump", "get Coins", "set Coins 1", "reset"}) {
    const ProcessResult r = run(std::string("prefs ") + action + " --data-dir " + file.string());
    // The command line refuses it before the store is touched.
    EXPECT_EQ(r.code, 2) << action;
    EXPECT_THAT(r.output,
                HasSubstr("--data-dir \"" + file.string() + "\": is a file, not a folder"))
        << action;
  }
  EXPECT_EQ(testing_support::readFile(file), "not a folder");
}

// Another instance holding the data folder: the game and the writing commands stop with one
// line; reading commands still work.
TEST_F(Cli, ASecondInstanceOnTheSameDataFolderIsRefused) {
  ASSERT_EQ(run("prefs set Coins 5000" + data()).code, 0);
  engine::FolderLockResult held = engine::FolderLock::acquire(dir / "data");
  ASSERT_EQ(held.status, engine::FolderLockStatus::Acquired) << held.message;
  const std::string line =
      "another Last Convoy is using the data folder " + (dir / "data").string();
  for (const char* args : {"--headless --frames 3", "prefs set Coins 1", "prefs reset"}) {
    const ProcessResult r = run(args + data());
    EXPECT_EQ(r.code, 1) << args << ": " << r.output;
    EXPECT_THAT(r.output, HasSubstr(line)) << args;
  }
  EXPECT_EQ(run("prefs get Coins" + data()).output, "5000\n");
  EXPECT_EQ(run("prefs dump" + data()).code, 0);
  held.lock.release();
  EXPECT_EQ(run("prefs set Coins 1" + data()).code, 0);
  EXPECT_EQ(run("prefs get Coins" + data()).output, "1\n");
}

// A save that cannot be read is reported, left where it is, and the command fails.
TEST_F(Cli, PrefsOnADamagedOrLockedSaveFailsAndKeepsTheFile) {
  fs::create_directories(db().parent_path());
  std::ofstream(db(), std::ios::binary) << std::string(8192, '\x5a');
  const std::string damaged = testing_support::readFile(db());
  for (const char* action : {"dump", "get Coins"}) {
    const ProcessResult r = run(std::string("prefs ") + action + data());
    EXPECT_EQ(r.code, 1) << action;
    EXPECT_THAT(r.output, HasSubstr("is damaged")) << action;
    EXPECT_THAT(r.output, HasSubstr(db().string()));
  }
  EXPECT_EQ(testing_support::readFile(db()), damaged);
  fs::remove(db());

  ASSERT_EQ(run("prefs set Coins 5000" + data()).code, 0);
  const std::string saved = testing_support::readFile(db());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  for (const char* action : {"dump", "set Coins 1"}) {
    const ProcessResult r = run(std::string("prefs ") + action + data());
    EXPECT_EQ(r.code, 1) << action;
    EXPECT_THAT(r.output, HasSubstr("database is locked")) << action;
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(testing_support::readFile(db()), saved);
  EXPECT_EQ(run("prefs get Coins" + data()).output, "5000\n");
}

// A read-only data folder: the game plays on the saved values and says once that it cannot
// save; prefs reads it and refuses to write it.
TEST_F(Cli, AReadOnlyDataFolderIsPlayedButNotWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions are not enforced";
  ASSERT_EQ(run("prefs set Coins 5000" + data()).code, 0);
  const std::string saved = testing_support::readFile(db());
  fs::permissions(dir / "data", fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::replace);
  const ProcessResult game = run("--headless --frames 3" + data());
  EXPECT_EQ(game.code, 0) << game.output;
  EXPECT_THAT(game.output, HasSubstr(db().string()));
  EXPECT_EQ(run("prefs get Coins" + data()).output, "5000\n");
  const ProcessResult set = run("prefs set Coins 1" + data());
  EXPECT_EQ(set.code, 1);
  EXPECT_THAT(set.output, HasSubstr("cannot be written"));
  fs::permissions(dir / "data", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(testing_support::readFile(db()), saved);
  EXPECT_EQ(run("prefs get Coins" + data()).output, "5000\n");
}

// The last level without upgrades is beyond the bot: it accepts a few revives and then
// declines, so the run ends with the level lost instead of reviving for ever.
TEST_F(Cli, TheBotStopsRevivingInALevelItCannotWin) {
  ASSERT_EQ(run("prefs set currentLevel 39" + data()).code, 0);
  const std::string report = (dir / "r.json").string();
  const ProcessResult r =
      run("--headless --bot --levels 1 --bot-shop no --seed 1 --report " + report + data());
  ASSERT_EQ(r.code, 0) << r.output.substr(0, 2000);
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in);
  ASSERT_EQ(j["levels"].size(), 1u);
  EXPECT_EQ(j["levels"][0]["outcome"], "lost");
  EXPECT_EQ(j["levels"][0]["revives"], app::BotOptions{}.maxRevivesPerLevel);
}

}  // namespace
