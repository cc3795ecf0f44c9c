#include "game/register.h"

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/reflect/engine_classes.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/ads/rewarded_ads.h"
#include "game/ads/scene_switch.h"
#include "game/enemies/blood_effects.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/enemy_attacks.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/menu/main_menu.h"
#include "game/promo/self_cross_promotion.h"
#include "game/scenery/effects.h"
#include "game/scenery/road.h"
#include "game/scenery/timed_destroy.h"
#include "game/scenery/vehicle.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"

#include <fmt/format.h>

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
  r.add<Gun>();
  r.add<HitBox>();
  r.add<AutoFireTrigger>();
  r.add<BulletMover>();
  r.add<waitAndDestroy>();
  r.add<GunController>();
  r.add<GunEffectsManager>();
  r.add<MissileAttack>();
  r.add<TankBulletScript>();
  r.add<BloodImagesHandler>();
  r.add<BloodImageFadeWithTime>();
  r.add<DeadAnimationChooser>();
  r.add<NoReviveOnAnimator>();
  // menu
  r.add<MainMenuController>();
  // promo
  r.add<SelfCrossPromotionHandler>();
  // scenery
  r.add<DestroyGameObjectAfterTime>();
  r.add<DestroyGameObjectWithTime>();
  r.add<EnvironmentPoolManager>();
  r.add<CheckForEnvironmentPool>();
  r.add<EnvironmentEnabler>();
  r.add<SkyBoxContainer>();
  r.add<TrafficHandler>();
  r.add<PlayerCarController>();
  r.add<CarExplodeSoundHandler>();
  r.add<CutSceneFollowCamera>();
  r.add<CameraMovement>();
  r.add<Lightflicker>();
  r.add<Turn_Move>();
  r.add<GismosShowUp>();
  // ads
  r.add<SceneSwitch_Valdrin>();
  r.add<RewardedAdsController>();
  r.add<Data_Valdrin>();
  r.add<ToastPresenter>();
  r.add<LocalRewardedVideo>();
}

}  // namespace game

namespace game {

void addContentChecks(engine::ContentLibrary& library) {
  engine::addAnimationContentChecks(library);
  library.addValidator([](engine::ContentLibrary& lib) {
    // A level whose waves spawn fewer enemies than its kill target can never be won.
    for (const std::string& path : lib.loadedTemplates()) {
      engine::GameObject* root = lib.templateRoot(path);
      const LevelController* level = root ? root->getComponent<LevelController>() : nullptr;
      if (!level) continue;
      const int64_t spawns = level->totalSpawnCount();
      if (spawns < level->enemiesToKill)
        lib.report({"templates/" + path + ".json", root->name(), "LevelController.enemiesToKill",
                    fmt::format("the waves spawn {} enemies in all, fewer than the kill target "
                                "{}: the level can never be won",
                                spawns, level->enemiesToKill)});
    }
  });
  library.addValidator([](engine::ContentLibrary& lib) {
    const auto file = lib.root() / "input" / "bindings.json";
    std::vector<engine::InputFileError> errors;
    engine::BindingTable table;
    (void)engine::loadBindingFiles(file, std::nullopt, table, lib.world().log(), &errors);
    for (const engine::InputFileError& e : errors)
      lib.report({"input/bindings.json", "", e.entry, e.message});
  });
}

}  // namespace game
