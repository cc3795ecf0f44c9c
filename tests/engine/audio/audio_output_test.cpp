// The OpenAL output, heard through the in-memory mixer: what plays is heard and nothing else,
// the listener pans and distance attenuates, the voice pool goes to the most audible sounds,
// and the device fallback logs one line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "audio_fixture.h"
#include "engine/audio/audio_backend.h"
#include "engine/scene/transform.h"

namespace {

using engine::AudioDeviceMode;
using engine::AudioOutput;
using engine::AudioSource;
using engine::Vec3;

// Tests skip with this reason instead of failing when the mixer cannot be opened.
constexpr const char* kNoMixer =
    "the in-memory OpenAL mixer (ALC_SOFT_loopback) is not available on this machine";

// RMS level per channel. The sum in both() is zero only if both channels are silent, so it serves
// for silence checks, while the single channels serve for panning.
struct Level {
  float left = 0, right = 0;
  float both() const { return left + right; }
};

// Tests run frames to move the model and hand its state to the output, then call listen() to mix
// that output into memory and measure it. Mixing does not advance the model's time, and running
// frames does not produce measured sound, so a test usually needs both, in that order.
class Mixer : public audio_testing::AudioWorld {
 protected:
  /// Opens the in-memory mixer; false when this OpenAL has none.
  bool openMixer(int voices = 32) {
    // The empty string is the device name and the last value the size of the voice pool. The
    // result is returned rather than asserted because GTEST_SKIP leaves only the function it
    // stands in, so each test body has to do the skipping.
    system = &audio({AudioDeviceMode::Loopback, "", voices});
    return system->output() == AudioOutput::Loopback;
  }
  /// RMS level of each channel over `seconds` of mixed output (after a short settling mix, so
  /// gain ramps from the last change are over).
  Level listen(float seconds = 0.1f) {
    // 1024 stereo frames, about 23 ms at 44100 Hz, are mixed and thrown away. Without this a sound
    // that has just been stopped could leave a fading tail in the measurement, and the checks for
    // exactly 0 would fail.
    std::vector<float> settle(2 * 1024);
    EXPECT_TRUE(system->renderLoopback(settle));
    // The frame count is cut to a whole number before doubling, so the buffer always holds
    // complete left and right pairs: 0.1 s gives 4410 frames and 8820 floats.
    std::vector<float> out(2 * static_cast<size_t>(seconds * 44100));
    EXPECT_TRUE(system->renderLoopback(out));
    double l = 0, r = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
      l += out[i] * out[i];
      r += out[i + 1] * out[i + 1];
    }
    // Half the buffer, because each channel owns every second value. Dividing by the full size
    // would make both levels too low.
    const double n = static_cast<double>(out.size() / 2);
    return {static_cast<float>(std::sqrt(l / n)), static_cast<float>(std::sqrt(r / n))};
  }
  /// Rising zero crossings per second of the left channel: the pitch of a lone tone.
  float heardFrequency(float seconds = 0.2f) {
    // There is no settling mix here, and a single crossing more or less shifts the result by 1 /
    // 0.2 = 5 Hz. That stays inside the 3 % the callers allow, which is 9.9 Hz at the lowest tone,
    // 330 Hz.
    std::vector<float> out(2 * static_cast<size_t>(seconds * 44100));
    EXPECT_TRUE(system->renderLoopback(out));
    int rising = 0;
    // Compares each left sample with the one two places back, as the right channel lies between
    // them. Counting only the step from negative to non-negative gives one hit per cycle: 440 Hz
    // over 0.2 s makes 88.
    for (size_t i = 2; i < out.size(); i += 2) rising += out[i - 2] < 0 && out[i] >= 0;
    return static_cast<float>(rising) / seconds;
  }
  // Makes a looping source at a position but does not start it. Looping keeps the tone from
  // running out while a test works through several cases.
  AudioSource& placed(engine::AudioClip* clip, Vec3 at, float blend = 1) {
    AudioSource& s = source(clip);
    s.transform().setPosition(at);
    s.spatialBlend = blend;
    s.loop = true;
    return s;
  }
  // Yaw is in degrees: 0 looks along +z, 90 along +x.
  engine::AudioListener& listenerAt(Vec3 at, float yaw) {
    engine::GameObject& camera = make("Camera");
    camera.transform().setPosition(at);
    camera.transform().setEulerAngles({0, yaw, 0});
    return camera.addComponent<engine::AudioListener>();
  }

