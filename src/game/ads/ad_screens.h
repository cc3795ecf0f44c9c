// Small ad utilities: the scaling helpers (AppController_Valdrin), the loading panel that removes
// itself (DestroyAdsLoadPannel), and the two ad test screens (AdsTest_Valdrin,
// GamePlayTest_Valdrin), each a scene of its own.
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace game {

/// A length in the 1280 x 720 reference layout to pixels of this screen and back, and switching
/// groups of objects. Only the world's screen is read.
class AppController_Valdrin {
 public:
  static float getMWidth(engine::World& world, float w);
  static float getMHeight(engine::World& world, float h);
  static float getRWidth(engine::World& world, float w);
  static float getRHeight(engine::World& world, float h);
  /// Activates or deactivates every object.
  static void ButtonsOff(const std::vector<engine::Ref<engine::GameObject>>& objects, bool on);
  /// Enables or disables the collider of every object.
  static void CollidersOff(const std::vector<engine::Ref<engine::GameObject>>& objects, bool on);
};

/// Destroys its own object 0.3 s after it is enabled.
class DestroyAdsLoadPannel final : public engine::Component {
  LC_COMPONENT(DestroyAdsLoadPannel)

 public:
  static constexpr float kDelaySeconds = 0.3f;
  static void describe(engine::ClassBuilder<DestroyAdsLoadPannel>& b);
  void onEnable() override;
};

/// The ad test screen: the main menu and selection panels, each with its placement.
class AdsTest_Valdrin final : public engine::Component {
  LC_COMPONENT(AdsTest_Valdrin)

 public:
  static void describe(engine::ClassBuilder<AdsTest_Valdrin>& b);
  void BtnMainMenu();
  void BtnSelection();
  void BtnGamePlay();

  engine::Ref<engine::GameObject> MainMenuPannel;
  engine::Ref<engine::GameObject> selectionPannel;
};

/// The gameplay ad test screen: pause, game-over and success panels over a "game on" panel.
class GamePlayTest_Valdrin final : public engine::Component {
  LC_COMPONENT(GamePlayTest_Valdrin)

 public:
  static void describe(engine::ClassBuilder<GamePlayTest_Valdrin>& b);
  void btnPause();
  void btnGameOver();
  void btnGameSuccess();
  void btnBack();
  void btnBackMainMenu();

  engine::Ref<engine::GameObject> pasuePannel, gameOverPannel, gameSuccessPannel, gameOn,
      lodingPannel;

 private:
  void only(engine::GameObject* panel);
};

}  // namespace game
