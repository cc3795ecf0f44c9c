// UiController: the single HUD of the gameplay scene. Holds the interface references of a level,
// shows health and level progress, and carries the handlers of the pause, resume, home, revive,
// decline and reward buttons with the coin counters that end a level. It offers the lower folders
// the HudDisplay interface and receives the rewards of the videos it asks for.
#pragma once

#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/ads/rewarded_ads.h"
#include "game/state/level_interfaces.h"
#include "game/state/reward_purpose.h"
#include "game/state/single_instance.h"

namespace engine {
class Image;
class Text;
class Button;
}  // namespace engine

namespace game {

class UiController final : public engine::Component,
                           public SingleInstance<UiController>,
                           public HudDisplay,
                           public RewardReceiver {
  LC_COMPONENT(UiController)

 public:
  // Waits of the coin counter that ends a level: before the count, and after it before the
  // scene changes.
  static constexpr float kCoinCountDelaySeconds = 0.5f;
  static constexpr float kAfterCoinCountSeconds = 1.0f;

  static void describe(engine::ClassBuilder<UiController>& b);
  void onCreate() override;
  void onStart() override;

  // Buttons and panels.
  void PauseButtonPressed();
  void ResumeButtonPressed();
  void HomeButtonPressed();
  void PauseTimeScale();
  void ResumeTimeScale();
  void ReviveBtnClick();
  void ReviveCallBack();
  void NoReviveBtnClick() override;
  void GetRewardOnLevelWinBtnClick();
  void Get3xRewardOnLevelWinBtnClick();
  void Get3xRewardOnLevelWinCallBack();
  void GetRewardOnLevelFailBtnClick();
  void Get3xRewardOnLevelFailBtnClick();
  void Get3xRewardOnLevelFailCallBack();

  // Displays.
  void UpdateLevelProgression();
  void UpdateLevelProgressionBar();
  void UpdateHealth(float health, float maxHeath) override;
  void UpdateAmmo(int32_t clips, int32_t ammos) override;
  void setAmmoText(const std::string& text) override;
  void hideDamageOverlay() override;
  void showReloadIndicator(bool shown) override;
  float reloadIndicatorFill() const override;
  void setReloadIndicatorFill(float fill) override;

  // Panels, as the game controller shows them.
  void showPlayerControls(bool shown);
  /// The revive offer: controls hidden, the offer shown.
  void showReviveOffer();
  /// The win (true) or fail panel with its mission number; its reward buttons wait for the
  /// panel's count.
  void showResultPanel(bool win, int64_t missionNumber);

  /// The reward of a video asked for by the revive or a triple-reward button.
  void OnRewardEarned(RewardPurpose purpose) override;

  /// Counts the coin balance up on `targetText`, then returns to the menu with the next level.
  engine::Routine PlayCoinsCounterNextLevel(engine::Ref<engine::Text> targetText,
                                            int32_t targetedValue);
  /// The same, returning to the menu with the level unchanged.
  engine::Routine PlayCoinsCounterCurrentLevel(engine::Ref<engine::Text> targetText,
                                               int32_t targetedValue);

  // Designer data: the interface elements of the level.
  engine::Ref<engine::GameObject> playerControlsCanvas;
  engine::Ref<engine::Image> healthFillImage;
  engine::Ref<engine::Text> healthPercentage;
  engine::Ref<engine::Text> ammoText;
  engine::Ref<engine::Image> reloadImage;
  engine::Ref<engine::Image> levelProgressImage;
  engine::Ref<engine::Text> currentLevelText;
  engine::Ref<engine::Text> nextLevelText;
  engine::Ref<engine::Text> enemiesCountText;
  engine::Ref<engine::Button> pauseBtn;
  engine::Ref<engine::Button> reloadBtn;
  engine::Ref<engine::GameObject> levelWinPanel;
  engine::Ref<engine::Button> coinsEarnedButtonLW;
  engine::Ref<engine::Button> coinsEarned3xButtonLW;
  engine::Ref<engine::Text> coinsEarnedTextLW;
  engine::Ref<engine::Text> coinsEarned3xTextLW;
  engine::Ref<engine::Text> missionNoTextLW;
  engine::Ref<engine::GameObject> levelFailPanel;
  engine::Ref<engine::Button> coinsEarnedButtonLF;
  engine::Ref<engine::Button> coinsEarned3xButtonLF;
  engine::Ref<engine::Text> coinsEarnedTextLF;
  engine::Ref<engine::Text> coinsEarned3xTextLF;
  engine::Ref<engine::Text> missionNoTextLF;
  engine::Ref<engine::Image> reviveFillerImage;
  engine::Ref<engine::GameObject> revivePannel;
  engine::Ref<engine::Button> reviveBtn;
  engine::Ref<engine::Button> noReviveBtn;
  engine::Ref<engine::GameObject> pausePannel;
  engine::Ref<engine::GameObject> warningNotifier;
  engine::Ref<engine::GameObject> bloodDamageContainer;

 private:
  engine::Routine UpdatingUi();
  /// Both coin counters: the win panel's leads to the next level, the fail panel's to the same.
  engine::Routine countCoinsThenLeave(engine::Ref<engine::Text> targetText, int32_t targetedValue,
                                      bool afterWin);
  void collect(int32_t amount, bool afterWin, bool hideControls, bool counterSound);
  void askForVideo(RewardPurpose purpose);
  void playCoinCounterSound();
  void setActive(const engine::Ref<engine::GameObject>& o, bool active);
};

}  // namespace game
