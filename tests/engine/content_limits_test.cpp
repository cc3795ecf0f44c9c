// Content that is damaged or hostile: nesting past the limits, templates that refer to
// themselves, paths that leave the content folder, lists and files too large. Each is reported
// with its file, object and field, and nothing crashes, hangs or fills the memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "engine/content/content_library.h"
#include "engine/content/content_path.h"
#include "engine/reflect/call_list.h"
#include "engine/reflect/engine_classes.h"
#include "engine/scene/world_internal.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Feeds a content library small made-up files that go up to a limit or past it, then compares the
// problems it reports and checks that the parts within the limits still load. Files go in through
// addFile and are read by checkAll, templateRoot or sceneRoots, while the errors gather in the
// library. Spawner has a field for each kind of value under test, and it instantiates other
// templates when created, so a cycle in the content becomes recursion in the world. A derived
// fixture repeats the path checks on a real folder, which symbolic links need.
class Tuning final : public engine::Asset {
  LC_ASSET(Tuning)

 public:
  static void describe(engine::ClassBuilder<Tuning>& b) { b.field("speed", &Tuning::speed); }
  float speed = 0;
};
LC_DEFINE_CLASS(Tuning)

// A list element that is large in memory and small in a file.
struct Chunk {
  LC_RECORD(Chunk)
  static void describe(engine::ClassBuilder<Chunk>& b) { b.field("x", &Chunk::x); }
  float x = 0;
  // Not declared to the content reader, so two characters in a file, {}, cost 16388 bytes in
  // memory together with the float before it.
  std::array<char, 16384> payload{};
};

// Instantiates `spawn` `copies` times when created (under `under` if set): the way a designer
// could make a template create itself.
class Spawner final : public engine::Component {
  LC_COMPONENT(Spawner)

 public:
  static void describe(engine::ClassBuilder<Spawner>& b) {
    b.field("spawn", &Spawner::spawn)
        .field("under", &Spawner::under)
        .field("copies", &Spawner::copies)
        .field("speed", &Spawner::speed)
        .field("tags", &Spawner::tags)
        .field("chunks", &Spawner::chunks)
        .field("calls", &Spawner::calls)
        .field("tuning", &Spawner::tuning)
        .field("picture", &Spawner::picture, engine::contentFileOps())
        .method("Poke", &Spawner::Poke);
  }
  // Runs as part of the creation of a copy, so a template that leads back to itself nests
  // instantiate inside instantiate. With no template set, or with copies left at 0, nothing is
  // made.
  void onCreate() override {
    if (!spawn) return;
    // The limits under test refuse some copies; the tests count what the world holds.
    for (int32_t i = 0; i < copies; ++i) (void)world().instantiate(*spawn, under.get(), false);
  }
  void Poke() {}
  engine::Ref<engine::GameObject> spawn;
  engine::Ref<engine::Transform> under;
  int32_t copies = 0;
  float speed = 0;
  std::vector<std::string> tags;
  std::vector<Chunk> chunks;
  engine::CallList calls;
  Tuning* tuning = nullptr;
  std::string picture;
};
LC_DEFINE_CLASS(Spawner)

