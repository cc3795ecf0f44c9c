// The main menu's tutorial stages over the first three levels: the play stage (the play and buy
// buttons raised above a dark overlay), the upgrade stage (power, then speed, then reload, then
// the play button) and the try-this-gun stage (the strip held on the tutorial gun). "Raising" an
// object moves it to the end of its parent's children, so it draws above its siblings and takes
// the pointer first; every object the stages raise is a sibling of the overlay.
#include "engine/animation/animation.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/menu/main_menu.h"
#include "game/state/gun_specifications.h"
#include "game/state/player_prefs.h"

namespace game {

namespace {

engine::GameObject* objectOf(engine::GameObject* o) { return o; }
template <class C>
engine::GameObject* objectOf(C* c) {
  return c ? &c->gameObject() : nullptr;
}
template <class R>
engine::GameObject* objectOf(const R& ref) {
  return objectOf(ref.get());
}

template <class R>
void raise(const R& ref) {
  if (engine::GameObject* o = objectOf(ref)) o->transform().setAsLastSibling();
}
template <class R>
void lower(const R& ref) {
  if (engine::GameObject* o = objectOf(ref)) o->transform().setAsFirstSibling();
}
template <class R>
void activate(const R& ref, bool on = true) {
  if (engine::GameObject* o = objectOf(ref)) o->setActive(on);
}
/// Starts the highlight animation: the object's animation state machine is enabled.
template <class R>
void highlight(const R& ref) {
  if (engine::GameObject* o = objectOf(ref))
    if (auto* animator = o->getComponent<engine::Animator>()) animator->setEnabled(true);
}

}  // namespace

void MainMenuController::startTutorialStage() {
  const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
  if (level >= kPlayStage && level <= kTryGunStage) onTutorialStage.invoke();
  switch (level) {
    case kPlayStage: startPlayStage(); break;
    case kUpgradeStage: startUpgradeStage(); break;
    case kTryGunStage: startTryGunStage(); break;
    default: break;  // the strip is free
  }
}

void MainMenuController::startPlayStage() {
  activate(transparentImage_Tut);
  raise(transparentImage_Tut);
  raise(playButton_Tut);
  highlight(playButton);
  highlight(buyButton);
  isTryMode_ = true;
  startRoutine(LockSliderAtEndOfFrame());
}

void MainMenuController::startUpgradeStage() {
  activate(transparentImage_Tut);
  raise(transparentImage_Tut);
  activate(specsBgRestriction);
  activate(UpspecsBgRestriction);
  for (const auto& row : specs_Tut) raise(row);
  raise(specsBgRestriction);
  raise(UpspecsBgRestriction);
  raise(powerUpgradeBtn_Tut);
  highlight(powerUpgradeBtn_Tut);
  isTryMode_ = true;  // before the first progression step, so a way out raises the play button
  CheckForPlayButton2ndLevel();
  startRoutine(LockSliderAtEndOfFrame());
}

void MainMenuController::startTryGunStage() {
  isTryMode_ = true;
  activate(tryThisGunButton);
  raise(transparentImage_Tut);
  raise(tryThisGunButton);
  highlight(tryThisGunButton);
  startRoutine(LockSliderAfter(1));
}

void MainMenuController::CheckForPlayButton2ndLevel() {
  GunSpecifications* gun = selectedSpec();
  if (!gun) return;
  engine::World& w = world();
  const int32_t power = gun->Powers_CurrentLevel(w), speed = gun->Speeds_CurrentLevel(w);
  const int32_t reload = gun->Reloads_CurrentLevel(w);
  if (power == gun->maxPowerLevels && !isPowerMaxTriggered_) {
    lower(powerUpgradeBtn_Tut);
    raise(specsBgRestriction);
    activate(UpspecsBgRestriction, false);
    raise(UpspecsBgRestriction);
    raise(speedUpgradeBtn_Tut);
    highlight(speedUpgradeBtn_Tut);
    isPowerMaxTriggered_ = true;
  }
  if (speed == gun->maxSpeedLevels && !isSpeedMaxTriggered_) {
    raise(specsBgRestriction);
    raise(UpspecsBgRestriction);
    activate(specsBgRestriction, false);
    raise(reloadUpgradeBtn_Tut);
    highlight(reloadUpgradeBtn_Tut);
    isSpeedMaxTriggered_ = true;
  }
  if (speed == gun->maxSpeedLevels && reload == gun->maxReloadLevels &&
      power == gun->maxPowerLevels) {
    showPlayStep();
    return;
  }
  // The stage advances only when a statistic reaches its maximum. When the step it highlights
  // cannot be bought (too few coins, a gun not bought, a level past its maximum), the player
  // would be held on the overlay with no way to play: the stage goes on to the play button.
  if (isTryMode_ && PlayerPrefsHandler(w).CurrentLevel() == kUpgradeStage && !upgradeStageEnded_ &&
      !highlightedStepAffordable()) {
    upgradeStageEnded_ = true;
    showPlayStep();
  }
}

bool MainMenuController::highlightedStepAffordable() {
  GunSpecifications* gun = selectedSpec();
  if (!gun || !gun->IsGunUnlock(world())) return false;
  const GunStat step = !isPowerMaxTriggered_   ? GunStat::Power
                       : !isSpeedMaxTriggered_ ? GunStat::Speed
                                               : GunStat::Reload;
  const StatView s = stat(step);
  return s.level < s.max && s.price >= 0 && PlayerPrefsHandler(world()).Coins() >= s.price;
}

void MainMenuController::showPlayStep() {
  activate(transparentImage_Tut);
  raise(transparentImage_Tut);
  raise(playButton_Tut);
  highlight(playButton);
  highlight(buyButton);
}

engine::Routine MainMenuController::LockSliderAtEndOfFrame() {
  co_await engine::waitEndOfFrame();
  if (engine::ScrollRect* scroll = gunScrollReact.get()) scroll->setEnabled(false);
}

engine::Routine MainMenuController::LockSliderAfter(float seconds) {
  co_await engine::waitSeconds(seconds);
  if (engine::ScrollRect* scroll = gunScrollReact.get()) scroll->setEnabled(false);
}

}  // namespace game
