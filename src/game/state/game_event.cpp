/*
 * Carries events from the code that raises them to the responses set up by designers. A GameEvent
 * holds the listeners that are enabled at the moment: each adds itself in onEnable and removes
 * itself in onDisable, and Raise reaches their responses through OnEventRaised. A listener's
 * gameEvent must therefore not change while it is enabled, or the removal would go to another
 * event and leave the old entry behind.
 */
#include "game/state/game_event.h"

#include <algorithm>

#include "engine/reflect/class_builder.h"

namespace game {

LC_DEFINE_CLASS(GameEvent)
LC_DEFINE_CLASS(GameEventListener)
LC_DEFINE_CLASS(EventCaller)

void GameEvent::describe(engine::ClassBuilder<GameEvent>&) {
  // No designer fields: the listener list is filled at run time.
}

void GameEvent::Raise() {
  for (size_t i = 0; i < listeners.size(); ++i) {
    // Copied: the response may change the list.
    engine::Ref<GameEventListener> listener = listeners[i];
    // An entry whose reference gives null is skipped but stays in the list.
    if (GameEventListener* l = listener.get()) l->OnEventRaised();
  }
}

void GameEvent::RegisterListener(GameEventListener& listener) { listeners.emplace_back(&listener); }

void GameEvent::UnRegisterListener(GameEventListener& listener) {
  auto it =
      std::find_if(listeners.begin(), listeners.end(),
                   [&](const engine::Ref<GameEventListener>& r) { return r.get() == &listener; });
  // One entry goes per call, so every registration needs its own removal; a listener that is not
  // in the list is ignored.
  if (it != listeners.end()) listeners.erase(it);
}

void GameEventListener::describe(engine::ClassBuilder<GameEventListener>& b) {
  b.field("gameEvent", &GameEventListener::gameEvent)
      .field("response", &GameEventListener::response)
      .method("OnEventRaised", &GameEventListener::OnEventRaised);
}

void GameEventListener::onEnable() {
  if (gameEvent) gameEvent->RegisterListener(*this);
}

void GameEventListener::onDisable() {
  if (gameEvent) gameEvent->UnRegisterListener(*this);
}

void GameEventListener::OnEventRaised() { response.invoke(); }

void EventCaller::describe(engine::ClassBuilder<EventCaller>& b) {
  b.field("PlayerDamageEventTrigger", &EventCaller::PlayerDamageEventTrigger)
      .field("PlayerShootEventTrigger", &EventCaller::PlayerShootEventTrigger)
      .field("PlayerDeathEventTrigger", &EventCaller::PlayerDeathEventTrigger)
      .field("EnemyDeathEventTrigger", &EventCaller::EnemyDeathEventTrigger)
      .field("AutoShoot", &EventCaller::AutoShoot);
}

void EventCaller::onCreate() { claimInstance(); }

}  // namespace game
