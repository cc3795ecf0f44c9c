// Clips played by animators: keyframes on child transforms and component fields, stepped
// yes/no tracks, cross-fades, events, and where evaluation sits in the frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "animation_fixture.h"
#include "engine/scene/routine.h"

namespace {

using animation_test::Probe;
using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;
using engine::Color;
using engine::Vec3;

// Plays clips built in code on a small soldier hierarchy and reads back what the animator wrote.
// The fixture builds the objects and two probes: the one on the hand takes animated fields, the
// one on the soldier takes events, which go to the object that holds the animator. A test fills a
// clip's tracks or events, attaches it through playOnly or its own controller, runs frames of a
// chosen length and compares transforms, fields or notes with expected values. Later tests cover
// cross-fades, event order, and the place of evaluation between update and late update.
class Clips : public animation_test::AnimationFixture {
 protected:
  // Soldier -> Arm -> Hand (with a Probe), Soldier -> Light.
  Clips() {
    soldier = &make("Soldier");
    arm = &make("Arm", &soldier->transform());
    hand = &make("Hand", &arm->transform());
    light = &make("Light", &soldier->transform());
    probe = &hand->addComponent<Probe>();
    notes = &soldier->addComponent<Probe>();
  }
  /// An animator on the soldier playing `c` in its only state.
  Animator& playOnly(AnimationClip& c) {
    AnimatorController& ctl = controller("anim/Only");
    ctl.states = {{"Only", &c, 1}};
    Animator& a = soldier->addComponent<Animator>();
    a.controller = &ctl;
    return a;
  }
  static float yawOf(const engine::Transform& t) {
    // Reads the heading from where the forward axis ends up, so the result lies in -180 to 180: a
    // track at 270 reads as -90.
    const Vec3 f = t.localRotation() * engine::kVecForward;
    return glm::degrees(std::atan2(f.x, f.z));
  }
  engine::GameObject *soldier, *arm, *hand, *light;
  Probe *probe, *notes;
};

TEST_F(Clips, KeyframesMoveRotateAndColourTheHierarchy) {
  AnimationClip& c = clip("anim/Raise", 1);
  c.tracks = {track("Arm/Hand", "localPosition", {at(0, Vec3(0, 0, 0)), at(1, Vec3(2, 4, 0))}),
              // Per component: 0 -> 270 passes 135, not the short way round through -45.
              track("Arm", "localEulerAngles", {at(0, Vec3(0, 0, 0)), at(1, Vec3(0, 270, 0))}),
              track("Arm/Hand", "Probe.tint", {at(0, Color{1, 0, 0, 1}), at(1, Color{0, 0, 1, 0})}),
              track("Arm/Hand", "Probe.alpha", {at(0, 1.0f), at(1, 0.0f)}),
              track("Arm/Hand", "Probe.offset", {at(0.5f, Vec3(1, 1, 1)), at(1, Vec3(3, 1, 1))})};
  playOnly(c);
  struct Expect {
    int quarters;  // frames of 0.25 s played
    Vec3 position;
    float yaw;  // -180..180
    Color tint;
    float offsetX;
  };
  // Each row can be checked by linear interpolation: at 0.75 s the arm is at 0.75 * 270 = 202.5
  // degrees, read as -157.5, and offset, whose keys are at 0.5 s and 1 s, is halfway from 1 to 3.
  // The tint's alpha runs from 1 to 0 like Probe.alpha, so one column serves both.
  const Expect table[] = {
      {1, {0.5f, 1, 0}, 67.5f, {0.75f, 0, 0.25f, 0.75f}, 1},  // before the first key: held
      {2, {1, 2, 0}, 135, {0.5f, 0, 0.5f, 0.5f}, 1},
      {3, {1.5f, 3, 0}, -157.5f, {0.25f, 0, 0.75f, 0.25f}, 2},
      {4, {2, 4, 0}, -90, {0, 0, 1, 0}, 3},
      {6, {2, 4, 0}, -90, {0, 0, 1, 0}, 3},  // after the end of a clip that does not loop: held
  };
  int played = 0;
  for (const Expect& e : table) {
    // played carries over between rows, so quarters is a running total and the rows must be in
    // rising order.
    for (; played < e.quarters; ++played) world->runFrame(0.25f);
    SCOPED_TRACE(testing::Message() << e.quarters * 0.25f << " s");
    const Vec3 p = hand->transform().localPosition();
    EXPECT_NEAR(p.x, e.position.x, 1e-4f);
    EXPECT_NEAR(p.y, e.position.y, 1e-4f);
    EXPECT_NEAR(yawOf(arm->transform()), e.yaw, 1e-2f);
    EXPECT_NEAR(probe->tint.r, e.tint.r, 1e-5f);
    EXPECT_NEAR(probe->tint.b, e.tint.b, 1e-5f);
    EXPECT_NEAR(probe->tint.a, e.tint.a, 1e-5f);
    EXPECT_NEAR(probe->alpha, e.tint.a, 1e-5f);
    EXPECT_NEAR(probe->offset.x, e.offsetX, 1e-5f);
  }
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 0);
}

