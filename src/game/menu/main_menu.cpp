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

void MainMenuController::onCreate() { claimInstance(); }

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
  if (!world().scenes().loadScene("GamePlay"))
    world().log().error("main menu: the level cannot start without the \"GamePlay\" scene");
}

void MainMenuController::ShowRewardedAd() {
  PlayerPrefsHandler(world()).setAdWatched(5);
  if (RewardedAdsController* ads = RewardedAdsController::Instance(world()))
    ads->ShowRewardedAd();
  else
    ToastHelper::ShowToast(world(), "Video ad not available at this time");
}

void MainMenuController::RewardedAdWatchedCallBack() {
  PlayerPrefsHandler prefs(world());
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), kVideoReward));
  if (SoundManager* s = SoundManager::Instance(world())) s->PlayerSound(s->upgradeButtonClickSound);
}

void MainMenuController::AddCoins() {
  PlayerPrefsHandler prefs(world());
  prefs.SetCoins(engine::saturatingAdd(prefs.Coins(), 1000));
}

}  // namespace game
