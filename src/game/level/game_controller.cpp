/*
 * Runs a level from construction to its result. At creation it clones the template for the stored
 * level, switches on the matching player rig and requests the environment scene, which a polling
 * routine later makes the active one. During play it counts deaths, passes reloads to the weapon
 * in use and feeds the player's position to navigation. A win and a loss share one timed sequence
 * that works out the reward and starts the result panel, and leaving for the menu restores the
 * time scale first.
 */
#include "game/level/game_controller.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/animation/animation.h"
#include "engine/core/saturating.h"
#include "engine/navigation/navigation.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/enemies/blood_effects.h"
#include "game/enemies/crosshair_gun.h"
#include "game/enemies/gun_anim.h"
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/scenery/vehicle.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"
#include "game/state/scene_names.h"
#include "game/weapons/gun_interface.h"
#include "game/weapons/weapon_selector.h"

namespace game {

LC_DEFINE_CLASS(GameController)

void GameController::describe(engine::ClassBuilder<GameController>& b) {
  using G = GameController;
  b.field("isInTesting", &G::isInTesting)
      .field("reward", &G::reward)
      .range(0, 1e9)
      .method("EnemyDead", &G::EnemyDead)
      .method("EnableRevivePannel", &G::EnableRevivePannel)
      .method("PauseTimeScale", &G::PauseTimeScale)
      .method("ResumeTimeScale", &G::ResumeTimeScale)
      .method("LoadNextLevel", &G::LoadNextLevel)
      .method("LoadCurretLevel", &G::LoadCurretLevel)
      .method("PlayShellAnimation", &G::PlayShellAnimation)
      .method("ReloadBtnPressed", &G::ReloadBtnPressed);
}

// Types 0 to 3 map to "ZE_1" to "ZE_4", so type 2 gives "ZE_3". A type outside that range gives an
// empty name, which InstantiateEnvironment takes as nothing to load.
std::string GameController::environmentScene(int32_t type) {
  if (type < 0 || type > 3) return {};
  return fmt::format("ZE_{}", type + 1);
}

// Wraps the stored level round the list, so levels beyond the last template start again from the
// first: with 10 templates, level 12 uses index 2. C++ keeps the sign of the dividend in %, so -1
// gives -1 and is shifted to 9. An empty list returns -1, which the caller must check before
// indexing.
int32_t GameController::levelTemplateIndex(int32_t currentLevel, int32_t count) {
  if (count <= 0) return -1;
  const int32_t i = currentLevel % count;
  return i < 0 ? i + count : i;
}

// Rewards are worked out in 64 bits, where the product of two 32-bit extremes (kills x level x
// 75) can still overflow and saturates, then narrowed to the nearest 32-bit value.
int32_t GameController::winReward(int32_t kills, int32_t level) {
  // The stored level counts from 0, hence the added 75: 10 kills on level 2 pay 10 x (2 x 75 + 75)
  // = 2250.
  return engine::saturatingNarrow<int32_t>(
      engine::saturatingMul<int64_t>(kills, int64_t{level} * 75 + 75));
}

int32_t GameController::failReward(int32_t kills, int32_t level) {
  // The same shape as a win at 50 per step: 10 kills on level 2 pay 10 x 150 = 1500.
  return engine::saturatingNarrow<int32_t>(
      engine::saturatingMul<int64_t>(int64_t{level} * 50 + 50, kills));
}

int32_t GameController::tripleReward(int32_t reward) {
  // Saturates rather than wraps, so a very large reward cannot turn negative when tripled.
  return engine::saturatingMul<int32_t>(reward, 3);
}

void GameController::setGameTime(engine::World& world, GameTime time) {
  world.time().setTimeScale(time == GameTime::Stopped ? 0.0f : 1.0f);
}

void GameController::returnToMenu(engine::World& world) {
  // The time scale belongs to the world, not to the scene being left, so a stop set by a pause or
  // the revive offer has to be lifted here.
  setGameTime(world, GameTime::Running);
  if (!world.scenes().loadScene(kMainMenuScene))
    world.log().error(fmt::format("the \"{}\" scene cannot be loaded", kMainMenuScene));
}

void GameController::onCreate() {
  // Level construction; a second controller removes its own object.
  if (GameController* other = Instance(world()); other && other != this) {
    // Return straight after this: the object that owns this component has just been destroyed, so
    // no member may be used.
    world().destroyNow(gameObject());
    return;
  }
  auto* registry = GameObjectsContainer::Instance(world());
  // With isInTesting set no template is cloned and no rig is switched; the level the registry
  // already refers to is used.
  if (!isInTesting && registry) {
    const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
    const int32_t index =
        levelTemplateIndex(level, static_cast<int32_t>(registry->levelsList.size()));
    engine::GameObject* proto =
        index >= 0 ? registry->levelsList[static_cast<size_t>(index)].get() : nullptr;
    if (!proto) {
      world().log().error(fmt::format("no level template for stored level {}", level));
    } else if (engine::GameObject* clone = world().instantiate(*proto)) {
      // The registry must hold the new level before InstantiateEnvironment runs, since that reads
      // the environment type from it.
      registry->levelController = clone->getComponent<LevelController>();
      if (LevelController* lc = registry->levelController.get())
        useRig(lc->playerRig == LevelController::PlayerRig::OnFoot);
    }
  }
  InstantiateEnvironment();
  // Done last, so LevelFlow is offered after the level and rig are set up, and not at all if the
  // claim fails.
  if (claimInstance()) provideInterface<LevelFlow>(*this, *this);
}

void GameController::useRig(bool onFoot) {
  auto* registry = GameObjectsContainer::Instance(world());
  if (!registry) return;
  // Falls back to the vehicle rig, so the player is not left with both rigs switched off.
  if (onFoot && !registry->onFootRig) {
    world().log().error("the level is played on foot but the gameplay scene has no on-foot rig");
    onFoot = false;
  }
  // Leaves alone a missing object and one already in the wanted state, so setActive is called just
  // for real changes.
  const auto set = [](const engine::Ref<engine::GameObject>& o, bool on) {
    if (engine::GameObject* g = o.get(); g && g->activeSelf() != on) g->setActive(on);
  };
  // The rig that stops playing goes first, so the one that starts registers itself last.
  set(onFoot ? registry->vehicleRig : registry->onFootRig, false);
  set(onFoot ? registry->vehicleControls : registry->onFootControls, false);
  set(onFoot ? registry->onFootRig : registry->vehicleRig, true);
  set(onFoot ? registry->onFootControls : registry->vehicleControls, true);
  // The blood splashes on the view belong to the rig that plays.
  const engine::GameObject* rig = (onFoot ? registry->onFootRig : registry->vehicleRig).get();
  // resultSequence hides this container on a loss. If the rig has no blood handler, the container
  // set before stays.
  if (auto* blood = rig ? rig->getComponentInChildren<BloodImagesHandler>(true) : nullptr)
    UiController::WithInstance(
        world(), [&](UiController& ui) { ui.bloodDamageContainer = &blood->gameObject(); });
}

void GameController::ReloadBtnPressed() {
  auto* registry = GameObjectsContainer::Instance(world());
  if (!registry) return;
  // An active on-foot inventory takes the button even with empty hands, so the press never falls
  // through to the vehicle's gun.
  if (auto* inventory = dynamic_cast<weaponselector*>(registry->weaponSlectorController.get());
      inventory && inventory->isActiveAndEnabled()) {
    if (GunInterfaceHandler* weapon = inventory->weaponInHand()) weapon->Reload();
    return;
  }
  if (engine::GameObject* player = registry->player.get())
    if (auto* car = player->getComponent<PlayerCarController>())
      if (Gun* gun = car->currentGun()) gun->Reload();
}

void GameController::InstantiateEnvironment() {
  auto* registry = GameObjectsContainer::Instance(world());
  LevelController* level = registry ? registry->levelController.get() : nullptr;
  if (!level) {
    world().log().error("the gameplay scene has no level: no environment is loaded");
  } else {
    const std::string scene = environmentScene(static_cast<int32_t>(level->environmentType));
    if (!scene.empty() && !world().scenes().loadScene(scene, engine::LoadMode::Additive))
      world().log().error(fmt::format("the environment scene \"{}\" cannot be loaded", scene));
    // Remembered by handle because the scene may not be loaded yet; CheckForActiveScene waits for
    // it.
    sceneToActivate_ = world().scenes().getSceneByName(scene);
  }
  startRoutine(CheckForActiveScene());
}

// Waits one interval, then activates the scene if it is loaded or starts a fresh copy of itself to
// try again. The chain ends at the first check that finds the scene loaded.
engine::Routine GameController::CheckForActiveScene() {
  co_await engine::waitSeconds(kEnvironmentPollSeconds);
  if (world().scenes().isLoaded(sceneToActivate_))
    (void)world().scenes().setActiveScene(sceneToActivate_);  // loaded, so it can be active
  else
    startRoutine(CheckForActiveScene());
}

void GameController::onStart() { startRoutine(EnableInitialSiren()); }

// Follows the player frame by frame; while there is no player the focus keeps its last position.
void GameController::onUpdate() {
  if (engine::GameObject* player = GameObjectsContainer::Player(world()))
    engine::NavigationSystem::of(world()).setFocus(player->transform().position());
}

engine::Routine GameController::EnableInitialSiren() {
  co_await engine::waitSeconds(kInitialSirenSeconds);
  GameObjectsContainer::WithInstance(world(), [](GameObjectsContainer& registry) {
    if (engine::GameObject* siren = registry.initialSiren.get()) siren->setActive(true);
  });
}

int32_t GameController::kills() const {
  return GameStateHandler::FromInstance(world(), 0,
                                        [](const GameStateHandler& s) { return s.kills(); });
}

// Counts the death before testing what is left, so the last kill itself triggers the win. The
// completed mark is set before the routine starts, so further deaths cannot start a second win
// sequence or pay twice.
void GameController::EnemyDead() {
  auto* state = GameStateHandler::Instance(world());
  if (!state) return;
  state->enemyDied();
  if (state->enemiesToKill() > 0 || state->isLevelCompleted()) return;
  state->markCompleted();
  UiController::WithInstance(world(), [](UiController& ui) { ui.showPlayerControls(false); });
  SoundManager::WithInstance(world(), [](SoundManager& sound) { sound.PlayLevelWinSound(); });
  startRoutine(LevelWin());
}

engine::Routine GameController::LevelWin() { return resultSequence(true); }
engine::Routine GameController::LevelFail() { return resultSequence(false); }

// Shared by both outcomes: the sound comes after kResultSoundSeconds, and the panel a further
// kResultPanelSeconds later. A loss hides the blood and controls here, while for a win EnemyDead
// has already hidden the controls.
engine::Routine GameController::resultSequence(bool win) {
  if (!win)
    UiController::WithInstance(world(), [](UiController& ui) {
      if (engine::GameObject* blood = ui.bloodDamageContainer.get()) blood->setActive(false);
      ui.showPlayerControls(false);
    });
  co_await engine::waitSeconds(kResultSoundSeconds);
  SoundManager::WithInstance(world(), [&](SoundManager& sound) {
    sound.PlayerSound(win ? sound.levelCompletePanelSound : sound.levelFailPanelSound);
  });
  co_await engine::waitSeconds(kResultPanelSeconds);
  const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
  // Shows the level counted from 1; widening before the addition keeps the largest stored level
  // from overflowing.
  UiController::WithInstance(
      world(), [&](UiController& ui) { ui.showResultPanel(win, int64_t{level} + 1); });
  if (win)
    GameObjectsContainer::WithInstance(world(), [](GameObjectsContainer& registry) {
      if (engine::GameObject* confetti = registry.confetyParticleEffect.get())
        confetti->setActive(true);
    });
  // Kills are read now, after both waits, so deaths counted during the delay still raise the
  // reward. The panel gets the single and triple amounts from this one value.
  reward = win ? winReward(kills(), level) : failReward(kills(), level);
  if (win) {
    if (LevelCompleteHandler* panel = LevelCompleteHandler::Instance(world()))
      startRoutine(panel->WinPanelEnabled(reward, tripleReward(reward)));
  } else if (LevelFailHandler* panel = LevelFailHandler::Instance(world())) {
    startRoutine(panel->FailPanelEnabled(reward, tripleReward(reward)));
  }
}

void GameController::EnableRevivePannel() {
  // The time scale stays at zero until ResumeTimeScale or a return to the menu sets it back to
  // one.
  PauseTimeScale();
  UiController::WithInstance(world(), [](UiController& ui) { ui.showReviveOffer(); });
}

void GameController::PauseTimeScale() { setGameTime(world(), GameTime::Stopped); }
void GameController::ResumeTimeScale() { setGameTime(world(), GameTime::Running); }

void GameController::LoadNextLevel() {
  PlayerPrefsHandler prefs(world());
  // The new level is stored before the menu loads. At the 32-bit limit the number stays put
  // instead of wrapping to a negative level.
  prefs.SetCurrentLevel(engine::saturatingAdd(prefs.CurrentLevel(), 1));
  returnToMenu(world());
}

// Leaves the stored level untouched, so the next start builds the same level again.
void GameController::LoadCurretLevel() { returnToMenu(world()); }

void GameController::PlayShellAnimation() {
  GameObjectsContainer::WithInstance(world(), [](GameObjectsContainer& registry) {
    if (engine::Animator* shells = registry.shellAnimation.get())
      shells->SetTrigger(gun_anim::kShoot);
  });
}

}  // namespace game
