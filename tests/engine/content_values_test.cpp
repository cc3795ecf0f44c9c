// Values in content: numbers beyond their field's type (infinities, huge floats, integers out of
// range, enumeration numbers that name no value) and the rules fields declare in describe
// (atLeast, positive, range, counts). A refused value is reported with file, object and field,
// and the field keeps its default.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/content/content_library.h"
#include "engine/reflect/call_list.h"
#include "engine/reflect/engine_classes.h"
#include "support/world_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tests push numbers at and past their limits through JSON and check both the error text and
// what the component ends up holding. Scalars declares no rules, so its refusals come from the
// field types alone; Ruled, Step and RuledChild add declared rules. Two tables of JSON fragments
// and expected messages drive RefusedValues and BrokenRules, where load builds a one-component
// scene and the result is compared with a default-constructed object. The final test skips JSON
// and calls ruleProblems on an object changed in code. Gait leaves a gap between 1 and 5, so that
// 2 fits its type and still names no value.
enum class Gait : int32_t { Walk = 0, Run = 1, Crawl = 5 };

/// One field of every scalar kind, none with a rule.
class Scalars final : public engine::Component {
  LC_COMPONENT(Scalars)

 public:
  static void describe(engine::ClassBuilder<Scalars>& b) {
    b.field("speed", &Scalars::speed)
        .field("precise", &Scalars::precise)
        .field("count", &Scalars::count)
        .field("seed", &Scalars::seed)
        .field("gait", &Scalars::gait)
        .field("offset", &Scalars::offset)
        .field("turn", &Scalars::turn)
        .field("tint", &Scalars::tint)
        .field("weights", &Scalars::weights)
        .field("onHit", &Scalars::onHit)
        .method("Add", &Scalars::Add);
  }
  // The defaults are mostly non-zero, so a refused value that was stored as zero would show up in
  // the comparison.
  float speed = 1.5f;
  double precise = 2.5;
  int32_t count = 7;
  uint32_t seed = 9;
  Gait gait = Gait::Run;
  engine::Vec3 offset{1, 2, 3};
  engine::Quat turn{1, 0, 0, 0};
  engine::Color tint{0.5f, 0.5f, 0.5f, 1};
  std::vector<float> weights{1, 2};
  engine::CallList onHit;
  // Takes an int32_t, so an argument in a call list is held to the 32-bit range while the list is
  // read, before any call is made.
  void Add(int32_t n) { count += n; }
};
LC_DEFINE_CLASS(Scalars)

struct Step {
  // A record is held by value inside a component, here both as a list entry and as a single field,
  // and brings its rules to either place.
  LC_RECORD(Step)
  static void describe(engine::ClassBuilder<Step>& b) {
    // A rule belongs to the field named just before it: atLeast(1) limits count and positive()
    // limits wait. Moving a field call between them would move the rule to another field.
    b.field("count", &Step::count).atLeast(1).field("wait", &Step::wait).positive();
  }
  int32_t count = 1;
  float wait = 1;
};

/// Fields with rules, one of each kind, and a list of records with rules of their own.
class Ruled : public engine::Component {
  LC_COMPONENT(Ruled)

 public:
  // What a rule measures depends on the field. On size, positive applies to x, y and z separately;
  // on levels, range applies to each entry while maxCount limits the length of the list; on label,
  // maxCount counts characters. The field first has no rule here, but those of Step still apply
  // inside it.
  static void describe(engine::ClassBuilder<Ruled>& b) {
    b.field("target", &Ruled::target)
        .atLeast(1)
        .field("interval", &Ruled::interval)
        .positive()
        .field("share", &Ruled::share)
        .range(0, 1)
        .field("ceiling", &Ruled::ceiling)
        .atMost(100)
        .field("size", &Ruled::size)
        .positive()
        .field("levels", &Ruled::levels)
        .range(0, 10)
        .maxCount(3)
        .field("steps", &Ruled::steps)
        .nonEmpty()
        .maxCount(2)
        .field("label", &Ruled::label)
        .maxCount(4)
        .field("first", &Ruled::first)
        .field("fine", &Ruled::fine)
        .atLeast(0.01);
  }
  // The defaults below satisfy every rule, which the last test relies on when it expects no
  // problems from a fresh object.
  int32_t target = 10;
  float interval = 0.5f;
  float share = 0.25f;
  int32_t ceiling = 50;
  engine::Vec3 size{1, 1, 1};
  std::vector<float> levels{1};
  // Starts with one entry because nonEmpty would count an empty default as a problem.
  std::vector<Step> steps{Step{}};
  std::string label = "ok";
  Step first;
  float fine = 1;  // a float bound that no float equals exactly
};
LC_DEFINE_CLASS(Ruled)

