/*
 * Reaches the transform, world and handle table through the owning object, so these calls need
 * object_ to be set.
 */
#include "engine/scene/component.h"

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }

// Leaves the flag to the world's code, because the enable and disable hooks have to follow the
// change.
void Component::setEnabled(bool enabled) {
  WorldInternal::setComponentEnabled(world(), *this, enabled);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_->activeInHierarchy();
}

const HandleTable& handleTableOf(const GameObject& o) { return WorldInternal::handles(o.world()); }
const HandleTable& handleTableOf(const Component& c) { return WorldInternal::handles(c.world()); }
ObjectId idOf(const GameObject& o) { return o.id(); }
ComponentId idOf(const Component& c) { return c.id(); }

}  // namespace engine
