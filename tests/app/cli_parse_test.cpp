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
#include "parse_command_line.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing_support::parse;
using testing_support::Parsed;

// A scratch folder holding a file, a sub-folder and a read-only sub-folder.
class CommandLine : public ::testing::Test {
 protected:
  // The members below are already set up when this body runs, so dir can be used here. GoogleTest
  // builds a new fixture for each test, so no case sees files left by another.
  CommandLine() {
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "locked");
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before a test looks at it.
    std::ofstream(dir / "file.txt") << "x";
    // With no option given, fs::permissions replaces the whole mode. Read and execute let the
    // folder be entered and listed, while the absent write bit stops files being created in it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  // Appending keeps a trailing slash, so "folder/" still ends in one, which the
  // ReportEndingInASlash case depends on.
  std::string at(const char* name) const { return (dir / name).string(); }
  // Must stay declared above dir: members are initialised in declaration order, and dir is read
  // from scratch.path().
  testing_support::TempFolder scratch{"parse"};
  const fs::path dir = scratch.path();
};

// One row of the table of refused command lines. An argument starting with "@" stands for a path
// inside the scratch folder, whose location is not known when the table is built.
struct BadCase {
  // Becomes the end of the test's name through the lambda that closes the table, so it must be
  // unique and hold only letters and digits.
  const char* name;
  std::vector<std::string> args;
  const char* option;  // named in the error line
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one CommandLine already has.
class BadArguments : public CommandLine, public ::testing::WithParamInterface<BadCase> {};

// Runs once per table row, each time with a new scratch folder. It expands the paths, parses, and
// then checks the exit code, the error text and the silence of the normal output.
TEST_P(BadArguments, GiveOneErrorLineNamingTheOptionAndANonZeroExit) {
  const BadCase& c = GetParam();
  std::vector<std::string> args;
  // "@file.txt/r.json" becomes the scratch folder's path followed by "/file.txt/r.json", with the
  // +1 skipping the mark. An empty argument does not start with "@" and passes through unchanged,
  // which the cases with empty values need.
  for (const std::string& a : c.args) args.push_back(a.starts_with("@") ? at(a.c_str() + 1) : a);
  const Parsed p = parse(args);
  // The result holds either an exit code or a parsed command. ASSERT leaves the test here, since
  // std::get<int> on the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<int>(p.result)) << "parsed although it should not";
  EXPECT_NE(std::get<int>(p.result), 0);
  EXPECT_THAT(p.err, StartsWith("lastconvoy: "));
  EXPECT_THAT(p.err, HasSubstr(c.option));
  // Counting newlines pins both ends of the rule: a message without its line end gives 0, and a
  // second message or a usage text gives more than 1.
  EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  EXPECT_EQ(p.out, "");
}

// Many rows sit just past a limit: 18446744073709551616 is 2^64, 4294967296 is 2^32, and an inset
// of 4097 is one more than the 4096 accepted further down. 1e400 overflows a double, while 1e300
// fits in one and must still be refused. Negative values are mostly joined with "=", so the
// leading dash is plainly part of the value.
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
        BadCase{"AtFrameZero", {"--screenshot", "@shot.png", "--at-frame", "0"}, "--at-frame"},
        BadCase{"AtFrameAndAt", {"--at-frame", "9", "--at", "2"}, "--at"},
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
        BadCase{"BotShopSometimes", {"--bot-shop", "sometimes"}, "--bot-shop"},
        BadCase{"WindowSizeOneNumber", {"--window-size", "1280"}, "--window-size"},
        BadCase{"WindowSizeTooSmall", {"--window-size", "12x3"}, "--window-size"},
        BadCase{"WindowSizeTooLarge", {"--window-size", "99999x720"}, "--window-size"},
        BadCase{"WindowSizeTrailing", {"--window-size", "1280x720px"}, "--window-size"},
        BadCase{"WindowSizeNoHeight", {"--window-size", "1280x"}, "--window-size"},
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
        BadCase{"MouseTouchHeadless", {"--headless", "--mouse-touch"}, "--mouse-touch"},
        BadCase{"GunNegative", {"--gun=-1"}, "--gun"},
        BadCase{"GunPastTheSlots", {"--gun", "64"}, "--gun"},
        BadCase{"GunText", {"--gun", "minigun"}, "--gun"},
        BadCase{"GunEmpty", {"--gun", ""}, "--gun"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, APortraitWindowSizeIsTaken) {
  const Parsed p = parse({"--window-size", "720x1280"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(p.result)) << p.err;
  // The two numbers differ, so swapping width and height, or forcing landscape, would show.
  EXPECT_EQ(std::get<app::ParsedCommand>(p.result).options.windowWidth, 720);
  EXPECT_EQ(std::get<app::ParsedCommand>(p.result).options.windowHeight, 1280);
}

TEST_F(CommandLine, AScreenshotByFrameIsTaken) {
  // at() is called directly because the "@" mark is expanded only in BadArguments.
  const Parsed p = parse({"--screenshot", at("shot.png"), "--at-frame", "600"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(p.result)) << p.err;
  EXPECT_EQ(std::get<app::ParsedCommand>(p.result).options.screenshotFrame, 600);
}

TEST_F(CommandLine, AReportInAReadOnlyFolderIsRefused) {
  // The effective user id is the one that decides file access. For root the mode set in the
  // constructor refuses nothing, so the parse would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const Parsed p = parse({"--headless", "--report", at("locked/r.json")});
  ASSERT_TRUE(std::holds_alternative<int>(p.result));
  EXPECT_THAT(p.err, HasSubstr("--report"));
  // The message must give the cause as well as the option, so that a locked folder can be told
  // from a missing one.
  EXPECT_THAT(p.err, HasSubstr("read-only"));
}

// Several values are chosen for their edges: 4294967295 is 2^32 - 1, the largest seed, and 300
// does not fit in a byte. The data folder does not exist yet and is accepted, whereas DataDirAFile
// shows that a file in its place is not.
TEST_F(CommandLine, GoodValuesLandInTheOptions) {
  const Parsed p =
      parse({"--headless", "--bot", "--seconds", "2.5", "--seed", "4294967295", "--levels", "300",
             "--report", at("r.json"), "--data-dir", at("new-data"), "--bot-revive", "no",
             "--bot-shop", "no", "--input-script", at("file.txt")});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(p.result)) << p.err;
  const app::ParsedCommand& c = std::get<app::ParsedCommand>(p.result);
  EXPECT_EQ(c.kind, app::CommandKind::Game);
  EXPECT_TRUE(c.options.headless && c.options.bot);
  // 2.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(c.options.seconds, 2.5);
  // Stays unset because only --seconds was given; the two options exclude each other, as
  // FramesAndSeconds shows.
  EXPECT_FALSE(c.options.frames);
  EXPECT_EQ(c.options.seed, 4294967295u);
  EXPECT_TRUE(c.options.seedGiven);
  EXPECT_EQ(c.options.botLevels, 300);
  EXPECT_FALSE(c.options.botRevive);
  EXPECT_FALSE(c.options.botShop);
  EXPECT_EQ(c.options.report, dir / "r.json");
  EXPECT_EQ(c.options.dataDir, dir / "new-data");
  EXPECT_EQ(c.options.windowWidth, 1280) << "the default window";
  EXPECT_EQ(c.options.windowHeight, 720);
  // The file holds just "x", so parsing accepts a script by its path and leaves its contents
  // unjudged.
  EXPECT_EQ(c.options.inputScript, dir / "file.txt");
  EXPECT_FALSE(fs::exists(dir / "r.json")) << "parsing writes nothing";
  EXPECT_FALSE(fs::exists(dir / "new-data"));
  EXPECT_EQ(p.err, "");
}

TEST_F(CommandLine, AGunIndexLandsInTheOptionsAndNoneByDefault) {
  const Parsed gun = parse({"--headless", "--gun", "6"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(gun.result)) << gun.err;
  EXPECT_EQ(std::get<app::ParsedCommand>(gun.result).options.gun, 6);
  const Parsed none = parse({"--headless"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(none.result)) << none.err;
  // An empty optional keeps "no gun asked for" apart from index 0.
  EXPECT_FALSE(std::get<app::ParsedCommand>(none.result).options.gun.has_value());
}

TEST_F(CommandLine, PhoneStandInsLandInTheOptions) {
  // The four insets all differ, so a mixed-up order would fail the comparison, and 4096 is the
  // largest value taken. --headless is left out because --mouse-touch is refused beside it.
  const Parsed p = parse({"--safe-area", "96,0,48,4096", "--mouse-touch"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(p.result)) << p.err;
  const app::RunOptions& o = std::get<app::ParsedCommand>(p.result).options;
  EXPECT_EQ(o.safeAreaInsets, (engine::ScreenInsets{96, 0, 48, 4096}));
  EXPECT_TRUE(o.mouseAsTouch);
  // Four zeros are valid input and must count as no insets at all.
  const Parsed plain = parse({"--headless", "--safe-area", "0,0,0,0"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(plain.result)) << plain.err;
  EXPECT_FALSE(std::get<app::ParsedCommand>(plain.result).options.safeAreaInsets.any());
  EXPECT_FALSE(std::get<app::ParsedCommand>(plain.result).options.mouseAsTouch);
}

TEST_F(CommandLine, FramesTakeTheWhole64BitRangeAndTheToolCommandsAreRecognised) {
  // 9223372036854775807 is 2^63 - 1, the top of a signed 64-bit integer; a detour through double
  // would round it and miss INT64_MAX.
  const Parsed frames = parse({"--headless", "--frames", "9223372036854775807"});
  ASSERT_TRUE(std::holds_alternative<app::ParsedCommand>(frames.result)) << frames.err;
  EXPECT_EQ(std::get<app::ParsedCommand>(frames.result).options.frames, INT64_MAX);
  EXPECT_FALSE(std::get<app::ParsedCommand>(frames.result).options.seedGiven);

  // The words after "prefs" are taken by position as action, key and value, with options allowed
  // after them. The value is still the text "5" at this stage.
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
    // An exit code in the result does not by itself mean failure: 0 says the request was answered
    // and there is nothing left to run.
    EXPECT_EQ(std::get<int>(p.result), 0);
    EXPECT_THAT(p.out, HasSubstr(std::string(flag) == "--help" ? "--seconds" : "lastconvoy"));
    EXPECT_EQ(p.err, "");
  }
}

TEST_F(CommandLine, NoArgumentsAtAllAndNullEntriesAreHandled) {
  std::ostringstream out, err;
  // Called directly, since parse() takes a list of strings and cannot express a null argv or a
  // null entry.
  const app::ParseResult none = app::parseCommandLine(0, nullptr, out, err);
  // std::get<int> is reached only when the first test is false, so it cannot throw here; an exit
  // code other than 1 fails.
  EXPECT_TRUE(std::holds_alternative<app::ParsedCommand>(none) ||
              std::get<int>(none) == 1);  // 1: no content folder found beside the test
  const char* argv[] = {"lastconvoy", nullptr};
  // The count of 2 includes the null pointer as a real argument, unlike the usual terminator that
  // lies past the count. It must end in an exit code instead of being read as a string.
  const app::ParseResult empty = app::parseCommandLine(2, argv, out, err);
  EXPECT_TRUE(std::holds_alternative<int>(empty));
}

}  // namespace
