// Bindings files (the shipped defaults, bad entries, the player's override) and input scripts
// read from JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::BindingTable;
using engine::Input;
using engine::InputFileError;
using engine::Key;

// Joined at compile time from the content directory, so the tests read the real shipped file.
// Changing a key, name, scale or smoothing there can break the tables of expectations below.
const fs::path kDefaults = fs::path(LC_TEST_CONTENT_DIR) / "input" / "bindings.json";

// Flattens each error to its one-line form, "file: entry: message", with the entry left out where
// there is none. Whole lists can then be compared, order included, by a single EXPECT_EQ and
// printed readably when an assertion fails.
std::vector<std::string> texts(const std::vector<InputFileError>& errors) {
  std::vector<std::string> out;
  for (const auto& e : errors) out.push_back(e.text());
  return out;
}

// Gives each test its own world and a reference to that world's Input, so a table handed to
// setBindings is what the following calls to frames() read through.
class Bindings : public testing_support::WorldFixture {
 protected:
  // The base fixture is constructed before the members, which is why world can already be
  // dereferenced here.
  Bindings() : input(Input::of(*world)) {}

  // Passing nullopt means that no player's file takes part. The ASSERT ends only this helper when
  // it fails: the calling test goes on, with whatever bindings Input had before.
  void loadDefaults() {
    BindingTable table;
    std::vector<InputFileError> errors;
    ASSERT_TRUE(engine::loadBindingFiles(kDefaults, std::nullopt, table, log, &errors));
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(texts(errors));
    input.setBindings(std::move(table));
  }
  // A fresh folder for files written by one test.
  fs::path tempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The running test's name keeps the folders of different tests apart, so they can't see each
    // other's files.
    fs::path dir = fs::path(::testing::TempDir()) / (std::string("lc_bindings_") + info->name());
    // Clears what an earlier run left behind. Without it, a file from that run could stand where a
    // test expects none.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a loader opens it.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  Input& input;
};

// One name is read both as a button and as an axis, so a case checks the mapping and the sign of
// its scale together.
struct KeyCase {
  Key key;
  const char* name;
  float raw;  // expected raw value of the name while the key is held
};

TEST_F(Bindings, ShippedDefaultsMapDesktopKeysToTheGamesNames) {
  loadDefaults();
  // Opposite directions share one name and differ only in sign: W and the up arrow give 1, S and
  // the down arrow give -1.
  const KeyCase cases[] = {{Key::W, "Vertical", 1},
                           {Key::S, "Vertical", -1},
                           {Key::UpArrow, "Vertical", 1},
                           {Key::DownArrow, "Vertical", -1},
                           {Key::D, "Horizontal", 1},
                           {Key::A, "Horizontal", -1},
                           {Key::LeftArrow, "Horizontal", -1},
                           {Key::RightArrow, "Horizontal", 1},
                           {Key::R, "Reload", 1},
                           {Key::G, "ThrowGrenade", 1},
                           {Key::V, "Melee", 1},
                           {Key::Tab, "Inventory", 1},
                           {Key::Space, "Jump", 1},
                           {Key::C, "Crouch", 1},
                           {Key::LeftShift, "Fire2", 1},
                           {Key::Escape, "Back", 1}};
  // Each key is released before the next case begins. If W were still held when S goes down, 1 and
  // -1 would cancel and the raw value would be 0. The raw axis is read because the smoothed one
  // has covered only part of the way after a single frame.
  for (const KeyCase& c : cases) {
    input.queue(engine::KeyEvent{c.key, true});
    frames(1);
    EXPECT_TRUE(input.getButtonDown(c.name)) << engine::keyName(c.key);
    EXPECT_FLOAT_EQ(input.getAxisRaw(c.name), c.raw) << engine::keyName(c.key);
    input.queue(engine::KeyEvent{c.key, false});
    frames(1);
    EXPECT_TRUE(input.getButtonUp(c.name)) << engine::keyName(c.key);
  }
  // This relies on Escape being the last row of the table: its release was folded in by the loop's
  // final frame, and the up state lasts one frame. A row added after it would make this check
  // fail.
  EXPECT_TRUE(input.getKeyUp(Key::Escape));  // the back key reads as a key as well
}