  // Null until openMixer() or playWhileOpening() has run, so listen() and heardFrequency() must
  // not be called before one of them.
  engine::AudioSystem* system = nullptr;
};

// ---- heard only while the model plays -----------------------------------------------------

struct Heard {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
  // world through their parameter.
  void (*change)(AudioSource&, engine::World&);
  // Whether the source should still be heard one frame after the change.
  bool sound;
};

class HeardWhilePlaying : public Mixer, public ::testing::WithParamInterface<Heard> {};

TEST_P(HeardWhilePlaying, OnlyAPlayingSourceIsHeard) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  EXPECT_EQ(listen().both(), 0) << "silence before anything plays";
  AudioSource& s = source(tone(2.0f));
  // Without looping the 2 s tone could end by itself, and silence would then prove nothing about
  // the change.
  s.loop = true;
  s.Play();
  frames(1);
  // Shows that the source is audible beforehand, so that silence afterwards must come from the
  // change under test.
  ASSERT_GT(listen().both(), 0.05f);
  GetParam().change(s, *world);
  // Most changes only set state on the model; this frame carries it to the output before anything
  // is measured.
  frames(1);
  const Level after = listen();
  if (GetParam().sound) {
    EXPECT_GT(after.both(), 0.05f);
  } else {
    // Exactly zero is expected, not merely quiet, because listen() has already mixed past any
    // fade.
    EXPECT_EQ(after.both(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, HeardWhilePlaying,
                         ::testing::Values(Heard{"kept", [](AudioSource&, engine::World&) {}, true},
                                           Heard{"stopped",
                                                 [](AudioSource& s, engine::World&) { s.Stop(); },
                                                 false},
                                           Heard{"paused",
                                                 [](AudioSource& s, engine::World&) { s.Pause(); },
                                                 false},
                                           Heard{"unpaused",
                                                 [](AudioSource& s, engine::World& w) {
                                                   s.Pause();
                                                   // A frame runs between the two calls so that the
                                                   // output passes through a paused state, instead of
                                                   // meeting the source already resumed.
                                                   w.runFrame(1.0f / 60);
                                                   s.UnPause();
                                                 },
                                                 true},
                                           Heard{"muted",
                                                 [](AudioSource& s, engine::World&) {
                                                   s.mute = true;
                                                 },
                                                 false},
                                           Heard{"disabled",
                                                 [](AudioSource& s, engine::World&) {
                                                   s.setEnabled(false);
                                                 },
                                                 false},
                                           Heard{"clip ran out",
                                                 [](AudioSource& s, engine::World& w) {
                                                   s.loop = false;
                                                   // 130 frames at 1/60 s are about 2.17 s, enough to
                                                   // pass the end of the 2 s tone now that it no longer
                                                   // loops.
                                                   for (int i = 0; i < 130; ++i)
                                                     w.runFrame(1.0f / 60);
                                                 },
                                                 false},
                                           Heard{"global pause",
                                                 [](AudioSource&, engine::World& w) {
                                                   engine::AudioSystem::of(w).setPaused(true);
                                                 },
                                                 false},
                                           Heard{"master volume 0",
                                                 [](AudioSource&, engine::World& w) {
                                                   engine::AudioSystem::of(w).setVolume(0);
                                                 },
                                                 false},
                                           Heard{"time scale 0",
                                                 [](AudioSource&, engine::World& w) {
                                                   w.time().setTimeScale(0);
                                                 },
                                                 false},
                                           Heard{"window unfocused",
                                                 [](AudioSource&, engine::World& w) {
                                                   engine::AudioSystem::of(w).setHeld(
                                                       engine::AudioHold::WindowUnfocused, true);
                                                 },
                                                 false},
                                           // Held at once: no frame runs between leaving and the
                                           // app being suspended.
                                           Heard{"app in the background",
                                                 [](AudioSource&, engine::World& w) {
                                                   w.postAppEvent(
                                                       engine::AppEvent::WillEnterBackground);
                                                 },
                                                 false},
                                           Heard{"back from the background",
                                                 [](AudioSource&, engine::World& w) {
                                                   w.postAppEvent(
                                                       engine::AppEvent::DidEnterBackground);
                                                   w.postAppEvent(
                                                       engine::AppEvent::DidEnterForeground);
                                                 },
                                                 true},
                                           Heard{"back but the game paused meanwhile",
                                                 [](AudioSource&, engine::World& w) {
                                                   w.postAppEvent(
                                                       engine::AppEvent::DidEnterBackground);
                                                   // The pause arrives during the background hold and
                                                   // must outlast it: coming to the foreground lifts
                                                   // only the hold, not what the game set itself.
                                                   engine::AudioSystem::of(w).setPaused(true);
                                                   w.postAppEvent(
                                                       engine::AppEvent::DidEnterForeground);
                                                 },
                                                 false},
                                           Heard{"its channel at 0",
                                                 [](AudioSource&, engine::World& w) {
                                                   // The source was never given a channel, so this case
                                                   // also relies on Effects being the default one.
                                                   engine::AudioSystem::of(w).setChannelVolume(
                                                       engine::AudioChannel::Effects, 0);
                                                 },
                                                 false},
                                           Heard{"another channel at 0",
                                                 [](AudioSource&, engine::World& w) {
                                                   engine::AudioSystem::of(w).setChannelVolume(
                                                       engine::AudioChannel::Music, 0);
                                                 },
                                                 true},
                                           Heard{"music source, music at 0",
                                                 [](AudioSource& s, engine::World& w) {
                                                   // The source is already playing when it changes
                                                   // channel, so the new channel's volume has to apply
                                                   // to running sounds too.
                                                   s.channel = engine::AudioChannel::Music;
                                                   engine::AudioSystem::of(w).setChannelVolume(
                                                       engine::AudioChannel::Music, 0);
                                                 },
                                                 false}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // everything else is replaced: "master volume 0" becomes
                           // master_volume_0. Names in the table must still differ after this.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// ---- placement -----------------------------------------------------------------------------

struct Placement {
  const char* name;
  Vec3 listener;
  // Degrees about the vertical axis, as listenerAt() takes them.
  float yaw;
  Vec3 source;
  int side;  // +1 right louder, -1 left louder, 0 balanced
};

TEST_F(Mixer, ListenerPlacementPansThreeDimensionalSounds) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  const Placement cases[] = {
      {"on the right", {0, 0, 0}, 0, {5, 0, 0}, +1},
      {"on the left", {0, 0, 0}, 0, {-5, 0, 0}, -1},
      {"right, listener turned round", {0, 0, 0}, 180, {5, 0, 0}, -1},
      {"ahead of a listener facing +x", {0, 0, 0}, 90, {5, 0, 0}, 0},
      {"left of a listener facing +x", {0, 0, 0}, 90, {0, 0, 5}, -1},
      {"left of a listener standing further right", {10, 0, 0}, 0, {5, 0, 0}, -1},
  };
  // One listener and one looping source serve all cases, so every row also tests that moving them
  // while the sound plays takes effect.
  engine::AudioListener& ear = listenerAt({0, 0, 0}, 0);
  AudioSource& s = placed(tone(2.0f), {0, 0, 0});
  s.Play();
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    ear.transform().setPosition(c.listener);
    ear.transform().setEulerAngles({0, c.yaw, 0});
    s.transform().setPosition(c.source);
    frames(1);
    const Level l = listen();
    // Comparing channels means nothing in silence, and the balanced case divides by the right
    // level, so sound is required first.
    ASSERT_GT(l.both(), 0.01f);
    if (c.side > 0) {
      // A factor of two between the channels demands a clear lean to one side without fixing the
      // exact panning curve of the mixer.
      EXPECT_GT(l.right, 2 * l.left);
    } else if (c.side < 0) {
      EXPECT_GT(l.left, 2 * l.right);
    } else {
      EXPECT_NEAR(l.left / l.right, 1.0f, 0.1f);
    }
  }
  // A 2D sound ignores where it is.
  s.spatialBlend = 0;
  // The objects still stand as in the last row, with the source 5 units to the listener's left. A
  // 3D sound would lean left here, so even levels show that position is ignored.
  frames(1);
  const Level flat = listen();
  EXPECT_NEAR(flat.left / flat.right, 1.0f, 0.05f);
}

// Stereo cannot tell ahead from behind, so the direction handed to OpenAL is checked itself:
// OpenAL's listener looks down its -z axis, ours down +z.
TEST(Spatialize, DirectionsInOpenAlAxes) {
  struct Case {
    const char* name;
    float yaw;
    Vec3 source;
    Vec3 expected;
  };
  for (const Case& c :
       {Case{"ahead", 0, {0, 0, 5}, {0, 0, -1}}, Case{"behind", 0, {0, 0, -5}, {0, 0, 1}},
        Case{"above", 0, {0, 3, 0}, {0, 1, 0}},
        Case{"ahead of a listener facing -x", -90, {-5, 0, 0}, {0, 0, -1}},
        Case{"behind a listener facing -x", -90, {5, 0, 0}, {0, 0, 1}}}) {
    SCOPED_TRACE(c.name);
    const engine::Spatial s =
        engine::spatialize({0, 0, 0}, engine::quatFromEuler({0, c.yaw, 0}), c.source, 1, 1, 500);
    // Compared by distance with a small tolerance because the rotations go through floating-point
    // trigonometry and do not land on exact zeros.
    EXPECT_NEAR(glm::distance(s.position, c.expected), 0, 1e-5f);
  }
  // The quaternion is written w first, so this is no rotation. With blend 0 a source 9 units away
  // gives the listener's own position and full gain.
  const engine::Spatial flat = engine::spatialize({0, 0, 0}, {1, 0, 0, 0}, {9, 0, 0}, 0, 1, 500);
  EXPECT_EQ(flat.position, Vec3(0, 0, 0));
  EXPECT_EQ(flat.gain, 1);
}

// The expected ratios follow from a gain of 1 / distance, with the distance held between 1 and
// maxDistance. At 2 and 20 that is 0.5 and 0.05, so 10. Half 3D mixes this evenly with a gain of
// 1: 0.75 against 0.525. At 50 and 1000 with a maximum of 50 both give 1 / 50, and at 0.2 and 1
// both give 1.
struct Distance {
  const char* name;
  float blend;
  float near, far;
  float maxDistance;
  float ratio;  // near level / far level
};

TEST_F(Mixer, DistanceAttenuatesBetweenMinAndMaxDistance) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  const Distance cases[] = {
      {"3D, ten times as far", 1, 2, 20, 500, 10},   {"2D", 0, 2, 20, 500, 1},
      {"half 3D", 0.5f, 2, 20, 500, 0.75f / 0.525f}, {"beyond max distance", 1, 50, 1000, 50, 1},
      {"within min distance", 1, 0.2f, 1, 500, 1},
  };
  // The source moves only along z, straight ahead, so panning stays even and only distance changes
  // the level. The test places no listener, and the figures hold for an ear at the origin.
  AudioSource& s = placed(tone(2.0f), {0, 0, 0});
  s.Play();
  for (const Distance& c : cases) {
    SCOPED_TRACE(c.name);
    s.spatialBlend = c.blend;
    s.maxDistance = c.maxDistance;
    s.transform().setPosition({0, 0, c.near});
    frames(1);
    const float nearLevel = listen().both();
    s.transform().setPosition({0, 0, c.far});
    frames(1);
    const float farLevel = listen().both();
    // Guards the division below, and also shows that a sound past its maximum distance stays
    // audible instead of being cut off.
    ASSERT_GT(farLevel, 0);
    // The tolerance is 5 % of the expected ratio, so a ratio of 10 may be off by 0.5 and a ratio
    // of 1 by 0.05.
    EXPECT_NEAR(nearLevel / farLevel, c.ratio, c.ratio * 0.05f);
  }
}

// ---- voices --------------------------------------------------------------------------------

TEST_F(Mixer, TheMostAudibleSoundsGetTheVoices) {
  // With a single voice the two sounds have to compete for it.
  if (!openMixer(1)) GTEST_SKIP() << kNoMixer;
  AudioSource& nearRight = placed(tone(2.0f), {3, 0, 0});
  AudioSource& farLeft = placed(tone(2.0f), {-30, 0, 0});
  // The far source starts first on purpose: a pool that served sounds in order of arrival would
  // give it the voice and fail the test.
  farLeft.Play();
  nearRight.Play();
  frames(1);
  EXPECT_EQ(system->voicesInUse(), 1);
  Level l = listen();
  EXPECT_GT(l.right, 0.01f);
  // The near sound is on the right and the far one on the left, so the channel that dominates
  // tells which of them holds the voice.
  EXPECT_GT(l.right, 5 * l.left);
  EXPECT_TRUE(farLeft.isPlaying()) << "a sound without a voice still plays in the model";
  // Frees the voice, and the next frame should hand it to the far source, which has been playing
  // silently in the model.
  nearRight.Stop();
  frames(1);
  l = listen();
  // The threshold is lower than for the near source because 30 units away leaves only about a
  // thirtieth of the gain.
  EXPECT_GT(l.left, 0.001f);
  EXPECT_GT(l.left, 5 * l.right);
}

TEST_F(Mixer, ModelStaysExactWithMoreSoundsThanVoices) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  std::vector<AudioSource*> sources;
  // 40 sounds against the 32 voices that openMixer() asks for by default, so at least 8 play
  // without one. Their distances run from 2 to 41, which gives each a different loudness.
  for (int i = 0; i < 40; ++i) {
    AudioSource& s = placed(tone(1.0f), {0, 0, 2.0f + static_cast<float>(i)});
    s.loop = false;
    s.Play();
    sources.push_back(&s);
  }
  // 30 frames are half of the 1 s tones. The next 30 reach their end exactly, so every source must
  // stop on time whether or not it had a voice.
  frames(30);
  EXPECT_EQ(system->voicesInUse(), system->voiceCount());
  for (AudioSource* s : sources) EXPECT_TRUE(s->isPlaying());
  frames(30);
  for (AudioSource* s : sources) EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(system->voicesInUse(), 0);
}

