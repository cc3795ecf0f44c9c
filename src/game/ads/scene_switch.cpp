/*
 * Waits for the configured delay once the component starts, then replaces the loaded scene with
 * the menu scene.
 */
#include "game/ads/scene_switch.h"

#include <fmt/format.h>

#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(SceneSwitch_Valdrin)

void SceneSwitch_Valdrin::describe(engine::ClassBuilder<SceneSwitch_Valdrin>& b) {
  b.field("time", &SceneSwitch_Valdrin::time)
      .range(0, 3600)
      .field("scene", &SceneSwitch_Valdrin::scene)
      .atLeast(0);
}

void SceneSwitch_Valdrin::onStart() { startRoutine(SwitchAfterDelay()); }

engine::Routine SceneSwitch_Valdrin::SwitchAfterDelay() {
  co_await engine::waitSeconds(time);
  // A refused load is logged and not retried: the routine ends here, and the component starts no
  // other.
  if (!world().scenes().loadScene(kMenuBuildIndex, engine::LoadMode::Single))
    world().log().error(
        fmt::format("start-up: the menu scene (build index {}) cannot be loaded", kMenuBuildIndex));
}

}  // namespace game