/// Inherits Ruled's fields and their rules.
class RuledChild final : public Ruled {
  LC_COMPONENT(RuledChild)

 public:
  // The base call brings in the fields of Ruled with their rules. Errors in them are still
  // reported under the class that was loaded, as in "RuledChild.target".
  static void describe(engine::ClassBuilder<RuledChild>& b) {
    b.base<Ruled>().field("extra", &RuledChild::extra).range(-1, 1);
  }
  float extra = 0;
};
LC_DEFINE_CLASS(RuledChild)

}  // namespace

// The order here is the order in which error messages list the names.
LC_ENUM_NAMES(Gait, {"Walk", 0}, {"Run", 1}, {"Crawl", 5})

namespace {

class ContentValues : public testing_support::WorldFixture {
 protected:
  // Ruled is registered as well as RuledChild because tests load each of them by name.
  ContentValues() {
    engine::registerEngineClasses(registry);
    registry.add<Scalars>();
    registry.add<Ruled>();
    registry.add<RuledChild>();
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
    world->setService(lib);
    lib->addFile("build.json", R"({"scenes": ["Main"]})");
  }
  /// Loads one object "A" with one component of `cls` whose fields are `fields` (JSON members).
  template <class C>
  C* load(const std::string& cls, const std::string& fields) {
    // The fragment is pasted in unparsed, so odd spellings such as 1e999 reach the parser as
    // written. For Ruled and "target": 0 the component becomes {"class": "Ruled", "target": 0}.
    // With no fields the comma is left out too, since a trailing comma is not valid JSON.
    lib->addFile("scenes/Main.json", R"({"objects": [{"name": "A", "components": [{"class": ")" +
                                         cls + "\"" + (fields.empty() ? "" : ", " + fields) +
                                         "}]}]}");
    // EXPECT is used because the ASSERT macros return without a value and so cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(lib->loadProject());
    EXPECT_TRUE(world->scenes().loadScene("Main"));
    frames(1);
    // There is no A when the scene file could not be parsed, so the result may be null and callers
    // check it before use.
    engine::GameObject* a = world->find("A");
    return a ? a->getComponent<C>() : nullptr;
  }
  std::vector<std::string> problems() const {
    std::vector<std::string> out;
    for (const auto& e : lib->errors()) out.push_back(e.text());
    return out;
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

struct RefusedValue {
  const char* fields;   // JSON members of the component
  const char* problem;  // after "scenes/Main.json: A: Scalars."
};

// GoogleTest finds this through the namespace of the argument, so it must stay beside the struct.
// A failing case then prints its JSON fragment instead of raw bytes.
void PrintTo(const RefusedValue& v, std::ostream* os) { *os << v.fields; }

class RefusedValues : public ContentValues, public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(RefusedValues, AreReportedAndTheFieldKeepsItsDefault) {
  // An untouched object supplies the expected values, so changing an initializer in Scalars needs
  // no change here.
  const Scalars defaults;
  const Scalars* s = load<Scalars>("Scalars", GetParam().fields);
  ASSERT_NE(s, nullptr);
  // ElementsAre with one matcher requires exactly one problem, so a second report for the same
  // value fails the test.
  EXPECT_THAT(problems(), ElementsAre(HasSubstr(std::string("scenes/Main.json: A: Scalars.") +
                                                GetParam().problem)));
  // All the plain fields are compared, not just the refused one, to show that a refusal leaves its
  // neighbours alone.
  EXPECT_EQ(s->speed, defaults.speed);
  EXPECT_EQ(s->precise, defaults.precise);
  EXPECT_EQ(s->count, defaults.count);
  EXPECT_EQ(s->seed, defaults.seed);
  EXPECT_EQ(s->gait, defaults.gait);
  EXPECT_EQ(s->offset, defaults.offset);
  EXPECT_EQ(s->turn, defaults.turn);
  EXPECT_EQ(s->tint, defaults.tint);
  EXPECT_EQ(s->weights, defaults.weights);
}

// A bad entry refuses a whole list of numbers: "weights": [1, 1e39] names weights[1] in the error,
// yet the field goes back to {1, 2}. There is no row for precise, since a double can hold 1e39 and
// 1e300.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RefusedValues,
    ::testing::Values(
        // A float field given a number a float cannot hold would hold infinity.
        RefusedValue{R"("speed": 1e39)", "speed: 1e+39 is out of the range of a number"},
        RefusedValue{R"("speed": -3.5e300)", "speed: -3.5e+300 is out of the range of a number"},
        RefusedValue{R"("offset": [0, 1e39, 0])", "offset: 1e+39 is out of the range"},
        RefusedValue{R"("tint": [1, 1, 1e300])", "tint: 1e+300 is out of the range"},
        RefusedValue{R"("weights": [1, 1e39])", "weights[1]: 1e+39 is out of the range"},
        // Normalising a rotation of no length gives NaN.
        RefusedValue{R"("turn": [0, 0, 0, 0])",
                     "turn: expected a rotation [x, y, z, w] of "
                     "non-zero length"},
        // Integers outside the field's type, including those that overflowed the conversion
        // (a float beyond int64, an unsigned 64-bit value that read as -1).
        RefusedValue{R"("count": 3000000000)",
                     "count: 3000000000 is out of the range of a 32-bit integer "
                     "(-2147483648 to 2147483647)"},
        RefusedValue{R"("count": -2147483649)", "count: -2147483649 is out of the range"},
        RefusedValue{R"("count": 18446744073709551615)",
                     "count: 18446744073709551615 is out of the range"},
        RefusedValue{R"("count": 1e20)", "count: 1e+20 is out of the range"},
        RefusedValue{R"("count": 2.5)", "count: expected an integer, found number 2.5"},
        RefusedValue{R"("seed": -1)",
                     "seed: -1 is out of the range of an unsigned 32-bit integer "
                     "(0 to 4294967295)"},
        RefusedValue{R"("seed": 4294967296)", "seed: 4294967296 is out of the range"},
        // Arguments of calls are read like fields of their type.
        RefusedValue{R"("onHit": [{"target": "A", "component": "Scalars", "method": "Add",
                                   "arg": 3000000000}])",
                     "onHit[0]: 3000000000 is out of the range of a 32-bit integer"},
        // Enumeration numbers must name a value.
        RefusedValue{R"("gait": 2)",
                     "gait: expected one of Walk, Run, Crawl (or its number), found number 2"},
        RefusedValue{R"("gait": -1)", "gait: expected one of Walk, Run, Crawl"},
        RefusedValue{R"("gait": 1e20)", "gait: expected one of Walk, Run, Crawl"},
        RefusedValue{R"("gait": "Fly")", "gait: expected one of Walk, Run, Crawl"}));

