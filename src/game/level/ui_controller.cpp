/*
 * Runs the level's interface: the heads-up display, pausing, the revive offer and the collecting
 * of rewards. Buttons either act at once or ask for a rewarded video, whose result comes back
 * through OnRewardEarned and ends in the matching callback. Single and triple rewards alike pass
 * through collect, which stores the new balance and then starts a routine that counts it up and
 * loads a level. Game state, sounds and level changes belong to other single instances, looked up
 * when they are needed.
 */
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
#include "game/weapons/player_controller.h"

namespace game {

LC_DEFINE_CLASS(UiController)

namespace {
// Default float text: whole numbers without decimals ("3"), others as short as they read back.
std::string floatText(float v) { return fmt::format("{}", v); }
// These helpers skip empty references, so a scene may leave out display elements.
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
      .method("UpdateLevelProgressionBar", &U::UpdateLevelProgressionBar);
}

// An instance that cannot claim its place stops here; otherwise it would offer a second display
// and receive rewards as well.
void UiController::onCreate() {
  if (!claimInstance()) return;
  provideInterface<HudDisplay>(*this, *this);
  // These three purposes must match the ones OnRewardEarned acts on: a purpose handled there but
  // not added here is not registered for this object.
  RewardReceivers& rewards = world().service<RewardReceivers>();
  for (RewardPurpose p : {RewardPurpose::Revive, RewardPurpose::TripleRewardAfterFail,
                          RewardPurpose::TripleRewardAfterWin})
    rewards.add(p, *this, *this);
}

void UiController::onStart() { UpdateLevelProgression(); }

void UiController::setActive(const engine::Ref<engine::GameObject>& o, bool active) {
  if (engine::GameObject* obj = o.get()) obj->setActive(active);
}

void UiController::showPlayerControls(bool shown) { setActive(playerControlsCanvas, shown); }

// The offer ends in ReviveCallBack or NoReviveBtnClick, both of which close the panel again.
void UiController::showReviveOffer() {
  setActive(playerControlsCanvas, false);
  setActive(revivePannel, true);
}

// Works together with ResultPanelBase::countRewards: the buttons are switched off here and come
// back on once the rewards have been counted.
void UiController::showResultPanel(bool win, int64_t missionNumber) {
  setText(win ? missionNoTextLW : missionNoTextLF, fmt::format("{}", missionNumber));
  setActive(win ? levelWinPanel : levelFailPanel, true);
  setInteractable(win ? coinsEarned3xButtonLW : coinsEarned3xButtonLF, false);
  setInteractable(win ? coinsEarnedButtonLW : coinsEarnedButtonLF, false);
}

// ---- pause, revive, fail -----------------------------------------------------------------------

void UiController::PauseButtonPressed() {
  // The paused flag and the stopped time are separate, so pausing has to set both and resuming has
  // to undo both.
  GameStateHandler::WithInstance(world(), [](GameStateHandler& s) { s.setGamePaused(true); });
  PauseTimeScale();
  setActive(playerControlsCanvas, false);
  setActive(pausePannel, true);
}

void UiController::ResumeButtonPressed() {
  GameStateHandler::WithInstance(world(), [](GameStateHandler& s) { s.setGamePaused(false); });
  ResumeTimeScale();
  setActive(playerControlsCanvas, true);
  setActive(pausePannel, false);
}

// Clears the paused flag before leaving, so that it is not still set when the menu is asked for.
void UiController::HomeButtonPressed() {
  GameStateHandler::WithInstance(world(), [](GameStateHandler& s) { s.setGamePaused(false); });
  GameController::returnToMenu(world());
}

void UiController::PauseTimeScale() { GameController::setGameTime(world(), GameTime::Stopped); }
void UiController::ResumeTimeScale() { GameController::setGameTime(world(), GameTime::Running); }

// Only asks; nothing is granted here. The reward arrives later through OnRewardEarned with the
// same purpose.
void UiController::askForVideo(RewardPurpose purpose) {
  RewardedAdsController::AskForRewardedVideo(world(), purpose);
}

// Has no default case, so a compiler that warns about unhandled enum values can point out a new
// purpose.
void UiController::OnRewardEarned(RewardPurpose purpose) {
  switch (purpose) {
    case RewardPurpose::Revive: ReviveCallBack(); return;
    case RewardPurpose::TripleRewardAfterFail: Get3xRewardOnLevelFailCallBack(); return;
    case RewardPurpose::TripleRewardAfterWin: Get3xRewardOnLevelWinCallBack(); return;
    case RewardPurpose::MenuCoins: return;  // the main menu's
  }
}

void UiController::ReviveBtnClick() { askForVideo(RewardPurpose::Revive); }

// Reached when the revive video has been rewarded. It reverses showReviveOffer and also sets the
// time running, refills health and clears the revive flag in the game state.
void UiController::ReviveCallBack() {
  ResumeTimeScale();
  setActive(revivePannel, false);
  setActive(playerControlsCanvas, true);
  // The player is back at full strength: the vehicle's health (the on-foot body, when the scene
  // has one, refills its hit points the same way).
  if (engine::GameObject* player = GameObjectsContainer::Player(world())) {
    // Each component is looked up on its own, so a player with only one of them is restored too.
    if (auto* vehicle = player->getComponent<HealthManager>()) vehicle->RestoreFullHealth();
    if (auto* body = player->getComponent<playercontroller>()) body->Revive();
  }
  GameStateHandler::WithInstance(world(),
                                 [](GameStateHandler& s) { s.setRevivePanelEnabled(false); });
  // Makes the damage overlay's container available again after hideDamageOverlay.
  setActive(bloodDamageContainer, true);
}

// Turns the declined offer into a failed level: marks the state, stops the spawning, closes the
// panels, then starts the fail routine.
void UiController::NoReviveBtnClick() {
  auto* state = GameStateHandler::Instance(world());
  if (state && state->isLevelFailed()) return;  // the fail step runs once
  // Marked before anything else happens, so that a second press returns at the check above instead
  // of starting LevelFail twice.
  if (state) state->markFailed();
  // Deactivating the level ends all of its spawning routines.
  GameObjectsContainer::WithInstance(world(), [](GameObjectsContainer& registry) {
    if (LevelController* level = registry.levelController.get())
      level->gameObject().setActive(false);
  });
  setActive(revivePannel, false);
  setActive(playerControlsCanvas, false);
  ResumeTimeScale();
  SoundManager::WithInstance(world(), [](SoundManager& sound) { sound.PlayLevelFailSound(); });
  // The routine is started on this component, not on the level object, which has just been
  // deactivated.
  GameController::WithInstance(world(), [&](GameController& gc) { startRoutine(gc.LevelFail()); });
}

// ---- rewards -----------------------------------------------------------------------------------

void UiController::playCoinCounterSound() {
  SoundManager::WithInstance(
      world(), [](SoundManager& sound) { sound.PlayerSound(sound.coinCounterSound); });
}

// Shared by all four ways of taking a reward. `hideControls` is set for the two triple rewards,
// and `counterSound` only for the single reward after a failure.
void UiController::collect(int32_t amount, bool afterWin, bool hideControls, bool counterSound) {
  ResumeTimeScale();
  if (hideControls) setActive(playerControlsCanvas, false);
  if (counterSound) playCoinCounterSound();
  // The casts give both branches one type; the two handlers are related only through
  // ResultPanelBase.
  ResultPanelBase* panel =
      afterWin ? static_cast<ResultPanelBase*>(LevelCompleteHandler::Instance(world()))
               : static_cast<ResultPanelBase*>(LevelFailHandler::Instance(world()));
  if (panel) panel->playCoinsParticle();
  PlayerPrefsHandler prefs(world());
  // The stored balance is 32-bit: a reward on top of a balance near the limit stops at it.
  const int32_t balance = engine::saturatingAdd(prefs.Coins(), amount);
  // Stored before the count starts: the routine below only displays the balance, so the reward
  // does not depend on the count reaching its end.
  prefs.SetCoins(balance);
  // Without a panel the label is empty, yet the routine is still started, because it also loads
  // the level.
  engine::Ref<engine::Text> label = panel ? panel->coinsText : engine::Ref<engine::Text>();
  startRoutine(afterWin ? PlayCoinsCounterNextLevel(label, balance)
                        : PlayCoinsCounterCurrentLevel(label, balance));
}

namespace {
// Without a GameController the reward is 0, so collect leaves the balance unchanged but still
// moves on to a level.
int32_t reward(engine::World& w) {
  return GameController::FromInstance(w, 0, [](const GameController& gc) { return gc.reward; });
}
}  // namespace

void UiController::GetRewardOnLevelWinBtnClick() { collect(reward(world()), true, false, false); }
// Pays nothing by itself; the tripled amount is collected in Get3xRewardOnLevelWinCallBack.
void UiController::Get3xRewardOnLevelWinBtnClick() {
  askForVideo(RewardPurpose::TripleRewardAfterWin);
}
void UiController::Get3xRewardOnLevelWinCallBack() {
  collect(GameController::tripleReward(reward(world())), true, true, false);
}
void UiController::GetRewardOnLevelFailBtnClick() { collect(reward(world()), false, false, true); }
void UiController::Get3xRewardOnLevelFailBtnClick() {
  askForVideo(RewardPurpose::TripleRewardAfterFail);
}
// The reward is read when the video has been rewarded, not when the button was pressed.
void UiController::Get3xRewardOnLevelFailCallBack() {
  collect(GameController::tripleReward(reward(world())), false, true, false);
}

// Takes the full new balance as its target, not the amount earned.
engine::Routine UiController::PlayCoinsCounterNextLevel(engine::Ref<engine::Text> targetText,
                                                        int32_t targetedValue) {
  return countCoinsThenLeave(targetText, targetedValue, true);
}

engine::Routine UiController::PlayCoinsCounterCurrentLevel(engine::Ref<engine::Text> targetText,
                                                           int32_t targetedValue) {
  return countCoinsThenLeave(targetText, targetedValue, false);
}

// The win panel's counter sounds at once, the fail panel's when its count begins.
engine::Routine UiController::countCoinsThenLeave(engine::Ref<engine::Text> targetText,
                                                  int32_t targetedValue, bool afterWin) {
  if (afterWin) playCoinCounterSound();
  // Switched off before the first wait; a press during the count would otherwise collect the
  // reward again and start a second level change.
  setInteractable(afterWin ? coinsEarned3xButtonLW : coinsEarned3xButtonLF, false);
  setInteractable(afterWin ? coinsEarnedButtonLW : coinsEarnedButtonLF, false);
  co_await engine::waitSeconds(kCoinCountDelaySeconds);
  if (!afterWin) playCoinCounterSound();
  // Each step is followed by a pause, and the loop ends when the counter reports no further step.
  for (CoinCounter count(targetText, targetedValue); count.step();)
    co_await engine::waitSeconds(CoinCounter::kStepSeconds);
  // Leaves the final balance on screen for a moment before the level changes.
  co_await engine::waitSeconds(kAfterCoinCountSeconds);
  // A win goes on to the next level, a failure loads the current one again.
  GameController::WithInstance(world(), [&](GameController& gc) {
    if (afterWin)
      gc.LoadNextLevel();
    else
      gc.LoadCurretLevel();
  });
}

// ---- displays ----------------------------------------------------------------------------------

void UiController::UpdateLevelProgression() {
  // The routine waits for the end of the frame, so the counters may still change after this call;
  // the level numbers below are set from the stored level.
  startRoutine(UpdatingUi());
  const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
  // The stored level counts from 0: level 0 shows 1 and 2. Widening to 64 bits first keeps the
  // addition from overflowing at the top of the 32-bit range.
  setText(currentLevelText, fmt::format("{}", int64_t{level} + 1));
  setText(nextLevelText, fmt::format("{}", int64_t{level} + 2));
}

void UiController::UpdateLevelProgressionBar() { startRoutine(UpdatingUi()); }

engine::Routine UiController::UpdatingUi() {
  // At the end of the frame the counters include every change made during the frame.
  co_await engine::waitEndOfFrame();
  // Looked up after the wait, so the pointer is not carried across a suspension.
  const auto* state = GameStateHandler::Instance(world());
  if (!state) co_return;
  // Converted to float so that the bar gets a fraction: with 20 enemies and 5 left the text reads
  // "15 / 20" and the fill is 0.75, where integer division would make 5 / 20 zero.
  const float total = static_cast<float>(state->totalEnemiesToKill());
  const float remaining = static_cast<float>(state->enemiesToKill());
  setText(enemiesCountText, floatText(total - remaining) + " / " + floatText(total));
  setFill(levelProgressImage, 1.0f - remaining / total);
}

void UiController::UpdateHealth(float health, float maxHeath) {
  setFill(healthFillImage, health / maxHeath);
  setText(healthPercentage, floatText(health) + " %");
}

// The text reverses the parameter order: 3 clips and 30 rounds show as "30 / 3".
void UiController::UpdateAmmo(int32_t clips, int32_t ammos) {
  setText(ammoText, fmt::format("{} / {}", ammos, clips));
}

// Writes to the same label as UpdateAmmo, so whichever is called last is what the player sees.
void UiController::setAmmoText(const std::string& text) { setText(ammoText, text); }

void UiController::hideDamageOverlay() { setActive(bloodDamageContainer, false); }

// Switches the image's whole object, while setReloadIndicatorFill changes only how much of it is
// filled.
void UiController::showReloadIndicator(bool shown) {
  if (engine::Image* image = reloadImage.get()) image->gameObject().setActive(shown);
}

// Without an image the fill reads as 0, the same as an empty indicator.
float UiController::reloadIndicatorFill() const {
  const engine::Image* image = reloadImage.get();
  return image ? image->fillAmount() : 0.0f;
}

void UiController::setReloadIndicatorFill(float fill) { setFill(reloadImage, fill); }

}  // namespace game
