// BackgroundPause: the gameplay scene's answer to the app leaving the screen. A level in play is
// paused with the pause panel, exactly as the pause button does it, so the player comes back to
// the panel rather than to a running level; a level already paused, showing the revive offer
// or its result stays as it is (no frame runs in the background, so they wait). Saved progress
// needs nothing here: every write is already on disk when it returns.
#pragma once

#include "engine/scene/app_events.h"
#include "engine/scene/component.h"

namespace game {

class BackgroundPause final : public engine::Component, public engine::AppEventReceiver {
  LC_COMPONENT(BackgroundPause)

 public:
  static void describe(engine::ClassBuilder<BackgroundPause>&) {}
  void onAppEvent(engine::AppEvent event) override;

  /// A level is being played: started, not over, not paused, no revive offer.
  static bool levelInPlay(engine::World& world);
  /// Times this component paused the level (for tests and the log).
  int pauses() const { return pauses_; }

 private:
  int pauses_ = 0;
};

}  // namespace game
