/*
 * Fills the class registry with the engine's and the game's classes, and gives the content library
 * validators that look for content which loads but cannot work in play. The two public functions
 * are independent entry points. The validators are file-local: each is handed the library, walks
 * its build list, loaded templates or loaded assets, and passes every finding to lib.report as a
 * file, an object name, a field and a message. Findings are collected rather than thrown, so one
 * run can list several problems.
 */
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
#include "game/ads/register_ads.h"
#include "game/ads/scene_switch.h"
#include "game/enemies/blood_effects.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/enemy_attacks.h"
#include "game/enemies/health_bar.h"
#include "game/enemies/health_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/level/background_pause.h"
#include "game/level/game_controller.h"
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/menu/register_menu.h"
#include "game/promo/self_cross_promotion.h"
#include "game/scenery/effects.h"
#include "game/scenery/road.h"
#include "game/scenery/timed_destroy.h"
#include "game/scenery/vehicle.h"
#include "game/state/game_event.h"
#include "game/state/game_state.h"
#include "game/state/gun_specifications.h"
#include "game/state/scene_names.h"
#include "game/weapons/register_weapons.h"

#include <fmt/format.h>

#include <algorithm>

namespace game {

// Registers the engine modules first, then the game's classes group by group. The menu, weapon and
// ad classes come in through helpers of their own, so a new class belongs either in its group here
// or in the matching helper.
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
  r.add<BackgroundPause>();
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
  registerMenuClasses(r);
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
  // weapons
  registerWeaponClasses(r);
  // ads
  registerAdsClasses(r);
}

}  // namespace game