std::string nestedList(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A template whose objects nest `depth` levels deep through "children".
std::string nestedObjects(int depth) {
  // Depth 2 gives {"name": "L1", "children": [{"name": "L2"}]}. The first loop opens the levels;
  // the second closes them from the inside out, the innermost with a brace alone because it has no
  // children list.
  std::string s;
  for (int i = 1; i <= depth; ++i)
    s += "{\"name\": \"L" + std::to_string(i) + "\"" + (i < depth ? ", \"children\": [" : "");
  for (int i = 1; i <= depth; ++i) s += i == 1 ? "}" : "]}";
  return s;
}

std::string repeated(const std::string& item, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
  return s;
}

class ContentLimits : public testing_support::WorldFixture {
 protected:
  // With the default root the tests feed files through addFile instead of the disk; ContentOnDisk
  // passes a real folder. The classes are registered before the library gets to read a file that
  // names them.
  explicit ContentLimits(fs::path root = "/nonexistent-content") {
    engine::registerEngineClasses(registry);
    registry.add<Spawner>();
    registry.add<Tuning>();
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, std::move(root));
    world->setService(lib);
    // An empty build list adds nothing to the problems, which the tests that compare the whole
    // list count on.
    lib->addFile("build.json", R"({"scenes": []})");
  }
  // The library keeps its errors from one read to the next, so the list grows over a test and a
  // later call repeats earlier entries.
  std::vector<std::string> problems() {
    std::vector<std::string> out;
    for (const auto& e : lib->errors()) out.push_back(e.text());
    return out;
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

// ---- nesting and size ------------------------------------------------------------------------

TEST_F(ContentLimits, DeepOrHugeFilesAreReportedNotFollowed) {
  struct Case {
    const char* file;
    std::string text;
    const char* problem;
  };
  // The folder in each file name picks the kind of content: scene, template or asset. The asset
  // goes only just past the limit, with 129 lists. The last text is nothing but spaces, one byte
  // over the size limit, so the expected message must come from the size and not from the
  // contents.
  const Case cases[] = {
      // Deep enough to exhaust the stack of a recursive reader or printer.
      {"scenes/Main.json", "{\"objects\": " + nestedList(100000) + "}",
       "scenes/Main.json: nested deeper than 128 levels"},
      {"templates/Deep.json",
       R"({"name": "D", "components": [{"class": "Spawner", "speed": )" + nestedList(50000) + "}]}",
       "templates/Deep.json: nested deeper than 128 levels"},
      {"assets/Deep.json", "{\"class\": \"Tuning\", \"speed\": " + nestedList(129) + "}",
       "assets/Deep.json: nested deeper than 128 levels"},
      {"templates/Huge.json", std::string(engine::ContentLimits::kMaxFileBytes + 1, ' '),
       "templates/Huge.json: larger than 16777216 bytes"},
  };
  for (const Case& c : cases) lib->addFile(c.file, c.text);
  (void)lib->checkAll();  // read through problems()
  for (const Case& c : cases) EXPECT_THAT(problems(), Contains(HasSubstr(c.problem))) << c.file;
}

TEST_F(ContentLimits, ObjectHierarchiesNestAtMost32Levels) {
  lib->addFile("templates/Fits.json", nestedObjects(engine::ContentLimits::kMaxObjectDepth));
  // Levels L33 to L40 lie past the limit, yet they give a single problem, on L32, the last object
  // that is kept.
  lib->addFile("templates/Tall.json", nestedObjects(40));
  (void)lib->checkAll();  // read through problems()
  EXPECT_THAT(problems(),
              (std::vector<std::string>{"templates/Tall.json: L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/"
                                        "L12/L13/L14/L15/L16/L17/L18/L19/L20/L21/L22/L23/L24/L25/"
                                        "L26/L27/L28/L29/L30/L31/L32: objects nest deeper than 32 "
                                        "levels; the deeper ones are left out"}));
  // The levels within the limit load.
  engine::Transform* deepest = &lib->templateRoot("Tall")->transform();
  int levels = 1;
  while (deepest->childCount()) deepest = deepest->child(0), ++levels;
  EXPECT_EQ(levels, 32);
  EXPECT_NE(lib->templateRoot("Fits")->transform().find(
                "L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/L12/L13/L14/L15/L16/L17/L18/L19/L20/L21/L22/L23/"
                "L24/L25/L26/L27/L28/L29/L30/L31/L32"),
            nullptr);
}

TEST_F(ContentLimits, BadValuesAreDescribedInShortExcerpts) {
  const std::string longText(100000, 'x');
  // The nested list must pass the depth check of the file to reach the field: 120 levels plus the
  // five around it, three objects and two lists, make 125 of the 128 allowed.
  const std::string values[] = {
      nestedList(120),                                   // deep, within the file limit
      "[" + repeated("\"" + longText + "\"", 20) + "]",  // wide and long
      "\"" + longText + "\"",
      "{\"" + longText + "\": 1}",
  };
  for (const std::string& v : values) {
    // A library of its own for each value, so the count of one error below cannot include those of
    // the values before.
    engine::ContentLibrary fresh(*world, registry, "/nonexistent-content");
    fresh.addFile("scenes/Main.json", R"({"objects": [{"name": "A", "components": [{"class": )"
                                      R"("Spawner", "speed": )" +
                                          v + "}]}]}");
    (void)fresh.sceneRoots("Main");  // read through errors()
    ASSERT_EQ(fresh.errors().size(), 1u) << v.substr(0, 40);
    const std::string text = fresh.errors()[0].text();
    EXPECT_THAT(text, HasSubstr("scenes/Main.json: A: Spawner.speed: expected a number, found"));
    // In three of the cases the value runs to more than 100000 characters, so the message can
    // quote only a piece of it.
    EXPECT_LT(text.size(), 200u) << text;
  }
}

// ---- template cycles -------------------------------------------------------------------------

TEST_F(ContentLimits, ContentCheckReportsTemplateCyclesWithTheirPath) {
  // Placeholders that tmpl fills in: %N is the object name, which is also used as the file name,
  // and %F the fields of the Spawner.
  const std::string spawn = R"({"name": "%N", "components": [{"class": "Spawner", %F}]})";
  auto tmpl = [&](const std::string& name, const std::string& fields) {
    std::string s = spawn;
    s.replace(s.find("%N"), 2, name);
    s.replace(s.find("%F"), 2, fields);
    lib->addFile("templates/" + name + ".json", s);
  };
  // None of the cyclic templates sets copies and none is instantiated here: the cycles have to be
  // found from the references alone.
  tmpl("Self", R"("spawn": "template:Self")");
  tmpl("A", R"("spawn": "template:B")");
  tmpl("B", R"("spawn": "template:A")");
  // Through a call list and a longer ring.
  tmpl("P", R"("calls": [{"target": "template:Q", "component": "Spawner", "method": "Poke"}])");
  tmpl("Q", R"("spawn": "template:R")");
  tmpl("R", R"("spawn": "template:P")");
  // Shared templates without a cycle are fine.
  tmpl("Top", R"("spawn": "template:Left", "calls": [{"target": "template:Right",
                  "component": "Spawner", "method": "Poke"}])");
  tmpl("Left", R"("spawn": "template:Right")");
  tmpl("Right", R"("copies": 1)");
  (void)lib->checkAll();  // read through problems()
  // Each ring is reported once, at the reference that closes it: the walk goes from A.json to
  // B.json, whose spawn leads back to A.json, so B.json carries the problem. Top, Left and Right
  // reach one template along two ways and must add nothing.
  EXPECT_THAT(
      problems(),
      (std::vector<std::string>{
          "templates/B.json: B: Spawner.spawn: template cycle templates/A.json -> "
          "templates/B.json -> templates/A.json: instantiating it would create itself without end",
          "templates/R.json: R: Spawner.spawn: template cycle templates/P.json -> "
          "templates/Q.json -> templates/R.json -> templates/P.json: instantiating it would "
          "create itself without end",
          "templates/Self.json: Self: Spawner.spawn: template cycle templates/Self.json -> "
          "templates/Self.json: instantiating it would create itself without end"}));
}

