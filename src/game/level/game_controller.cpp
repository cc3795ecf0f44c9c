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
#include "game/level/level_controller.h"
#include "game/level/result_panels.h"
#include "game/level/sound_manager.h"
#include "game/level/ui_controller.h"
#include "game/state/game_state.h"
#include "game/state/player_prefs.h"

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
      .method("PlayShellAnimation", &G::PlayShellAnimation);
}

std::string GameController::environmentScene(int32_t type) {
  if (type < 0 || type > 3) return {};
  return fmt::format("ZE_{}", type + 1);
}

int32_t GameController::levelTemplateIndex(int32_t currentLevel, int32_t count) {
  if (count <= 0) return -1;
  const int32_t i = currentLevel % count;
  return i < 0 ? i + count : i;
}

// Rewards are worked out in 64 bits, where the product of two 32-bit extremes (kills x level x
// 75) can still overflow and saturates, then narrowed to the nearest 32-bit value.
int32_t GameController::winReward(int32_t kills, int32_t level) {
  return engine::saturatingNarrow<int32_t>(
      engine::saturatingMul<int64_t>(kills, int64_t{level} * 75 + 75));
}

int32_t GameController::failReward(int32_t kills, int32_t level) {
  return engine::saturatingNarrow<int32_t>(
      engine::saturatingMul<int64_t>(int64_t{level} * 50 + 50, kills));
}

int32_t GameController::tripleReward(int32_t reward) {
  return engine::saturatingMul<int32_t>(reward, 3);
}

void GameController::onCreate() {
  // Level construction; a second controller removes its own object.
  if (GameController* other = Instance(world()); other && other != this) {
    world().destroyNow(gameObject());
    return;
  }
  auto* registry = GameObjectsContainer::Instance(world());
  if (!isInTesting && registry) {
    const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
    const int32_t index =
        levelTemplateIndex(level, static_cast<int32_t>(registry->levelsList.size()));
    engine::GameObject* proto =
        index >= 0 ? registry->levelsList[static_cast<size_t>(index)].get() : nullptr;
    if (!proto) {
      world().log().error(fmt::format("no level template for stored level {}", level));
    } else if (engine::GameObject* clone = world().instantiate(*proto)) {
      registry->levelController = clone->getComponent<LevelController>();
    }
  }
  InstantiateEnvironment();
  claimInstance();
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
    sceneToActivate = world().scenes().getSceneByName(scene);
  }
  startRoutine(CheckForActiveScene());
}

engine::Routine GameController::CheckForActiveScene() {
  co_await engine::waitSeconds(0.2f);
  if (world().scenes().isLoaded(sceneToActivate))
    (void)world().scenes().setActiveScene(sceneToActivate);  // loaded, so it can be active
  else
    startRoutine(CheckForActiveScene());
}

void GameController::onStart() { startRoutine(EnableInitialSiren()); }

void GameController::onUpdate() {
  auto* registry = GameObjectsContainer::Instance(world());
  if (engine::GameObject* player = registry ? registry->player.get() : nullptr)
    engine::NavigationSystem::of(world()).setFocus(player->transform().position());
}

engine::Routine GameController::EnableInitialSiren() {
  co_await engine::waitSeconds(2.0f);
  if (auto* registry = GameObjectsContainer::Instance(world()))
    if (engine::GameObject* siren = registry->initialSiren.get()) siren->setActive(true);
}

int32_t GameController::kills() const {
  const auto* state = GameStateHandler::Instance(world());
  return state ? engine::saturatingSub(state->totalEnemiesToKill, state->enemiesToKill) : 0;
}

void GameController::EnemyDead() {
  auto* state = GameStateHandler::Instance(world());
  if (!state) return;
  state->enemiesToKill = engine::saturatingSub(state->enemiesToKill, 1);
  state->enemiesActiveInTheScene = engine::saturatingSub(state->enemiesActiveInTheScene, 1);
  if (state->enemiesToKill > 0 || state->isLevelCompleted) return;
  state->isLevelCompleted = true;
  if (UiController* ui = UiController::Instance(world()))
    if (engine::GameObject* controls = ui->playerControlsCanvas.get()) controls->setActive(false);
  if (SoundManager* sound = SoundManager::Instance(world())) sound->PlayLevelWinSound();
  startRoutine(LevelWin());
}

