/*
 * Removes short-lived objects through the world's delayed destroy, which keeps the countdown, so
 * neither class needs an update method. The two differ only in name and default wait, 1 second
 * against 0.
 */
#include "game/scenery/timed_destroy.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(DestroyGameObjectAfterTime)
LC_DEFINE_CLASS(DestroyGameObjectWithTime)

void DestroyGameObjectAfterTime::describe(engine::ClassBuilder<DestroyGameObjectAfterTime>& b) {
  b.field("waitTime", &DestroyGameObjectAfterTime::waitTime).range(0, 3600);
}

void DestroyGameObjectAfterTime::onStart() { world().destroy(gameObject(), waitTime); }

void DestroyGameObjectWithTime::describe(engine::ClassBuilder<DestroyGameObjectWithTime>& b) {
  b.field("waitTime", &DestroyGameObjectWithTime::waitTime).range(0, 3600);
}

void DestroyGameObjectWithTime::onStart() { world().destroy(gameObject(), waitTime); }

}  // namespace game