TEST_F(ContentLimits, InstantiatingACycleIsRefusedInsteadOfRecursingForever) {
  struct Case {
    const char* name;
    // An empty second entry marks a case of one template, which is then stored as Self; otherwise
    // the pair is stored as A and B.
    std::string files[2];
    const char* logged;
  };
  // The nesting limit alone would not hold the last case: doubling at each of 32 levels comes to
  // more than four billion copies, so a limit on the total made by one call is tested too.
  const Case cases[] = {
      // The root's reference to its own template points to the copy: the copy is cloned under
      // itself.
      {"clone under itself",
       {R"({"name": "Self", "components": [{"class": "Spawner", "spawn": "template:Self",
            "under": ".", "copies": 1}]})"},
       "cannot clone \"Self\" under \"Self\", which is part of it"},
      {"two templates creating each other",
       {R"({"name": "A", "components": [{"class": "Spawner", "spawn": "template:B", "copies": 1}]})",
        R"({"name": "B", "components": [{"class": "Spawner", "spawn": "template:A", "copies": 1}]})"},
       "instantiations nest more than 32 deep"},
      {"a template creating two of itself",
       {R"({"name": "A", "components": [{"class": "Spawner", "spawn": "template:B", "copies": 2}]})",
        R"({"name": "B", "components": [{"class": "Spawner", "spawn": "template:A", "copies": 2}]})"},
       "make more than 10000 in one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the copies of the case before out of the component count at
    // the end of the loop. The log is the fixture's, so capture still sees the messages.
    engine::World w(engine::WorldServices{&log, nullptr, &clock, 1});
    engine::ContentLibrary content(w, registry, "/nonexistent-content");
    content.addFile("templates/" + std::string(c.files[1].empty() ? "Self" : "A") + ".json",
                    c.files[0]);
    if (!c.files[1].empty()) content.addFile("templates/B.json", c.files[1]);
    capture->clear();
    engine::GameObject* proto = content.templateRoot(c.files[1].empty() ? "Self" : "A");
    ASSERT_NE(proto, nullptr);
    // The outermost copy is still handed out; only instantiations further in are refused.
    EXPECT_NE(w.instantiate(*proto), nullptr);
    EXPECT_TRUE(capture->containsFragment(c.logged));
    EXPECT_EQ(capture->count(engine::LogLevel::Error), 1) << "logged once";
    EXPECT_LE(engine::WorldInternal::liveComponents(w).size(), 10100u);
  }
}