TEST_F(Mixer, ANewClipNeverPlaysTheSoundOfAFreedOne) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  AudioSource& s = source(nullptr);
  // The tones lie far more than 3 % apart, so a sound left over from the previous clip cannot pass
  // for the new one.
  for (float hz : {440.0f, 880.0f, 330.0f}) {
    SCOPED_TRACE(hz);
    // Each clip is freed before the next is made, so its memory is likely to be reused.
    auto clip = engine::AudioClip::fromSamples(audio_testing::sine(0.5f, hz), 22050, "tone");
    s.PlayOneShot(clip.get());
    frames(1);
    EXPECT_NEAR(heardFrequency(), hz, hz * 0.03f);
    // The source has to let go of the clip, and a frame has to pass, before the clip is destroyed
    // at the end of this round.
    s.Stop();
    frames(1);
  }
}

TEST_F(Mixer, TheBackgroundSilencesAtOnceWithoutAFrame) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  AudioSource& s = source(tone(2.0f));
  s.loop = true;
  s.Play();
  frames(1);
  ASSERT_GT(listen().both(), 0.05f);
  world->postAppEvent(engine::AppEvent::WillEnterBackground);
  // listen() only mixes and runs no frame, so the silence has to come from the event itself.
  EXPECT_EQ(listen().both(), 0) << "no frame ran since";
  EXPECT_TRUE(s.isPlaying()) << "the model keeps its place";
  const float at = s.time();
  world->postAppEvent(engine::AppEvent::DidEnterForeground);
  EXPECT_GT(listen().both(), 0.05f);
  // Exact equality holds because no frame has run since the time was read, and mixing does not
  // move the model.
  EXPECT_EQ(s.time(), at);
}

