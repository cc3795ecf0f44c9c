#include "game/level/ui_controller.h"

#include <fmt/format.h>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/ads/rewarded_ads.h"
#include "game/enemies/health_manager.h"
#include "game/level/coin_counter.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(UiController)
LC_DEFINE_CLASS(HealthCanvasController)

namespace {
// Default float text: whole numbers without decimals ("3"), others as short as they read back.
std::string floatText(float v) { return fmt::format("{}", v); }
void setText(const engine::Ref<engine::Text>& t, const std::string& s) {
  if (engine::Text* text = t.get()) text->text = s;
}
void setFill(const engine::Ref<engine::Image>& i, float v) {
  if (engine::Image* image = i.get()) image->setFillAmount(v);
}
void setInteractable(const engine::Ref<engine::Button>& b, bool on) {
  if (engine::Button* button = b.get()) button->interactable = on;
}
}  // namespace

void UiController::describe(engine::ClassBuilder<UiController>& b) {
  using U = UiController;
  b.field("playerControlsCanvas", &U::playerControlsCanvas)
      .field("healthFillImage", &U::healthFillImage)
      .field("healthPercentage", &U::healthPercentage)
      .field("ammoText", &U::ammoText)
      .field("reloadImage", &U::reloadImage)
      .field("levelProgressImage", &U::levelProgressImage)
      .field("currentLevelText", &U::currentLevelText)
      .field("nextLevelText", &U::nextLevelText)
      .field("enemiesCountText", &U::enemiesCountText)
      .field("pauseBtn", &U::pauseBtn)
      .field("reloadBtn", &U::reloadBtn)
      .field("levelWinPanel", &U::levelWinPanel)
      .field("coinsEarnedButtonLW", &U::coinsEarnedButtonLW)
      .field("coinsEarned3xButtonLW", &U::coinsEarned3xButtonLW)
      .field("coinsEarnedTextLW", &U::coinsEarnedTextLW)
      .field("coinsEarned3xTextLW", &U::coinsEarned3xTextLW)
      .field("missionNoTextLW", &U::missionNoTextLW)
      .field("levelFailPanel", &U::levelFailPanel)
      .field("coinsEarnedButtonLF", &U::coinsEarnedButtonLF)
      .field("coinsEarned3xButtonLF", &U::coinsEarned3xButtonLF)
      .field("coinsEarnedTextLF", &U::coinsEarnedTextLF)
      .field("coinsEarned3xTextLF", &U::coinsEarned3xTextLF)
      .field("missionNoTextLF", &U::missionNoTextLF)
      .field("reviveFillerImage", &U::reviveFillerImage)
      .field("revivePannel", &U::revivePannel)
      .field("reviveBtn", &U::reviveBtn)
      .field("noReviveBtn", &U::noReviveBtn)
      .field("pausePannel", &U::pausePannel)
      .field("warningNotifier", &U::warningNotifier)
      .field("bloodDamageContainer", &U::bloodDamageContainer)
      .method("PauseButtonPressed", &U::PauseButtonPressed)
      .method("ResumeButtonPressed", &U::ResumeButtonPressed)
      .method("HomeButtonPressed", &U::HomeButtonPressed)
      .method("PauseTimeScale", &U::PauseTimeScale)
      .method("ResumeTimeScale", &U::ResumeTimeScale)
      .method("ReviveBtnClick", &U::ReviveBtnClick)
      .method("ReviveCallBack", &U::ReviveCallBack)
      .method("NoReviveBtnClick", &U::NoReviveBtnClick)
      .method("GetRewardOnLevelWinBtnClick", &U::GetRewardOnLevelWinBtnClick)
      .method("Get3xRewardOnLevelWinBtnClick", &U::Get3xRewardOnLevelWinBtnClick)
      .method("Get3xRewardOnLevelWinCallBack", &U::Get3xRewardOnLevelWinCallBack)
      .method("GetRewardOnLevelFailBtnClick", &U::GetRewardOnLevelFailBtnClick)
      .method("Get3xRewardOnLevelFailBtnClick", &U::Get3xRewardOnLevelFailBtnClick)
      .method("Get3xRewardOnLevelFailCallBack", &U::Get3xRewardOnLevelFailCallBack)
      .method("UpdateLevelProgression", &U::UpdateLevelProgression)
      .method("UpdateLevelProgressionBar", &U::UpdateLevelProgressionBar)
      .method("InitializeUI", &U::InitializeUI)
      .method("UpdateBullets", &U::UpdateBullets);
}