TEST_F(ContentLimits, ALongChainOfTemplatesStopsAtTheLoadNestingLimit) {
  // Adds n files in which number 0 refers to number 1 and so on; the last refers to nothing.
  auto chain = [&](const std::string& prefix, int n) {
    for (int i = 0; i < n; ++i)
      lib->addFile(
          "templates/" + prefix + std::to_string(i) + ".json",
          "{\"name\": \"" + prefix + std::to_string(i) +
              "\", \"components\": [{\"class\": \"Spawner\"" +
              (i + 1 < n ? ", \"spawn\": \"template:" + prefix + std::to_string(i + 1) + "\""
                         : std::string()) +
              "}]}");
  };
  chain("Short", engine::ContentLimits::kMaxLoadNesting);
  ASSERT_NE(lib->templateRoot("Short0"), nullptr);
  EXPECT_TRUE(lib->errors().empty()) << ::testing::PrintToString(problems());
  // Long0 to Long63 are the 64 files allowed, so the problem falls on Long64, the 65th, while
  // Long0 itself still loads.
  chain("Long", 200);
  ASSERT_NE(lib->templateRoot("Long0"), nullptr);
  EXPECT_THAT(problems(), Contains("templates/Long64.json: templates and assets load each other "
                                   "more than 64 files deep"));
}

// ---- paths -----------------------------------------------------------------------------------

TEST(ContentPaths, OnlyRelativePathsThatStayInsideTheFolderAreAccepted) {
  struct Case {
    // A string and not a char pointer, since one path holds a NUL byte: the length of 10 given
    // there keeps what follows the NUL.
    std::string path;
    const char* normal;  // nullptr: refused
    const char* why;
  };
  const Case cases[] = {
      {"pictures/ring.png", "pictures/ring.png", ""},
      {"a", "a", ""},
      {"./a/./b", "a/b", ""},
      {"a/../b", "b", ""},
      {"a/b/../../c", "c", ""},
      {"", nullptr, "is empty"},
      {"/etc/passwd", nullptr, "is an absolute path"},
      {"../x", nullptr, "climbs out of the content folder"},
      {"a/../../x", nullptr, "climbs out of the content folder"},
      {"templates/../../etc/x", nullptr, "climbs out of the content folder"},
      {"a//b", nullptr, "has an empty segment"},
      {"a/", nullptr, "has an empty segment"},
      {"a\\..\\..\\x", nullptr, "holds a backslash"},
      {"C:/x", nullptr, "holds a colon"},
      {std::string("a\0/../../x", 10), nullptr, "holds a NUL byte"},
      {".", nullptr, "names the content folder itself"},
      {"a/..", nullptr, "names the content folder itself"},
  };
  for (const Case& c : cases) {
    std::string why;
    // A path may step back as long as it stays inside: a/../b becomes b, while a/.. is left with
    // nothing and is refused. On refusal, why receives the reason.
    const std::optional<std::string> normal = engine::normaliseContentPath(c.path, why);
    if (c.normal) {
      EXPECT_EQ(normal, std::optional<std::string>(c.normal)) << c.path;
    } else {
      EXPECT_EQ(normal, std::nullopt) << c.path;
      EXPECT_THAT(why, HasSubstr(c.why)) << c.path;
      EXPECT_FALSE(engine::resolveContentFile("/some/content", c.path, why)) << c.path;
    }
  }
}

