#include "game/register.h"

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/reflect/engine_classes.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ads/rewarded_ads.h"
#include "game/ads/scene_switch.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/menu/main_menu.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"

namespace game {

void registerClasses(engine::ClassRegistry& r) {
  engine::registerEngineClasses(r);
  engine::registerPhysicsClasses(r);
  engine::registerNavigationClasses(r);
  engine::registerAnimationClasses(r);
  engine::registerAudioClasses(r);
  engine::registerUiClasses(r);
  engine::registerRenderClasses(r);
  // state
  r.add<GameStateHandler>();
  r.add<GameObjectsContainer>();
  r.add<GameEvent>();
  r.add<GameEventListener>();
  r.add<EventCaller>();
  r.add<GunSpecifications>();
  // level
  r.add<LevelController>();
  r.add<GameController>();
  r.add<UiController>();
  r.add<HealthCanvasController>();
  r.add<LevelCompleteHandler>();
  r.add<LevelFailHandler>();
  r.add<LevelWinController>();
  r.add<LevelFailController>();
  r.add<PausePannelController>();
  r.add<SoundManager>();
  r.add<WaitAndDisable>();
  // enemies
  r.add<ZombieAiController>();
  r.add<HealthManager>();
  // menu
  r.add<MainMenuController>();
  // ads
  r.add<SceneSwitch_Valdrin>();
  r.add<RewardedAdsController>();
  r.add<Data_Valdrin>();
  r.add<ToastPresenter>();
  r.add<LocalRewardedVideo>();
}

}  // namespace game
