// The command line parsed in-process: every bad value gets one error line naming its option and
// a non-zero exit code, good values land in the options, and nothing is run or written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Parsed {
  app::ParseResult result;
  std::string out, err;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "lastconvoy");
  // A content folder is always named, so the parse does not depend on where the tests run.
  args.insert(args.end(), {"--content-dir", LC_TEST_CONTENT_DIR});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  app::ParseResult r = app::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {std::move(r), out.str(), err.str()};
}

// A scratch folder holding a file, a sub-folder and a read-only sub-folder.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    dir = fs::temp_directory_path() / ("lc-parse-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "locked");
    std::ofstream(dir / "file.txt") << "x";
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  ~CommandLine() override {
    fs::permissions(dir / "locked", fs::perms::owner_all);
    fs::remove_all(dir);
  }
  std::string at(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* option;  // named in the error line
};

class BadArguments : public CommandLine, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadArguments, GiveOneErrorLineNamingTheOptionAndANonZeroExit) {
  const BadCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a.starts_with("@") ? at(a.c_str() + 1) : a);
  const Parsed p = parse(args);
  ASSERT_TRUE(std::holds_alternative<int>(p.result)) << "parsed although it should not";
  EXPECT_NE(std::get<int>(p.result), 0);
  EXPECT_THAT(p.err, StartsWith("lastconvoy: "));
  EXPECT_THAT(p.err, HasSubstr(c.option));
  EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  EXPECT_EQ(p.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(
        BadCase{"SecondsNaN", {"--headless", "--seconds", "nan"}, "--seconds"},
        BadCase{"SecondsInfinite", {"--headless", "--seconds", "inf"}, "--seconds"},
        BadCase{"SecondsNegative", {"--headless", "--seconds=-3"}, "--seconds"},
        BadCase{"SecondsZero", {"--headless", "--seconds", "0"}, "--seconds"},
        BadCase{"SecondsHuge", {"--headless", "--seconds", "1e300"}, "--seconds"},
        BadCase{"SecondsPastDouble", {"--headless", "--seconds", "1e400"}, "--seconds"},
        BadCase{"SecondsText", {"--headless", "--seconds", "5s"}, "--seconds"},
        BadCase{"FramesPast64Bits", {"--headless", "--frames", "18446744073709551616"}, "--frames"},
        BadCase{"FramesNegative", {"--headless", "--frames=-3"}, "--frames"},
        BadCase{"FramesZero", {"--headless", "--frames", "0"}, "--frames"},
        BadCase{"FramesFraction", {"--headless", "--frames", "2.5"}, "--frames"},
        BadCase{"FramesAndSeconds", {"--frames", "5", "--seconds", "5"}, "--frames"},
        BadCase{"AtNaN", {"--screenshot", "@shot.png", "--at", "nan"}, "--at"},
        BadCase{"AtNegative", {"--screenshot", "@shot.png", "--at=-1"}, "--at"},
        BadCase{"LevelsZero", {"--bot", "--levels", "0"}, "--levels"},
        BadCase{"LevelsPast32Bits", {"--bot", "--levels", "4294967296"}, "--levels"},
        BadCase{"SeedNegative", {"--seed=-1"}, "--seed"},
        BadCase{"SeedPast32Bits", {"--seed", "4294967296"}, "--seed"},
        BadCase{"SeedEmpty", {"--seed", ""}, "--seed"},
        BadCase{"DataDirEmpty", {"--data-dir", ""}, "--data-dir"},
        BadCase{"DataDirAFile", {"--data-dir", "@file.txt"}, "--data-dir"},
        BadCase{"DataDirEmptyForPrefs", {"prefs", "dump", "--data-dir", ""}, "--data-dir"},
        BadCase{"SceneEmpty", {"--scene", ""}, "--scene"},
        BadCase{"ReportInAMissingFolder", {"--report", "@missing/r.json"}, "--report"},
        BadCase{"ReportAFolder", {"--report", "@folder"}, "--report"},
        BadCase{"ReportEndingInASlash", {"--report", "@folder/"}, "--report"},
        BadCase{"ReportUnderAFile", {"--report", "@file.txt/r.json"}, "--report"},
        BadCase{"ReportEmpty", {"--report", ""}, "--report"},
        BadCase{"ScreenshotInAMissingFolder", {"--screenshot", "@missing/s.png"}, "--screenshot"},
        BadCase{"BotReviveMaybe", {"--bot-revive", "maybe"}, "--bot-revive"},
        BadCase{"InputScriptMissing", {"--input-script", "@missing.json"}, "--input-script"},
        BadCase{"InputScriptAFolder", {"--input-script", "@folder"}, "--input-script"},
        BadCase{"UnknownOption", {"--speed", "3"}, "--speed"},
        BadCase{"SafeAreaThreeInsets", {"--safe-area", "10,0,10"}, "--safe-area"},
        BadCase{"SafeAreaFiveInsets", {"--safe-area", "10,0,10,0,5"}, "--safe-area"},
        BadCase{"SafeAreaNegative", {"--safe-area", "10,-1,10,0"}, "--safe-area"},
        BadCase{"SafeAreaHuge", {"--safe-area", "10,0,4097,0"}, "--safe-area"},
        BadCase{"SafeAreaFraction", {"--safe-area", "10.5,0,10,0"}, "--safe-area"},
        BadCase{"SafeAreaSpaces", {"--safe-area", "10, 0,10,0"}, "--safe-area"},
        BadCase{"SafeAreaTrailingComma", {"--safe-area", "10,0,10,0,"}, "--safe-area"},
        BadCase{"SafeAreaEmpty", {"--safe-area", ""}, "--safe-area"},
        BadCase{"MouseTouchHeadless", {"--headless", "--mouse-touch"}, "--mouse-touch"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, AReportInAReadOnlyFolderIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const Parsed p = parse({"--headless", "--report", at("locked/r.json")});
  ASSERT_TRUE(std::holds_alternative<int>(p.result));
  EXPECT_THAT(p.err, HasSubstr("--report"));
  EXPECT_THAT(p.err, HasSubstr("read-only"));
}

TEST_F(CommandLine, GoodValuesLandInTheOptions) {
  const Parsed p = parse({"--headless", "--bot", "--seconds", "2.5", "--seed", "4294967295",
                          "--levels", "300", "--report", at("r.json"), "--data-dir", at("new-data"),
                          "--bot-revive", "no", "--input-script", at("file.txt")});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(p.result)) << p.err;
  const app::ParsedCommand& c = std::get<app::ParsedCommand>(p.result);
  EXPECT_EQ(c.kind, app::CommandKind::Game);
  EXPECT_TRUE(c.options.headless && c.options.bot);
  EXPECT_EQ(c.options.seconds, 2.5);
  EXPECT_FALSE(c.options.frames);
  EXPECT_EQ(c.options.seed, 4294967295u);
  EXPECT_TRUE(c.options.seedGiven);
  EXPECT_EQ(c.options.botLevels, 300);
  EXPECT_FALSE(c.options.botRevive);
  EXPECT_EQ(c.options.report, dir / "r.json");
  EXPECT_EQ(c.options.dataDir, dir / "new-data");
  EXPECT_EQ(c.options.inputScript, dir / "file.txt");
  EXPECT_FALSE(fs::exists(dir / "r.json")) << "parsing writes nothing";
  EXPECT_FALSE(fs::exists(dir / "new-data"));
  EXPECT_EQ(p.err, "");
}

TEST_F(CommandLine, PhoneStandInsLandInTheOptions) {
  const Parsed p = parse({"--safe-area", "96,0,48,4096", "--mouse-touch"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(p.result)) << p.err;
  const app::RunOptions& o = std::get<app::ParsedCommand>(p.result).options;
  EXPECT_EQ(o.safeAreaInsets, (engine::ScreenInsets{96, 0, 48, 4096}));
  EXPECT_TRUE(o.mouseAsTouch);
  const Parsed plain = parse({"--headless", "--safe-area", "0,0,0,0"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(plain.result)) << plain.err;
  EXPECT_FALSE(std::get<app::ParsedCommand>(plain.result).options.safeAreaInsets.any());
  EXPECT_FALSE(std::get<app::ParsedCommand>(plain.result).options.mouseAsTouch);
}

TEST_F(CommandLine, FramesTakeTheWhole64BitRangeAndTheToolCommandsAreRecognised) {
  const Parsed frames = parse({"--headless", "--frames", "9223372036854775807"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(frames.result)) << frames.err;
  EXPECT_EQ(std::get<app::ParsedCommand>(frames.result).options.frames, INT64_MAX);
  EXPECT_FALSE(std::get<app::ParsedCommand>(frames.result).options.seedGiven);

  const Parsed prefs = parse({"prefs", "set", "Coins", "5", "--data-dir", at("d")});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(prefs.result)) << prefs.err;
  const app::ParsedCommand& c = std::get<app::ParsedCommand>(prefs.result);
  EXPECT_EQ(c.kind, app::CommandKind::Prefs);
  EXPECT_EQ(c.prefs.action, "set");
  EXPECT_EQ(c.prefs.key, "Coins");
  EXPECT_EQ(c.prefs.value, "5");

  const Parsed check = parse({"content", "check"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(check.result)) << check.err;
  EXPECT_EQ(std::get<app::ParsedCommand>(check.result).kind, app::CommandKind::ContentCheck);
}

TEST_F(CommandLine, HelpAndVersionGoToOutAndExitZero) {
  for (const char* flag : {"--help", "--version"}) {
    const Parsed p = parse({flag});
    ASSERT_TRUE(std::holds_alternative<int>(p.result)) << flag;
    EXPECT_EQ(std::get<int>(p.result), 0);
    EXPECT_THAT(p.out, HasSubstr(std::string(flag) == "--help" ? "--seconds" : "lastconvoy"));
    EXPECT_EQ(p.err, "");
  }
}

TEST_F(CommandLine, NoArgumentsAtAllAndNullEntriesAreHandled) {
  std::ostringstream out, err;
  const app::ParseResult none = app::parseCommandLine(0, nullptr, out, err);
  EXPECT_TRUE(std::holds_alternative<app::ParsedCommand>(none) ||
              std::get<int>(none) == 1);  // 1: no content folder found beside the test
  const char* argv[] = {"lastconvoy", nullptr};
  const app::ParseResult empty = app::parseCommandLine(2, argv, out, err);
  EXPECT_TRUE(std::holds_alternative<int>(empty));
}

}  // namespace
