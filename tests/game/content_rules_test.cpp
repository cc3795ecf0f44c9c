// Content check of the game's classes: the field rules and the game's validators (levels that
// cannot be won, guns whose upgrades stop them firing, the build list). A minimal project that
// passes gets one bad file per case, and exactly the expected problems come back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content/content_library.h"
#include "game/level/level_controller.h"
#include "game/register.h"
#include "game/state/gun_specifications.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// Builds a small valid project, puts one broken file into it and compares the complete list of
// problems the content library reports. GameContent's constructor registers the game's classes and
// checks and adds the files every project needs; a test then adds its own file, or replaces one by
// using the same path, and calls check(). The JSON helpers return content that passes, with a
// case's members appended. Comparing whole lists means that an extra problem fails a case just as
// a missing one does. The last test needs no project: it applies the same field rules to freshly
// created objects.
const char* const kBuildList =
    R"({"scenes": ["Startup", "MainMenu", "GamePlay", "ZE_1", "ZE_2", "ZE_3", "ZE_4"]})";
// The SceneSwitch_Valdrin is what lets this scene pass; without one the build list check reports
// that the menu is never reached.
const char* const kStartup =
    R"({"objects": [{"name": "Switch", "components": [{"class": "SceneSwitch_Valdrin"}]}]})";

// Each test gets its own folder, registry and library, so files added by one case are never seen
// by another.
class GameContent : public testing_support::WorldFixture {
 protected:
  GameContent() {
    // The process id and the test's name keep test processes that run at the same time out of each
    // other's folders.
    root = fs::path(::testing::TempDir()) /
           ("lc_rules_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name of a parameterised test contains a slash, so root can be more than one level deep
    // and all levels have to be created.
    fs::create_directories(root / "input");
    // Overwriting is allowed so that a file left by an earlier run under the same name does not
    // make the constructor throw.
    fs::copy_file(fs::path(LC_TEST_CONTENT_DIR) / "input" / "bindings.json",
                  root / "input" / "bindings.json", fs::copy_options::overwrite_existing);
    game::registerClasses(registry);
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, root);
    world->setService(lib);
    // Adds the game's own validators to the field rules; the checks of kill targets, gun upgrades
    // and the build list depend on this call.
    game::addContentChecks(*lib);
    lib->addFile("build.json", kBuildList);
    lib->addFile("scenes/Startup.json", kStartup);
    for (const char* s : {"MainMenu", "GamePlay", "ZE_1", "ZE_2", "ZE_3", "ZE_4"})
      lib->addFile(std::string("scenes/") + s + ".json", R"({"objects": []})");
    // The enemy that levelJson() names as template:enemies/Z; the reference needs a file to point
    // to.
    lib->addFile("templates/enemies/Z.json", R"({"name": "Z"})");
  }
  ~GameContent() override {
    std::error_code ec;
    // The form with an error code does not throw on a file system error, which in a destructor
    // would end the program.
    fs::remove_all(root, ec);
  }
  // Keeps the order in which the library reports, and the tests compare in that order, so a case
  // with two problems must list them in the same sequence.
  std::vector<std::string> check() {
    std::vector<std::string> out;
    for (const engine::ContentError& e : lib->checkAll()) out.push_back(e.text());
    return out;
  }
  fs::path root;
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

/// A level template that passes, with `level` and `wave` (JSON members) added to its controller
/// and its one ground wave.
std::string levelJson(const std::string& level, const std::string& wave = "") {
  // The extra members come after the standard ones, so a case may repeat a key: with
  // "enemiesToKill": 0 appended to "enemiesToKill": 1 the later value counts, and the expected
  // message says "found 0". The comma is written only if there is something to add. Left as it is,
  // the wave spawns one enemy, just enough for the kill target of 1.
  return R"({"name": "L", "components": [{"class": "LevelController", "enemiesToKill": 1,
      "enemiesWaves": [{"enemiesPrefabs": ["template:enemies/Z"],
                        "pointsToInstantiateGroundEnemies": ["./Lane"]
                        )" +
         (wave.empty() ? "" : ", " + wave) + "}]" + (level.empty() ? "" : ", " + level) +
         R"(}], "children": [{"name": "Lane"}]})";
}

// The gun passes as it stands: at speed level 5 the interval is 300 - 5 * 20 = 200 ms and at
// reload level 5 the reload takes 1500 - 5 * 100 = 1000 ms. A repeated key overrides the earlier
// one, as in levelJson(). The fields must not be empty, because a comma is already written before
// them.
std::string gunJson(const std::string& fields) {
  return R"({"class": "GunSpecifications", "gunName": "G", "initialSpeed": 300,
             "initialSpeedIncrementalValue": 20, "maxSpeedLevels": 5, "initialReloadTime": 1500,
             "initialReloadTimeIncrementalValue": -100, "maxReloadLevels": 5, )" +
         fields + "}";
}

// One object named T with a single component; fields must hold at least one member, since the
// comma before it is fixed.
std::string componentJson(const std::string& cls, const std::string& fields) {
  return R"({"name": "T", "components": [{"class": ")" + cls + "\", " + fields + "}]}";
}

