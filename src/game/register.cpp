#include "game/register.h"

#include "engine/reflect/class_builder.h"
#include "engine/reflect/engine_classes.h"
#include "game/ads/scene_switch.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"

namespace game {

void registerClasses(engine::ClassRegistry& r) {
  engine::registerEngineClasses(r);
  // state
  r.add<GameStateHandler>();
  r.add<GameObjectsContainer>();
  r.add<GameEvent>();
  r.add<GameEventListener>();
  r.add<EventCaller>();
  r.add<GunSpecifications>();
  // ads
  r.add<SceneSwitch_Valdrin>();
}

}  // namespace game