TEST_F(Bindings, ShippedDefaultsMapTheMouseAndController) {
  loadDefaults();
  using B = engine::ControllerButton;
  const std::pair<B, const char*> buttons[] = {{B::A, "Jump"},
                                               {B::B, "Crouch"},
                                               {B::X, "Reload"},
                                               {B::Y, "Inventory"},
                                               {B::LeftShoulder, "ThrowGrenade"},
                                               {B::RightShoulder, "Melee"},
                                               {B::LeftStick, "Fire2"}};
  for (const auto& [button, name] : buttons) {
    input.queue(engine::ControllerButtonEvent{button, true});
    frames(1);
    EXPECT_TRUE(input.getButtonDown(name)) << name;
    input.queue(engine::ControllerButtonEvent{button, false});
    frames(1);
  }
  // The press puts the pointer at (5, 5), which is the starting point for the move to (25, -5).
  // The movement is therefore 20 right and 10 down, giving 0.6 and -0.3 at 0.03 a pixel.
  input.queue(engine::PointerButtonEvent{0, true, {5, 5}});
  input.queue(engine::PointerButtonEvent{1, true, {5, 5}});
  input.queue(engine::PointerMoveEvent{{25, -5}});
  input.queue(engine::ControllerAxisEvent{engine::ControllerAxis::LeftX, -1});
  input.queue(engine::ControllerAxisEvent{engine::ControllerAxis::LeftTrigger, 1});
  frames(1);
  EXPECT_TRUE(input.getButton("Fire1"));
  EXPECT_TRUE(input.getButton("Aim"));
  // Reading the full 1 after a single frame also shows that Aim isn't smoothed, unlike Horizontal
  // below.
  EXPECT_FLOAT_EQ(input.getAxis("Aim"), 1);         // trigger and button together stay at 1
  EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 0.6f);  // 20 pixels x 0.03
  EXPECT_FLOAT_EQ(input.getAxis("Mouse Y"), -0.3f);
  EXPECT_FLOAT_EQ(input.getAxisRaw("Horizontal"), -1);
  EXPECT_LT(input.getAxis("Horizontal"), 0);
  // With a smoothing of 3 units per second, one frame at 60 frames per second moves the axis by
  // 0.05, so the value has left 0 without getting near the raw -1.
  EXPECT_GT(input.getAxis("Horizontal"), -0.1f);  // smoothed like the keyboard
}

// The entry is raw JSON pasted into a list, and the reason is a fragment that the error message
// has to contain, not the whole message.
struct BadEntry {
  const char* entry;
  const char* reason;
};

class BadBindings : public ::testing::TestWithParam<BadEntry> {};

TEST_P(BadBindings, AreReportedWithFileAndEntryAndSkipped) {
  // The bad entry sits between two good ones. That fixes its reported index at 1 and shows that
  // parsing carries on after it, since Crouch can only be reached past the bad entry.
  const std::string json = std::string(R"({"bindings": [{"name": "Jump", "key": "Space"}, )") +
                           GetParam().entry + R"(, {"name": "Crouch", "key": "C"}]})";
  BindingTable table;
  std::vector<InputFileError> errors;
  // A bad entry doesn't make parse fail. It returns false when the document as a whole can't be
  // used, as the next test shows.
  ASSERT_TRUE(table.parse(json, "input/bindings.json", errors));
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(texts(errors));
  EXPECT_EQ(errors[0].file, "input/bindings.json");
  EXPECT_EQ(errors[0].entry, "bindings[1]");
  EXPECT_NE(errors[0].message.find(GetParam().reason), std::string::npos) << errors[0].message;
  ASSERT_EQ(table.bindings().size(), 2u);
  EXPECT_EQ(table.bindings()[0].name, "Jump");
  EXPECT_EQ(table.bindings()[1].name, "Crouch");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BadBindings,
    ::testing::Values(
        BadEntry{R"({"name": "Fire1", "key": "Spaec"})", "unknown key \"Spaec\""},
        BadEntry{R"({"key": "F"})", "needs a \"name\""},
        BadEntry{R"({"name": "Fire1"})", "names no control"},
        BadEntry{R"({"name": "Fire1", "key": "F", "mouseButton": 0})", "has both"},
        BadEntry{R"({"name": "Fire1", "mouseButton": 9})", "mouseButton 9"},
        BadEntry{R"({"name": "Aim", "controllerAxis": "LeftZ"})", "unknown controller axis"},
        BadEntry{R"({"name": "Aim", "controllerButton": "Z"})", "unknown controller button"},
        BadEntry{R"({"name": "Aim", "controllerAxis": "LeftX", "deadZone": 1})", "deadZone"},
        BadEntry{R"({"name": "Aim", "key": "F", "sclae": 2})", "unknown member \"sclae\""},
        BadEntry{R"({"name": "Aim", "key": "F", "scale": "big"})", "scale must be a number"},
        BadEntry{R"("Jump")", "must be an object"}));

