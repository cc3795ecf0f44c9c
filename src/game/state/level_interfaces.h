// The narrow interfaces through which the folders below the level (enemies, scenery, weapons)
// reach the level's single instances without including them. The HUD (UiController), the game
// controller (GameController) and the sound manager (SoundManager) offer them from their
// creation step (provideInterface, game/state/single_instance.h); a caller finds them with
// findInterface<I>(world) or withInterface<I>(world, fn) and does nothing when the scene has no
// provider.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class AudioClip;
}

namespace game {

/// The in-level HUD as the lower folders see it.
class HudDisplay {
 public:
  /// The player's health bar and text (the on-foot body and the player's vehicle).
  virtual void UpdateHealth(float health, float maxHeath) = 0;
  /// The ammunition text of the weapon in hand.
  virtual void UpdateAmmo(int32_t clips, int32_t ammos) = 0;
  /// The ammunition text as the weapon inventory builds it ("20 / 180", or empty).
  virtual void setAmmoText(const std::string& text) = 0;
  /// Hides the blood splashes on the view (the on-foot body's death).
  virtual void hideDamageOverlay() = 0;
  /// Shows or hides the reload indicator of the crosshair gun.
  virtual void showReloadIndicator(bool shown) = 0;
  /// Fill amount of the reload indicator (0 without one) and its setter (nothing without one).
  virtual float reloadIndicatorFill() const = 0;
  virtual void setReloadIndicatorFill(float fill) = 0;
  /// Declines the revive offer (the fail step, run at most once per level).
  virtual void NoReviveBtnClick() = 0;

 protected:
  ~HudDisplay() = default;
};

/// The game controller's operations that the lower folders ask for.
class LevelFlow {
 public:
  /// Stops game time and shows the revive offer (after the caller set the live state's flag).
  virtual void EnableRevivePannel() = 0;
  /// The shell-ejection animation of one shot.
  virtual void PlayShellAnimation() = 0;

 protected:
  ~LevelFlow() = default;
};

/// The level's one-sound player.
class LevelSounds {
 public:
  /// Plays `clip` from the start, cutting off the sound playing (nothing for a missing clip).
  virtual void PlayerSound(engine::AudioClip* clip) = 0;
  /// The sound of a hit on the player.
  virtual void PlayPlayerHitSound() = 0;

 protected:
  ~LevelSounds() = default;
};

}  // namespace game