TEST_F(Mixer, LowMemoryFreesTheBuffersOfClipsNoVoicePlaysAndTheyPlayAgain) {
  if (!openMixer()) GTEST_SKIP() << kNoMixer;
  engine::AudioClip* playing = tone(1.0f, 440);
  engine::AudioClip* done = tone(0.5f, 880);
  AudioSource& a = source(playing, "A");
  a.loop = true;
  a.Play();
  AudioSource& b = source(done, "B");
  b.Play();
  frames(1);
  // Stopping and then running a frame takes the clip off its voice. Only after that does its
  // buffer count as idle and may be freed.
  b.Stop();
  frames(1);
  world->postAppEvent(engine::AppEvent::LowMemory);
  // 0.5 s of 16-bit mono at 22050 Hz: 22050 bytes, 22 KiB; the looping clip's buffer stays.
  EXPECT_TRUE(capture->containsFragment("audio: low memory: freed 22 KiB of sound buffers"));
  // The return value is the number of bytes freed, and a second call straight after the event must
  // find none.
  EXPECT_EQ(system->releaseIdleBuffers(), 0u) << "nothing more to free";
  // The other tone must be silent now, because heardFrequency() can only tell the pitch of a lone
  // tone.
  a.Stop();
  b.Play();
  frames(1);
  EXPECT_NEAR(heardFrequency(), 880, 880 * 0.03f) << "its buffer made again";
  EXPECT_GT(done->length(), 0) << "the clip itself stays decoded";
}