void UiController::onCreate() { claimInstance(); }
void UiController::onStart() { UpdateLevelProgression(); }

void UiController::setActive(const engine::Ref<engine::GameObject>& o, bool active) {
  if (engine::GameObject* obj = o.get()) obj->setActive(active);
}

// ---- pause, revive, fail -----------------------------------------------------------------------

void UiController::PauseButtonPressed() {
  if (auto* s = GameStateHandler::Instance(world())) s->isGamePaused = true;
  world().time().setTimeScale(0);
  setActive(playerControlsCanvas, false);
  setActive(pausePannel, true);
}

void UiController::ResumeButtonPressed() {
  if (auto* s = GameStateHandler::Instance(world())) s->isGamePaused = false;
  world().time().setTimeScale(1);
  setActive(playerControlsCanvas, true);
  setActive(pausePannel, false);
}

void UiController::HomeButtonPressed() {
  if (auto* s = GameStateHandler::Instance(world())) s->isGamePaused = false;
  world().time().setTimeScale(1);
  if (!world().scenes().loadScene("MainMenu"))
    world().log().error("home button: the \"MainMenu\" scene cannot be loaded");
}

void UiController::PauseTimeScale() { world().time().setTimeScale(0); }
void UiController::ResumeTimeScale() { world().time().setTimeScale(1); }

void UiController::askForVideo(int32_t purpose) {
  PlayerPrefsHandler(world()).setAdWatched(purpose);
  if (RewardedAdsController* ads = RewardedAdsController::Instance(world()))
    ads->ShowRewardedAd();
  else
    ToastHelper::ShowToast(world(), "Video ad not available at this time");
}

void UiController::ReviveBtnClick() { askForVideo(1); }

void UiController::ReviveCallBack() {
  world().time().setTimeScale(1);
  setActive(revivePannel, false);
  setActive(playerControlsCanvas, true);
  // The player is back at full strength: the vehicle's health (the on-foot body, when the scene
  // has one, refills its hit points the same way).
  if (auto* registry = GameObjectsContainer::Instance(world()))
    if (engine::GameObject* player = registry->player.get())
      if (auto* vehicle = player->getComponent<HealthManager>()) vehicle->RestoreFullHealth();
  if (auto* s = GameStateHandler::Instance(world())) s->isRevivePanelEnabled = false;
  setActive(bloodDamageContainer, true);
}

void UiController::NoReviveBtnClick() {
  auto* state = GameStateHandler::Instance(world());
  if (state && state->isLevelFailed) return;
  if (state) state->isLevelFailed = true;
  // Deactivating the level ends all of its spawning routines.
  if (auto* registry = GameObjectsContainer::Instance(world()))
    if (LevelController* level = registry->levelController.get())
      level->gameObject().setActive(false);
  setActive(revivePannel, false);
  setActive(playerControlsCanvas, false);
  world().time().setTimeScale(1);
  if (auto* sound = SoundManager::Instance(world())) sound->PlayLevelFailSound();
  if (GameController* gc = GameController::Instance(world())) startRoutine(gc->LevelFail());
}

// ---- rewards -----------------------------------------------------------------------------------

void UiController::collect(int32_t amount, bool afterWin, bool hideControls, bool counterSound) {
  world().time().setTimeScale(1);
  if (hideControls) setActive(playerControlsCanvas, false);
  SoundManager* sound = SoundManager::Instance(world());
  if (counterSound && sound) sound->PlayerSound(sound->coinCounterSound);
  ResultPanelBase* panel =
      afterWin ? static_cast<ResultPanelBase*>(LevelCompleteHandler::Instance(world()))
               : static_cast<ResultPanelBase*>(LevelFailHandler::Instance(world()));
  if (panel) panel->playCoinsParticle();
  PlayerPrefsHandler prefs(world());
  // The stored balance is 32-bit: a reward on top of a balance near the limit stops at it.
  const int32_t balance = engine::saturatingAdd(prefs.Coins(), amount);
  prefs.SetCoins(balance);
  engine::Ref<engine::Text> label = panel ? panel->coinsText : engine::Ref<engine::Text>();
  startRoutine(afterWin ? PlayCoinsCounterNextLevel(label, balance)
                        : PlayCoinsCounterCurrentLevel(label, balance));
}

