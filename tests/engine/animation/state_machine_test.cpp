// Animator state machines: triggers, integers and bools choosing states, trigger consumption,
// "Any" transitions, exit times, playback speed, freezing, damped floats and unknown names.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "animation_fixture.h"

namespace {

using engine::Animator;
using engine::AnimatorConditionMode;
using engine::AnimatorController;
using engine::AnimatorParameterType;
using engine::Vec3;

/// A zombie-like machine. Idle -> Run needs "Initialized" and "run"; from Run, "attack" picks
/// Attack1 or Attack2 by "attackCount"; "damage" and "death" work from any state; Damage (half
/// a second, not looping) returns to Idle at its end; Walk loops and leaves for Run on "run"
/// only from half of its cycle.
class StateMachine : public animation_test::AnimationFixture {
 protected:
  // The parameters get no default values, so Initialized starts out false and attackCount 0, and
  // the machine stays in Idle until a test acts. Clip lengths are round numbers, which keeps the
  // expected normalized times easy to work out.
  StateMachine() {
    AnimatorController& c = controller("anim/Zombie");
    using T = AnimatorParameterType;
    for (auto [name, type] : {std::pair{"Initialized", T::Bool},
                              {"zombieType", T::Int},
                              {"idle", T::Trigger},
                              {"walk", T::Trigger},
                              {"run", T::Trigger},
                              {"attack", T::Trigger},
                              {"damage", T::Trigger},
                              {"death", T::Trigger},
                              {"attackCount", T::Int}})
      c.parameters.push_back({name, type, {}});
    // Each entry holds name, clip and speed. The order counts: SpeedScalesPlayback reaches Damage
    // as states[5].
    c.states = {{"Idle", &clip("z/Idle", 2, true), 1}, {"Walk", &clip("z/Walk", 1, true), 1},
                {"Run", &clip("z/Run", 1, true), 1},   {"Attack1", &clip("z/A1", 1), 1},
                {"Attack2", &clip("z/A2", 1), 1},      {"Damage", &clip("z/Damage", 0.5f), 1},
                {"Death", &clip("z/Death", 2), 1}};
    c.defaultState = "Idle";
    using M = AnimatorConditionMode;
    // After the conditions come whether there is an exit time, the exit time as a fraction of the
    // clip, and the blend duration, 0 throughout so that states switch at once. Death stands
    // before Damage because the order decides when both triggers are set. Attack1 and Attack2
    // differ only in the attackCount they ask for.
    c.transitions = {
        {"Any", "Death", {{"death", M::If, 0}}, false, 0, 0},
        {"Any", "Damage", {{"damage", M::If, 0}}, false, 0, 0},
        {"Idle", "Run", {{"Initialized", M::If, 0}, {"run", M::If, 0}}, false, 0, 0},
        {"Idle", "Walk", {{"walk", M::If, 0}}, false, 0, 0},
        {"Walk", "Run", {{"run", M::If, 0}}, true, 0.5f, 0},
        {"Run", "Idle", {{"idle", M::If, 0}}, false, 0, 0},
        {"Run", "Attack1", {{"attack", M::If, 0}, {"attackCount", M::Equals, 0}}, false, 0, 0},
        {"Run", "Attack2", {{"attack", M::If, 0}, {"attackCount", M::Equals, 1}}, false, 0, 0},
        {"Attack1", "Run", {{"run", M::If, 0}}, false, 0, 0},
        {"Attack2", "Run", {{"run", M::If, 0}}, false, 0, 0},
        {"Damage", "Idle", {}, true, 1.0f, 0},
    };
    zombie = &make("Zombie");
    animator = &zombie->addComponent<Animator>();
    animator->controller = &c;
  }
  engine::GameObject* zombie;
  Animator* animator;
};

// The steps run on one animator and each starts from the state and the triggers the step before
// left behind, so they cannot be reordered or run alone.
TEST_F(StateMachine, TriggersIntegersAndBoolsLeadToTheirStates) {
  struct Step {
    const char* what;
    std::function<void(Animator&)> act;
    const char* state;
  };
  const std::vector<Step> steps = {
      {"starts in the default state", [](Animator&) {}, "Idle"},
      {"run is not enough before Initialized", [](Animator& a) { a.SetTrigger("run"); }, "Idle"},
      {"the kept trigger fires once Initialized",
       [](Animator& a) { a.SetBool("Initialized", true); }, "Run"},
      {"attack with attackCount 1",
       [](Animator& a) {
         // The count is set together with the trigger, before the next frame, so that the choice
         // between the attacks sees both.
         a.SetInteger("attackCount", 1);
         a.SetTrigger("attack");
       },
       "Attack2"},
      {"back to running", [](Animator& a) { a.SetTrigger("run"); }, "Run"},
      {"attack with an attackCount no transition takes waits",
       [](Animator& a) {
         // 5 equals neither 0 nor 1, so no transition fires and "attack" stays set. The next step
         // only changes the count to 0, which completes the conditions of Attack1.
         a.SetInteger("attackCount", 5);
         a.SetTrigger("attack");
       },
       "Run"},
      {"the kept attack fires once the count fits",
       [](Animator& a) { a.SetInteger("attackCount", 0); }, "Attack1"},
  };
  for (const Step& s : steps) {
    s.act(*animator);
    frames(1);
    EXPECT_EQ(animator->currentStateName(), s.state) << s.what;
  }
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 0);
}