class ContentOnDisk : public ContentLimits {
 protected:
  // The base class is constructed before base_, so makeRoot cannot use that member. It is static
  // and works out the path again through base(), which gives the same result throughout one test.
  ContentOnDisk() : ContentLimits(makeRoot()) {}
  ~ContentOnDisk() override { fs::remove_all(base_); }
  // The process id and the test name keep tests that run at the same time in different processes
  // out of each other's folders.
  static fs::path base() {
    return fs::path(::testing::TempDir()) /
           ("lc_content_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // <base>/content is the content folder; <base>/outside.json lies beside it.
  static fs::path makeRoot() {
    fs::remove_all(base());
    fs::create_directories(base() / "content" / "templates");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before anything reads it.
    std::ofstream(base() / "outside.json") << R"({"name": "Secret"})";
    return base() / "content";
  }
  fs::path base_ = base();
};

TEST_F(ContentOnDisk, SymbolicLinksLeadingOutOfTheFolderAreRefused) {
  const fs::path root = lib->root();
  std::ofstream(root / "templates" / "Real.json") << R"({"name": "Real"})";
  // A link is judged by where it leads: this one stays within the folder and is accepted.
  fs::create_symlink(root / "templates" / "Real.json", root / "templates" / "Alias.json");
  fs::create_symlink(base() / "outside.json", root / "templates" / "Escape.json");
  // Here the link is a folder halfway along the path, so looking at the last segment alone would
  // let templates/up/outside.json through.
  fs::create_directory_symlink(base(), root / "templates" / "up");
  std::string why;
  EXPECT_TRUE(engine::resolveContentFile(root, "templates/Alias.json", why));
  EXPECT_FALSE(engine::resolveContentFile(root, "templates/Escape.json", why));
  EXPECT_EQ(why, "leads out of the content folder through a symbolic link");
  EXPECT_FALSE(engine::resolveContentFile(root, "templates/up/outside.json", why));

  EXPECT_NE(lib->templateRoot("Alias"), nullptr);
  EXPECT_EQ(lib->templateRoot("Escape"), nullptr);
  EXPECT_EQ(lib->templateRoot("up/outside"), nullptr);
  // The name counts from the templates folder, so two steps up leave the content folder. It is
  // refused as a path, with a message of its own, and not as a link.
  EXPECT_EQ(lib->templateRoot("../../outside"), nullptr);
  EXPECT_THAT(problems(),
              AllOf(Contains("templates/Escape.json: leads out of the content folder through a "
                             "symbolic link"),
                    Contains("templates/up/outside.json: leads out of the content folder through "
                             "a symbolic link"),
                    Contains("template \"../../outside\": the path climbs out of the content "
                             "folder with \"..\"")));
  EXPECT_FALSE(lib->resolveFile("templates/Escape.json"));
  EXPECT_TRUE(capture->containsFragment("the file path \"templates/Escape.json\" leads out"));
}

TEST_F(ContentLimits, ReferencesAndFilePathsOutsideTheFolderAreContentErrors) {
  lib->addFile("build.json", R"({"scenes": ["Main", "../../etc/Main"]})");
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "A", "components": [{"class": "Spawner", "spawn": "template:../../etc/x",
                                  "tuning": "asset:/etc/passwd", "picture": "../secret.png"}]},
    {"name": "B", "components": [{"class": "Spawner", "tuning": "asset:a//b",
                                  "picture": "/abs/ring.png"}]},
    {"name": "C", "components": [{"class": "Spawner", "spawn": "template:ok/../../x",
                                  "picture": "pictures/./ring.png"}]}]})");
  (void)lib->checkAll();  // read through problems()
  // One bad field does not stop the reading: A alone gives three problems, and B and C are still
  // checked after it.
  EXPECT_THAT(
      problems(),
      AllOf(Contains("build.json: scenes: scene name \"../../etc/Main\": the path climbs out of "
                     "the content folder with \"..\""),
            Contains("scenes/Main.json: A: Spawner.spawn: bad reference "
                     "\"template:../../etc/x\": the template path climbs out of the content "
                     "folder with \"..\""),
            Contains("scenes/Main.json: A: Spawner.tuning: asset path \"/etc/passwd\" is an "
                     "absolute path"),
            Contains(HasSubstr("scenes/Main.json: A: Spawner.picture: the file path "
                               "\"../secret.png\" climbs out of the content folder")),
            Contains("scenes/Main.json: B: Spawner.tuning: asset path \"a//b\" has an empty "
                     "segment (\"//\" or a \"/\" at the end)"),
            Contains(HasSubstr("scenes/Main.json: B: Spawner.picture: the file path "
                               "\"/abs/ring.png\" is an absolute path")),
            Contains(HasSubstr("scenes/Main.json: C: Spawner.spawn: bad reference "
                               "\"template:ok/../../x\""))));
  EXPECT_THAT(problems(), Not(Contains(HasSubstr("C: Spawner.picture"))));
  const auto* c = lib->sceneRoots("Main")->at(2)->getComponent<Spawner>();
  EXPECT_EQ(c->picture, "pictures/ring.png");  // kept in its normal form
}