// Three documents are parsed into one table with one error list, so the errors must be appended
// and not replaced. The first two fail outright; the third has a usable root object and returns
// true in spite of three problems inside it.
TEST(BindingFiles, BrokenFilesAndSectionsAreReported) {
  BindingTable table;
  std::vector<InputFileError> errors;
  EXPECT_FALSE(table.parse("{ nope", "a.json", errors));
  EXPECT_FALSE(table.parse("[]", "b.json", errors));
  EXPECT_TRUE(
      table.parse(R"({"axes": {"Horizontal": {"smoothing": -1}, "Vertical": {"snap": false}},
                             "bindings": {}, "extra": 1})",
                  "c.json", errors));
  ASSERT_FALSE(errors.empty());
  // Only the beginning is compared, up to the position of the fault. This error is then erased so
  // that the remaining ones can be checked as one exact list.
  EXPECT_THAT(errors[0].text(), ::testing::StartsWith("a.json: is not valid JSON (at byte 4)"));
  errors.erase(errors.begin());
  // The order is the parser's, not the file's: "extra" is written last in c.json but reported
  // first, followed by the axes and then the bindings.
  EXPECT_EQ(texts(errors),
            (std::vector<std::string>{
                "b.json: must be an object with \"bindings\" and \"axes\"",
                "c.json: extra: unknown member (expected \"bindings\" or \"axes\")",
                "c.json: axes.Horizontal: smoothing must be a number of at least 0, not -1",
                "c.json: bindings: must be a list"}));
  // A refused setting costs only itself. Vertical keeps its snap of false although Horizontal, in
  // the same section, had a bad value and stays at the default smoothing.
  EXPECT_FALSE(table.axisSettings("Vertical").snap);
  EXPECT_EQ(table.axisSettings("Horizontal").smoothing, engine::AxisSettings{}.smoothing);
}

TEST_F(Bindings, ThePlayersFileOverridesTheNamesItBindsAndKeepsTheRest) {
  const fs::path dir = tempDir();
  // Jump is bound twice on purpose. The player's first entry for a name drops the default ones,
  // but the second must add to the first and not replace it, or F would be lost.
  write(dir / "bindings.json", R"({"bindings": [{"name": "Jump", "key": "F"},
                                                {"name": "Jump", "key": "Alpha1"}],
                                   "axes": {"Horizontal": {"smoothing": 0}}})");
  BindingTable table;
  std::vector<InputFileError> errors;
  ASSERT_TRUE(engine::loadBindingFiles(kDefaults, dir / "bindings.json", table, log, &errors));
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(texts(errors));
  // A Control stores its code as a plain int next to the kind of device, so the enum value has to
  // be cast to look a key up.
  const auto key = [](Key k) {
    return engine::Control{engine::Control::Kind::Key, static_cast<int>(k)};
  };
  EXPECT_TRUE(table.namesBoundTo(key(Key::Space)).empty());
  EXPECT_EQ(table.namesBoundTo(key(Key::F)), std::vector<std::string>{"Jump"});
  // Reload isn't mentioned in the player's file, so its default key must survive.
  EXPECT_EQ(table.namesBoundTo(key(Key::R)), std::vector<std::string>{"Reload"});
  const auto padA = engine::Control{engine::Control::Kind::ControllerButton,
                                    static_cast<int>(engine::ControllerButton::A)};
  EXPECT_TRUE(table.namesBoundTo(padA).empty());  // every default binding of Jump was replaced
  EXPECT_EQ(table.axisSettings("Horizontal").smoothing, 0);
  // Axis settings are merged by name too: only Horizontal was overridden, and Vertical keeps the
  // shipped 3.
  EXPECT_EQ(table.axisSettings("Vertical").smoothing, 3);

  // The table is moved away here, so the checks that read it have to come before this line.
  input.setBindings(std::move(table));
  input.queue(engine::KeyEvent{Key::A, true});
  frames(1);
  EXPECT_FLOAT_EQ(input.getAxis("Horizontal"), -1);  // no smoothing any more
}

