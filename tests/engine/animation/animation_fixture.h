// Shared pieces of the animation tests: a probe component that animated fields and events reach,
// and a fixture that owns clips and controllers built in code.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "support/world_fixture.h"

namespace animation_test {

/// Fields a clip can animate and messages its events can call; records what it receives.
class Probe final : public engine::Component {
  LC_COMPONENT(Probe)

 public:
  static void describe(engine::ClassBuilder<Probe>& b);
  float alpha = 1;
  engine::Color tint;
  bool lit = false;
  engine::Vec3 offset{0, 0, 0};
  int32_t count = 0;  // not animatable: an integer
  std::vector<std::string> notes;
  void Note(const std::string& text) { notes.push_back(text); }
  void Count(int32_t n) { notes.push_back("count " + std::to_string(n)); }
  void Hide() { gameObject().setActive(false); }
  void Vanish();  // destroys its object at once
};

class AnimationFixture : public testing_support::WorldFixture {
 protected:
  ~AnimationFixture() override { world.reset(); }  // objects go before the assets they use

  /// A clip owned by the fixture, named by the last segment of `path`.
  engine::AnimationClip& clip(const std::string& path, float length, bool loop = false) {
    clips_.push_back(std::make_unique<engine::AnimationClip>());
    engine::AnimationClip& c = *clips_.back();
    c.setAssetPath(path);
    c.length = length;
    c.loop = loop;
    return c;
  }
  engine::AnimatorController& controller(const std::string& path) {
    controllers_.push_back(std::make_unique<engine::AnimatorController>());
    controllers_.back()->setAssetPath(path);
    return *controllers_.back();
  }
  /// A track of constant or moving values: keys as (time, value) pairs.
  static engine::AnimationTrack track(std::string path, std::string property,
                                      std::vector<engine::AnimationKey> keys) {
    return {std::move(path), std::move(property), std::move(keys)};
  }
  static engine::AnimationKey at(float t, engine::Vec3 v) {
    return {t, engine::AnimationValue::vec3(v)};
  }
  static engine::AnimationKey at(float t, float v) {
    return {t, engine::AnimationValue::number(v)};
  }
  static engine::AnimationKey atBool(float t, bool v) {
    return {t, engine::AnimationValue::boolean(v)};
  }
  static engine::AnimationKey at(float t, engine::Color c) {
    return {t, engine::AnimationValue::color(c)};
  }
  /// Runs frames of `dt` seconds until `seconds` of game time have passed.
  void play(float seconds, float dt = kFrame) {
    const int n = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < n; ++i) world->runFrame(dt);
  }

 private:
  std::vector<std::unique_ptr<engine::AnimationClip>> clips_;
  std::vector<std::unique_ptr<engine::AnimatorController>> controllers_;
};

}  // namespace animation_test