namespace {
int32_t reward(engine::World& w) {
  GameController* gc = GameController::Instance(w);
  return gc ? gc->reward : 0;
}
}  // namespace

void UiController::GetRewardOnLevelWinBtnClick() { collect(reward(world()), true, false, false); }
void UiController::Get3xRewardOnLevelWinBtnClick() { askForVideo(3); }
void UiController::Get3xRewardOnLevelWinCallBack() {
  collect(GameController::tripleReward(reward(world())), true, true, false);
}
void UiController::GetRewardOnLevelFailBtnClick() { collect(reward(world()), false, false, true); }
void UiController::Get3xRewardOnLevelFailBtnClick() { askForVideo(2); }
void UiController::Get3xRewardOnLevelFailCallBack() {
  collect(GameController::tripleReward(reward(world())), false, true, false);
}

engine::Routine UiController::PlayCoinsCounterNextLevel(engine::Ref<engine::Text> targetText,
                                                        int32_t targetedValue) {
  if (SoundManager* sound = SoundManager::Instance(world()))
    sound->PlayerSound(sound->coinCounterSound);
  setInteractable(coinsEarned3xButtonLW, false);
  setInteractable(coinsEarnedButtonLW, false);
  co_await engine::waitSeconds(0.5f);
  for (CoinCounter count(targetText, targetedValue); count.step();)
    co_await engine::waitSeconds(CoinCounter::kStepSeconds);
  co_await engine::waitSeconds(1.0f);
  if (GameController* gc = GameController::Instance(world())) gc->LoadNextLevel();
}

engine::Routine UiController::PlayCoinsCounterCurrentLevel(engine::Ref<engine::Text> targetText,
                                                           int32_t targetedValue) {
  setInteractable(coinsEarned3xButtonLF, false);
  setInteractable(coinsEarnedButtonLF, false);
  co_await engine::waitSeconds(0.5f);
  if (SoundManager* sound = SoundManager::Instance(world()))
    sound->PlayerSound(sound->coinCounterSound);
  for (CoinCounter count(targetText, targetedValue); count.step();)
    co_await engine::waitSeconds(CoinCounter::kStepSeconds);
  co_await engine::waitSeconds(1.0f);
  if (GameController* gc = GameController::Instance(world())) gc->LoadCurretLevel();
}

// ---- displays ----------------------------------------------------------------------------------

void UiController::UpdateLevelProgression() {
  startRoutine(UpdatingUi());
  const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
  setText(currentLevelText, fmt::format("{}", int64_t{level} + 1));
  setText(nextLevelText, fmt::format("{}", int64_t{level} + 2));
}

void UiController::UpdateLevelProgressionBar() { startRoutine(UpdatingUi()); }

engine::Routine UiController::UpdatingUi() {
  // At the end of the frame the counters include every change made during the frame.
  co_await engine::waitEndOfFrame();
  const auto* state = GameStateHandler::Instance(world());
  if (!state) co_return;
  const float total = static_cast<float>(state->totalEnemiesToKill);
  const float remaining = static_cast<float>(state->enemiesToKill);
  setText(enemiesCountText, floatText(total - remaining) + " / " + floatText(total));
  setFill(levelProgressImage, 1.0f - remaining / total);
}

void UiController::UpdateHealth(float health, float maxHeath) {
  setFill(healthFillImage, health / maxHeath);
  setText(healthPercentage, floatText(health) + " %");
}

void UiController::UpdateAmmo(int32_t clips, int32_t ammos) {
  setText(ammoText, fmt::format("{} / {}", ammos, clips));
}

void HealthCanvasController::describe(engine::ClassBuilder<HealthCanvasController>& b) {
  b.field("healthImage", &HealthCanvasController::healthImage);
}

}  // namespace game