TEST_F(Clips, AHeldPoseLeavesItsTransformAloneUntilCodeTurnsIt) {
  AnimationClip& c = clip("anim/Aim", 0.5f);
  c.tracks = {track("Arm", "localEulerAngles", {at(0, Vec3(0, 0, 0)), at(0.5f, Vec3(6, 14, 0))})};
  playOnly(c);
  // One second outlasts the 0.5 s clip, so the last key is being held when the rotation and the
  // count are taken.
  play(1);
  engine::Transform& t = arm->transform();
  const engine::Quat held = t.localRotation();
  const uint64_t changes = t.changeCount();
  // Each change makes physics re-read the bodies below: a pose held still is not set again
  // (this rotation is one the transform keeps normalised to other bits).
  play(0.5f);
  EXPECT_EQ(t.changeCount(), changes);
  // Compared as bytes, since a rotation normalised again on each write could differ in its last
  // bits and still pass a comparison with a tolerance.
  EXPECT_EQ(std::memcmp(&t.localRotation(), &held, sizeof held), 0);
  // Turned by code, the arm is put back by the next frame, to the very same rotation.
  t.setLocalRotation(engine::quatFromEuler({0, 90, 0}));
  play(kFrame);
  EXPECT_EQ(std::memcmp(&t.localRotation(), &held, sizeof held), 0);
  // Turning the arm and putting it back both count as changes, so a new baseline is needed.
  const uint64_t restored = t.changeCount();
  play(0.5f);
  EXPECT_EQ(t.changeCount(), restored);
}

TEST_F(Clips, YesNoTracksStepAtTheirKeys) {
  AnimationClip& c = clip("anim/Blink", 1);
  // A yes/no value switches at the time of its key and is not blended: at 0.5 s both tracks
  // already show the new value.
  c.tracks = {track("Light", "active", {atBool(0, true), atBool(0.5f, false), atBool(1, true)}),
              track("Arm/Hand", "Probe.lit", {atBool(0, false), atBool(0.5f, true)})};
  playOnly(c);
  struct Expect {
    int quarters;
    bool active, lit;
  };
  int played = 0;
  for (Expect e : {Expect{1, true, false}, {2, false, true}, {3, false, true}, {4, true, true}}) {
    for (; played < e.quarters; ++played) world->runFrame(0.25f);
    EXPECT_EQ(light->activeSelf(), e.active) << e.quarters * 0.25f << " s";
    EXPECT_EQ(probe->lit, e.lit) << e.quarters * 0.25f << " s";
  }
}

