#include "physics_fixture.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace physics_testing {

LC_DEFINE_CLASS(ContactRecorder)

void ContactRecorder::describe(engine::ClassBuilder<ContactRecorder>&) {}

void ContactRecorder::note(const std::string& hook, engine::Collider& other) {
  auto& lines = world().service<ContactLog>().lines;
  // A call into a destroyed component or object is the fault these tests look for.
  if (isDestroyed() || gameObject().isDestroyed()) lines.push_back("CALLED AFTER DESTROY");
  lines.push_back(gameObject().name() + "." + hook + ":" + other.gameObject().name());
  if (action) action(hook, other);
}

}  // namespace physics_testing
