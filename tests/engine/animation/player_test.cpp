// The clip player of hand-held weapons: default clip, playing by name, stopping, speeds, the
// held last pose and events.
#include <gtest/gtest.h>

#include "animation_fixture.h"

namespace {

using animation_test::Probe;
using engine::Animation;
using engine::Vec3;

// Plays clips by name on an Animation component and checks when playback starts, ends, rewinds,
// holds its pose and fires events. The constructor builds a pistol with a slide and three clips,
// and addPlayer puts the player on it; the tests then step frames and read the result from the
// clip states, the slide's position and the probe's notes.
class Player : public animation_test::AnimationFixture {
 protected:
  // Pistol (with a Probe) -> Slide. The Animation is added while the pistol is inactive, so its
  // fields are set before it is enabled, as when loaded from content.
  Player() {
    pistol = &make("Pistol");
    slide = &make("Slide", &pistol->transform());
    notes = &pistol->addComponent<Probe>();
    // Clips are created under their full path but played by its last part, here "Idle".
    idle = &clip("weapons/pistol/Idle", 1, true);
    idle->tracks = {track("Slide", "localPosition", {at(0, Vec3(0, 0, 0))})};
    fire = &clip("weapons/pistol/Fire", 0.5f);
    fire->tracks = {
        track("Slide", "localPosition", {at(0, Vec3(0, 0, 0)), at(0.5f, Vec3(0, 0, -1))})};
    reload = &clip("weapons/pistol/Reload", 2);
    reload->events = {{1, "Note", std::string("magazine in")}};
  }
  // With the default argument Idle is already playing on return; tests that need a silent player
  // pass false.
  Animation& addPlayer(bool playAutomatically = true) {
    pistol->setActive(false);
    Animation& a = pistol->addComponent<Animation>();
    a.clip = idle;
    a.clips = {idle, fire, reload};
    a.playAutomatically = playAutomatically;
    pistol->setActive(true);
    return a;
  }
  engine::GameObject *pistol, *slide;
  Probe* notes;
  engine::AnimationClip *idle, *fire, *reload;
};

TEST_F(Player, PlaysItsDefaultClipWhenEnabledIfAsked) {
  Animation& a = addPlayer();
  EXPECT_TRUE(a.IsPlaying("Idle"));
  EXPECT_TRUE(a.isPlaying());
  play(3);
  EXPECT_TRUE(a.IsPlaying("Idle")) << "a loop plays on";

  Animation& manual = make("Knife").addComponent<Animation>();
  EXPECT_FALSE(manual.isPlaying()) << "no clips: nothing plays";
  pistol->setActive(false);
  a.playAutomatically = false;
  // Stopped while inactive, so that a clip seen playing after reactivation could only have been
  // started by playAutomatically.
  a.Stop();
  pistol->setActive(true);
  EXPECT_FALSE(a.isPlaying());
  a.Play();
  EXPECT_TRUE(a.IsPlaying("Idle"));
}

TEST_F(Player, AClipThatDoesNotLoopStopsAtItsEndHoldingItsLastPose) {
  Animation& a = addPlayer(false);
  struct Case {
    float speed, seconds;  // seconds of play until it stops
  };
  for (Case c : {Case{1, 0.5f}, {2, 0.25f}, {0.5f, 1}}) {
    a.state("Fire").speed = c.speed;
    a.Play("Fire");
    // Rounds to whole frames: at 60 frames a second the cases give 30, 15 and 60. The checks sit
    // two frames before and two after the end, which leaves room for rounding. At speed 2, 13
    // frames put the slide at about -0.87, still beyond the -0.8 asked for.
    const int n = static_cast<int>(c.seconds / kFrame + 0.5f);
    frames(n - 2);
    EXPECT_TRUE(a.IsPlaying("Fire")) << "speed " << c.speed;
    EXPECT_LT(slide->transform().localPosition().z, -0.8f);
    frames(4);
    EXPECT_FALSE(a.IsPlaying("Fire")) << "speed " << c.speed;
    EXPECT_FALSE(a.isPlaying());
    EXPECT_EQ(slide->transform().localPosition(), Vec3(0, 0, -1));
    // A clip that runs out keeps its end time, unlike one stopped by another Play, which goes back
    // to 0.
    EXPECT_EQ(a.state("Fire").time, 0.5f);
    EXPECT_EQ(a.state("Fire").speed, c.speed) << "the speed set by the weapon stays";
  }
}

TEST_F(Player, PlayingByNameStopsTheOthersAndStopEndsPlayback) {
  Animation& a = addPlayer();
  a.Play("Reload");
  EXPECT_TRUE(a.IsPlaying("Reload"));
  EXPECT_FALSE(a.IsPlaying("Idle"));
  play(0.5f);
  a.Play("Fire");
  EXPECT_FALSE(a.IsPlaying("Reload"));
  EXPECT_EQ(a.state("Reload").time, 0) << "a stopped clip is rewound";
  frames(6);
  a.Play("Fire");  // playing again restarts it
  EXPECT_EQ(a.state("Fire").time, 0);
  EXPECT_EQ(a.state("Fire").length, 0.5f);

  a.Stop("Idle");  // not playing: no effect
  EXPECT_TRUE(a.IsPlaying("Fire"));
  a.Stop("Fire");
  EXPECT_FALSE(a.isPlaying());
  a.Play("Idle");
  a.Stop();
  EXPECT_FALSE(a.isPlaying());

  a.Play("Holster");
  a.state("Holster").speed = 3;  // a detached state: harmless
  EXPECT_FALSE(a.isPlaying());
  EXPECT_EQ(a.findState("Holster"), nullptr);
  // Play and state() both met the unknown name, yet only one warning is logged.
  EXPECT_EQ(capture->count(engine::LogLevel::Warning), 1) << "one warning per unknown name";
}

TEST_F(Player, EventsFireOncePerPlaythrough) {
  Animation& a = addPlayer(false);
  a.state("Reload").speed = 1.5f;  // the weapon's reload speed
  a.Play("Reload");
  // At speed 1.5 the event at 1 s comes after about 0.67 s and the 2 s clip ends after about 1.33
  // s, so both lie within this call.
  play(2);
  EXPECT_FALSE(a.IsPlaying("Reload"));
  EXPECT_EQ(notes->notes, std::vector<std::string>{"magazine in"});
  play(1);
  EXPECT_EQ(notes->notes.size(), 1u);
  a.Play("Reload");
  play(2);
  EXPECT_EQ(notes->notes.size(), 2u);
}

TEST_F(Player, ClipsAddedLaterCanBePlayedAndKeepTheOthersPlayback) {
  Animation& a = addPlayer(false);
  a.Play("Reload");
  play(0.5f);
  engine::AnimationClip& holster = clip("weapons/pistol/Holster", 1);
  // The list grows while Reload is playing; the player must take in the new clip without resetting
  // the states it already has.
  a.clips.push_back(&holster);
  EXPECT_TRUE(a.IsPlaying("Reload"));
  EXPECT_NEAR(a.state("Reload").time, 0.5f, 1e-4f);
  a.Play("Holster");
  EXPECT_TRUE(a.IsPlaying("Holster"));
}

}  // namespace
