// Content files: objects, components, references, templates, assets, call lists, and the
// problems the loader reports (with file, object path and field).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/content/content_library.h"
#include "engine/reflect/call_list.h"
#include "engine/reflect/engine_classes.h"
#include "support/world_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The tests feed JSON held in memory through a ContentLibrary into a world, then compare the live
// components and the library's error texts with what the JSON asked for. Mover and Tuning are the
// component and the asset that the JSON names, and their describe functions tie JSON keys to
// members. The Content fixture registers both, installs the library as a world service and
// supplies build.json. A test adds its own files first, then calls loadProject, loadScene and
// frames before it looks at objects; errors collect in the library and are read through
// problems().
class Tuning final : public engine::Asset {
  LC_ASSET(Tuning)

 public:
  static void describe(engine::ClassBuilder<Tuning>& b) {
    b.field("speed", &Tuning::speed).field("label", &Tuning::label);
  }
  float speed = 0;
  std::string label;
};
LC_DEFINE_CLASS(Tuning)

enum class Mode : int32_t { Walk = 0, Run = 1 };

class Mover final : public engine::Component {
  LC_COMPONENT(Mover)

 public:
  // The strings are the keys used in JSON and in error paths such as "Mover.speed". Call list
  // entries can name only what is passed to method, so "Jump" is refused.
  static void describe(engine::ClassBuilder<Mover>& b) {
    b.field("speed", &Mover::speed)
        .field("count", &Mover::count)
        .field("mode", &Mover::mode)
        .field("target", &Mover::target)
        .field("peer", &Mover::peer)
        .field("spawn", &Mover::spawn)
        .field("tuning", &Mover::tuning)
        .field("tags", &Mover::tags)
        .field("tint", &Mover::tint)
        .field("onHit", &Mover::onHit)
        .method("Hit", &Mover::Hit)
        .method("Add", &Mover::Add);
  }
  float speed = 1;
  int32_t count = 0;
  Mode mode = Mode::Walk;
  // Filled from an object path; the field's type decides which component of the object found there
  // is taken.
  engine::Ref<engine::Transform> target;
  engine::Ref<Mover> peer;
  engine::Ref<engine::GameObject> spawn;
  // Stays null unless content names an asset, and Mover does not delete it.
  Tuning* tuning = nullptr;
  std::vector<std::string> tags;
  engine::Color tint;
  engine::CallList onHit;
  // Not described, so content cannot set it and a change shows that Hit ran.
  int hits = 0;
  void Hit() { ++hits; }
  void Add(float v) { speed += v; }
};
LC_DEFINE_CLASS(Mover)

}  // namespace

// Placed at global scope between the two unnamed namespaces, where Mode is still visible. The
// names are what JSON may write and what the error for a bad mode lists.
LC_ENUM_NAMES(Mode, {"Walk", 0}, {"Run", 1})

namespace {

class Content : public testing_support::WorldFixture {
 protected:
  Content() {
    engine::registerEngineClasses(registry);
    registry.add<Mover>();
    registry.add<Tuning>();
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
    world->setService(lib);
    // A layer's number is its position in this list: "Default" is 0, seven empty names follow, and
    // "Player" is 8.
    lib->addFile(
        "build.json",
        R"({"scenes": ["Main"], "layers": ["Default", "", "", "", "", "", "", "", "Player"]})");
  }
  // Turns the errors into plain strings for the matchers. It is a snapshot, so call it after the
  // step whose errors are wanted.
  std::vector<std::string> problems() {
    std::vector<std::string> out;
    for (const auto& e : lib->errors()) out.push_back(e.text());
    return out;
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

TEST_F(Content, LoadsASceneWithReferencesTemplatesAndAssets) {
  // The reference "asset:tuning/fast" leaves out the assets folder and the .json ending.
  lib->addFile("assets/tuning/fast.json", R"({"class": "Tuning", "speed": 9.5, "label": "fast"})");
  // "./Head" is looked up from the object that holds the component, so it can mean a different
  // Head in each instance.
  lib->addFile("templates/enemies/Runner.json", R"({
    "name": "Runner", "tag": "Enemy",
    "components": [{"class": "Mover", "target": "./Head", "mode": "Run"}],
    "children": [{"name": "Head", "position": [0, 1.8, 0]}]})");
  // Player comes before World yet refers to World/Goal, so references must resolve whatever the
  // order of objects in the file. "#p" finds an object by its id instead of its path.
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Player", "id": "p", "layer": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"class": "Mover", "speed": 2, "count": 3, "tags": ["a", "b"],
                     "tint": "#ff000080", "tuning": "asset:tuning/fast",
                     "spawn": "template:enemies/Runner", "peer": "World/Goal",
                     "target": "World/Goal",
                     "onHit": [{"target": "#p", "component": "Mover", "method": "Hit"},
                               {"target": "#p", "component": "Mover", "method": "Add", "arg": 1}]}]},
    {"name": "World", "children": [{"name": "Goal", "components": [{"class": "Mover"}]}]}
  ]})");
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Main"));
  frames(1);
  EXPECT_TRUE(lib->errors().empty()) << ::testing::PrintToString(problems());

  engine::GameObject* player = world->find("Player");
  ASSERT_NE(player, nullptr);
  auto* m = player->getComponent<Mover>();
  EXPECT_EQ(player->layer(), 8);
  EXPECT_EQ(player->transform().position(), engine::Vec3(1, 2, 3));
  // A turn of 90 degrees about y swings forward onto the x axis.
  EXPECT_NEAR(player->transform().forward().x, 1.0f, 1e-5f);
  EXPECT_EQ(m->speed, 2);
  EXPECT_EQ(m->count, 3);
  EXPECT_EQ(m->tags, (std::vector<std::string>{"a", "b"}));
  // The last two digits of the colour are alpha: hexadecimal 80 is 128, so about 0.502.
  EXPECT_NEAR(m->tint.a, 128 / 255.0f, 1e-6f);
  ASSERT_NE(m->tuning, nullptr);
  EXPECT_EQ(m->tuning->label, "fast");
  engine::GameObject* goal = world->find("World/Goal");
  EXPECT_EQ(m->target.get(), &goal->transform());
  EXPECT_EQ(m->peer.get(), goal->getComponent<Mover>());

  // A template reference gives a prototype, which is copied with instantiate to get an object for
  // play.
  ASSERT_TRUE(m->spawn);
  EXPECT_TRUE(m->spawn->isPrototype());
  engine::GameObject* enemy = world->instantiate(*m->spawn);
  auto* em = enemy->getComponent<Mover>();
  EXPECT_EQ(em->mode, Mode::Run);
  // The copy must point at its own Head, not at the one inside the prototype.
  EXPECT_EQ(em->target.get(), &enemy->transform().child(0)->transform());
  EXPECT_EQ(enemy->tag(), "Enemy");

  // One invoke runs both entries: hits goes from 0 to 1, and Add(1) takes speed from 2 to 3.
  m->onHit.invoke();
  EXPECT_EQ(m->hits, 1);
  EXPECT_EQ(m->speed, 3);
}