// Three outcomes are told apart: an absent player's file is no error, a broken one is reported but
// still gives a usable table, and only missing defaults make the load fail.
TEST_F(Bindings, AMissingPlayersFileIsFineAndABrokenOneKeepsTheDefaults) {
  const fs::path dir = tempDir();
  BindingTable table;
  std::vector<InputFileError> errors;
  EXPECT_TRUE(engine::loadBindingFiles(kDefaults, dir / "absent.json", table, log, &errors));
  EXPECT_TRUE(errors.empty());
  const size_t defaults = table.bindings().size();

  // The text stops in the middle of the list, so it fails as JSON before its entries are looked
  // at. That is why one error is expected and none about the unknown key.
  write(dir / "broken.json", R"({"bindings": [{"name": "Jump", "key": "Nope"}, )");
  // The table still holds the result of the first load. An unchanged size shows that loading
  // starts afresh instead of adding the defaults a second time.
  EXPECT_TRUE(engine::loadBindingFiles(kDefaults, dir / "broken.json", table, log, &errors));
  EXPECT_EQ(table.bindings().size(), defaults);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].file, (dir / "broken.json").generic_string());
  EXPECT_TRUE(capture->containsFragment(
      "broken.json: ignored, the shipped bindings are used instead: is not valid JSON"));

  // The error list is left out here, and the problem must still reach the log.
  EXPECT_FALSE(engine::loadBindingFiles(dir / "no-defaults.json", std::nullopt, table, log));
  EXPECT_TRUE(capture->containsFragment("no-defaults.json: cannot be read"));
}

// BindingTable::parse skips a bad entry and keeps its neighbours, but for the player's file
// loadBindingFiles is stricter: one problem discards the whole file.
TEST_F(Bindings, APlayersFileWithAnyProblemIsIgnoredWithOneErrorAndTheDefaultsStay) {
  const fs::path dir = tempDir();
  BindingTable defaults;
  ASSERT_TRUE(engine::loadBindingFiles(kDefaults, std::nullopt, defaults, log));
  struct Case {
    const char* name;
    std::string text;  // empty: a folder stands where the file should be
    const char* problem;
  };
  // The deep case would use up the stack of a parser that recursed at each bracket. In deep-entry
  // the root, the list and the entry add three levels to the 15 brackets, making 18 against a
  // limit of 16. The huge case is valid JSON, an empty list padded with spaces and 16 bytes over
  // the limit, so only its size can be refused. In bad-entry the first binding is good and must be
  // dropped all the same.
  const Case cases[] = {
      {"deep", std::string(100000, '[') + std::string(100000, ']'),
       "is nested deeper than 16 levels"},
      {"deep-entry",
       R"({"bindings": [{"name": "Jump", "key": )" + std::string(15, '[') + std::string(15, ']') +
           "}]}",
       "is nested deeper than 16 levels"},
      {"huge", "{\"bindings\": [" + std::string(engine::kMaxBindingsFileBytes, ' ') + "]}",
       "cannot be read: larger than 1048576 bytes"},
      {"bad-entry",
       R"({"bindings": [{"name": "Jump", "key": "F"}, {"name": "Fire1", "key": "Nope"}]})",
       "bindings[1]: unknown key \"Nope\""},
      {"array", "[]", "must be an object with \"bindings\" and \"axes\""},
      {"folder", "", "cannot be read: is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (std::string(c.name) + ".json");
    if (c.text.empty())
      fs::create_directory(file);
    else
      write(file, c.text);
    // The log is emptied for each case, so the count of one error further down belongs to this
    // file alone.
    capture->clear();
    BindingTable table;
    std::vector<InputFileError> errors;
    EXPECT_TRUE(engine::loadBindingFiles(kDefaults, file, table, log, &errors));
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(texts(errors));
    EXPECT_EQ(errors[0].file, file.generic_string());
    EXPECT_THAT(errors[0].message,
                ::testing::StartsWith("ignored, the shipped bindings are used instead: "));
    EXPECT_THAT(errors[0].message, ::testing::HasSubstr(c.problem));
    // The message must stay short whatever the file holds: the deep case is 200000 bytes long and
    // must not be echoed into the log.
    EXPECT_LT(errors[0].message.size(), 400u);
    EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);
    // Equal sizes are asserted first because the loop indexes both tables with the same i.
    ASSERT_EQ(table.bindings().size(), defaults.bindings().size()) << "none of the file is used";
    for (size_t i = 0; i < table.bindings().size(); ++i)
      EXPECT_TRUE(table.bindings()[i].control == defaults.bindings()[i].control);
  }
}

