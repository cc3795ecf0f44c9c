/*
 * Plays interface and level sounds through one audio source and hides timed objects. Whether a
 * fixed clip or a random pick from a list, each SoundManager request ends in PlayerSound, which
 * replaces the clip on the source. WaitAndDisable is independent of it and runs a short routine on
 * its own object.
 */
#include "game/level/sound_manager.h"

#include "engine/audio/audio.h"
#include "engine/reflect/class_builder.h"

namespace game {

LC_DEFINE_CLASS(SoundManager)
LC_DEFINE_CLASS(WaitAndDisable)

void SoundManager::describe(engine::ClassBuilder<SoundManager>& b) {
  using S = SoundManager;
  b.field("buttonClickSound", &S::buttonClickSound)
      .field("upgradeButtonClickSound", &S::upgradeButtonClickSound)
      .field("gunChangeSound", &S::gunChangeSound)
      .field("playerHitSound", &S::playerHitSound)
      .field("coinCounterSound", &S::coinCounterSound)
      .field("levelStartAudioClip", &S::levelStartAudioClip)
      .field("levelFailAudioClip", &S::levelFailAudioClip)
      .field("levelCompleteAudioClip", &S::levelCompleteAudioClip)
      .field("levelCompletePanelSound", &S::levelCompletePanelSound)
      .field("levelFailPanelSound", &S::levelFailPanelSound)
      .field("audioSource", &S::audioSource)
      .method("PlayLevelWinSound", &S::PlayLevelWinSound)
      .method("PlayLevelFailSound", &S::PlayLevelFailSound)
      .method("PlayLeveStartSound", &S::PlayLeveStartSound);
}

// The frame rate is set before the claim, so even an instance that fails to claim sets it. Only
// the claiming one is offered as LevelSounds.
void SoundManager::onCreate() {
  world().time().setTargetFrameRate(kTargetFrameRate);
  if (claimInstance()) provideInterface<LevelSounds>(*this, *this);
}

void SoundManager::PlayerSound(engine::AudioClip* clip) {
  engine::AudioSource* source = audioSource.get();
  // A missing clip returns before the source is touched, so the sound already playing goes on.
  if (!source || !clip) return;
  // One sound at a time: a new request cuts off the one playing.
  source->setClip(clip);
  source->Play();
}

void SoundManager::playRandom(const std::vector<engine::AudioClip*>& clips) {
  if (clips.empty()) return;
  // The result is used directly as an index, so the upper bound must be exclusive: three clips
  // need 0, 1 or 2. The empty list has to be turned away first, as it has no valid index.
  const int32_t i = world().random().range(0, static_cast<int32_t>(clips.size()));
  PlayerSound(clips[static_cast<size_t>(i)]);
}

void SoundManager::PlayLevelWinSound() { playRandom(levelCompleteAudioClip); }
void SoundManager::PlayLevelFailSound() { playRandom(levelFailAudioClip); }
void SoundManager::PlayLeveStartSound() { playRandom(levelStartAudioClip); }

void WaitAndDisable::describe(engine::ClassBuilder<WaitAndDisable>& b) {
  // Limits the delay to between 0 and an hour, in seconds.
  b.field("waitTime", &WaitAndDisable::waitTime).range(0, 3600);
}

// Runs on every enable, so an object shown again gets a new countdown.
void WaitAndDisable::onEnable() { startRoutine(HideLater()); }

// Deactivates the whole object, not just this component.
engine::Routine WaitAndDisable::HideLater() {
  co_await engine::waitSeconds(waitTime);
  gameObject().setActive(false);
}

}  // namespace game
