// MainMenuController: the main menu's single point of control. It shows the coin balance and the
// statistics of the gun in the middle of the gun strip, buys guns and their power, speed and
// reload upgrades, collects and upgrades the time reward, pays the rewarded video's coins, runs
// the tutorial stages of the first three levels, opens the settings and the store links, and
// starts the game.
//
// Lifecycle: onCreate claims the single instance, registers for the menu's video reward and
// applies the stored sound switch and the player's settings; onStart runs the first-open step
// and the tutorial stage of the stored level; onUpdate refreshes the time reward, the balance,
// buy-or-play and the upgrade buttons every frame. The labels are written only while the screen
// is shown (Screen::shown): with no window nothing reads them, and on the first frame shown
// again they are brought up to date.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reflect/call_list.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/ads/rewarded_ads.h"
#include "game/state/single_instance.h"

namespace engine {
class Text;
class Button;
class Image;
class ScrollRect;
class ParticleSystem;
class Camera;
}  // namespace engine

namespace game {

class GunSpecifications;
class DailyTimeReward;

/// The try-this-gun stage: at stored level `levelNo` the strip is held on gun `gunNo`.
struct Tutorial {
  LC_RECORD(Tutorial)
  static void describe(engine::ClassBuilder<Tutorial>& b);
  int32_t levelNo = 2;
  int32_t gunNo = 0;
};

/// The statistics an upgrade step raises.
enum class GunStat { Power, Speed, Reload };

class MainMenuController final : public engine::Component,
                                 public SingleInstance<MainMenuController>,
                                 public RewardReceiver {
  LC_COMPONENT(MainMenuController)

 public:
  static constexpr int32_t kVideoReward = 1100;
  /// Coins AddCoins gives (a designer's shortcut button).
  static constexpr int32_t kAddedCoins = 1000;
  /// Coins the developer's key (U, with developerCoinKey on) adds on every frame it is held.
  static constexpr int32_t kDeveloperCoins = 10000;
  /// Tutorial stages by stored level.
  static constexpr int32_t kPlayStage = 0, kUpgradeStage = 1, kTryGunStage = 2;

  static void describe(engine::ClassBuilder<MainMenuController>& b);
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;

  /// The gun in the centre of the strip: the stored "SelectedGun".
  int32_t currentSelectedGun() const;
  void setCurrentSelectedGun(int32_t gun);
  /// The gun at the stored selection, or nullptr when the index has no gun.
  GunSpecifications* selectedSpec() const;

  // ---- operations of the buttons -----------------------------------------------------------
  void UpgradePower() { upgrade(GunStat::Power); }
  void UpgradeSpeed() { upgrade(GunStat::Speed); }
  void UpgradeReloadTime() { upgrade(GunStat::Reload); }
  void UpgradeDailyTimeReward();
  void GetDailyTimeReward();
  void BuyGun();
  /// Asks for a rewarded video worth kVideoReward coins.
  void ShowRewardedAd();
  void GunLeft();
  void GunRight();
  /// Stores the selected gun as the one to play with and loads "GamePlay".
  void LoadGamePlay();
  /// Plays the selected gun without buying it (the try-this-gun stage's gun).
  void TryThisGunFree();
  void QuitGame();
  /// The store's page of this game: detailsPageUrl with the URL-encoded applicationId as "id".
  void RateUs();
  /// The publisher's page of the store.
  void MoreGames();
  void OpenSettings();
  void CloseSettings();
  void MusicToggle();
  void AddCoins();
  /// Closes the "not enough coins" message (a tap on it; it also closes by itself).
  void HideNotEnoughCoins();

  // ---- called by other parts ---------------------------------------------------------------
  /// Refreshes the statistics panel of the selected gun and the time reward.
  void UpdateUi();
  /// Grants the video's coins (the reward dispatcher, purpose MenuCoins).
  void RewardedAdWatchedCallBack();
  void OnRewardEarned(RewardPurpose purpose) override;
  /// Applies the stored sound switch: audio paused when off, the switch's face shown.
  void UpdateSettings();
  /// Advances the upgrade stage of the tutorial.
  void CheckForPlayButton2ndLevel();

  /// The address RateUs opens.
  std::string rateUsAddress() const;

  // ---- read-only state (the strip, tests, the bot) -----------------------------------------
  bool isTryMode() const { return isTryMode_; }
  int32_t currentRewardToGet() const { return currentRewardToGet_; }
  bool musicFlag() const { return musicFlag_; }
  bool isPowerMaxTriggered() const { return isPowerMaxTriggered_; }
  bool isSpeedMaxTriggered() const { return isSpeedMaxTriggered_; }
  /// The upgrade stage ran out of affordable steps and went on to the play button.
  bool upgradeStageEnded() const { return upgradeStageEnded_; }

  // ---- designer fields ---------------------------------------------------------------------
  Tutorial level3Tut;
  engine::Ref<engine::Text> coinsText;
  std::vector<GunSpecifications*> gunSpecifications;
  DailyTimeReward* dailyTimeReward = nullptr;
  engine::Ref<engine::Text> powerValue, speedValue, reloadValue, dailyValue;
  engine::Ref<engine::Text> powerLevelLabel, powerLevelUpValue;
  engine::Ref<engine::Text> speedLevelLabel, speedLevelUpValue;
  engine::Ref<engine::Text> reloadLevelLabel, reloadLevelUpValue;
  engine::Ref<engine::Text> dailyLevelLabel, dailyLevelUpValue;
  engine::Ref<engine::Text> powerUpgradePriceValue, speedUpgradePriceValue;
  engine::Ref<engine::Text> reloadUpgradePriceValue, dailyUpgradePriceValue;
  engine::Ref<engine::Button> powerUpgradeButton;
  engine::Ref<engine::Image> powerUpgradeMaxImage;
  engine::Ref<engine::Button> speedUpgradeButton;
  engine::Ref<engine::Image> speedUpgradeMaxImage;
  engine::Ref<engine::Button> reloadUpgradButton;
  engine::Ref<engine::Image> reloadUpgradMaxImage;
  engine::Ref<engine::Button> dailyUpgradeButton;
  engine::Ref<engine::Image> dailyUpgradeMaxImage;  // never switched by the code
  engine::Ref<engine::Button> playButton, tryThisGunButton, buyButton;
  engine::Ref<engine::Text> buyButtonPriceText;
  engine::Ref<engine::GameObject> notEnoughCoinsGameObject;
  engine::Ref<engine::GameObject> mainMenuPanel, loadingPanel, settingsPanel, gunsContainer;
  engine::Ref<engine::GameObject> musicSliderOn, musicSliderOff;
  std::vector<engine::Ref<engine::Image>> gunSelectedDotImage;
  engine::Ref<engine::GameObject> transparentImage_Tut;
  engine::Ref<engine::GameObject> playButton_Tut;
  std::vector<engine::Ref<engine::GameObject>> specs_Tut;
  engine::Ref<engine::GameObject> mainMenuContainer_Tut;  // decoration; not touched by the code
  engine::Ref<engine::Image> fingerTapImage;              // decoration; not touched by the code
  engine::Ref<engine::Image> specsBgRestriction, UpspecsBgRestriction;
  engine::Ref<engine::GameObject> powerUpgradeBtn_Tut, speedUpgradeBtn_Tut, reloadUpgradeBtn_Tut;
  engine::Ref<engine::Text> timeRewardCurrentText;
  engine::Ref<engine::Button> timeRewardCurrentBtn;  // wired by the designer
  engine::Ref<engine::ParticleSystem> timeRewardCoinsParticle;
  engine::Ref<engine::Camera> uiCamera;
  engine::Ref<engine::ScrollRect> gunScrollReact;
  // Beyond the original panel: the centred gun's name and state, the store links (settings of
  // the build), how long the "not enough coins" message stays, the developer's coin key.
  engine::Ref<engine::Text> gunNameText;
  std::string detailsPageUrl;
  std::string applicationId;
  std::string developerPageUrl;
  float notEnoughCoinsSeconds = 2.5f;
  /// Run when a tutorial stage starts: hides what other canvases draw above its dark overlay
  /// (the cross-promotion panel), which would otherwise stay pressable through it.
  engine::CallList onTutorialStage;
  bool developerCoinKey = false;

 private:
  /// One upgradable statistic of the selected gun with its button, badge and tutorial copy.
  struct StatView {
    engine::Button* button = nullptr;
    engine::Image* maxImage = nullptr;
    engine::GameObject* tutorialCopy = nullptr;
    int32_t level = 0, max = 0, price = 0;
  };
  StatView stat(GunStat which) const;
  static void describeButtonsAndPanels(engine::ClassBuilder<MainMenuController>& b);
  void upgrade(GunStat which);
  void refreshButtons(int32_t coins, bool labels);
  void updateGunLabels(GunSpecifications& gun);
  /// Whether the labels are kept up to date: only while the screen is shown, since nothing but
  /// the renderer reads a label (a run without a window leaves them as they are).
  bool labelsShown();
  void refreshBuyOrPlay(GunSpecifications& gun);
  void startTutorialStage();
  void startPlayStage();
  void startUpgradeStage();
  void startTryGunStage();
  void showPlayStep();
  bool highlightedStepAffordable();
  engine::Routine LockSliderAtEndOfFrame();
  engine::Routine LockSliderAfter(float seconds);
  engine::Routine HideNotEnoughCoinsAfter(float seconds);
  void playSound(bool upgradeSound);

  bool isTryMode_ = false;
  bool labelsBehind_ = false;  // the labels were left as they were (no screen)
  // One-shot latches of the upgrade stage (a third one for reload would never be read).
  bool isPowerMaxTriggered_ = false, isSpeedMaxTriggered_ = false;
  bool upgradeStageEnded_ = false;
  int32_t currentRewardToGet_ = 0;
  bool musicFlag_ = true;
  engine::RoutineHandle hideMessage_;
  /// A float label's last value and its text. The labels are set every frame, mostly to the
  /// same values, and a float to 7 significant digits is the dearest text to make.
  struct FloatText {
    bool valid = false;
    uint32_t bits = 0;
    std::string text;
    const std::string& of(float v);
  };
  enum FloatLabel : size_t { kPower, kSpeed, kReload, kPowerUp, kSpeedUp, kReloadUp, kFloatLabels };
  std::array<FloatText, kFloatLabels> floatTexts_;
};

}  // namespace game
