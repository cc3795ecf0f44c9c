// The single-instance accessor and creation rule shared by the scene-wide managers, and the
// slots of the narrow interfaces through which lower folders reach higher ones.
//
//   class GameController : public engine::Component, public SingleInstance<GameController> {...};
//   GameController* gc = GameController::Instance(world());
//   GameController::WithInstance(world(), [](GameController& gc) { gc.PauseTimeScale(); });
//   const int32_t r = GameController::FromInstance(world(), 0, [](auto& gc) { return gc.reward; });
//
// Instance() returns the stored instance, or, when that is absent or destroyed (a scene change),
// searches the loaded scenes for a component of the class on an active object and stores what
// it finds. The creation rule (claimInstance, called from onCreate) stores the first instance
// and destroys the whole object of any other one at once.
//
// A narrow interface I (declared in a lower folder, implemented by a higher folder's single
// instance) is offered with provideInterface<I>(owner, impl) from the owner's onCreate and found
// with findInterface<I>(world) / withInterface<I>(world, fn); it reads as absent once its owner
// is destroyed.
#pragma once

#include <typeindex>
#include <unordered_map>
#include <utility>

#include "engine/scene/component.h"
#include "engine/scene/world.h"

namespace game {

/// Per-world "class-level" references of the single-instance classes.
struct InstanceSlots {
  std::unordered_map<std::type_index, engine::Ref<engine::Component>> slots;
};

template <class T>
class SingleInstance {
 public:
  static T* Instance(engine::World& world) {
    engine::Ref<engine::Component>& slot = world.service<InstanceSlots>().slots[typeid(T)];
    if (!slot) slot = world.findObjectOfType<T>();
    return static_cast<T*>(slot.get());
  }
  /// Runs `fn(instance)` when there is an instance; true when it ran.
  template <class F>
  static bool WithInstance(engine::World& world, F&& fn) {
    T* instance = Instance(world);
    if (!instance) return false;
    std::forward<F>(fn)(*instance);
    return true;
  }
  /// `fn(instance)` when there is an instance, else `otherwise`.
  template <class R, class F>
  static R FromInstance(engine::World& world, R otherwise, F&& fn) {
    T* instance = Instance(world);
    return instance ? static_cast<R>(std::forward<F>(fn)(*instance)) : otherwise;
  }

 protected:
  /// Creation rule. True when this component is the instance; false when another one is, in
  /// which case this component's whole object has just been destroyed.
  bool claimInstance() {
    T& self = static_cast<T&>(*this);
    engine::World& world = self.world();
    engine::Ref<engine::Component>& slot = world.service<InstanceSlots>().slots[typeid(T)];
    if (!slot) {
      slot = static_cast<engine::Component*>(&self);
      return true;
    }
    if (slot.get() == &self) return true;
    world.destroyNow(self.gameObject());
    return false;
  }
};

/// Per-world providers of the narrow interfaces, one per interface.
struct InterfaceSlots {
  struct Slot {
    engine::Ref<engine::Component> owner;  // the provider reads as absent once this is destroyed
    void* impl = nullptr;
  };
  std::unordered_map<std::type_index, Slot> slots;
};

/// Makes `impl` (the component `owner` itself or a part of it) the world's provider of I.
template <class I>
void provideInterface(engine::Component& owner, I& impl) {
  owner.world().service<InterfaceSlots>().slots[typeid(I)] = {&owner, &impl};
}

/// The provider of I, or nullptr when none is offered or its owner is gone.
template <class I>
I* findInterface(engine::World& world) {
  const auto& slots = world.service<InterfaceSlots>().slots;
  const auto it = slots.find(typeid(I));
  if (it == slots.end() || !it->second.owner) return nullptr;
  return static_cast<I*>(it->second.impl);
}

/// Runs `fn(provider)` when I has a provider; true when it ran.
template <class I, class F>
bool withInterface(engine::World& world, F&& fn) {
  I* impl = findInterface<I>(world);
  if (!impl) return false;
  std::forward<F>(fn)(*impl);
  return true;
}

}  // namespace game
