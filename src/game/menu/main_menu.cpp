#include "game/menu/main_menu.h"

#include <fmt/format.h>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/ads/rewarded_ads.h"
#include "game/level/sound_manager.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"
#include "game/state/scene_names.h"

namespace game {

LC_DEFINE_CLASS(MainMenuController)

void MainMenuController::describe(engine::ClassBuilder<MainMenuController>& b) {
  using M = MainMenuController;
  b.field("coinsText", &M::coinsText)
      .field("gunSpecifications", &M::gunSpecifications)
      .field("gunsContainer", &M::gunsContainer)
      .field("loadingPanel", &M::loadingPanel)
      .method("LoadGamePlay", &M::LoadGamePlay)
      .method("ShowRewardedAd", &M::ShowRewardedAd)
      .method("AddCoins", &M::AddCoins);
}

void MainMenuController::onCreate() {
  if (claimInstance())
    world().service<RewardReceivers>().add(RewardPurpose::MenuCoins, *this, *this);
}

void MainMenuController::OnRewardEarned(RewardPurpose purpose) {
  if (purpose == RewardPurpose::MenuCoins) RewardedAdWatchedCallBack();
}

int32_t MainMenuController::currentSelectedGun() const {
  return world().settings().getInt("SelectedGun", 0);
}

void MainMenuController::setCurrentSelectedGun(int32_t gun) {
  world().settings().setInt("SelectedGun", gun);
}

void MainMenuController::onUpdate() {
  if (engine::Text* t = coinsText.get())
    t->text = fmt::format("{}", PlayerPrefsHandler(world()).Coins());
}

void MainMenuController::LoadGamePlay() {
  PlayerPrefsHandler(world()).SetCurrentSelectedGun(currentSelectedGun());
  if (engine::GameObject* g = gunsContainer.get()) g->setActive(false);
  if (engine::GameObject* l = loadingPanel.get()) l->setActive(true);
  if (!world().scenes().loadScene(kGamePlayScene))
    world().log().error("main menu: the level cannot start without the \"GamePlay\" scene");
}

void MainMenuController::ShowRewardedAd() {
  RewardedAdsController::AskForRewardedVideo(world(), RewardPurpose::MenuCoins);
}

void MainMenuController::RewardedAdWatchedCallBack() {
  PlayerPrefsHandler prefs(world());
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), kVideoReward));
  SoundManager::WithInstance(world(),
                             [](SoundManager& s) { s.PlayerSound(s.upgradeButtonClickSound); });
}

void MainMenuController::AddCoins() {
  PlayerPrefsHandler prefs(world());
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), kAddedCoins));
}

}  // namespace game