namespace game {

namespace {

// A local alias, so that the index check, the name check and the messages below all speak of the
// same scene.
constexpr const char* kMenuScene = kMainMenuScene;

/// The scenes the game loads by index or by name must be in the build list.
void checkBuildList(engine::ContentLibrary& lib) {
  // A scene's position in this list is its build index, so the order matters as well as the
  // contents.
  const std::vector<std::string>& list = lib.world().scenes().buildList();
  // Every finding of this check concerns the same array, so file and field are fixed here and
  // callers pass only the message. The object name stays empty.
  const auto report = [&](std::string message) {
    lib.report({"build.json", "", "scenes", std::move(message)});
  };
  // Stops here because the checks below call list.front(), which is undefined on an empty vector.
  if (list.empty()) {
    report("the build list is empty: the game starts with the scene at build index 0");
    return;
  }
  // The size test has to come first: a list of exactly `menu` entries ends at index menu - 1, and
  // reading list[menu] would run past it.
  const size_t menu = SceneSwitch_Valdrin::kMenuBuildIndex;
  if (list.size() <= menu || list[menu] != kMenuScene)
    report(fmt::format("build index {} must be \"{}\": the start-up scene switches to it", menu,
                       kMenuScene));
  // Collects six names: the menu, the gameplay scene and one environment scene for each type from
  // 0 to 3. An environment type added beyond 3 goes unchecked until the loop's bound is raised.
  std::vector<std::string> named = {kMenuScene, kGamePlayScene};
  for (int32_t type = 0; type < 4; ++type) named.push_back(GameController::environmentScene(type));
  // Each missing name gets its own report, so a single run shows all the gaps.
  for (const std::string& name : named)
    if (std::find(list.begin(), list.end(), name) == list.end())
      report(fmt::format("scene \"{}\" is missing: the game loads it by name", name));
  // The first scene has to be a separate start-up scene, not one of those loaded by name. If it is
  // one of them, the search for a scene switch below would examine the wrong scene, so the check
  // ends here.
  if (std::find(named.begin(), named.end(), list.front()) != named.end()) {
    report(
        fmt::format("build index 0 is \"{}\": it must be the start-up scene, which leads to "
                    "\"{}\"",
                    list.front(), kMenuScene));
    return;
  }
  // May be null. The loop then runs over an empty vector and the last test asks for `roots` again,
  // so a scene without a root list gives no finding about the switch.
  const std::vector<engine::GameObject*>* roots = lib.sceneRoots(list.front());
  // One SceneSwitch_Valdrin anywhere under any root is enough.
  bool switches = false;
  for (engine::GameObject* root : roots ? *roots : std::vector<engine::GameObject*>{})
    switches |= !root->getComponentsInChildren<SceneSwitch_Valdrin>(true).empty();
  if (roots && !switches)
    report(
        fmt::format("the start-up scene \"{}\" (build index 0) has no SceneSwitch_Valdrin: "
                    "the game would never reach \"{}\"",
                    list.front(), kMenuScene));
}

/// A level must be winnable: enough enemies, and waves that can spawn them.
void checkLevels(engine::ContentLibrary& lib) {
  // Only templates with a LevelController on the root object itself count as levels; all others
  // are skipped.
  for (const std::string& path : lib.loadedTemplates()) {
    engine::GameObject* root = lib.templateRoot(path);
    const LevelController* level = root ? root->getComponent<LevelController>() : nullptr;
    if (!level) continue;
    const std::string file = "templates/" + path + ".json";
    // Prefixes the field with the component's name, so a finding reads like "LevelController.boss"
    // next to the template's file and root object.
    const auto report = [&](const std::string& field, std::string message) {
      lib.report({file, root->name(), "LevelController." + field, std::move(message)});
    };
    // Compares the level's total with its kill target: 35 spawns against a target of 40 is
    // reported, 40 against 40 passes.
    const int64_t spawns = level->totalSpawnCount();
    if (spawns < level->enemiesToKill)
      report("enemiesToKill", fmt::format("the waves spawn {} enemies in all, fewer than the kill "
                                          "target {}: the level can never be won",
                                          spawns, level->enemiesToKill));
    // Serves both wave lists, which differ in where spawn points live: a ground wave carries its
    // own, while all plane waves share the level's single list. An empty shared list is therefore
    // reported once for every plane wave that has templates.
    const auto checkWaves = [&](const std::vector<Waves>& waves, const char* field, bool ground) {
      for (size_t i = 0; i < waves.size(); ++i) {
        const Waves& w = waves[i];
        const bool noPoints = ground ? w.pointsToInstantiateGroundEnemies.empty()
                                     : level->pointsToInstantiatePlaneEnemies.empty();
        // Names one cause per wave, with missing templates taking precedence over missing points.
        // Null means the wave has both.
        const char* what = w.enemiesPrefabs.empty() ? "no enemy templates"
                           : noPoints               ? "no spawn points"
                                                    : nullptr;
        // The index is zero-based, so the third ground wave appears as "enemiesWaves[2]".
        if (what)
          report(fmt::format("{}[{}]", field, i), fmt::format("has {}: it spawns nothing", what));
      }
    };
    checkWaves(level->enemiesWaves, "enemiesWaves", true);
    checkWaves(level->planeEnemiesWaves, "planeEnemiesWaves", false);
    if (level->isBossInThisLevel && !level->boss)
      report("boss", "isBossInThisLevel is set but there is no boss template");
  }
}

/// Upgrades must keep a gun firing: the interval between shots stays above 0 at every speed level
/// and the reload time at or above 0 at every reload level.
void checkGuns(engine::ContentLibrary& lib) {
  // Looks at every loaded asset; those that are not GunSpecifications come back null and are
  // skipped.
  for (const std::string& path : lib.loadedAssets()) {
    const auto* gun = lib.asset<GunSpecifications>(path);
    if (!gun) continue;
    const std::string file = "assets/" + path + ".json";
    // initialSpeed is used as an interval, so each speed level subtracts from it. With a step of 0
    // or more the last level has the shortest interval, so testing that one covers the lower
    // levels. From 500 ms, a step of 40 over 10 levels leaves 100 ms; a step of 50 leaves 0 and is
    // reported.
    const float fastest = gun->initialSpeed - gun->initialSpeedIncrementalValue *
                                                  static_cast<float>(gun->maxSpeedLevels);
    // Written as a negation so that not-a-number, which fails every comparison, is reported too.
    if (!(fastest > 0))
      lib.report({file, "", "initialSpeedIncrementalValue",
                  fmt::format("at speed level {} the interval between shots is {} ms: it must stay "
                              "above 0",
                              gun->maxSpeedLevels, fastest)});
    // Here the step is added, so upgrades that shorten the reload need a negative one. From 2000
    // ms over 10 levels, -150 gives 500 ms, -200 gives 0 and still passes, and -250 gives -500 and
    // is reported.
    const float quickest = gun->initialReloadTime + gun->initialReloadTimeIncrementalValue *
                                                        static_cast<float>(gun->maxReloadLevels);
    if (!(quickest >= 0))
      lib.report({file, "", "initialReloadTimeIncrementalValue",
                  fmt::format("at reload level {} the reload takes {} ms: it must not be negative",
                              gun->maxReloadLevels, quickest)});
    // Pairs each starting level with its maximum. The entries must stay in the same order as
    // `names` below, since one index reads both arrays.
    const std::pair<int32_t, int32_t> levels[] = {
        {gun->powers_currentLevel, gun->maxPowerLevels},
        {gun->speeds_currentLevel, gun->maxSpeedLevels},
        {gun->reloads_TimecurrentLevel, gun->maxReloadLevels}};
    const char* names[] = {"powers_currentLevel", "speeds_currentLevel",
                           "reloads_TimecurrentLevel"};
    // A level equal to its maximum is a fully upgraded gun and passes.
    for (size_t i = 0; i < 3; ++i)
      if (levels[i].first > levels[i].second)
        lib.report(
            {file, "", names[i],
             fmt::format("level {} is above the maximum {}", levels[i].first, levels[i].second)});
  }
}

}  // namespace

// Only adds checks: the engine's for animation, audio and navigation, then the game's own. The
// validators capture nothing and work from the library they are handed.
void addContentChecks(engine::ContentLibrary& library) {
  engine::addAnimationContentChecks(library);
  engine::addAudioContentChecks(library);
  engine::addNavigationContentChecks(library);
  library.addValidator(&checkBuildList);
  library.addValidator(&checkLevels);
  library.addValidator(&checkGuns);
  addWeaponContentChecks(library);
  library.addValidator([](engine::ContentLibrary& lib) {
    const auto file = lib.root() / "input" / "bindings.json";
    // The table is filled only because the loader needs a target and is dropped afterwards; what
    // counts here is the error list.
    std::vector<engine::InputFileError> errors;
    engine::BindingTable table;
    (void)engine::loadBindingFiles(file, std::nullopt, table, lib.world().log(), &errors);
    // The binding entry at fault takes the place of the field name in the report.
    for (const engine::InputFileError& e : errors)
      lib.report({"input/bindings.json", "", e.entry, e.message});
  });
}

}  // namespace game
