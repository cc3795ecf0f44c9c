// The logical playing model of audio sources: the same answers with no output and with the
// in-memory mixer, advanced by scaled game time x pitch.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "engine/reflect/class_builder.h"

namespace {

using engine::AudioDeviceMode;
using engine::AudioSource;

// Used only to work out expected positions. The frame counts in the tests rely on frames()
// advancing by this same step, so 60 frames make one second at time scale 1.
constexpr float kFrame = 1.0f / 60.0f;

/// Plays its source in the update of a chosen frame.
class PlayOnFrame final : public engine::Component {
  LC_COMPONENT(PlayOnFrame)

 public:
  // Registers no fields, so the test sets target and frame directly on the component.
  static void describe(engine::ClassBuilder<PlayOnFrame>&) {}
  void onUpdate() override {
    // The exact match makes Play run in one frame only, from inside the update. Tests otherwise
    // call Play between frames, where the question of counting the current frame does not come up.
    if (world().time().frameCount() == frame && target) target->Play();
  }
  engine::Ref<AudioSource> target;
  uint64_t frame = 0;
};
LC_DEFINE_CLASS(PlayOnFrame)

class SourceModel : public audio_testing::AudioWorld,
                    public ::testing::WithParamInterface<AudioDeviceMode> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() is already valid
  // here and each test body starts with its output mode chosen.
  SourceModel() { audio({GetParam()}); }
};

// One speed setting and its expected end: framesToEnd is 60 / (pitch x timeScale). Pitch 0.5 at
// scale 1 gives 120, and pitch 2 at scale 0.5 gives 60 again.
struct Rate {
  float pitch;
  float timeScale;
  int framesToEnd;  // frames of 1/60 s until a 1 s clip has played out
};

TEST_P(SourceModel, ClipEndsAfterItsLengthOverPitchTimesTimeScale) {
  for (const Rate& r : {Rate{1, 1, 60}, Rate{2, 1, 30}, Rate{0.5f, 1, 120}, Rate{1, 0.5f, 120},
                        Rate{2, 0.5f, 60}}) {
    SCOPED_TRACE(::testing::Message() << "pitch " << r.pitch << ", time scale " << r.timeScale);
    world->time().setTimeScale(r.timeScale);
    AudioSource& s = source(tone(1.0f));
    s.pitch = r.pitch;
    s.Play();
    EXPECT_TRUE(s.isPlaying());
    // Stopping one frame short pins the end to an exact frame. For pitch 2 at scale 1 that is
    // frame 29, with the position at 29/60 x 2 = 0.967 s.
    frames(r.framesToEnd - 1);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), (r.framesToEnd - 1) * kFrame * r.pitch * r.timeScale, 1e-4f);
    frames(1);
    EXPECT_FALSE(s.isPlaying());
    // A clip that has ended reads position 0, not its length.
    EXPECT_EQ(s.time(), 0);
  }
}

TEST_P(SourceModel, LoopingClipKeepsPlayingAndWraps) {
  AudioSource& s = source(tone(1.0f));
  s.loop = true;
  s.Play();
  // 150 frames are 2.5 s, so the 1 s clip wraps twice and stands at 0.5 s.
  frames(150);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.5f, 1e-3f);
  s.loop = false;  // takes effect at the next end of the clip
  // Half the clip, 30 frames, is left once looping is off: 29 still play and the 30th ends it.
  frames(29);
  EXPECT_TRUE(s.isPlaying());
  frames(1);
  EXPECT_FALSE(s.isPlaying());
}

TEST_P(SourceModel, StopPauseAndUnPause) {
  AudioSource& s = source(tone(1.0f));
  s.Play();
  frames(30);
  s.Pause();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(s.isPaused());
  // Two seconds is longer than the whole clip, so a pause that let time run on would show as an
  // ended clip.
  frames(120);
  EXPECT_NEAR(s.time(), 0.5f, 1e-4f) << "a paused clip holds its place";
  s.UnPause();
  EXPECT_TRUE(s.isPlaying());
  // 30 frames were played before the pause, which leaves 30. The paused frames must not count.
  frames(29);
  EXPECT_TRUE(s.isPlaying());
  frames(1);
  EXPECT_FALSE(s.isPlaying()) << "the clip ends after 1 s of unpaused play";

  s.Play();
  frames(10);
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0);
  s.UnPause();
  EXPECT_FALSE(s.isPlaying()) << "UnPause does not restart a stopped source";
  s.Play();
  frames(10);
  s.Pause();
  s.Play();
  EXPECT_TRUE(s.isPlaying()) << "Play restarts a paused source from the beginning";
  EXPECT_EQ(s.time(), 0);
}

