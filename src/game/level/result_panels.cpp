/*
 * Shows the stored coin balance on a result panel and counts the earned rewards up on it. Both
 * panels share one routine, countRewards, whose `win` flag picks the labels and buttons of
 * UiController and decides whether game time stops at the end. UiController switches the reward
 * buttons off when it shows a panel, and this routine switches them on again once both counts are
 * through.
 */
#include "game/level/result_panels.h"

#include <fmt/format.h>

#include "engine/audio/audio.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/level/coin_counter.h"
#include "game/level/game_controller.h"
#include "game/level/ui_controller.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(LevelCompleteHandler)
LC_DEFINE_CLASS(LevelFailHandler)
LC_DEFINE_CLASS(LevelWinController)
LC_DEFINE_CLASS(LevelFailController)
LC_DEFINE_CLASS(PausePannelController)

namespace {
// A panel without the label is accepted; the number is then simply not shown.
void setText(engine::Text* t, int32_t v) {
  if (t) t->text = fmt::format("{}", v);
}
void setInteractable(const engine::Ref<engine::Button>& b, bool on) {
  if (engine::Button* button = b.get()) button->interactable = on;
}
// Registers the fields inherited from ResultPanelBase, written once for both handlers.
template <class T>
void describePanel(engine::ClassBuilder<T>& b) {
  b.field("coinsText", &T::coinsText)
      .field("coinsParticle", &T::coinsParticle)
      .field("audioSource", &T::audioSource);
}
}  // namespace

// Reads the balance anew each time the panel is enabled, before any reward of this result has been
// added by UiController::collect.
void ResultPanelBase::onEnable() {
  if (engine::GameObject* p = coinsParticle.get()) p->setActive(true);
  setText(coinsText.get(), PlayerPrefsHandler(world()).Coins());
}

void ResultPanelBase::playCoinsParticle() {
  engine::GameObject* p = coinsParticle.get();
  if (!p) return;
  p->setActive(true);
  if (auto* ps = p->getComponent<engine::ParticleSystem>()) ps->Play();
}

// The order matters: delay, sound, single reward, triple reward, buttons. A button enabled earlier
// could be pressed while the numbers are still counting.
engine::Routine ResultPanelBase::countRewards(int32_t reward1, int32_t reward3, bool win) {
  co_await engine::waitSeconds(kCountDelaySeconds);
  if (engine::AudioSource* a = audioSource.get()) a->Play();
  engine::Ref<UiController> ui = UiController::Instance(world());
  // Picks the label by result and by single or triple reward; without a UiController it yields an
  // empty reference.
  auto label = [&](bool triple) -> engine::Ref<engine::Text> {
    if (!ui) return {};
    if (win) return triple ? ui->coinsEarned3xTextLW : ui->coinsEarnedTextLW;
    return triple ? ui->coinsEarned3xTextLF : ui->coinsEarnedTextLF;
  };
  for (CoinCounter count(label(false), reward1); count.step();)
    co_await engine::waitSeconds(CoinCounter::kStepSeconds);
  // Starts only after the single reward has finished, so the two labels never count together.
  for (CoinCounter count(label(true), reward3); count.step();)
    co_await engine::waitSeconds(CoinCounter::kStepSeconds);
  // Stopping the time comes last, after the final wait of this routine. UiController::collect sets
  // it running again when a reward is taken.
  if (win) {
    if (engine::AudioSource* a = audioSource.get()) a->Stop();
    if (ui) {
      setInteractable(ui->coinsEarned3xButtonLW, true);
      setInteractable(ui->coinsEarnedButtonLW, true);
    }
    // The won level stands still until a reward button is taken.
    GameController::setGameTime(world(), GameTime::Stopped);
  } else {
    // After a failed level the time is left as it is.
    if (ui) {
      setInteractable(ui->coinsEarned3xButtonLF, true);
      setInteractable(ui->coinsEarnedButtonLF, true);
    }
    if (engine::AudioSource* a = audioSource.get()) a->Stop();
  }
}

void LevelCompleteHandler::describe(engine::ClassBuilder<LevelCompleteHandler>& b) {
  describePanel(b);
}
// Claiming the instance is what lets UiController::collect reach this panel through Instance() for
// the coin burst and the balance label.
void LevelCompleteHandler::onCreate() { claimInstance(); }

// Only builds the routine; the caller has to run it.
engine::Routine LevelCompleteHandler::WinPanelEnabled(int32_t reward1, int32_t reward3) {
  return countRewards(reward1, reward3, true);
}

void LevelFailHandler::describe(engine::ClassBuilder<LevelFailHandler>& b) { describePanel(b); }
void LevelFailHandler::onCreate() { claimInstance(); }

engine::Routine LevelFailHandler::FailPanelEnabled(int32_t reward1, int32_t reward3) {
  return countRewards(reward1, reward3, false);
}

}  // namespace game