// The baseline for the cases below: because the unchanged helpers report nothing, a problem in a
// case comes from the member it changed.
TEST_F(GameContent, TheMinimalProjectAndAGoodLevelAndGunPass) {
  lib->addFile("templates/levels/L.json", levelJson(""));
  lib->addFile("assets/guns/G.json", gunJson(R"("GunPrice": 100)"));
  EXPECT_THAT(check(), ElementsAreArray(std::vector<std::string>{}));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its suite. The problems are full texts, in the order reported.
struct RuleCase {
  const char* name;
  std::string file;
  std::string json;
  std::vector<std::string> problems;
};

// Makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public GameContent, public ::testing::WithParamInterface<RuleCase> {};

// The file joins a project that is otherwise valid, so the list must hold the case's problems and
// nothing else.
TEST_P(Rules, ReportExactlyTheBrokenValue) {
  lib->addFile(GetParam().file, GetParam().json);
  EXPECT_THAT(check(), ElementsAreArray(GetParam().problems));
}

const std::string kLevel = "templates/levels/L.json";
// Ends after the class name and its dot, as each level problem lies in the LevelController.
const std::string kLevelAt = "templates/levels/L.json: L: LevelController.";
const std::string kGun = "assets/guns/G.json";
const std::string kGunAt = "assets/guns/G.json: ";
const std::string kThing = "templates/T.json";
// Stops before the class name, because the cases that use it each name their own component.
const std::string kThingAt = "templates/T.json: T: ";

// Field ranges come first, then the rules that look at several fields. A value out of range is
// reported once: a wave of 0 enemies also falls short of the kill target 1, yet only the range
// problem is expected. TooFewEnemiesForTheTarget keeps every field in range and fails on the sum,
// 1 enemy against a target of 5. The aircraft case shows that planeEnemiesWaves are checked like
// the ground waves, under their own name and index.
INSTANTIATE_TEST_SUITE_P(
    Levels, Rules,
    ::testing::Values(
        RuleCase{"NoKillTarget",
                 kLevel,
                 levelJson(R"("enemiesToKill": 0)", R"("enemiesCountForThisWave": 10)"),
                 {kLevelAt + "enemiesToKill: must be from 1 to 10000, found 0"}},
        RuleCase{"NegativeKillTarget",
                 kLevel,
                 levelJson(R"("enemiesToKill": -3)", R"("enemiesCountForThisWave": 10)"),
                 {kLevelAt + "enemiesToKill: must be from 1 to 10000, found -3"}},
        RuleCase{"NobodyAtATime",
                 kLevel,
                 levelJson(R"("maxEnemiesAtATime": 0)"),
                 {kLevelAt + "maxEnemiesAtATime: must be from 1 to 1000, found 0"}},
        RuleCase{"NegativeFirstWait",
                 kLevel,
                 levelJson(R"("startingEnemyWaveWaitTime": -1)"),
                 {kLevelAt + "startingEnemyWaveWaitTime: must be from 0 to 3600, found -1"}},
        RuleCase{"WaveOfNobody",
                 kLevel,
                 levelJson("", R"("enemiesCountForThisWave": 0)"),
                 {kLevelAt + "enemiesWaves[0].enemiesCountForThisWave: must be from 1 to 10000, "
                             "found 0"}},
        RuleCase{"NoWaitBetweenEnemies",
                 kLevel,
                 levelJson("", R"("waitTimeBtwEnemies": 0)"),
                 {kLevelAt + "enemiesWaves[0].waitTimeBtwEnemies: must be above 0 and at most "
                             "3600, found 0"}},
        RuleCase{"NegativeWaitBeforeNextWave",
                 kLevel,
                 levelJson("", R"("waitTimeBeforeNextWave": -5)"),
                 {kLevelAt + "enemiesWaves[0].waitTimeBeforeNextWave: must be above 0 and at "
                             "most 3600, found -5"}},
        RuleCase{"TooFewEnemiesForTheTarget",
                 kLevel,
                 levelJson(R"("enemiesToKill": 5)"),
                 {kLevelAt + "enemiesToKill: the waves spawn 1 enemies in all, fewer than the "
                             "kill target 5: the level can never be won"}},
        RuleCase{"WaveWithoutTemplates",
                 kLevel,
                 R"({"name": "L", "components": [{"class": "LevelController", "enemiesToKill": 1,
                     "enemiesWaves": [{"pointsToInstantiateGroundEnemies": ["./Lane"]}]}],
                     "children": [{"name": "Lane"}]})",
                 {kLevelAt + "enemiesWaves[0]: has no enemy templates: it spawns nothing"}},
        RuleCase{"AircraftWithoutSpawnPoints",
                 kLevel,
                 levelJson(R"("planeEnemiesWaves": [{"enemiesPrefabs": ["template:enemies/Z"]}])"),
                 {kLevelAt + "planeEnemiesWaves[0]: has no spawn points: it spawns nothing"}},
        RuleCase{"BossFlagWithoutBoss",
                 kLevel,
                 levelJson(R"("isBossInThisLevel": true)"),
                 {kLevelAt + "boss: isBossInThisLevel is set but there is no boss template"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The upgrade rules are tested at the highest level. The speed step is subtracted: 300 - 5 * 60 =
// 0 ms, which is refused because the interval must stay above 0. The reload step is added: 1500 +
// 5 * -400 = -500 ms, refused because a reload may take 0 but not less. With initialSpeed 0 the
// upgraded interval would be negative as well, but only the range problem is expected.
INSTANTIATE_TEST_SUITE_P(
    Guns, Rules,
    ::testing::Values(
        RuleCase{"NoInterval",
                 kGun,
                 gunJson(R"("initialSpeed": 0)"),
                 {kGunAt + "initialSpeed: must be above 0 and at most 60000, found 0"}},
        RuleCase{"UpgradesReachZeroInterval",
                 kGun,
                 gunJson(R"("initialSpeedIncrementalValue": 60)"),
                 {kGunAt + "initialSpeedIncrementalValue: at speed level 5 the interval between "
                           "shots is 0 ms: it must stay above 0"}},
        RuleCase{"UpgradesMakeReloadNegative",
                 kGun,
                 gunJson(R"("initialReloadTimeIncrementalValue": -400)"),
                 {kGunAt + "initialReloadTimeIncrementalValue: at reload level 5 the reload "
                           "takes -500 ms: it must not be negative"}},
        RuleCase{"LevelAboveTheMaximum",
                 kGun,
                 gunJson(R"("maxPowerLevels": 5, "powers_currentLevel": 7)"),
                 {kGunAt + "powers_currentLevel: level 7 is above the maximum 5"}},
        RuleCase{"NegativePrice",
                 kGun,
                 gunJson(R"("GunPrice": -1)"),
                 {kGunAt + "GunPrice: must be from 0 to 1000000000, found -1"}},
        RuleCase{"NegativeUpgradePrice",
                 kGun,
                 gunJson(R"("speedUpgradingInstance": {"initialValue": -10})"),
                 {kGunAt + "speedUpgradingInstance.initialValue: must be from 0 to 1000000000, "
                           "found -10"}}),
    [](const auto& info) { return std::string(info.param.name); });

// "From 0" allows zero and "above 0" does not: a zombie may have run speed 0, but a wait of 0
// seconds between attacks is refused. The particle case breaks two fields and expects both
// problems, the burst before the maximum. In the hurt sound case the null entry counts as one
// clip, so the list is too short rather than empty. 1e39 is valid JSON but exceeds the largest
// float, about 3.4e38, and is reported instead of being turned into infinity.
INSTANTIATE_TEST_SUITE_P(
    Enemies, Rules,
    ::testing::Values(
        RuleCase{"ZombieRunsBackwards",
                 kThing,
                 componentJson("ZombieAiController", R"("runSpeed": -1)"),
                 {kThingAt + "ZombieAiController.runSpeed: must be from 0 to 100, found -1"}},
        RuleCase{"ZombieAttacksEveryFrame",
                 kThing,
                 componentJson("ZombieAiController", R"("attackWaitTime": 0)"),
                 {kThingAt + "ZombieAiController.attackWaitTime: must be above 0 and at most "
                             "3600, found 0"}},
        RuleCase{"ZombieBornDead",
                 kThing,
                 componentJson("ZombieAiController", R"("health": 0)"),
                 {kThingAt + "ZombieAiController.health: must be above 0 and at most "
                             "1000000000, found 0"}},
        RuleCase{"ZombieAnimatorTypeOutOfTable",
                 kThing,
                 componentJson("ZombieAiController", R"("animatorType": 9)"),
                 {kThingAt + "ZombieAiController.animatorType: must be from 0 to 6, found 9"}},
        RuleCase{"NegativeDamage",
                 kThing,
                 componentJson("ZombieAiController", R"("hittingPower": -10)"),
                 {kThingAt + "ZombieAiController.hittingPower: must be from 0 to 1000000, "
                             "found -10"}},
        RuleCase{"GunshipFiresEveryFrame",
                 kThing,
                 componentJson("MissileAttack", R"("shootWaitTime": 0)"),
                 {kThingAt + "MissileAttack.shootWaitTime: must be above 0 and at most 3600, "
                             "found 0"}},
        RuleCase{"AutoFireWithoutInterval",
                 kThing,
                 componentJson("AutoFireTrigger", R"("waitTime": -1)"),
                 {kThingAt + "AutoFireTrigger.waitTime: must be above 0 and at most 3600, "
                             "found -1"}},
        RuleCase{"ProbeWithoutTimeOut",
                 kThing,
                 componentJson("CheckInternetPing_Valdrin", R"("timeOut": 0)"),
                 {kThingAt + "CheckInternetPing_Valdrin.timeOut: must be above 0 and at most "
                             "60, found 0"}},
        RuleCase{"ParticlesInTheBillions",
                 kThing,
                 componentJson("ParticleSystem",
                               R"("maxParticles": 2000000000, "bursts": [{"count": 2000000000}])"),
                 {kThingAt + "ParticleSystem.bursts[0].count: must be from 0 to 100000, found "
                             "2000000000",
                  kThingAt + "ParticleSystem.maxParticles: must be from 0 to 100000, found "
                             "2000000000"}},
        RuleCase{"ABodyWithOneHurtSound",
                 kThing,
                 componentJson("playercontroller", R"("hurtsounds": [null])"),
                 {kThingAt + "playercontroller.hurtsounds: holds 1 clip(s): at least two are "
                             "needed, else no hurt sound plays"}},
        RuleCase{"FloatBeyondRange",
                 kThing,
                 componentJson("ZombieAiController", R"("stopingDistance": 1e39)"),
                 {kThingAt + "ZombieAiController.stopingDistance: 1e+39 is out of the range of a "
                             "number (-3.4e38 to 3.4e38)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The problems are written without their common prefix, which the test adds.
struct BuildListCase {
  const char* name;
  const char* buildList;
  const char* startup;  // scenes/Startup.json
  std::vector<std::string> problems;
};

void PrintTo(const BuildListCase& c, std::ostream* os) { *os << c.name; }

class BuildLists : public GameContent, public ::testing::WithParamInterface<BuildListCase> {};

TEST_P(BuildLists, NeedTheScenesTheGameLoads) {
  // Both files already exist from the constructor; adding them again under the same path replaces
  // them.
  lib->addFile("build.json", GetParam().buildList);
  lib->addFile("scenes/Startup.json", GetParam().startup);
  std::vector<std::string> expected;
  // Problems of the start-up scene carry this prefix too, since they are found while the build
  // list is checked.
  for (const std::string& p : GetParam().problems) expected.push_back("build.json: scenes: " + p);
  EXPECT_THAT(check(), ElementsAreArray(expected));
}

// The position and the presence of a scene are separate rules. With MainMenu at index 2 only the
// position is wrong; with no MainMenu at all both problems come, the position first. An empty list
// gives a single problem and not one for each scene it lacks. In GamePlayFirst all scenes loaded
// by name are there and MainMenu is at index 1, so only the wrong first scene is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildLists,
    ::testing::Values(
        BuildListCase{"Complete", kBuildList, kStartup, {}},
        BuildListCase{"Empty",
                      R"({"scenes": []})",
                      kStartup,
                      {"the build list is empty: the game starts with the scene at build index 0"}},
        BuildListCase{
            "MenuNotAtIndexOne",
            R"({"scenes": ["Startup", "GamePlay", "MainMenu", "ZE_1", "ZE_2", "ZE_3", "ZE_4"]})",
            kStartup,
            {"build index 1 must be \"MainMenu\": the start-up scene switches to it"}},
        BuildListCase{"EnvironmentMissing",
                      R"({"scenes": ["Startup", "MainMenu", "GamePlay", "ZE_1", "ZE_2", "ZE_4"]})",
                      kStartup,
                      {"scene \"ZE_3\" is missing: the game loads it by name"}},
        BuildListCase{"NoMenuAtAll",
                      R"({"scenes": ["Startup", "GamePlay", "ZE_1", "ZE_2", "ZE_3", "ZE_4"]})",
                      kStartup,
                      {"build index 1 must be \"MainMenu\": the start-up scene switches to it",
                       "scene \"MainMenu\" is missing: the game loads it by name"}},
        BuildListCase{
            "GamePlayFirst",
            R"({"scenes": ["GamePlay", "MainMenu", "ZE_1", "ZE_2", "ZE_3", "ZE_4"]})",
            kStartup,
            {"build index 0 is \"GamePlay\": it must be the start-up scene, which leads to "
             "\"MainMenu\""}},
        BuildListCase{"StartupThatNeverLeaves",
                      kBuildList,
                      R"({"objects": [{"name": "Logo"}]})",
                      {"the start-up scene \"Startup\" (build index 0) has no SceneSwitch_Valdrin: "
                       "the game would never reach \"MainMenu\""}}),
    [](const auto& info) { return std::string(info.param.name); });

/// Values a class starts with keep its own rules: a field left out of a file is never a value
/// content check would refuse.
TEST(GameClasses, DefaultsKeepTheirOwnRules) {
  engine::ClassRegistry registry;
  game::registerClasses(registry);
  // Counts the classes really examined, for the check after the loop.
  size_t checked = 0;
  for (const engine::ClassInfo* cls : registry.all()) {
    // Adds the class name to each failure below, as the problem itself only says where inside the
    // object it lies.
    SCOPED_TRACE(cls->name);
    std::vector<engine::RuleProblem> problems;
    if (cls->createComponent) {
      // Created directly, without a game object or a world, so its fields hold just the values the
      // class gives them.
      std::unique_ptr<engine::Component> c = cls->createComponent();
      problems = engine::ruleProblems(*cls, c.get());
    } else if (cls->createAsset) {
      std::unique_ptr<engine::Asset> a = cls->createAsset();
      problems = engine::ruleProblems(*cls, a.get());
    } else {
      // A class that can create neither a component nor an asset has no default object to examine
      // here.
      continue;
    }
    ++checked;
    // Does not stop the test, so one run lists the bad defaults of all classes.
    for (const engine::RuleProblem& p : problems) ADD_FAILURE() << p.where << ": " << p.message;
  }
  // Without this the test would also pass if the registry were empty or nearly so and the loop had
  // examined almost nothing.
  EXPECT_GT(checked, 50u);
  // Records are checked inside their owners only when the owner holds one; these are in lists.
  const game::Waves wave;
  // Checks a default wave by itself, because a default level holds an empty list of waves and the
  // loop never reaches one.
  EXPECT_TRUE(engine::ruleProblems(engine::classInfoOf<game::Waves>(), &wave).empty());
}

}  // namespace