TEST_F(StateMachine, AFiringTransitionConsumesItsTriggersOnce) {
  animator->SetBool("Initialized", true);
  animator->SetTrigger("run");
  animator->SetTrigger("run");  // setting twice is still one trigger
  frames(1);
  ASSERT_TRUE(animator->isInState("Run"));
  animator->SetTrigger("idle");
  frames(1);
  ASSERT_TRUE(animator->isInState("Idle"));
  // Initialized is still true, so a leftover "run" would take the machine back to Run within these
  // frames.
  frames(3);
  EXPECT_TRUE(animator->isInState("Idle")) << "run was used up by the first transition";

  animator->SetTrigger("run");
  animator->ResetTrigger("run");
  frames(1);
  EXPECT_TRUE(animator->isInState("Idle")) << "a reset trigger does not fire";
}

TEST_F(StateMachine, AnyTransitionsComeFirstInListOrderAndDoNotRestartTheirState) {
  animator->SetBool("Initialized", true);
  animator->SetTrigger("run");
  frames(1);
  // Run -> Idle is also ready, but "Any" transitions are checked first, in list order.
  animator->SetTrigger("idle");
  // Three triggers are now waiting in Run. The first frame takes Any to Death and uses up "death"
  // alone; the second takes Any to Damage with the trigger still set. "idle" is never used,
  // because only Run has a transition for it.
  animator->SetTrigger("damage");
  animator->SetTrigger("death");
  frames(1);
  EXPECT_TRUE(animator->isInState("Death"));
  frames(1);
  EXPECT_TRUE(animator->isInState("Damage")) << "damage was not used by the first transition";
  // Ten frames are a third of the 0.5 s clip, far enough from its start to tell a restart and far
  // enough from its end not to leave.
  frames(10);
  const float before = animator->normalizedTime();
  animator->SetTrigger("damage");  // into the state it is in: no restart
  frames(1);
  EXPECT_TRUE(animator->isInState("Damage"));
  // One frame of 1/60 s is 1/30 of a 0.5 s clip, so time has simply gone on.
  EXPECT_NEAR(animator->normalizedTime(), before + 1.0f / 30.0f, 1e-4f);
}

// The frame that enters Damage leaves its time at 0, so the 28 frames after it give exactly 28/30.
// The end comes at 30 frames, and three more step past it.
TEST_F(StateMachine, ExitTimeLeavesANonLoopingStateAtItsEnd) {
  animator->SetTrigger("damage");
  frames(1);
  ASSERT_TRUE(animator->isInState("Damage"));
  frames(28);  // 28 / 60 s of a 0.5 s clip
  EXPECT_TRUE(animator->isInState("Damage"));
  EXPECT_NEAR(animator->normalizedTime(), 28.0f / 30.0f, 1e-4f);
  frames(3);
  EXPECT_TRUE(animator->isInState("Idle"));
  EXPECT_LT(animator->normalizedTime(), 0.05f) << "Idle starts from its beginning";
}