TEST_F(Content, ReportsEveryProblemWithFileObjectAndField) {
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "A", "components": [
      {"class": "Nope"},
      {"class": "Mover", "speed": "fast", "bogus": 1, "mode": "Fly", "count": 1.5,
       "target": "Missing/Path", "peer": "B", "tuning": "asset:none",
       "onHit": [{"target": "A", "component": "Mover", "method": "Jump"}]}]},
    {"name": "B"}
  ]})");
  // Faults inside a scene do not make loadProject fail; they appear only in the error list.
  ASSERT_TRUE(lib->loadProject());
  (void)lib->checkAll();  // read through problems()
  const auto p = problems();
  const std::string at = "scenes/Main.json: A: ";
  // A bare string must equal the whole message, while HasSubstr lets more text follow.
  EXPECT_THAT(p, Contains(at + "unknown component class \"Nope\""));
  EXPECT_THAT(p, Contains(HasSubstr(at + "Mover.speed: expected a number, found text \"fast\"")));
  EXPECT_THAT(p, Contains(at + "Mover.bogus: unknown field"));
  EXPECT_THAT(p, Contains(HasSubstr(at + "Mover.mode: expected one of Walk, Run")));
  EXPECT_THAT(p, Contains(HasSubstr(at + "Mover.count: expected an integer")));
  EXPECT_THAT(p, Contains(at + "Mover.target: dangling reference \"Missing/Path\""));
  // B exists but lacks the component, which is worded differently from a path that finds nothing.
  EXPECT_THAT(p, Contains(at + "Mover.peer: reference \"B\": it has no Mover"));
  // A missing asset is reported under its own path, not under the object that refers to it.
  EXPECT_THAT(p, Contains(HasSubstr("assets/none.json: file not found")));
  EXPECT_THAT(p, Contains(at + "Mover.onHit[0]: Mover has no operation Jump"));
}

TEST_F(Content, BrokenFilesAreReportedAndDoNotStopTheGame) {
  lib->addFile("scenes/Main.json", "{ not json");
  lib->addFile("templates/Bad.json",
               R"({"name": "Bad", "components": [{"class": "Mover", "speed": []}]})");
  ASSERT_TRUE(lib->loadProject());
  EXPECT_TRUE(world->scenes().loadScene("Main"));
  frames(2);
  EXPECT_THAT(problems(), Contains(HasSubstr("scenes/Main.json: not valid JSON")));
  // A template with a bad field still loads, with that field at its default.
  engine::GameObject* bad = lib->templateRoot("Bad");
  ASSERT_NE(bad, nullptr);
  // An array is not a number, so speed keeps the 1 from its initializer.
  EXPECT_EQ(bad->getComponent<Mover>()->speed, 1.0f);
  EXPECT_EQ(lib->templateRoot("Missing"), nullptr);
}

TEST_F(Content, BuildListScenesNeedTheirFiles) {
  (void)lib->checkAll();  // read through problems()
  EXPECT_THAT(problems(), Contains(HasSubstr("scene \"Main\" has no file scenes/Main.json")));
}

TEST_F(Content, CallListsSkipDestroyedTargets) {
  // The first entry has no "component", so SetActive is called on the object itself.
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Button", "components": [{"class": "Mover",
      "onHit": [{"target": "Panel", "method": "SetActive", "arg": false},
                {"target": "Gone", "component": "Mover", "method": "Hit"}]}]},
    {"name": "Panel"}, {"name": "Gone", "components": [{"class": "Mover"}]}]})");
  ASSERT_TRUE(lib->loadProject());
  EXPECT_TRUE(world->scenes().loadScene("Main"));
  frames(1);
  ASSERT_TRUE(lib->errors().empty()) << ::testing::PrintToString(problems());
  // Destroyed only after loading, so the reference was good and has since gone dead.
  world->destroyNow(*world->find("Gone"));
  world->find("Button")->getComponent<Mover>()->onHit.invoke();
  // find does not return inactive objects, so null here means the first entry ran.
  EXPECT_EQ(world->find("Panel"), nullptr) << "the panel was deactivated";
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

}  // namespace
