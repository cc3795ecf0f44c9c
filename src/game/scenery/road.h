// The endless road: a few scenery stretches recycled ahead of the player, the triggers that ask
// for it, and small scene components (environment switch, sky box, traffic registry).
#pragma once

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/player_prefs.h"
#include "game/state/single_instance.h"

namespace engine {
class Skybox;
}

namespace game {

class EnvironmentPoolManager final : public engine::Component {
  LC_COMPONENT(EnvironmentPoolManager)

 public:
  static void describe(engine::ClassBuilder<EnvironmentPoolManager>& b);
  void onStart() override;
  /// Moves the rearmost stretch one stretch ahead of the frontmost.
  void PoolEnvironment();

  std::vector<engine::Ref<engine::GameObject>> environmentPatch;
  float environmentPatchLengths = 100;
  int32_t indexToMovePatch = 0;
};

class CheckForEnvironmentPool final : public engine::Component {
  LC_COMPONENT(CheckForEnvironmentPool)

 public:
  static void describe(engine::ClassBuilder<CheckForEnvironmentPool>& b);
  void onStart() override;
  void onTriggerEnter(engine::Collider& other) override;
  std::string targetedTagToDoAction = PlayerPrefsHandler::PlayerTag;

 private:
  engine::Ref<EnvironmentPoolManager> environmentPoolManager;  // the scene's, found at start
};

class EnvironmentEnabler final : public engine::Component {
  LC_COMPONENT(EnvironmentEnabler)

 public:
  static void describe(engine::ClassBuilder<EnvironmentEnabler>& b);
  void onCreate() override;
  engine::Ref<engine::GameObject> environment;
};

class SkyBoxContainer final : public engine::Component {
  LC_COMPONENT(SkyBoxContainer)

 public:
  static void describe(engine::ClassBuilder<SkyBoxContainer>& b);
  void onCreate() override;
  engine::Skybox* skyBox = nullptr;
};

class TrafficHandler final : public engine::Component, public SingleInstance<TrafficHandler> {
  LC_COMPONENT(TrafficHandler)

 public:
  static void describe(engine::ClassBuilder<TrafficHandler>& b);
  void onCreate() override;
  std::vector<engine::Ref<engine::Transform>> trafficLines;
};

}  // namespace game