TEST_P(SourceModel, OneShotsPlayOverTheClipWithoutInterruptingIt) {
  // Lengths are whole numbers of samples at 22050 Hz, so they end on exact frames.
  AudioSource& s = source(tone(2.0f));
  s.Play();
  frames(30);
  // The one-shots last 12 and 24 frames, so after the next 12 frames only the second remains. The
  // clip is then at 30 + 12 = 42 frames, or 0.7 s.
  s.PlayOneShot(tone(0.2f), 0.5f);
  s.PlayOneShot(tone(0.4f));
  EXPECT_EQ(s.oneShotCount(), 2u);
  frames(12);
  EXPECT_EQ(s.oneShotCount(), 1u);
  EXPECT_NEAR(s.time(), 0.7f, 1e-4f) << "the clip went on from where it was";

  // With no clip playing, a one-shot alone keeps the source playing for its length.
  AudioSource& bare = source(nullptr, "Bare");
  bare.PlayOneShot(tone(0.5f));
  frames(29);
  EXPECT_TRUE(bare.isPlaying());
  frames(1);
  EXPECT_FALSE(bare.isPlaying());

  s.Stop();
  EXPECT_EQ(s.oneShotCount(), 0u) << "Stop ends the one-shots too";
  EXPECT_FALSE(s.isPlaying());
}

// A way to halt audio progress and its undo. Plain function pointers accept only lambdas without
// captures, so the world comes in as an argument.
struct Freeze {
  const char* name;
  void (*freeze)(engine::World&);
  void (*thaw)(engine::World&);
};

TEST_P(SourceModel, GlobalPauseAndTimeScaleZeroFreezeProgress) {
  const Freeze cases[] = {
      {"global pause", [](engine::World& w) { engine::AudioSystem::of(w).setPaused(true); },
       [](engine::World& w) { engine::AudioSystem::of(w).setPaused(false); }},
      {"time scale 0", [](engine::World& w) { w.time().setTimeScale(0); },
       [](engine::World& w) { w.time().setTimeScale(1); }},
  };
  for (const Freeze& f : cases) {
    SCOPED_TRACE(f.name);
    AudioSource& s = source(tone(1.0f));
    s.Play();
    // The one-shot lasts 36 frames: 30 run before the freeze and 6 after the thaw. The clip's 60
    // split into 30, then 6 + 23, then the last one.
    s.PlayOneShot(tone(0.6f));
    frames(30);
    f.freeze(*world);
    // Five seconds would outlast both sounds if any time leaked through the freeze.
    frames(300);
    EXPECT_TRUE(s.isPlaying()) << "a frozen source still reads as playing";
    EXPECT_NEAR(s.time(), 0.5f, 1e-4f);
    EXPECT_EQ(s.oneShotCount(), 1u);
    // Undoing the freeze also matters for the next case, which runs in the same world and expects
    // normal speed.
    f.thaw(*world);
    frames(6);
    EXPECT_EQ(s.oneShotCount(), 0u);
    frames(23);
    EXPECT_TRUE(s.isPlaying());
    frames(1);
    EXPECT_FALSE(s.isPlaying());
  }
}

TEST_P(SourceModel, PlayInsideAFrameEndsOneSecondOfGameTimeLater) {
  AudioSource& s = source(tone(1.0f));
  auto& trigger = make("Trigger").addComponent<PlayOnFrame>();
  trigger.target = &s;
  trigger.frame = 3;
  frames(3);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_EQ(s.time(), 0) << "the frame it started in does not count";
  // Read after the starting frame has finished, so the second is measured from there. If that
  // frame counted towards the clip, the sound would end one frame early, at the 59 frame check.
  const float started = world->time().time();
  frames(59);
  EXPECT_TRUE(s.isPlaying());
  frames(1);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_NEAR(world->time().time() - started, 1.0f, 1e-4f);
}

