// The game event channel: GameEvent data assets with listener lists, GameEventListener
// components that run a designer-configured response, and EventCaller, the scene-wide component
// through which code finds the events it raises.
#pragma once

#include <vector>

#include "engine/reflect/call_list.h"
#include "engine/scene/component.h"
#include "game/state/single_instance.h"

namespace game {

class GameEventListener;

class GameEvent final : public engine::Asset {
  LC_ASSET(GameEvent)

 public:
  static void describe(engine::ClassBuilder<GameEvent>& b);

  /// Calls OnEventRaised on every registered listener in list order. The count is read afresh
  /// before each call: a listener registered meanwhile is called in the same raise, and one that
  /// unregisters itself or an earlier one makes the next in line be skipped once.
  void Raise();
  /// Appends (no duplicate check).
  void RegisterListener(GameEventListener& listener);
  /// Removes the first occurrence, if any.
  void UnRegisterListener(GameEventListener& listener);

  std::vector<engine::Ref<GameEventListener>> listeners;
};

class GameEventListener final : public engine::Component {
  LC_COMPONENT(GameEventListener)

 public:
  static void describe(engine::ClassBuilder<GameEventListener>& b);
  void onEnable() override;
  void onDisable() override;
  /// Runs the response.
  void OnEventRaised();

  GameEvent* gameEvent = nullptr;
  engine::CallList response;
};

class EventCaller final : public engine::Component, public SingleInstance<EventCaller> {
  LC_COMPONENT(EventCaller)

 public:
  static void describe(engine::ClassBuilder<EventCaller>& b);
  void onCreate() override;

  GameEvent* PlayerDamageEventTrigger = nullptr;
  GameEvent* PlayerShootEventTrigger = nullptr;
  GameEvent* PlayerDeathEventTrigger = nullptr;  // raised by nothing
  GameEvent* EnemyDeathEventTrigger = nullptr;
  GameEvent* AutoShoot = nullptr;

  /// Raises `e` when the designer set it (a missing event is simply not raised).
  static void raise(GameEvent* e) {
    if (e) e->Raise();
  }
  /// Raises the scene's event `which` (e.g. &EventCaller::EnemyDeathEventTrigger), when the scene
  /// has an EventCaller and the designer set that event.
  static void Raise(engine::World& world, GameEvent* EventCaller::*which) {
    if (EventCaller* caller = Instance(world)) raise(caller->*which);
  }
};

}  // namespace game
