#include "game/level/background_pause.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/level/ui_controller.h"
#include "game/state/game_state.h"

namespace game {

LC_DEFINE_CLASS(BackgroundPause)

bool BackgroundPause::levelInPlay(engine::World& world) {
  const GameStateHandler* state = GameStateHandler::Instance(world);
  return state && !state->isGamePaused() && !state->isLevelOver() && !state->isRevivePanelEnabled();
}

void BackgroundPause::onAppEvent(engine::AppEvent event) {
  // The first word that the app is leaving pauses; the second finds the level paused already.
  if (event != engine::AppEvent::WillEnterBackground &&
      event != engine::AppEvent::DidEnterBackground)
    return;
  if (!levelInPlay(world())) return;
  UiController* hud = UiController::Instance(world());
  if (!hud) return;
  hud->PauseButtonPressed();
  ++pauses_;
  world().log().info("the level is paused while the game is in the background");
}

}  // namespace game
