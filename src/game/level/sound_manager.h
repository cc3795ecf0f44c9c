// SoundManager: the single player of interface and level-event sounds (one audio source; every
// request cuts off the previous sound); it also fixes the target frame rate. WaitAndDisable hides
// its own object a fixed time after the object is shown.
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "game/state/level_interfaces.h"
#include "game/state/single_instance.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace game {

class SoundManager final : public engine::Component,
                           public SingleInstance<SoundManager>,
                           public LevelSounds {
  LC_COMPONENT(SoundManager)

 public:
  /// The frame rate the game asks for.
  static constexpr int kTargetFrameRate = 60;

  static void describe(engine::ClassBuilder<SoundManager>& b);
  void onCreate() override;

  /// Puts `clip` on the source and plays it from the start (nothing for a missing clip).
  void PlayerSound(engine::AudioClip* clip) override;
  /// The sound of a hit on the player (playerHitSound).
  void PlayPlayerHitSound() override { PlayerSound(playerHitSound); }
  void PlayLevelWinSound();
  void PlayLevelFailSound();
  void PlayLeveStartSound();

  engine::AudioClip* buttonClickSound = nullptr;
  engine::AudioClip* upgradeButtonClickSound = nullptr;
  engine::AudioClip* gunChangeSound = nullptr;
  engine::AudioClip* playerHitSound = nullptr;
  engine::AudioClip* coinCounterSound = nullptr;
  std::vector<engine::AudioClip*> levelStartAudioClip;
  std::vector<engine::AudioClip*> levelFailAudioClip;
  std::vector<engine::AudioClip*> levelCompleteAudioClip;
  engine::AudioClip* levelCompletePanelSound = nullptr;
  engine::AudioClip* levelFailPanelSound = nullptr;
  engine::Ref<engine::AudioSource> audioSource;

 private:
  void playRandom(const std::vector<engine::AudioClip*>& clips);
};

class WaitAndDisable final : public engine::Component {
  LC_COMPONENT(WaitAndDisable)

 public:
  static void describe(engine::ClassBuilder<WaitAndDisable>& b);
  void onEnable() override;
  float waitTime = 0.5f;

 private:
  engine::Routine HideLater();
};

}  // namespace game