// ---- opening the output ----------------------------------------------------------------------

int audioLines(const engine::LogCapture& capture) {
  int n = 0;
  for (const auto& r : capture.records()) n += r.message.rfind("audio: ", 0) == 0;
  return n;
}

TEST_F(Mixer, AMissingDeviceFallsBackToTheInMemoryMixerWithOneLine) {
  engine::AudioSystem& a = audio({AudioDeviceMode::Auto, "no such sound card"});
  // Either the mixer or no output at all is accepted, so this test does not skip on machines
  // without the mixer.
  EXPECT_NE(a.output(), AudioOutput::Device);
  EXPECT_EQ(audioLines(*capture), 1);
  EXPECT_TRUE(capture->containsFragment("'no such sound card' failed to open"));
  AudioSource& s = source(tone(0.5f));
  s.Play();
  // 30 frames cover the 0.5 s tone, so playing ends on time whichever output was chosen.
  frames(30);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(audioLines(*capture), 1) << "no more lines while playing";
}

// The window's output opens on a thread of its own; the model runs meanwhile, and what plays
// is heard from where the model has got to once a frame takes the output up.
class OutputOpenedInTheBackground : public Mixer {
 protected:
  /// A looping tone playing on a system whose output is still opening.
  AudioSource& playWhileOpening() {
    // openMixer() is not used here because it reads the output at once, while this output is still
    // opening and may not be known yet.
    engine::AudioOptions options{AudioDeviceMode::Loopback};
    options.openInBackground = true;
    system = &audio(options);
    AudioSource& s = source(tone(2.0f));
    s.loop = true;
    // Play() comes before any output is taken up, so the sound has to be picked up from the model
    // later.
    s.Play();
    return s;
  }
};

