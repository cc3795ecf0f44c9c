// Timed self-destroyers used by short-lived effects: each schedules the destruction of its own
// object `waitTime` seconds of game time after its first frame.
#pragma once

#include "engine/scene/component.h"

namespace game {

class DestroyGameObjectAfterTime final : public engine::Component {
  LC_COMPONENT(DestroyGameObjectAfterTime)

 public:
  static void describe(engine::ClassBuilder<DestroyGameObjectAfterTime>& b);
  void onStart() override;
  float waitTime = 1;
};

class DestroyGameObjectWithTime final : public engine::Component {
  LC_COMPONENT(DestroyGameObjectWithTime)

 public:
  static void describe(engine::ClassBuilder<DestroyGameObjectWithTime>& b);
  void onStart() override;
  float waitTime = 0;
};

}  // namespace game