TEST_F(ContentValues, ValuesAtTheLimitsOfTheirTypesAreKept) {
  // The largest float is about 3.4028e38, so 3.4e38 still fits. The number 5 is accepted for gait
  // because it names Crawl, and an empty array is a real value that replaces the default {1, 2}.
  const Scalars* s = load<Scalars>(
      "Scalars", R"("speed": 3.4e38, "count": -2147483648, "seed": 4294967295, "gait": 5,
                   "precise": 1e300, "offset": [-3.4e38, 0, 2.0], "weights": [])");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(lib->errors().empty()) << ::testing::PrintToString(problems());
  EXPECT_EQ(s->speed, 3.4e38f);
  EXPECT_EQ(s->count, INT32_MIN);
  EXPECT_EQ(s->seed, UINT32_MAX);
  EXPECT_EQ(s->gait, Gait::Crawl);
  EXPECT_EQ(s->precise, 1e300);
  EXPECT_EQ(s->offset, engine::Vec3(-3.4e38f, 0, 2));
  EXPECT_TRUE(s->weights.empty());
}

TEST_F(ContentValues, ANumberBeyondEveryNumberTypeFailsItsFileOnly) {
  // JSON cannot spell infinity, and the parser refuses 1e999 instead of reading it as one.
  lib->addFile("scenes/Other.json",
               R"({"objects": [{"name": "B", "components": [{"class": "Scalars"}]}]})");
  // The checks inside load still pass here, because loadProject and loadScene return true even
  // when a scene file is broken. The null comes from the missing object A.
  const Scalars* s = load<Scalars>("Scalars", R"("speed": 1e999)");
  EXPECT_EQ(s, nullptr);
  EXPECT_THAT(problems(), ElementsAre(HasSubstr("scenes/Main.json: not valid JSON")));
  // Other was added before the project was loaded, and its objects are available despite the error
  // in Main.
  EXPECT_NE(lib->sceneRoots("Other"), nullptr);
}