// ---- scripts from JSON -----------------------------------------------------------------------

TEST_F(Bindings, ScriptsFromJsonRunByFrameAndByGameTime) {
  // The script's R key reaches Reload only through the bindings, so they have to be loaded first.
  // Its "press" and "axis" steps name virtual controls directly.
  loadDefaults();
  std::vector<InputFileError> errors;
  auto script = engine::ScriptedInput::fromJson(R"({"steps": [
      {"frame": 1, "keyDown": "R"},
      {"frame": 2, "keyUp": "R"},
      {"time": 0.5, "press": "Jump"},
      {"time": 0.5, "axis": "Aim", "value": 0.75},
      {"frame": 3, "touchBegin": [10, 20], "finger": 4},
      {"frame": 4, "pointerDown": [30, 40], "button": 2}
    ]})",
                                                "bot.json", errors);
  ASSERT_TRUE(script.has_value());
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(texts(errors));
  // The source is moved into Input, which owns it from here on. The cast back to the concrete type
  // is valid because that is the type just created, and it gives access to finished().
  auto& s = static_cast<engine::ScriptedInput&>(
      input.addSource(std::make_unique<engine::ScriptedInput>(std::move(*script))));
  int reloadDownAt = -1, jumpDownAt = -1;
  // f starts at 0 like the script's own frames, so it can be compared with them directly. Forty
  // frames reach past frame 30, where the timed steps fall due.
  for (int f = 0; f < 40; ++f) {
    frames(1);
    if (input.getButtonDown("Reload")) reloadDownAt = f;
    if (input.getButtonDown("Jump")) jumpDownAt = f;
    if (f == 3) {
      ASSERT_EQ(input.touchCount(), 1);
      EXPECT_EQ(input.getTouch(0).fingerId, 4);
    }
    if (f == 4) {
      EXPECT_TRUE(input.getMouseButtonDown(2));
    }
  }
  // The variable keeps the last frame on which the button went down, so a second down later in the
  // run would show up here as well.
  EXPECT_EQ(reloadDownAt, 1);
  EXPECT_EQ(jumpDownAt, 30);  // 0.5 s at 60 frames per second after the script's first frame
  // The axis was set on frame 30 and is read after frame 39: a scripted value stays until another
  // step changes it.
  EXPECT_FLOAT_EQ(input.getAxis("Aim"), 0.75f);
  EXPECT_TRUE(s.finished());
}

