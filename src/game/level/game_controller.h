// GameController: the single game controller of the gameplay scene. Builds the level of the
// stored level number, loads and activates its environment scene, counts enemy deaths against
// the kill target, runs the timed win and fail sequences that lead to the result panels, pauses
// time for the revive offer, and leaves for the main menu (advancing the level after a win).
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/level_interfaces.h"
#include "game/state/single_instance.h"

namespace game {

class LevelController;

/// Whether game time runs (time scale 1) or stands still (time scale 0).
enum class GameTime { Running, Stopped };

class GameController final : public engine::Component,
                             public SingleInstance<GameController>,
                             public LevelFlow {
  LC_COMPONENT(GameController)

 public:
  // Waits of the win and fail sequences: from the last kill (or the declined revive) to the
  // panel sound, and from the sound to the panel.
  static constexpr float kResultSoundSeconds = 1.2f;
  static constexpr float kResultPanelSeconds = 0.8f;
  /// From the start of the gameplay scene to the siren.
  static constexpr float kInitialSirenSeconds = 2.0f;
  /// Between two looks at whether the environment scene has loaded.
  static constexpr float kEnvironmentPollSeconds = 0.2f;

  static void describe(engine::ClassBuilder<GameController>& b);
  void onCreate() override;
  void onStart() override;
  /// Keeps the navigation's full-quality crowd around the player.
  void onUpdate() override;

  /// Counts one enemy death; reaching the kill target starts the win sequence (once).
  void EnemyDead();
  engine::Routine LevelWin();
  engine::Routine LevelFail();
  void EnableRevivePannel() override;
  void PauseTimeScale();
  void ResumeTimeScale();
  void LoadNextLevel();
  void LoadCurretLevel();
  void PlayShellAnimation() override;
  void InstantiateEnvironment();
  /// The HUD's reload button: the weapon in hand on foot (through its weapon interface), the
  /// vehicle's gun otherwise.
  void ReloadBtnPressed();

  /// The one place that starts and stops game time: every pause, revive offer, resumption and
  /// way out of the gameplay scene goes through it (also when the scene has no game controller).
  static void setGameTime(engine::World& world, GameTime time);
  /// Game time running again, then "MainMenu" in place of everything (every way out of a level).
  static void returnToMenu(engine::World& world);

  /// Environment scene of an environment type ("ZE_1" to "ZE_4"), empty outside the table.
  static std::string environmentScene(int32_t environmentType);
  /// Index into the level list for a stored level number: past the last template the levels
  /// are played again in a loop (the shown level number keeps rising).
  static int32_t levelTemplateIndex(int32_t currentLevel, int32_t templateCount);
  /// Rewards: won K x (L x 75 + 75), lost (L x 50 + 50) x K, saturating at the integer range.
  static int32_t winReward(int32_t kills, int32_t level);
  static int32_t failReward(int32_t kills, int32_t level);
  /// Three times a reward, at most the 32-bit limit.
  static int32_t tripleReward(int32_t reward);

  // Designer data (reward is also the result of the last win or fail sequence).
  bool isInTesting = false;
  int32_t reward = 0;

 private:
  engine::Routine CheckForActiveScene();
  engine::Routine EnableInitialSiren();
  /// The win (true) or fail sequence: panel sound, result panel, reward and its count.
  engine::Routine resultSequence(bool win);
  int32_t kills() const;
  /// Activates the rig the level asks for (and its HUD part) and deactivates the other.
  void useRig(bool onFoot);

  engine::SceneHandle sceneToActivate_;
};

}  // namespace game