TEST_F(StateMachine, ExitTimeOfALoopWaitsForThatPointOfTheCycle) {
  animator->SetTrigger("walk");
  frames(1);
  ASSERT_TRUE(animator->isInState("Walk"));
  play(0.7f);  // 0.7 s into the 1 s cycle
  ASSERT_TRUE(animator->isInState("Walk"));
  // The exit point at 0.5 was passed earlier in this cycle, and the transition must not wait for
  // the next one.
  animator->SetTrigger("run");
  frames(1);
  EXPECT_TRUE(animator->isInState("Run")) << "past 0.5 of the cycle: leaves at once";

  animator->SetTrigger("idle");
  frames(1);
  animator->SetTrigger("walk");
  frames(1);
  animator->SetTrigger("run");  // early in the cycle: waits for 0.5 of it
  play(0.4f);
  EXPECT_TRUE(animator->isInState("Walk"));
  // Brings the cycle from about 0.4 to about 0.55, over the exit point.
  play(0.15f);
  EXPECT_TRUE(animator->isInState("Run"));

  // A long, fast frame that steps over the exit point still leaves: from 0.4 of the second
  // cycle to 0.4 of the third.
  animator->SetTrigger("idle");
  frames(1);
  animator->SetTrigger("walk");
  frames(1);
  play(1.4f);
  animator->SetTrigger("run");
  // 1/3 s at speed 3 is one full cycle, so the frame goes from 1.4 to 2.4. Both ends lie at 0.4 of
  // a cycle, so looking at that fraction alone would miss the exit point passed at 1.5.
  animator->speed = 3;
  world->runFrame(1.0f / 3.0f);
  EXPECT_TRUE(animator->isInState("Run"));
}

TEST_F(StateMachine, SpeedScalesPlayback) {
  struct Case {
    float animatorSpeed, stateSpeed;
  };
  // Six frames are 0.1 s, or 0.2 of the clip at normal speed. The fastest case, 1 x 4, reaches
  // 0.8, so no case gets to the end and leaves Damage.
  for (Case c : {Case{1, 1}, {2, 1}, {0.5f, 1}, {1, 4}, {3, 0.5f}}) {
    animator->speed = c.animatorSpeed;
    animator->controller->states[5].speed = c.stateSpeed;  // Damage
    // Makes the animator take up the edited speed. Each case must also enter Damage anew, since
    // the expected value counts only its own six frames and a trigger into the current state would
    // not restart it.
    animator->controller->invalidate();
    animator->SetTrigger("damage");
    frames(1);
    ASSERT_TRUE(animator->isInState("Damage"));
    frames(6);
    const float expected = 6 * kFrame * c.animatorSpeed * c.stateSpeed / 0.5f;
    EXPECT_NEAR(animator->normalizedTime(), expected, 1e-4f)
        << "speeds " << c.animatorSpeed << " x " << c.stateSpeed;
  }
}

TEST_F(StateMachine, DisabledAnimatorAndTimeScaleZeroFreezeEverything) {
  animator->SetTrigger("walk");
  frames(10);
  const float t = animator->normalizedTime();

  engine::AnimationSystem& system = engine::AnimationSystem::of(*world);
  // Disabling takes the animator out of the system's active ones at once, with no frame in
  // between.
  EXPECT_EQ(system.activeCount(), 1u);
  animator->setEnabled(false);
  EXPECT_EQ(system.activeCount(), 0u);
  animator->SetTrigger("damage");
  frames(10);
  EXPECT_TRUE(animator->isInState("Walk"));
  EXPECT_EQ(animator->normalizedTime(), t);

  animator->setEnabled(true);
  // "damage" has been waiting since the animator was disabled. Its transition needs no exit time,
  // yet it must not fire while time stands still: states are frozen along with playback.
  world->time().setTimeScale(0);
  frames(10);
  EXPECT_TRUE(animator->isInState("Walk"));
  EXPECT_EQ(animator->normalizedTime(), t);

  world->time().setTimeScale(1);
  frames(1);
  EXPECT_TRUE(animator->isInState("Damage")) << "the trigger waited";
}

