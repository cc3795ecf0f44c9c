#include "game/ads/scene_switch.h"

#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

namespace game {

LC_DEFINE_CLASS(SceneSwitch_Valdrin)

void SceneSwitch_Valdrin::describe(engine::ClassBuilder<SceneSwitch_Valdrin>& b) {
  b.field("time", &SceneSwitch_Valdrin::time).field("scene", &SceneSwitch_Valdrin::scene);
}

void SceneSwitch_Valdrin::onStart() { startRoutine(SwitchAfterDelay()); }

engine::Routine SceneSwitch_Valdrin::SwitchAfterDelay() {
  co_await engine::waitSeconds(time);
  world().scenes().loadScene(kMenuBuildIndex, engine::LoadMode::Single);
}

}  // namespace game