TEST_F(Clips, MissingChildrenAndFieldsAreWarnedOnceAndTheRestStillPlays) {
  AnimationClip& c = clip("anim/Partial", 1);
  c.tracks = {track("Arm/Finger", "localPosition", {at(0, Vec3(1, 1, 1))}),
              track("Arm", "Probe.tint", {at(0, Color{0, 0, 0, 0})}),    // Arm has no Probe
              track("Arm/Hand", "Probe.count", {at(0, 1.0f)}),           // an integer field
              track("Arm/Hand", "Probe.alpha", {at(0, Vec3(1, 2, 3))}),  // wrong shape
              track("Arm/Hand", "localScale", {at(0, Vec3(2, 2, 2))})};
  playOnly(c);
  // Five frames with four bad tracks must give 4 warnings, not 20, and the fifth track still sets
  // the scale.
  frames(5);
  EXPECT_EQ(hand->transform().localScale(), Vec3(2, 2, 2));
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 4);
  EXPECT_TRUE(capture->containsFragment("\"Arm/Finger\": no such child"));
  EXPECT_TRUE(capture->containsFragment("the object has no Probe"));
}

// ---- cross-fades --------------------------------------------------------------------------------

TEST_F(Clips, CrossFadesBlendFromThePlayingStateAndFromAnInterruptedFade) {
  AnimatorController& ctl = controller("anim/Fade");
  ctl.parameters = {{"go", engine::AnimatorParameterType::Trigger, {}},
                    {"back", engine::AnimatorParameterType::Trigger, {}}};
  AnimationClip& walk = clip("anim/Walk", 1);
  walk.tracks = {track("Arm", "localPosition", {at(0, Vec3(0, 0, 0)), at(1, Vec3(4, 0, 0))})};
  AnimationClip& run = clip("anim/Run", 1, true);
  run.tracks = {track("Arm", "localPosition", {at(0, Vec3(10, 0, 0))}),
                track("Arm/Hand", "Probe.alpha", {at(0, 0.0f)})};  // only Run animates alpha
  AnimationClip& back = clip("anim/Back", 1, true);
  back.tracks = {track("Arm", "localPosition", {at(0, Vec3(-10, 0, 0))})};
  ctl.states = {{"Walk", &walk, 1}, {"Run", &run, 1}, {"Back", &back, 1}};
  using M = engine::AnimatorConditionMode;
  // The last number is the fade length: 0.5 s, or four of the 0.125 s frames below. Any lets Back
  // start from whichever state plays, even in the middle of the fade to Run.
  ctl.transitions = {{"Walk", "Run", {{"go", M::If, 0}}, false, 0, 0.5f},
                     {"Any", "Back", {{"back", M::If, 0}}, false, 0, 0.5f}};
  Animator& a = soldier->addComponent<Animator>();
  a.controller = &ctl;

  struct Step {
    const char* trigger;  // set before the frames
    int frames;           // of 0.125 s
    float x, alpha;
    bool fading;
  };
  // The frame that takes the trigger has weight 0, and each later frame adds 0.125 / 0.5 = 0.25.
  // At the first blend Walk is at 0.75 s, x = 3, so the result is 3 + 0.25 * (10 - 3) = 4.75. The
  // second fade starts from the frozen 6.75 and is halfway after two more frames: 6.75 + 0.5 *
  // (-10 - 6.75) = -1.625. Back has no alpha track, so alpha stays at 0.5.
  const Step steps[] = {
      {nullptr, 4, 2, 1, false},          // Walk at 0.5 s
      {"go", 1, 2.5f, 1, true},           // the fade starts from Walk, which keeps playing
      {nullptr, 1, 4.75f, 0.75f, true},   // Walk at 3 blended a quarter toward 10
      {nullptr, 1, 6.75f, 0.5f, true},    // Walk at 3.5, halfway
      {"back", 1, 6.75f, 0.5f, true},     // interrupted: from the pose just written
      {nullptr, 2, -1.625f, 0.5f, true},  // halfway from 6.75 to -10; alpha is left alone
      {nullptr, 2, -10, 0.5f, false},
  };
  for (const Step& s : steps) {
    if (s.trigger) a.SetTrigger(s.trigger);
    for (int i = 0; i < s.frames; ++i) world->runFrame(0.125f);
    SCOPED_TRACE(s.trigger ? s.trigger : "-");
    EXPECT_NEAR(arm->transform().localPosition().x, s.x, 1e-4f);
    EXPECT_NEAR(probe->alpha, s.alpha, 1e-5f);
    EXPECT_EQ(a.isInTransition(), s.fading);
  }
  EXPECT_TRUE(a.isInState("Back"));
}