TEST_F(StateMachine, PlayJumpsToAStateAtItsStart) {
  play(0.5f);
  // Takes effect at once, without a frame and without a transition from Idle to Attack1.
  animator->Play("Attack1");
  EXPECT_TRUE(animator->isInState("Attack1"));
  EXPECT_EQ(animator->normalizedTime(), 0.0f);
  frames(6);
  EXPECT_NEAR(animator->normalizedTime(), 0.1f, 1e-4f);
}

TEST_F(StateMachine, UnknownNamesWarnOncePerNameAndChangeNothing) {
  for (int i = 0; i < 3; ++i) {
    animator->SetTrigger("atack");
    animator->SetInteger("attackCnt", 2);
    animator->Play("Flying");
  }
  // Reading an unknown integer gives 0, and the 2 set above was not kept under that name.
  EXPECT_EQ(animator->GetInteger("attackCnt"), 0);
  animator->SetInteger("Initialized", 1);  // a Bool, not an Int
  frames(2);
  EXPECT_TRUE(animator->isInState("Idle"));
  EXPECT_FALSE(animator->GetBool("Initialized"));
  // One each for "atack", "attackCnt" and "Flying", however often they were used, and one for the
  // wrong type of "Initialized".
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 4);
  EXPECT_TRUE(capture->containsFragment("no parameter \"atack\""));
  EXPECT_TRUE(capture->containsFragment("no state \"Flying\""));
  EXPECT_TRUE(capture->containsFragment("\"Initialized\" is of type Bool, not Int"));
}

// ---- damped floats ------------------------------------------------------------------------------

class DampedFloat : public animation_test::AnimationFixture {
 protected:
  DampedFloat() {
    AnimatorController& c = controller("anim/Rig");
    c.parameters = {{"speed", AnimatorParameterType::Float, {}}};
    // The tests need only the parameter, so the single state has no clip.
    c.states = {{"Move", nullptr, 1}};
    animator = &make("Rig").addComponent<Animator>();
    animator->controller = &c;
  }
  Animator* animator;
};

TEST_F(DampedFloat, ConvergesLikeACriticallyDampedSpringWithoutOvershoot) {
  // From 0 toward 1 with omega = 2 / dampTime, the remaining distance after t seconds is
  // (1 + omega t) e^(-omega t).
  struct Case {
    float dampTime, step;
    int steps;
  };
  // Omega t comes to 1, 2, 6 and 2, which gives values of about 0.26, 0.59, 0.98 and 0.59. The
  // second and last cases agree because only the product of omega and time counts.
  for (Case c : {Case{2, 0.1f, 10}, {2, 0.1f, 20}, {2, 0.1f, 60}, {0.5f, 0.02f, 25}}) {
    // The formula holds for a start from rest, so this undamped call must also end the motion left
    // over from the case before.
    animator->SetFloat("speed", 0);
    float previous = 0;
    for (int i = 0; i < c.steps; ++i) {
      animator->SetFloat("speed", 1, c.dampTime, c.step);
      const float v = animator->GetFloat("speed");
      ASSERT_GE(v, previous) << "moves toward the target only";
      ASSERT_LE(v, 1.0f) << "never overshoots";
      previous = v;
    }
    const float wt = 2 / c.dampTime * c.step * c.steps;
    // The tolerance of 0.01 allows for a step that approximates the exponential.
    EXPECT_NEAR(animator->GetFloat("speed"), 1 - (1 + wt) * std::exp(-wt), 0.01f)
        << "damp " << c.dampTime << " after " << c.steps << " steps";
  }
  animator->SetFloat("speed", 5, 0, 0.1f);
  EXPECT_EQ(animator->GetFloat("speed"), 5) << "no damp time: at once";
  // The target is 0, but with no time passed the value stays at 5.
  animator->SetFloat("speed", 0, 2, 0);
  EXPECT_EQ(animator->GetFloat("speed"), 5) << "no time step: no change";
}

}  // namespace
