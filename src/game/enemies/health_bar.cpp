#include "game/enemies/health_bar.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace game {

LC_DEFINE_CLASS(HealthCanvasController)

void HealthCanvasController::describe(engine::ClassBuilder<HealthCanvasController>& b) {
  b.field("healthImage", &HealthCanvasController::healthImage);
}

engine::Ref<HealthCanvasController> cloneHealthBar(engine::World& world,
                                                   const engine::Ref<engine::GameObject>& prefab,
                                                   const engine::Ref<engine::GameObject>& parent,
                                                   bool shown) {
  engine::GameObject* p = prefab.get();
  engine::GameObject* at = parent.get();
  if (!p || !at) return {};
  engine::GameObject* bar = world.instantiate(*p, &at->transform(), false);
  if (!bar) return {};
  engine::Ref<HealthCanvasController> canvas = bar->getComponent<HealthCanvasController>();
  if (!shown) bar->setActive(false);
  return canvas;
}

engine::Routine refreshHealthBar(engine::Component& owner,
                                 const engine::Ref<HealthCanvasController>& bar,
                                 const float& health, const float& maxHealth) {
  (void)owner;  // the runner: the routine ends with it
  // One routine for the owner's life rather than a fresh one per refresh: a routine's frame
  // is a heap allocation, five a second per bar.
  for (;;) {
    co_await engine::waitSeconds(kHealthBarRefreshSeconds);
    if (HealthCanvasController* b = bar.get())
      if (engine::Image* image = b->healthImage.get()) image->setFillAmount(health / maxHealth);
  }
}

}  // namespace game
