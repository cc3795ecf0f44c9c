// Animators of interface panels: a countdown that runs at time scale 0 and starts over each time
// its panel is shown.
#include <gtest/gtest.h>

#include "animation_fixture.h"

namespace {

using animation_test::AnimationFixture;
using animation_test::Probe;

class PanelAnimator : public AnimationFixture {
 protected:
  // A panel whose only state counts Probe.alpha from 1 down to 0 over 2 s and then calls Note.
  engine::Animator& panel() {
    engine::AnimationClip& countdown = clip("ui/Countdown", 2.0f);
    countdown.tracks.push_back(track("", "Probe.alpha", {at(0, 1.0f), at(2, 0.0f)}));
    countdown.events.push_back({2.0f, "Note", std::string("out")});
    engine::AnimatorController& c = controller("ui/Panel");
    c.states.push_back({"Countdown", &countdown, 1});
    object = &make("Panel");
    probe = &object->addComponent<Probe>();
    auto& a = object->addComponent<engine::Animator>();
    a.controller = &c;
    return a;
  }
  engine::GameObject* object = nullptr;
  Probe* probe = nullptr;
};

TEST_F(PanelAnimator, RealTimeAnimatorsPlayWhileTheGameStandsStill) {
  engine::Animator& a = panel();
  a.unscaledTime = true;
  world->time().setTimeScale(0);
  play(1.0f);
  EXPECT_NEAR(probe->alpha, 0.5f, 0.03f);
  play(1.1f);
  ASSERT_EQ(probe->notes.size(), 1u);
  EXPECT_EQ(probe->notes[0], "out");
}

TEST_F(PanelAnimator, GameTimeAnimatorsHoldAtTimeScaleZero) {
  panel();
  world->time().setTimeScale(0);
  play(1.0f);
  EXPECT_EQ(probe->alpha, 1.0f);
}

TEST_F(PanelAnimator, ShowingThePanelAgainStartsOverButReenablingTheAnimatorResumes) {
  engine::Animator& a = panel();
  play(1.0f);
  EXPECT_NEAR(probe->alpha, 0.5f, 0.03f);
  a.setEnabled(false);
  a.setEnabled(true);
  play(0.5f);
  EXPECT_NEAR(probe->alpha, 0.25f, 0.03f) << "the component alone resumes";
  object->setActive(false);
  object->setActive(true);
  play(0.5f);
  EXPECT_NEAR(probe->alpha, 0.75f, 0.03f) << "the object shown again starts over";
  EXPECT_TRUE(probe->notes.empty());
}

}  // namespace
