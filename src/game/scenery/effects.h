// Small scenery effects: a flickering light, a constant spin-and-drift mover and a design-time
// marker.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {
class Light;
}

namespace game {

class Lightflicker final : public engine::Component {
  LC_COMPONENT(Lightflicker)

 public:
  static void describe(engine::ClassBuilder<Lightflicker>& b);
  void onStart() override;
  void onUpdate() override;
  float minFlickerIntensity = 0.5f;
  float maxFlickerIntensity = 2.5f;

 private:
  engine::Ref<engine::Light> mylight;
  float randomintensity = 0;  // this light's place in the noise
};

class Turn_Move final : public engine::Component {
  LC_COMPONENT(Turn_Move)

 public:
  static void describe(engine::ClassBuilder<Turn_Move>& b);
  void onUpdate() override;
  float TurnX = 0, TurnY = 0, TurnZ = 0;  // degrees per second
  float MoveX = 0, MoveY = 0, MoveZ = 0;  // units per second
  bool World = false;                     // world axes rather than the object's own
};

/// Marks a spawn group in the editor; nothing in the game reads it.
class GismosShowUp final : public engine::Component {
  LC_COMPONENT(GismosShowUp)

 public:
  static void describe(engine::ClassBuilder<GismosShowUp>& b);
  engine::Color m_GroupColor{1, 1, 1, 1};
  float m_GroupRadius = 1;
};

}  // namespace game