TEST(ScriptFiles, BadStepsAreReportedAndSkipped) {
  std::vector<InputFileError> errors;
  // Steps 0 and 9 are good and the eight between them are each wrong in a different way, so two
  // steps must remain. The indices in the errors count places in the file, not accepted steps.
  auto script = engine::ScriptedInput::fromJson(R"({"steps": [
      {"frame": 0, "press": "Fire1"},
      {"press": "Fire1"},
      {"frame": 1, "time": 2, "press": "Fire1"},
      {"frame": -1, "press": "Fire1"},
      {"frame": 1, "keyDown": "Q7"},
      {"frame": 1, "pointerDown": [1]},
      {"frame": 1, "press": "A", "release": "A"},
      {"frame": 1, "axis": "Aim"},
      {"frame": 1, "jump": true},
      {"frame": 2, "release": "Fire1"}
    ]})",
                                                "replay.json", errors);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->stepCount(), 2u);
  const std::vector<std::string> expected = {
      "replay.json: steps[1]: needs exactly one of \"frame\" and \"time\"",
      "replay.json: steps[2]: needs exactly one of \"frame\" and \"time\"",
      "replay.json: steps[3]: frame must be a whole number of at least 0, not -1",
      "replay.json: steps[4]: unknown key \"Q7\"",
      "replay.json: steps[5]: a position must be [x, y], not [1]",
      "replay.json: steps[6]: has two actions, \"press\" and \"release\"",
      "replay.json: steps[7]: axis needs a number \"value\"",
      "replay.json: steps[8]: unknown member \"jump\""};
  EXPECT_EQ(texts(errors), expected);

  // Errors accumulate from call to call, so the list is cleared before each group whose count is
  // checked.
  errors.clear();
  const fs::path dir = fs::path(::testing::TempDir()) / "lc_script_files";
  fs::create_directories(dir);
  std::ofstream(dir / "bot.json") << R"({"steps": [{"time": 1, "press": "Jump"}]})";
  auto fromDisk = engine::ScriptedInput::fromFile(dir / "bot.json", errors);
  ASSERT_TRUE(fromDisk.has_value());
  EXPECT_EQ(fromDisk->stepCount(), 1u);
  EXPECT_FALSE(engine::ScriptedInput::fromFile(dir / "absent.json", errors).has_value());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), (dir / "absent.json").generic_string() + ": cannot be read");

  errors.clear();
  // One byte over the limit. A file of spaces isn't valid JSON either, so the message checked
  // below proves that the size is tested first.
  std::ofstream(dir / "huge.json") << std::string(engine::kMaxScriptFileBytes + 1, ' ');
  EXPECT_FALSE(engine::ScriptedInput::fromFile(dir / "huge.json", errors).has_value());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0].message, ::testing::HasSubstr("cannot be read: larger than 16777216"));

  errors.clear();
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(engine::ScriptedInput::fromJson(deep, "deep.json", errors).has_value());
  // 1e300 is a valid JSON number but too large for a float, so the step is refused, not the
  // document. The 12 brackets plus root, list and step make 15 levels, just within the limit of
  // 16, so the value gets as far as the check on "press", whose message shortens it.
  auto odd = engine::ScriptedInput::fromJson(R"({"steps": [
      {"frame": 1, "axis": "Aim", "value": 1e300},
      {"frame": 1, "pointerDown": [1e300, 0]},
      {"frame": 1, "press": )" + std::string(12, '[') +
                                                 std::string(12, ']') + "}]}",
                                             "odd.json", errors);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->stepCount(), 0u);
  // Four errors, not three: the one from deep.json is still in the list.
  ASSERT_EQ(errors.size(), 4u) << ::testing::PrintToString(texts(errors));
  EXPECT_THAT(errors[0].text(), ::testing::StartsWith("deep.json: is nested deeper than 16"));
  EXPECT_EQ(errors[1].text(), "odd.json: steps[0]: axis needs a number \"value\"");
  EXPECT_EQ(errors[2].text(), "odd.json: steps[1]: a position must be [x, y], not [1e+300, 0]");
  EXPECT_EQ(errors[3].text(),
            "odd.json: steps[2]: press needs a virtual name, not [[[...1 items]]]");
  errors.clear();
  // 1e400 overflows even a double, so the whole document is refused as JSON, whereas 1e300 above
  // cost only its own step.
  EXPECT_FALSE(engine::ScriptedInput::fromJson(R"({"steps": [{"time": 1e400, "press": "A"}]})",
                                               "inf.json", errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0].text(), ::testing::StartsWith("inf.json: is not valid JSON"));

  errors.clear();
  // With "steps" misspelt there is no list to run. This is an error and not an empty script.
  EXPECT_FALSE(engine::ScriptedInput::fromJson(R"({"step": []})", "x.json", errors).has_value());
  EXPECT_EQ(texts(errors),
            std::vector<std::string>{"x.json: must be an object with a \"steps\" list"});
}

}  // namespace