// ---- references in wide files ----------------------------------------------------------------

TEST_F(ContentLimits, PathReferencesTakeTheFirstObjectOfEachNameAtEveryLevel) {
  // Looked up by name at each level, so a file with thousands of objects side by side resolves
  // its references in time proportional to their length (before, each one scanned every
  // sibling: 14 s for a 4 MB scene).
  std::string children;
  // The names run from c0 to c4999, so Wide/c5000 is one past the last.
  for (int i = 0; i < 5000; ++i)
    children += (i ? ",{\"name\": \"c" : "{\"name\": \"c") + std::to_string(i) + "\"}";
  const std::string call = R"({"target": "%T", "method": "SetActive", "arg": true})";
  std::string calls;
  // The order here fixes the indices checked below: entry 0 is Wide/c4999, entry 6 is Wide/c5000.
  // The calls belong to a component of Wide, so "." and "./c7" start from Wide.
  for (const char* target : {"Wide/c4999", "Wide/", "Dup/x", "Dup", ".", "./c7", "Wide/c5000"}) {
    std::string c = call;
    c.replace(c.find("%T"), 2, target);
    calls += (calls.empty() ? "" : ",") + c;
  }
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Wide", "components": [{"class": "Spawner", "calls": [)" +
                                       calls + R"(]}],
     "children": [)" + children + R"(]},
    {"name": "Dup", "components": [{"class": "Spawner"}]},
    {"name": "Dup", "children": [{"name": "x", "components": [{"class": "Spawner"}]}]}]})");
  const auto* roots = lib->sceneRoots("Main");
  ASSERT_NE(roots, nullptr);
  const auto& list = roots->at(0)->getComponent<Spawner>()->calls.calls;
  // A reference that finds nothing leaves its entry in the list with a null target, so the indices
  // do not shift.
  ASSERT_EQ(list.size(), 7u);
  engine::GameObject* wide = roots->at(0);
  EXPECT_EQ(list[0].target.get(), &wide->transform().child(4999)->gameObject());
  EXPECT_EQ(list[1].target.get(), wide);
  EXPECT_EQ(list[2].target.get(), nullptr) << "the first Dup has no x";
  // Two roots are named Dup, and the first of them, root 1, wins. The search does not go on to the
  // second, which is why Dup/x dangles although the second has an x.
  EXPECT_EQ(list[3].target.get(), roots->at(1));
  EXPECT_EQ(list[4].target.get(), wide);
  EXPECT_EQ(list[5].target.get(), &wide->transform().child(7)->gameObject());
  EXPECT_EQ(list[6].target.get(), nullptr);
  EXPECT_THAT(problems(), (std::vector<std::string>{
                              "scenes/Main.json: Wide: Spawner.calls[2]: dangling reference "
                              "\"Dup/x\"",
                              "scenes/Main.json: Wide: Spawner.calls[6]: dangling reference "
                              "\"Wide/c5000\""}));
}

// ---- lists and counts ------------------------------------------------------------------------