namespace {
void showPanel(UiController* ui, bool win, int64_t missionNumber) {
  if (!ui) return;
  engine::Text* mission = (win ? ui->missionNoTextLW : ui->missionNoTextLF).get();
  if (mission) mission->text = fmt::format("{}", missionNumber);
  if (engine::GameObject* panel = (win ? ui->levelWinPanel : ui->levelFailPanel).get())
    panel->setActive(true);
  for (auto* b : {(win ? ui->coinsEarned3xButtonLW : ui->coinsEarned3xButtonLF).get(),
                  (win ? ui->coinsEarnedButtonLW : ui->coinsEarnedButtonLF).get()})
    if (b) b->interactable = false;
}
}  // namespace

engine::Routine GameController::LevelWin() {
  co_await engine::waitSeconds(1.2f);
  if (SoundManager* sound = SoundManager::Instance(world()))
    sound->PlayerSound(sound->levelCompletePanelSound);
  co_await engine::waitSeconds(0.8f);
  const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
  showPanel(UiController::Instance(world()), true, int64_t{level} + 1);
  if (auto* registry = GameObjectsContainer::Instance(world()))
    if (engine::GameObject* confetti = registry->confetyParticleEffect.get())
      confetti->setActive(true);
  reward = winReward(kills(), level);
  if (LevelCompleteHandler* panel = LevelCompleteHandler::Instance(world()))
    startRoutine(panel->WinPanelEnabled(reward, tripleReward(reward)));
}

engine::Routine GameController::LevelFail() {
  if (UiController* ui = UiController::Instance(world())) {
    if (engine::GameObject* blood = ui->bloodDamageContainer.get()) blood->setActive(false);
    if (engine::GameObject* controls = ui->playerControlsCanvas.get()) controls->setActive(false);
  }
  co_await engine::waitSeconds(1.2f);
  if (SoundManager* sound = SoundManager::Instance(world()))
    sound->PlayerSound(sound->levelFailPanelSound);
  co_await engine::waitSeconds(0.8f);
  const int32_t level = PlayerPrefsHandler(world()).CurrentLevel();
  showPanel(UiController::Instance(world()), false, int64_t{level} + 1);
  reward = failReward(kills(), level);
  if (LevelFailHandler* panel = LevelFailHandler::Instance(world()))
    startRoutine(panel->FailPanelEnabled(reward, tripleReward(reward)));
}

void GameController::EnableRevivePannel() {
  world().time().setTimeScale(0);
  if (UiController* ui = UiController::Instance(world())) {
    if (engine::GameObject* controls = ui->playerControlsCanvas.get()) controls->setActive(false);
    if (engine::GameObject* revive = ui->revivePannel.get()) revive->setActive(true);
  }
}

void GameController::PauseTimeScale() { world().time().setTimeScale(0); }
void GameController::ResumeTimeScale() { world().time().setTimeScale(1); }

void GameController::LoadNextLevel() {
  PlayerPrefsHandler prefs(world());
  prefs.SetCurrentLevel(engine::saturatingAdd(prefs.CurrentLevel(), 1));
  world().time().setTimeScale(1);
  if (!world().scenes().loadScene("MainMenu"))
    world().log().error("next level: the \"MainMenu\" scene cannot be loaded");
}

void GameController::LoadCurretLevel() {
  world().time().setTimeScale(1);
  if (!world().scenes().loadScene("MainMenu"))
    world().log().error("retry level: the \"MainMenu\" scene cannot be loaded");
}

void GameController::PlayShellAnimation() {
  if (auto* registry = GameObjectsContainer::Instance(world()))
    if (engine::Animator* shells = registry->shellAnimation.get()) shells->SetTrigger("Shoot");
}

}  // namespace game
