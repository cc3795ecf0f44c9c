// The single-instance accessor and creation rule shared by the scene-wide managers.
//
//   class GameController : public engine::Component, public SingleInstance<GameController> {...};
//   GameController* gc = GameController::Instance(world());
//
// Instance() returns the stored instance, or, when that is absent or destroyed (a scene change),
// searches the loaded scenes for a component of the class on an active object and stores what
// it finds. The creation rule (claimInstance, called from onCreate) stores the first instance
// and destroys the whole object of any other one at once.
#pragma once

#include <typeindex>
#include <unordered_map>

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

}  // namespace game