// Unlike in RefusedValue, the text includes the class name and is compared whole, so each row must
// give the complete message.
struct BrokenRule {
  const char* fields;   // JSON members of the component
  const char* problem;  // after "scenes/Main.json: A: "
};

void PrintTo(const BrokenRule& v, std::ostream* os) { *os << v.fields; }

class BrokenRules : public ContentValues, public ::testing::WithParamInterface<BrokenRule> {};

// Loading RuledChild instead of Ruled means that all rows except the one for extra also test
// inherited rules.
TEST_P(BrokenRules, AreReportedAndTheFieldKeepsItsDefault) {
  const Ruled defaults;
  const RuledChild* r = load<RuledChild>("RuledChild", GetParam().fields);
  ASSERT_NE(r, nullptr);
  EXPECT_THAT(problems(), ElementsAre(std::string("scenes/Main.json: A: ") + GetParam().problem));
  EXPECT_EQ(r->target, defaults.target);
  EXPECT_EQ(r->interval, defaults.interval);
  EXPECT_EQ(r->share, defaults.share);
  EXPECT_EQ(r->ceiling, defaults.ceiling);
  EXPECT_EQ(r->size, defaults.size);
  EXPECT_EQ(r->levels, defaults.levels);
  // Checked with ASSERT because the next line indexes the list. The rows with no steps and with
  // three steps must both end with the single default entry.
  ASSERT_EQ(r->steps.size(), 1u);
  EXPECT_EQ(r->steps[0].count, 1);
  EXPECT_EQ(r->label, defaults.label);
  EXPECT_EQ(r->first.wait, defaults.first.wait);
  EXPECT_EQ(r->fine, defaults.fine);
  EXPECT_EQ(r->extra, 0);
}

// Each row breaks one rule only, since the test accepts exactly one problem. For example, [1, 2,
// 3, 4] keeps every level within 0 to 10 and fails only on length, while [1, 11] is short enough
// and fails only on its second entry. Zero is refused for interval because positive excludes its
// bound.
INSTANTIATE_TEST_SUITE_P(
    Rules, BrokenRules,
    ::testing::Values(
        BrokenRule{R"("target": 0)", "RuledChild.target: must be at least 1, found 0"},
        BrokenRule{R"("target": -5)", "RuledChild.target: must be at least 1, found -5"},
        BrokenRule{R"("interval": 0)", "RuledChild.interval: must be above 0, found 0"},
        BrokenRule{R"("interval": -0.25)", "RuledChild.interval: must be above 0, found -0.25"},
        BrokenRule{R"("share": 1.5)", "RuledChild.share: must be from 0 to 1, found 1.5"},
        BrokenRule{R"("share": -0.1)", "RuledChild.share: must be from 0 to 1, found -0.1"},
        BrokenRule{R"("ceiling": 101)", "RuledChild.ceiling: must be at most 100, found 101"},
        BrokenRule{R"("size": [1, 0, 1])", "RuledChild.size.y: must be above 0, found 0"},
        BrokenRule{R"("levels": [1, 11])", "RuledChild.levels[1]: must be from 0 to 10, found 11"},
        BrokenRule{R"("levels": [1, 2, 3, 4])",
                   "RuledChild.levels: must have at most 3 entries, found 4"},
        BrokenRule{R"("steps": [])", "RuledChild.steps: must have at least 1 entry, found 0"},
        BrokenRule{R"("steps": [{}, {}, {}])",
                   "RuledChild.steps: must have at most 2 entries, found 3"},
        BrokenRule{R"("label": "too long")",
                   "RuledChild.label: must have at most 4 characters, found 8"},
        BrokenRule{R"("first": {"wait": 0})", "RuledChild.first.wait: must be above 0, found 0"},
        BrokenRule{R"("extra": 2)", "RuledChild.extra: must be from -1 to 1, found 2"},
        BrokenRule{R"("fine": 0.0099)", "RuledChild.fine: must be at least 0.01, found 0.0099"}));

