// Controllers and clips loaded from content files, and the problems the loader reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "animation_fixture.h"
#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"

namespace {

using animation_test::Probe;
using engine::Animation;
using engine::Animator;
using ::testing::Contains;
using ::testing::HasSubstr;

// Feeds JSON written inline to a content library and checks both how the loaded animators and clip
// players behave and what the library reports about faulty files. The constructor registers the
// classes and hooks the library into the world; a test then adds its files, calls loadProject,
// then loadScene where it needs live objects, and only then looks at results. Reports gather in
// the library, and problems() turns them into text for matching and for failure messages.
class Content : public animation_test::AnimationFixture {
 protected:
  // Probe is registered beside the engine's own classes because the clips below name its fields
  // and messages. build.json lists Main as the only scene, so a test that loads the project also
  // has to add scenes/Main.json.
  Content() {
    engine::registerEngineClasses(registry);
    engine::registerAnimationClasses(registry);
    registry.add<Probe>();
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
    world->setService(lib);
    lib->addFile("build.json", R"({"scenes": ["Main"]})");
  }
  std::vector<std::string> problems() const {
    std::vector<std::string> out;
    for (const auto& e : lib->errors()) out.push_back(e.text());
    return out;
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

TEST_F(Content, LoadsControllersClipsAndPlayersThatWork) {
  // The keys are listed backwards on purpose, time 1 before time 0. Only after sorting does Body
  // climb from y 0 to y 1 over the second, which makes y equal to the normalized time checked
  // below.
  lib->addFile("assets/anim/zombie/Idle.json", R"({"class": "AnimationClip", "length": 1,
    "loop": true, "tracks": [{"path": "Body", "property": "localPosition",
      "keys": [{"time": 1, "value": [0, 1, 0]}, {"time": 0, "value": [0, 0, 0]}]}]})");
  // The tint track has no path and so drives the Zombie itself, where the Probe sits; the second
  // track reaches the child through "Body". One event argument is a text and the other a number,
  // to cover both kinds.
  lib->addFile("assets/anim/zombie/Run.json", R"({"class": "AnimationClip", "length": 1,
    "loop": true,
    "tracks": [{"property": "Probe.tint", "keys": [{"time": 0, "value": [1, 0, 0]}]},
               {"path": "Body", "property": "active", "keys": [{"time": 0, "value": false}]}],
    "events": [{"time": 0.5, "function": "Note", "arg": "step"},
               {"time": 0.75, "function": "Count", "arg": 3}]})");
  // The defaults matter here: zombieType starts at 2, which is greater than the threshold 1, so
  // the trigger "run" alone is enough to leave Idle. Dead has a null clip, which must load without
  // a report.
  lib->addFile("assets/anim/Zombie.json", R"({"class": "AnimatorController",
    "parameters": [{"name": "run", "type": "Trigger"},
                   {"name": "zombieType", "type": "Int", "default": 2},
                   {"name": "Initialized", "type": "Bool", "default": true}],
    "states": [{"name": "Idle", "clip": "asset:anim/zombie/Idle"},
               {"name": "Run", "clip": "asset:anim/zombie/Run", "speed": 2},
               {"name": "Dead", "clip": null}],
    "defaultState": "Idle",
    "transitions": [{"from": "Idle", "to": "Run", "duration": 0,
                     "conditions": [{"parameter": "run", "mode": "If"},
                                    {"parameter": "zombieType", "mode": "Greater",
                                     "threshold": 1}]}]})");
  // Fire moves only localScale, which neither Idle nor Run touches, so the Animator and the
  // Animation on the same object do not overwrite each other.
  lib->addFile("assets/weapons/Fire.json", R"({"class": "AnimationClip", "length": 0.25,
    "tracks": [{"path": "Body", "property": "localScale",
                "keys": [{"time": 0.25, "value": [2, 2, 2]}]}]})");
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Zombie", "components": [
       {"class": "Animator", "controller": "asset:anim/Zombie", "speed": 1},
       {"class": "Probe"},
       {"class": "Animation", "clips": ["asset:weapons/Fire"], "playAutomatically": false}],
     "children": [{"name": "Body"}]}]})");
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Main"));
  frames(1);
  // Read after one frame, so that problems raised by loading and by the first update both count.
  ASSERT_TRUE(lib->errors().empty()) << ::testing::PrintToString(problems());

  engine::GameObject* zombie = world->find("Zombie");
  ASSERT_NE(zombie, nullptr);
  auto* animator = zombie->getComponent<Animator>();
  auto* probe = zombie->getComponent<Probe>();
  engine::GameObject* body = world->find("Zombie/Body");
  EXPECT_EQ(animator->GetInteger("zombieType"), 2);
  EXPECT_TRUE(animator->GetBool("Initialized"));
  EXPECT_TRUE(animator->isInState("Idle"));
  play(0.5f);
  // Guards the next check: near time 0 the height would be close to 0 whatever the order of the
  // keys.
  ASSERT_GT(animator->normalizedTime(), 0.4f);
  EXPECT_NEAR(body->transform().localPosition().y, animator->normalizedTime(), 1e-4f)
      << "keys sorted";

  animator->SetTrigger("run");
  // With duration 0 there is no blend, so one frame later the values of Run apply in full. The
  // three numbers of the tint key give a colour with alpha 1.
  frames(1);
  EXPECT_TRUE(animator->isInState("Run"));
  EXPECT_EQ(probe->tint, (engine::Color{1, 0, 0, 1}));
  EXPECT_FALSE(body->activeSelf());
  play(0.4f);  // 0.8 s of the clip at state speed 2
  // 0.8 s is past both events, at 0.5 and 0.75, but short of the loop point at 1, so each one
  // fires exactly once.
  EXPECT_EQ(probe->notes, (std::vector<std::string>{"step", "count 3"}));

  auto* gun = zombie->getComponent<Animation>();
  EXPECT_FALSE(gun->isPlaying());
  gun->Play("Fire");
  // Twice the 0.25 s that Fire lasts, so it has ended by itself and its last key must still hold.
  play(0.5f);
  EXPECT_FALSE(gun->isPlaying());
  // Run has switched Body off by now, so this also shows that a track reaches the transform of an
  // inactive child.
  EXPECT_EQ(body->transform().localScale(), engine::Vec3(2, 2, 2));
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 0);
}

