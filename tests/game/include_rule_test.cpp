// The include rule of the game's folders: the table in docs/architecture.md says which folders
// each game folder may include; every file of src/game is held to it, and a folder the table
// does not list fails as well.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// Folder -> the folders it may include.
using IncludeRule = std::map<std::string, std::set<std::string>>;

// Relative to the source root. The problem messages quote it as written, and the tests below
// compare that text.
const char* const kRuleDoc = "docs/architecture.md";

/// The table between the include-rule markers of the architecture page; lines "folder: a, b"
/// ("-" for none). Problems (no table, a line that does not read) go to `problems`.
IncludeRule readRule(const fs::path& doc, std::vector<std::string>& problems) {
  std::ifstream in(doc);
  if (!in) {
    problems.push_back(doc.string() + ": cannot be read");
    return {};
  }
  IncludeRule rule;
  // `inside` is true only between the markers, while `seen` stays true afterwards, so a page
  // without a begin marker can be reported at the end.
  bool inside = false, seen = false;
  // The lazy second group leaves trailing blanks to the final \s*, so "level: state, enemies  "
  // gives "level" and "state, enemies". A blank line between the markers does not match and is
  // reported.
  const std::regex row(R"(^\s*([a-z_]+):\s*(.*?)\s*$)");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.find("<!-- include rule: begin -->") != std::string::npos) {
      inside = seen = true;
      continue;
    }
    if (line.find("<!-- include rule: end -->") != std::string::npos) inside = false;
    if (!inside || line.starts_with("```")) continue;
    std::smatch m;
    if (!std::regex_match(line, m, row)) {
      problems.push_back(doc.string() + ":" + std::to_string(n) + ": not a rule line: " + line);
      continue;
    }
    // Indexing creates the row even when the list is "-", so a folder that may include nothing
    // still counts as listed. A repeated folder adds to its earlier row.
    std::set<std::string>& allowed = rule[m[1]];
    std::stringstream list(m[2]);
    for (std::string item; std::getline(list, item, ',');) {
      // An item of blanks only is emptied here, since npos erases everything; on the next line
      // npos + 1 wraps to 0, which is harmless on an empty string.
      item.erase(0, item.find_first_not_of(' '));
      item.erase(item.find_last_not_of(' ') + 1);
      if (!item.empty() && item != "-") allowed.insert(item);
    }
  }
  if (!seen) problems.push_back(doc.string() + ": no include-rule table");
  return rule;
}

/// The rule must be layered: no folder reaches itself through what it may include.
void checkLayered(const IncludeRule& rule, std::vector<std::string>& problems) {
  // Each folder gets its own walk, so a cycle is reported once for every folder on it: with a -> b
  // -> a, both a and b are named.
  for (const auto& [start, _] : rule) {
    std::set<std::string> reached;
    std::vector<std::string> todo(rule.at(start).begin(), rule.at(start).end());
    while (!todo.empty()) {
      const std::string f = todo.back();
      todo.pop_back();
      if (f == start) {
        problems.push_back("the include rule lets " + start + " include itself through others");
        break;
      }
      // Stops the walk from circling in a cycle that does not contain `start`, which the test
      // above would never catch.
      if (!reached.insert(f).second) continue;
      if (auto it = rule.find(f); it != rule.end())
        todo.insert(todo.end(), it->second.begin(), it->second.end());
      else
        problems.push_back("the include rule names " + f + ", which has no row of its own");
    }
  }
}

// The set is sorted, so the names come out in alphabetical order whatever their order in the
// table.
std::string allowedText(const std::set<std::string>& allowed) {
  std::string out;
  for (const std::string& a : allowed) out += (out.empty() ? "" : ", ") + a;
  return out.empty() ? "no other game folder" : out;
}

/// Every include of every file under `gameRoot` (the src/game folder) against the rule. Files
/// at the top level (the registration of every class) may include anything.
std::vector<std::string> checkIncludes(const fs::path& gameRoot, const IncludeRule& rule) {
  std::vector<std::string> problems;
  // Only quoted includes match, with blanks allowed around the #; angle-bracket includes are not
  // checked.
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  // The slash after the folder is required, so "game/register.h" does not match and reaches the
  // top-level branch below.
  const std::regex gameFolder(R"(^game/([^/]+)/)");
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(gameRoot))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting keeps the order of the reported lines the same
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& entry : fs::directory_iterator(gameRoot))
    if (entry.is_directory() && !rule.count(entry.path().filename().string()))
      problems.push_back("src/game/" + entry.path().filename().string() +
                         ": a folder the include rule in " + kRuleDoc + " does not list");
  for (const fs::path& file : files) {
    const fs::path rel = fs::relative(file, gameRoot);
    // A relative path with a single part is a file directly in the game root.
    if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) continue;  // top level
    const std::string folder = rel.begin()->string();
    const auto own = rule.find(folder);
    // Skipping here gives one problem for an unlisted folder instead of one for each of its
    // includes.
    if (own == rule.end()) continue;  // reported above
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1];
      const std::string at = "src/game/" + rel.generic_string() + ":" + std::to_string(n) + ": ";
      std::smatch g;
      // Tested first because "game/../x/y.h" would also match the folder pattern, with ".." taken
      // as the folder name.
      if (target.find("..") != std::string::npos) {
        problems.push_back(at + "\"" + target + "\": game folders include by \"game/<folder>/\"");
      } else if (std::regex_search(target, g, gameFolder)) {
        const std::string to = g[1];
        // A folder may always include itself, so its row need not say so; checkLayered would
        // report a row that did.
        if (to != folder && !own->second.count(to))
          problems.push_back(at + folder + " may not include " + to + " (" + folder +
                             " may include " + allowedText(own->second) + "; rule in " + kRuleDoc +
                             ")");
      } else if (target.starts_with("game/")) {
        problems.push_back(at + folder + " may not include \"" + target +
                           "\" (the top-level registration includes every folder)");
      }
    }
  }
  return problems;
}