TEST_F(ContentValues, RulesOfRecordsInAListApplyToEachEntry) {
  // Only the count of the second entry is wrong: 0 is below 1, while its wait of 0.5 is above 0.
  const Ruled* r =
      load<Ruled>("Ruled", R"("steps": [{"count": 3, "wait": 2}, {"count": 0, "wait": 0.5}])");
  ASSERT_NE(r, nullptr);
  EXPECT_THAT(
      problems(),
      ElementsAre("scenes/Main.json: A: Ruled.steps[1].count: must be at least 1, found 0"));
  // A list of records keeps its entries when one field is refused, unlike a list of numbers, which
  // falls back as a whole.
  ASSERT_EQ(r->steps.size(), 2u);
  EXPECT_EQ(r->steps[0].count, 3);
  EXPECT_EQ(r->steps[1].count, 1);  // the entry's default
  EXPECT_EQ(r->steps[1].wait, 0.5f);
}

TEST_F(ContentValues, ValuesOnTheBoundsAreAccepted) {
  // Bounds given to atLeast, atMost, range and maxCount are part of the allowed values; positive
  // is not, so interval uses a tiny value above 0. As a float, 0.01 is about 0.0099999998,
  // slightly below the double bound, and must still pass.
  const Ruled* r = load<Ruled>("Ruled", R"("target": 1, "interval": 1e-6, "share": 1,
      "ceiling": 100, "levels": [0, 10, 5], "steps": [{}, {}], "label": "four", "fine": 0.01)");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(lib->errors().empty()) << ::testing::PrintToString(problems());
  EXPECT_EQ(r->target, 1);
  EXPECT_EQ(r->levels, (std::vector<float>{0, 10, 5}));
  EXPECT_EQ(r->steps.size(), 2u);
}

// Assigning to a member checks nothing, so values changed in code are judged only when
// ruleProblems is called.
TEST(FieldRules, ValuesSetFromCodeAreCheckedOnRequestWithTheirPaths) {
  RuledChild r;
  // The class description passed in is that of RuledChild, so the inherited fields are checked
  // along with extra.
  EXPECT_TRUE(
      engine::ruleProblems(engine::classInfoOf<RuledChild>(), static_cast<engine::Component*>(&r))
          .empty());
  r.interval = std::numeric_limits<float>::quiet_NaN();  // NaN breaks every bound
  // The list grows from one entry to three, which breaks maxCount(2) and also makes index 2 valid
  // for the next line.
  r.steps.resize(3);
  r.steps[2].wait = -1;
  r.first.count = 0;
  std::vector<std::string> found;
  for (const auto& p :
       engine::ruleProblems(engine::classInfoOf<RuledChild>(), static_cast<engine::Component*>(&r)))
    found.push_back(p.where + ": " + p.message);
  // The order matters to ElementsAre: problems follow the order of fields in describe, and a
  // list's length comes before its entries. The third step is still checked although the list is
  // already too long. These paths start at the field, without the file, object and class that
  // loading adds.
  EXPECT_THAT(found, ElementsAre("interval: must be above 0, found nan",
                                 "steps: must have at most 2 entries, found 3",
                                 "steps[2].wait: must be above 0, found -1",
                                 "first.count: must be at least 1, found 0"));
}

}  // namespace