// Each faulty entry must cost only itself: loading still succeeds, the report names the exact
// place, and the sound entries keep working. The entries are valid apart from the fault they are
// there for, which lets the test count the reports.
TEST_F(Content, BadNamesAreReportedWithTheirPlaceAndTheGameGoesOn) {
  // The misspelt type "Trigr" is refused and "go" keeps the default type, Trigger, as the report
  // for transitions[3] shows. The second "go" is dropped as a duplicate, so the later
  // SetTrigger("go") still finds a trigger. Of the transitions, number 6, Walk to Idle on "go", is
  // the sound one.
  lib->addFile("assets/anim/Bad.json", R"({"class": "AnimatorController",
    "parameters": [{"name": "go", "type": "Trigr"}, {"name": "go", "type": "Bool"},
                   {"name": "level", "type": 7}],
    "states": [{"name": "Idle", "clip": "asset:anim/Missing"}, {"name": "Walk", "spede": 1}],
    "transitions": [
      {"from": "Idle", "to": "Atack", "conditions": [{"parameter": "go", "mode": "If"}]},
      {"from": "Wlak", "to": "Idle", "hasExitTime": true, "exitTime": 1},
      {"from": "Any", "to": "Idle", "conditions": [{"parameter": "sped", "mode": "Greater"}]},
      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "go", "mode": "Greater"}]},
      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "go", "mode": "Sometimes"}]},
      {"from": "Walk", "to": "Idle"},
      {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "go", "mode": "If"}]},
      {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "go", "mode": 9}]}]})");
  // Only the last track is valid. Probe.count is a registered field, but an integer, which a track
  // cannot drive. Track 4 has two bad keys and must give two reports, one for the value and one
  // for the negative time.
  lib->addFile("assets/anim/BadClip.json", R"({"class": "AnimationClip", "length": 1,
    "tracks": [
      {"path": "Body", "property": "Image.color", "keys": [{"time": 0, "value": [1, 1, 1]}]},
      {"property": "Probe.colour", "keys": [{"time": 0, "value": [1, 1, 1]}]},
      {"property": "Probe.count", "keys": [{"time": 0, "value": 1}]},
      {"property": "localPositon", "keys": [{"time": 0, "value": [1, 1, 1]}]},
      {"property": "localPosition",
       "keys": [{"time": 0, "value": 5}, {"time": -1, "value": [1, 1, 1]}]},
      {"property": "Probe.lit", "keys": [{"time": 0, "value": "yes"}]},
      {"property": "Probe.alpha", "keys": []},
      {"path": "Body", "property": "localScale", "keys": [{"time": 0, "value": [3, 3, 3]}]}],
    "events": [{"time": 0.2, "function": "Nope"},
               {"time": 0.3, "function": "Note", "arg": [1]}]})");
  // playAutomatically is left out here, and nothing calls Play on the Animation, so the scale
  // checked at the end also shows that playing by itself is the default.
  lib->addFile("scenes/Main.json", R"({"objects": [
    {"name": "Zombie", "components": [
       {"class": "Animator", "controller": "asset:anim/Bad"},
       {"class": "Animation", "clip": "asset:anim/BadClip"},
       {"class": "Probe"}],
     "children": [{"name": "Body"}]}]})");
  // Reported problems do not make loadProject fail.
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Main"));
  frames(3);

  const auto p = problems();
  const std::string ctl = "assets/anim/Bad.json: ";
  // Faults seen in a single field are reported under the controller's own file. Those that need
  // the whole controller, such as a duplicate name or an unknown state, are reported under the
  // scene object and field that refer to it.
  const std::string bad =
      "scenes/Main.json: Zombie: Animator.controller: animator controller "
      "\"anim/Bad\": ";
  const std::string clipFile = "assets/anim/BadClip.json: ";
  // Indexes count the entries as written in the file, refused ones included. The missing clip is
  // reported twice: once for the file itself and once for the state that asks for it.
  for (const std::string& expected : std::vector<std::string>{
           ctl + "parameters[0].type: expected one of Trigger, Int, Bool, Float",
           std::string("assets/anim/Missing.json: file not found"),
           ctl + "states[0].clip: missing asset \"anim/Missing\"",
           ctl + "states[1].spede: unknown field of AnimatorState",
           bad + "parameters[1]: duplicate parameter name \"go\"",
           // Numbers that name no value are refused on loading; the default stays.
           ctl + "parameters[2].type: expected one of Trigger, Int, Bool, Float (or its "
                 "number), found number 7",
           bad + "transitions[0] (Idle -> Atack): unknown state \"Atack\"",
           bad + "transitions[1] (Wlak -> Idle): unknown state \"Wlak\"",
           bad + "transitions[2] (Any -> Idle): conditions[0]: unknown parameter \"sped\"",
           bad + "transitions[3] (Idle -> Walk): conditions[0]: this mode does not apply to "
                 "Trigger parameter \"go\"",
           ctl + "transitions[4].conditions[0].mode: expected one of If, IfNot",
           bad + "transitions[5] (Walk -> Idle): a transition needs conditions or an exit time",
           ctl + "transitions[7].conditions[0].mode: expected one of If, IfNot, Greater, Less, "
                 "Equals, NotEqual (or its number), found number 9",
           clipFile + "tracks[0].property: unknown component class \"Image\"",
           clipFile + "tracks[1].property: Probe has no field \"colour\"",
           clipFile + "tracks[2].property: Probe.count has type integer",
           clipFile + "tracks[3].property: unknown property \"localPositon\"",
           clipFile + "tracks[4].keys[0].value: localPosition needs a list of 3 numbers",
           clipFile + "tracks[4].keys[1].time: expected a time of 0 seconds or more",
           clipFile + "tracks[5].keys[0].value: expected a number, a list of 3 or 4 numbers",
           clipFile + "tracks[6].keys: expected a list of one or more keys",
           clipFile + "events[0].function: no registered class answers the message \"Nope\"",
           clipFile + "events[1].arg: an event argument must be a number, a text or a yes/no",
       })
    EXPECT_THAT(p, Contains(HasSubstr(expected)));
  // The list above has 23 texts, so an additional report fails here even though the loop would not
  // notice it.
  EXPECT_EQ(p.size(), 23u) << ::testing::PrintToString(p);

  // What is valid still works: the good transition, the good track.
  auto* animator = world->find("Zombie")->getComponent<Animator>();
  // No defaultState is given, and the machine begins in Idle, the first state of the list,
  // although the clip of that state is missing.
  EXPECT_TRUE(animator->isInState("Idle"));
  animator->Play("Walk");
  animator->SetTrigger("go");
  frames(1);
  EXPECT_TRUE(animator->isInState("Idle"));
  EXPECT_EQ(world->find("Zombie/Body")->transform().localScale(), engine::Vec3(3, 3, 3));
}

// The scene is empty, so neither controller is reached through an object; the unknown state must
// be found by the added check and reported under the controller's own file. Fine.json shows that
// leaving out defaultState is no fault.
TEST_F(Content, TheContentCheckReportsControllersNothingRefersTo) {
  // Has to come before checkAll, which runs the checks added so far.
  engine::addAnimationContentChecks(*lib);
  lib->addFile("scenes/Main.json", R"({"objects": []})");
  lib->addFile("assets/anim/Lonely.json", R"({"class": "AnimatorController",
    "states": [{"name": "Idle"}], "defaultState": "Nowhere"})");
  lib->addFile("assets/anim/Fine.json", R"({"class": "AnimatorController",
    "states": [{"name": "Idle"}]})");
  const auto errors = lib->checkAll();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(problems());
  EXPECT_EQ(errors[0].text(), "assets/anim/Lonely.json: defaultState: unknown state \"Nowhere\"");
}

}  // namespace
