// A world with an audio system of a chosen output, and helpers to make clips and sources.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "support/world_fixture.h"

namespace audio_testing {

/// Mono 16-bit sine samples.
inline std::vector<int16_t> sine(float seconds, float hz = 440, int rate = 22050,
                                 float amplitude = 0.5f) {
  std::vector<int16_t> out(static_cast<size_t>(std::lround(seconds * static_cast<float>(rate))));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(
        32767 * amplitude * std::sin(6.283185307 * hz * static_cast<double>(i) / rate)));
  return out;
}

class AudioWorld : public testing_support::WorldFixture {
 protected:
  // The world goes first: its sources may still hold the fixture's clips.
  ~AudioWorld() override {
    capture.reset();
    world.reset();
  }
  engine::AudioSystem& audio(engine::AudioOptions options = {engine::AudioDeviceMode::None}) {
    return engine::AudioSystem::create(*world, std::move(options));
  }
  /// A clip of `seconds` of tone, owned by the fixture.
  engine::AudioClip* tone(float seconds, float hz = 440) {
    clips.push_back(engine::AudioClip::fromSamples(sine(seconds, hz), 22050, "tone"));
    return clips.back().get();
  }
  /// An enabled source with `clip` on a new object (playOnAwake does not fire: the clip is set
  /// after the source was enabled).
  engine::AudioSource& source(engine::AudioClip* clip, const std::string& name = "Speaker") {
    auto& s = make(name).addComponent<engine::AudioSource>();
    s.clip = clip;
    return s;
  }

  std::vector<std::unique_ptr<engine::AudioClip>> clips;
};

}  // namespace audio_testing