// The macro has to be defined by the build as the source root; both the rule page and src/game are
// found from it.
const fs::path kSource = LC_TEST_SOURCE_DIR;

TEST(IncludeRule, TheGameFoldersKeepToTheRuleOfTheArchitecturePage) {
  std::vector<std::string> problems;
  const IncludeRule rule = readRule(kSource / kRuleDoc, problems);
  // Stops here on an empty rule, as every game folder would otherwise be reported as unlisted.
  ASSERT_FALSE(rule.empty()) << "no rule read from " << kRuleDoc;
  // count comes before at, which throws for a missing key.
  EXPECT_TRUE(rule.count("state") && rule.at("state").empty()) << "state includes no folder";
  checkLayered(rule, problems);
  const std::vector<std::string> found = checkIncludes(kSource / "src" / "game", rule);
  problems.insert(problems.end(), found.begin(), found.end());
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

// The check itself, on a small tree with one fault of each kind.
class IncludeRuleCheck : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side out of each other's tree, and the
  // removal clears anything left under the same name by an earlier run.
  IncludeRuleCheck()
      : root(fs::path(::testing::TempDir()) / ("lc_include_rule_" + std::to_string(::getpid()))) {
    fs::remove_all(root);
  }
  ~IncludeRuleCheck() override {
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Creates the missing parent folders, the root included. The temporary stream closes at the end
  // of its statement, so the text is on disk before a check reads it.
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  fs::path root;
};

// The matcher needs exactly these five problems, so it also proves that the top-level file, a
// folder's includes of itself and the allowed enemies -> state include raise none. The include in
// level/l.cpp with blanks around its # must still be found.
TEST_F(IncludeRuleCheck, NamesTheFileTheLineAndTheRule) {
  const IncludeRule rule = {{"state", {}}, {"enemies", {"state"}}, {"level", {"state", "enemies"}}};
  write("register.cpp", "#include \"game/level/a.h\"\n");  // the top level may
  write("state/s.h", "#pragma once\n#include \"game/state/t.h\"\n");
  write("enemies/e.cpp",
        "#include \"game/enemies/e.h\"\n#include \"game/state/s.h\"\n"
        "#include \"game/level/ui.h\"\n#include \"game/register.h\"\n#include \"../level/x.h\"\n");
  write("level/l.cpp", "#include \"game/enemies/e.h\"\n  #  include \"game/menu/m.h\"\n");
  write("weapons/w.h", "#pragma once\n");
  EXPECT_THAT(
      checkIncludes(root, rule),
      ::testing::UnorderedElementsAre(
          "src/game/enemies/e.cpp:3: enemies may not include level (enemies may include state; "
          "rule in docs/architecture.md)",
          "src/game/enemies/e.cpp:4: enemies may not include \"game/register.h\" (the top-level "
          "registration includes every folder)",
          "src/game/enemies/e.cpp:5: \"../level/x.h\": game folders include by "
          "\"game/<folder>/\"",
          "src/game/level/l.cpp:2: level may not include menu (level may include enemies, state; "
          "rule in docs/architecture.md)",
          "src/game/weapons: a folder the include rule in docs/architecture.md does not list"));
}

TEST_F(IncludeRuleCheck, TheRuleMustBeLayeredAndComplete) {
  std::vector<std::string> problems;
  // a and b form a cycle, reported from both ends, and c names d, which has no row.
  checkLayered({{"a", {"b"}}, {"b", {"a"}}, {"c", {"d"}}}, problems);
  EXPECT_THAT(problems, ::testing::UnorderedElementsAre(
                            "the include rule lets a include itself through others",
                            "the include rule lets b include itself through others",
                            "the include rule names d, which has no row of its own"));
  problems.clear();
  // The reported number counts from the top of the page, not from the marker: "bad line" is the
  // sixth line. It has no colon, so it is reported and skipped while the two rows before it are
  // kept.
  write("doc.md",
        "text\n<!-- include rule: begin -->\n```\nstate: -\nlevel: state, enemies\n"
        "bad line\n```\n<!-- include rule: end -->\n");
  const IncludeRule rule = readRule(root / "doc.md", problems);
  EXPECT_THAT(problems,
              ::testing::ElementsAre(root.string() + "/doc.md:6: not a rule line: bad line"));
  EXPECT_EQ(rule, (IncludeRule{{"state", {}}, {"level", {"state", "enemies"}}}));
}

}  // namespace