TEST_F(OutputOpenedInTheBackground, IsTakenUpWhereTheModelIs) {
  AudioSource& s = playWhileOpening();
  frames(3);
  EXPECT_GT(s.time(), 0) << "the model does not wait for the output";
  // Frames alone take it up (within a bound far above the few milliseconds it takes).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Output still reads None while opening and would stay None if opening failed, so the time limit
  // is what ends the loop in that case. Each round sleeps briefly and then runs a frame, because
  // the frame is what takes the finished output up.
  while (system->output() == AudioOutput::None && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frames(1);
  }
  if (system->output() != AudioOutput::Loopback) GTEST_SKIP() << kNoMixer;
  // Opening on another thread must still log just one line, however many frames were waiting for
  // it.
  EXPECT_EQ(audioLines(*capture), 1);
  EXPECT_GT(listen().both(), 0.05f);
}

TEST_F(OutputOpenedInTheBackground, AHoldThatCameWhileItOpenedSilencesIt) {
  playWhileOpening();
  // The event arrives while no output has been taken up, so the hold must be remembered and
  // applied to the output once it is there.
  world->postAppEvent(engine::AppEvent::WillEnterBackground);
  // Waits for the opening to finish instead of polling, so that the check below sees its final
  // result.
  system->waitForOutput();
  if (system->output() != AudioOutput::Loopback) GTEST_SKIP() << kNoMixer;
  frames(2);
  EXPECT_EQ(listen().both(), 0) << "held in the background";
  world->postAppEvent(engine::AppEvent::DidEnterForeground);
  // No frame runs after the event, so lifting the hold has to reach the output at once, just as
  // setting it does in the background test above.
  EXPECT_GT(listen().both(), 0.05f);
}