TEST_P(SourceModel, InactiveSourcesStopAndRefuseToPlay) {
  AudioSource& s = source(tone(1.0f));
  // A looping clip cannot end by itself, so silence after this point comes from disabling the
  // source.
  s.loop = true;
  s.Play();
  s.PlayOneShot(tone(0.5f));
  frames(5);
  s.setEnabled(false);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.oneShotCount(), 0u);
  s.Play();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(capture->containsFragment("not active"));
  s.setEnabled(true);
  EXPECT_FALSE(s.isPlaying()) << "play-on-awake fires only the first time";

  s.Play();
  // The same rule by the other route: deactivating the object stops its source, and reactivating
  // it does not resume the sound.
  s.gameObject().setActive(false);
  EXPECT_FALSE(s.isPlaying());
  s.gameObject().setActive(true);
  frames(1);
  EXPECT_FALSE(s.isPlaying());
}

TEST_P(SourceModel, PlayOnAwakeStartsWithItsObject) {
  engine::AudioClip* clip = tone(1.0f);
  engine::GameObject& proto = world->createPrototype("Shot");
  proto.addComponent<AudioSource>().clip = clip;
  engine::GameObject& quietProto = world->createPrototype("Quiet");
  auto& quiet = quietProto.addComponent<AudioSource>();
  quiet.clip = clip;
  quiet.playOnAwake = false;

  engine::GameObject* shot = world->instantiate(proto);
  engine::GameObject* silent = world->instantiate(quietProto);
  // Checked with no frame run in between, so play-on-awake has to start the clip during
  // instantiate itself.
  EXPECT_TRUE(shot->getComponent<AudioSource>()->isPlaying());
  EXPECT_FALSE(silent->getComponent<AudioSource>()->isPlaying());
  EXPECT_FALSE(proto.getComponent<AudioSource>()->isPlaying()) << "templates never play";
}

TEST_P(SourceModel, SetClipStopsTheClipButNotTheOneShots) {
  AudioSource& s = source(tone(1.0f));
  s.Play();
  s.PlayOneShot(tone(0.5f));
  frames(10);
  engine::AudioClip* other = tone(2.0f);
  s.setClip(other);
  EXPECT_EQ(s.clip, other);
  EXPECT_EQ(s.time(), 0);
  EXPECT_EQ(s.oneShotCount(), 1u);
  s.Play();
  // 90 frames are 1.5 s, past the end of the old 1 s clip, so still playing shows that the new
  // clip is in use.
  frames(90);
  EXPECT_TRUE(s.isPlaying()) << "now playing the 2 s clip";
}

TEST_P(SourceModel, EmptyOrMissingClipsNeverPlay) {
  AudioSource& none = source(nullptr);
  none.Play();
  EXPECT_FALSE(none.isPlaying());
  // A clip that exists but holds no samples, as opposed to the null clip above. The clips list
  // keeps it alive while the source uses the raw pointer.
  clips.push_back(engine::AudioClip::fromSamples({}, 22050, "empty"));
  AudioSource& empty = source(clips.back().get(), "Empty");
  empty.Play();
  empty.PlayOneShot(clips.back().get());
  EXPECT_FALSE(empty.isPlaying());
  none.PlayOneShot(nullptr);
  EXPECT_TRUE(capture->containsFragment("PlayOneShot"));
}

TEST_P(SourceModel, MostRecentlyEnabledListenerWins) {
  engine::AudioSystem& a = engine::AudioSystem::of(*world);
  EXPECT_EQ(a.listener(), nullptr);
  auto& first = make("Camera").addComponent<engine::AudioListener>();
  auto& second = make("CutsceneCamera").addComponent<engine::AudioListener>();
  EXPECT_EQ(a.listener(), &second);
  // With the newest listener gone, the choice falls back to the one enabled before it.
  // Reactivating makes that listener the newest again.
  second.gameObject().setActive(false);
  EXPECT_EQ(a.listener(), &first);
  second.gameObject().setActive(true);
  EXPECT_EQ(a.listener(), &second);
  // Destroying the active listener must drop it at once, with no frame in between, or the system
  // would go on pointing at a dead component.
  world->destroyNow(second.gameObject());
  EXPECT_EQ(a.listener(), &first);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SourceModel,
                         ::testing::Values(AudioDeviceMode::None, AudioDeviceMode::Loopback),
                         [](const auto& info) {
                           // GoogleTest puts these into the test names, so they must be unique and
                           // hold only letters, digits and underscores.
                           return info.param == AudioDeviceMode::None ? "NoOutput" : "InMemory";
                         });

}  // namespace
