// Application events: their names, the world's background cycle and their delivery.
#include "engine/scene/app_events.h"

#include <fmt/format.h>

#include <exception>

#include "engine/core/assert.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

namespace engine {

std::string_view appEventName(AppEvent event) {
  switch (event) {
    case AppEvent::WillEnterBackground: return "WillEnterBackground";
    case AppEvent::DidEnterBackground: return "DidEnterBackground";
    case AppEvent::WillEnterForeground: return "WillEnterForeground";
    case AppEvent::DidEnterForeground: return "DidEnterForeground";
    case AppEvent::LowMemory: return "LowMemory";
    case AppEvent::Terminating: return "Terminating";
  }
  return "?";
}

// Moves the background state forward, then logs and delivers the event. A repeated event returns
// early, so it is neither logged nor delivered twice. A Did event whose Will event never came
// posts that one first: DidEnterBackground in Foreground delivers WillEnterBackground, then
// DidEnterBackground.
void World::postAppEvent(AppEvent event) {
  const bool betweenFrames = phase_ == Phase::Idle && !scenes_->performing_;
  LC_ASSERT(betweenFrames, "postAppEvent called from inside a frame or a scene load");
  // Tested apart from the assertion: a refused event is logged and dropped, not queued, and leaves
  // the state untouched.
  if (!betweenFrames) {
    log_->error(fmt::format("app event {} refused: posted from inside a frame or a scene load",
                            appEventName(event)));
    return;
  }
  switch (event) {
    case AppEvent::WillEnterBackground:
      // EnteringForeground passes this test, so a return to the screen can be broken off halfway.
      if (appState_ == AppState::EnteringBackground || appState_ == AppState::Background) return;
      appState_ = AppState::EnteringBackground;
      break;
    case AppEvent::DidEnterBackground:
      if (appState_ == AppState::Background) return;
      // The nested call delivers the Will event completely before the state moves on to
      // Background.
      if (appState_ != AppState::EnteringBackground) postAppEvent(AppEvent::WillEnterBackground);
      appState_ = AppState::Background;
      break;
    case AppEvent::WillEnterForeground:
      if (appState_ == AppState::Foreground || appState_ == AppState::EnteringForeground) return;
      appState_ = AppState::EnteringForeground;
      break;
    case AppEvent::DidEnterForeground:
      if (appState_ == AppState::Foreground) return;
      if (appState_ != AppState::EnteringForeground) postAppEvent(AppEvent::WillEnterForeground);
      appState_ = AppState::Foreground;
      break;
    // Changes no state, so repeated requests are each delivered.
    case AppEvent::LowMemory: break;
    case AppEvent::Terminating:
      if (terminating_) return;
      // Set before delivery and not cleared here, so a second Terminating stops at the test above.
      terminating_ = true;
      break;
  }
  log_->info(fmt::format("app event: {}", appEventName(event)));
  deliverAppEvent(event);
}

void World::deliverAppEvent(AppEvent event) {
  // Subsystems hear the event before the components do.
  for (const SubsystemSlot& s : std::vector(subsystems_)) s.subsystem->appEvent(*this, event);
  // A listener may create or destroy objects: the list is copied, and destroyed components stay
  // in memory until the end of the next frame.
  for (Component* c : std::vector(live_)) {
    // Read at each component's turn, so one that an earlier listener disabled or destroyed is
    // skipped. Components created during delivery are not in the copy and miss this event.
    if (!c->isActiveAndEnabled()) continue;
    // The receiver interface does not derive from Component, so only a cast on the dynamic type
    // can find it.
    auto* receiver = dynamic_cast<AppEventReceiver*>(c);
    if (!receiver) continue;
    // Caught per component, so one failing listener does not keep the event from the rest.
    try {
      receiver->onAppEvent(event);
    } catch (const std::exception& e) {
      log_->error(fmt::format("{}.onAppEvent({}) on \"{}\" failed: {}", c->classInfo().name,
                              appEventName(event), c->gameObject().path(), e.what()));
    } catch (...) {
      log_->error(fmt::format("{}.onAppEvent({}) on \"{}\" failed", c->classInfo().name,
                              appEventName(event), c->gameObject().path()));
    }
  }
}

}  // namespace engine
