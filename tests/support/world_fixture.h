// A world driven frame by frame with a fixed step, with its log captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

namespace testing_support {

class WorldFixture : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  WorldFixture() {
    log.clearSinks();
    world = std::make_unique<engine::World>(engine::WorldServices{&log, nullptr, &clock, 1234});
    capture = std::make_unique<engine::LogCapture>(log);
  }
  ~WorldFixture() override {
    capture.reset();
    world.reset();
  }

  /// Runs `n` frames of the fixed step.
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->runFrame(kFrame);
  }
  /// Runs frames until `seconds` of unscaled time have passed.
  void advance(float seconds) {
    const double end = world->time().realtimePrecise() + seconds - 1e-6;
    while (world->time().realtimePrecise() < end) world->runFrame(kFrame);
  }
  engine::GameObject& make(const std::string& name, engine::Transform* parent = nullptr) {
    return world->createObject(name, parent);
  }

  engine::Log log;
  engine::FixedClock clock;
  std::unique_ptr<engine::World> world;
  std::unique_ptr<engine::LogCapture> capture;
};

}  // namespace testing_support