// ---- events -------------------------------------------------------------------------------------

struct EventCase {
  const char* name;
  bool loop;
  // Clip time is game time multiplied by speed: one frame of 1/3 s at speed 4 covers 1.33 s and so
  // passes the whole 1 s clip.
  float speed, frameSeconds, seconds;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
// bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class ClipEvents : public Clips, public testing::WithParamInterface<EventCase> {};

TEST_P(ClipEvents, FireOncePerCrossingInTimeOrder) {
  const EventCase& p = GetParam();
  AnimationClip& c = clip("anim/Events", 1, p.loop);
  // Out of order on purpose: playback sorts them.
  c.events = {{0.75f, "Count", int32_t{7}},
              {0, "Note", std::string("A")},
              {0.25f, "Note", std::string("B")},
              {1, "Note", std::string("D")}};
  playOnly(c).speed = p.speed;
  play(p.seconds, p.frameSeconds);
  EXPECT_THAT(notes->notes, testing::ElementsAreArray(p.expected));
}

const std::vector<std::string> kOnce = {"A", "B", "count 7", "D"};

// In a loop the end at 1 and the start at 0 are the same moment, so D is followed by A. LoopWraps
// covers 2.5 cycles: two full rounds, then A and B, as the next "count 7" would come at 2.75 s.
// LoopInWholeCycles moves exactly one clip length per frame and stops at 2.0, on the A that opens
// the third round.
INSTANTIATE_TEST_SUITE_P(
    Playback, ClipEvents,
    testing::Values(EventCase{"OnceThrough", false, 1, 1.0f / 60, 1.5f, kOnce},
                    EventCase{"FastFrames", false, 4, 1.0f / 60, 1.0f, kOnce},
                    EventCase{"OneLongFastFrame", false, 4, 1.0f / 3, 1.0f / 3, kOnce},
                    EventCase{"LoopWraps",
                              true,
                              1,
                              1.0f / 60,
                              2.5f,
                              {"A", "B", "count 7", "D", "A", "B", "count 7", "D", "A", "B"}},
                    // Frames land exactly on the wrap: the end event and the start event both fire
                    // there, once.
                    EventCase{"LoopInWholeCycles",
                              true,
                              4,
                              0.25f,
                              0.5f,
                              {"A", "B", "count 7", "D", "A", "B", "count 7", "D", "A"}}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(Clips, EventsNeedAReceiverAndStopWhenTheirObjectGoes) {
  AnimationClip& c = clip("anim/Lonely", 1);
  c.events = {{0.1f, "Reload", {}}};
  engine::GameObject& crate = make("Crate");
  AnimatorController& ctl = controller("anim/Crate");
  ctl.states = {{"Only", &c, 1}};
  crate.addComponent<Animator>().controller = &ctl;
  frames(10);
  EXPECT_TRUE(capture->contains("message Reload to \"Crate\" has no receiver"));

  // An event that deactivates or destroys the object ends the events of that frame.
  capture->clear();
  for (const char* first : {"Hide", "Vanish"}) {
    AnimationClip& c2 = clip(std::string("anim/") + first, 1);
    // Both events fall into the single 0.3 s frame, so the second is due in the same pass in which
    // the first hides or destroys its receiver.
    c2.events = {{0.1f, first, {}}, {0.2f, "Note", std::string("after")}};
    engine::GameObject& o = make(first);
    Probe& p = o.addComponent<Probe>();
    AnimatorController& ctl2 = controller(std::string("anim/ctl") + first);
    ctl2.states = {{"Only", &c2, 1}};
    o.addComponent<Animator>().controller = &ctl2;
    world->runFrame(0.3f);
    // Only the hidden object's probe may be read: Vanish destroys the object, and p then refers to
    // a dead component.
    if (std::string(first) == "Hide") {
      EXPECT_TRUE(p.notes.empty());
      o.setActive(true);
    }
    frames(3);
  }
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

// ---- place in the frame -------------------------------------------------------------------------

/// Sets a trigger from onUpdate or from a routine, and looks at the result in onLateUpdate.
class Driver final : public engine::Component {
  LC_COMPONENT(Driver)

 public:
  static void describe(engine::ClassBuilder<Driver>&) {}
  void onUpdate() override {
    if (triggerInUpdate) animator->SetTrigger("go");
    // Cleared after one use; the next onUpdate would otherwise set the trigger again and switch
    // the state back.
    triggerInUpdate = false;
  }
  void onLateUpdate() override {
    lateState = animator->currentStateName();
    lateX = transform().find("Arm")->localPosition().x;
  }
  engine::Routine later() {
    co_await engine::waitSeconds(0.05f);
    animator->SetTrigger("go");
  }
  Animator* animator = nullptr;
  bool triggerInUpdate = false;
  std::string lateState;
  float lateX = 0;
};
LC_DEFINE_CLASS(Driver)

TEST_F(Clips, EvaluationRunsAfterUpdateAndRoutinesAndBeforeLateUpdate) {
  AnimatorController& ctl = controller("anim/Order");
  ctl.parameters = {{"go", engine::AnimatorParameterType::Trigger, {}}};
  AnimationClip& rest = clip("anim/Rest", 1, true);
  rest.tracks = {track("Arm", "localPosition", {at(0, Vec3(0, 0, 0))})};
  AnimationClip& aim = clip("anim/Aim", 1, true);
  aim.tracks = {track("Arm", "localPosition", {at(0, Vec3(5, 0, 0))})};
  ctl.states = {{"Rest", &rest, 1}, {"Aim", &aim, 1}};
  using M = engine::AnimatorConditionMode;
  // The same trigger leads both ways with no fade, so each SetTrigger flips the state at once. The
  // transition has to use the trigger up, or the next evaluation would flip the state back.
  ctl.transitions = {{"Rest", "Aim", {{"go", M::If, 0}}, false, 0, 0},
                     {"Aim", "Rest", {{"go", M::If, 0}}, false, 0, 0}};
  Animator& a = soldier->addComponent<Animator>();
  a.controller = &ctl;
  Driver& d = soldier->addComponent<Driver>();
  d.animator = &a;
  frames(1);
  ASSERT_EQ(d.lateState, "Rest");

  d.triggerInUpdate = true;
  frames(1);
  EXPECT_EQ(d.lateState, "Aim") << "a trigger set in onUpdate is seen by this frame's evaluation";
  EXPECT_EQ(d.lateX, 5) << "and its pose is written before onLateUpdate";

  d.startRoutine(d.later());
  // The frame in which the routine resumes is not fixed here, so the loop compares in each frame
  // what onLateUpdate saw with the state left after the frame; an evaluation after onLateUpdate
  // would make the two differ.
  for (int i = 0; i < 10 && a.isInState("Aim"); ++i) {
    frames(1);
    EXPECT_EQ(d.lateState, a.currentStateName());
  }
  EXPECT_EQ(d.lateState, "Rest") << "a trigger set by a routine is seen in the same frame";
  EXPECT_EQ(d.lateX, 0);
}

}  // namespace
