// MainMenuController: the main menu's point of control. This build carries the coin balance,
// the selected gun, starting the game and the menu's rewarded video; the shop, upgrades, time
// reward, tutorial and settings join it with the full menu.
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/ads/rewarded_ads.h"
#include "game/state/single_instance.h"

namespace engine {
class Text;
}

namespace game {

class GunSpecifications;

class MainMenuController final : public engine::Component,
                                 public SingleInstance<MainMenuController>,
                                 public RewardReceiver {
  LC_COMPONENT(MainMenuController)

 public:
  static constexpr int32_t kVideoReward = 1100;
  /// Coins AddCoins gives (a designer's shortcut button).
  static constexpr int32_t kAddedCoins = 1000;
  static void describe(engine::ClassBuilder<MainMenuController>& b);
  void onCreate() override;
  void onUpdate() override;

  /// The gun in the centre of the strip: the stored "SelectedGun".
  int32_t currentSelectedGun() const;
  void setCurrentSelectedGun(int32_t gun);

  /// Stores the selected gun as the one to play with and loads "GamePlay".
  void LoadGamePlay();
  /// Asks for a rewarded video worth kVideoReward coins.
  void ShowRewardedAd();
  /// Grants the video's coins (called by the reward dispatcher).
  void RewardedAdWatchedCallBack();
  void OnRewardEarned(RewardPurpose purpose) override;
  void AddCoins();

  engine::Ref<engine::Text> coinsText;
  std::vector<GunSpecifications*> gunSpecifications;
  engine::Ref<engine::GameObject> gunsContainer;
  engine::Ref<engine::GameObject> loadingPanel;
};

}  // namespace game