TEST_F(Mixer, NoOutputLogsOnceAndMixesNothing) {
  engine::AudioSystem& a = audio({AudioDeviceMode::None});
  EXPECT_EQ(a.output(), AudioOutput::None);
  EXPECT_EQ(a.voiceCount(), 0);
  // Filled with 0.5 rather than 0 so that the check below can tell an untouched buffer from one
  // overwritten with silence.
  std::vector<float> out(64, 0.5f);
  EXPECT_FALSE(a.renderLoopback(out));
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(audioLines(*capture), 1);
}

TEST_F(Mixer, DefaultDeviceOpensUnderTheNullDriver) {
  const char* drivers = std::getenv("ALSOFT_DRIVERS");
  // The null check must come first, since building a string_view from a null pointer is undefined.
  if (!drivers || std::string_view(drivers) != "null")
    GTEST_SKIP() << "needs ALSOFT_DRIVERS=null (set by the test runner)";
  // audio() is deliberately not called: asking the world for its system creates one with default
  // options, which is what this test covers.
  engine::AudioSystem& a = engine::AudioSystem::of(*world);
  EXPECT_EQ(a.output(), AudioOutput::Device);
  EXPECT_EQ(a.voiceCount(), 32);
  EXPECT_EQ(audioLines(*capture), 1);
  AudioSource& s = source(tone(0.5f));
  s.Play();
  frames(1);
  EXPECT_EQ(a.voicesInUse(), 1);
  // Together with the frame above this makes 30 frames, the full 0.5 s of the tone, after which
  // its voice must be given back.
  frames(29);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(a.voicesInUse(), 0);
  // The device stops mixing in the background and plays on when the app comes back.
  world->postAppEvent(engine::AppEvent::DidEnterBackground);
  world->postAppEvent(engine::AppEvent::DidEnterForeground);
  // Playing again after the return shows that the device still hands out voices once it has been
  // stopped and resumed.
  s.Play();
  frames(1);
  EXPECT_EQ(a.voicesInUse(), 1);
}

}  // namespace
