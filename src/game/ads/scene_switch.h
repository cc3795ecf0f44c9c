// SceneSwitch_Valdrin: a start-up scene's timer that replaces the current scene with the main
// menu (build index 1) after a designer-set delay.
#pragma once

#include "engine/scene/component.h"

namespace game {

class SceneSwitch_Valdrin final : public engine::Component {
  LC_COMPONENT(SceneSwitch_Valdrin)

 public:
  static constexpr int kMenuBuildIndex = 1;
  static void describe(engine::ClassBuilder<SceneSwitch_Valdrin>& b);
  void onStart() override;

  float time = 0;
  int32_t scene = 0;  // designer data; the switch always goes to the menu

 private:
  engine::Routine SwitchAfterDelay();
};

}  // namespace game
