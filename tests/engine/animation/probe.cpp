// The probe component of the animation tests.
#include "animation_fixture.h"
#include "engine/scene/world.h"

namespace animation_test {

// Registers the probe's fields and messages under the names that tracks and events use, such as
// "Probe.alpha" and "Note", so that tests can see what a clip did.
LC_DEFINE_CLASS(Probe)

void Probe::describe(engine::ClassBuilder<Probe>& b) {
  b.field("alpha", &Probe::alpha)
      .field("tint", &Probe::tint)
      .field("lit", &Probe::lit)
      .field("offset", &Probe::offset)
      .field("count", &Probe::count)
      .message("Note", &Probe::Note)
      .message("Count", &Probe::Count)
      .message("Hide", &Probe::Hide)
      .message("Vanish", &Probe::Vanish);
}

void Probe::Vanish() { world().destroyNow(gameObject()); }

}  // namespace animation_test