TEST_F(ContentLimits, ListsHoldAtMost65536EntriesAndOneFileAtMost64MiBOfThem) {
  struct Case {
    const char* field;
    std::string value;
    const char* problem;  // nullptr: loads
  };
  const size_t max = engine::detail::kMaxListElements;
  const std::string call = R"({"target": ".", "component": "Spawner", "method": "Poke"})";
  // As many large elements as the file's budget holds, then one more in a second list.
  const size_t fit = engine::ContentLimits::kMaxListBytesPerFile / sizeof(Chunk);
  const std::string chunks = "[" + repeated("{}", fit) + "]";
  // The chunks value closes its own component early and opens another, so the template has two
  // lists: the first fills the budget and the single {} in the second goes over it. That shows the
  // budget belongs to the file and not to one list.
  const Case cases[] = {
      {"tags", "[" + repeated("\"t\"", max) + "]", nullptr},
      {"tags", "[" + repeated("\"t\"", max + 1) + "]",
       "Spawner.tags: a list holds at most 65536 entries; this one has 65537"},
      {"calls", "[" + repeated(call, max + 1) + "]",
       "Spawner.calls: a list holds at most 65536 entries; this one has 65537"},
      {"chunks", chunks + "}, {\"class\": \"Spawner\", \"chunks\": [{}]",  // two components
       "Spawner.chunks: the lists of this file take more memory than one file may fill"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "L" + std::to_string(n++);
    lib->addFile("templates/" + name + ".json", "{\"name\": \"" + name +
                                                    "\", \"components\": [{\"class\": "
                                                    "\"Spawner\", \"" +
                                                    c.field + "\": " + c.value + "}]}");
    // Errors pile up over the cases, so each one is measured against the count before its file was
    // read.
    const size_t before = lib->errors().size();
    engine::GameObject* t = lib->templateRoot(name);
    ASSERT_NE(t, nullptr);
    if (!c.problem) {
      EXPECT_EQ(lib->errors().size(), before) << ::testing::PrintToString(problems());
      // Holds for tags alone, the one case without a problem; another good case with a different
      // field would need its own check.
      EXPECT_EQ(t->getComponent<Spawner>()->tags.size(), max);
    } else {
      ASSERT_EQ(lib->errors().size(), before + 1) << ::testing::PrintToString(problems());
      EXPECT_THAT(lib->errors().back().text(), HasSubstr(c.problem));
    }
  }
}

TEST_F(ContentLimits, FilesHoldBoundedObjectsComponentsAndListedProblems) {
  const size_t max = engine::ContentLimits::kMaxObjectsPerFile;
  lib->addFile("scenes/Main.json", "{\"objects\": [" + repeated("{}", max + 10) + "]}");
  lib->addFile("templates/Busy.json", "{\"name\": \"Busy\", \"components\": [" +
                                          repeated("{\"class\": \"Spawner\"}", max + 10) + "]}");
  std::string keys;
  // The keys bad0 to bad499 are not known to the reader, so each is a problem: 500 against the 200
  // that are listed.
  for (int i = 0; i < 500; ++i) keys += ", \"bad" + std::to_string(i) + "\": 1";
  lib->addFile("templates/Sloppy.json", "{\"name\": \"Sloppy\"" + keys + "}");
  (void)lib->checkAll();  // read through problems()
  EXPECT_THAT(problems(),
              AllOf(Contains("scenes/Main.json: the file holds more than 65536 objects; the "
                             "rest are left out"),
                    Contains("templates/Busy.json: Busy: the file holds more than 65536 "
                             "components; the rest are left out"),
                    Contains("templates/Sloppy.json: more than 200 problems; the rest are not "
                             "listed")));
  EXPECT_EQ(lib->sceneRoots("Main")->size(), max);
  EXPECT_EQ(lib->templateRoot("Busy")->components().size(), max + 1);  // and the transform
  size_t sloppy = 0;
  for (const auto& e : lib->errors()) sloppy += e.file == "templates/Sloppy.json";
  // 200 problems and the closing line that says the rest are not listed make 201.
  EXPECT_EQ(sloppy, engine::ContentLimits::kMaxProblemsPerFile + 1);
}

}  // namespace
