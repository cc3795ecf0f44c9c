// PlayerPrefsHandler: the game's facade over the settings store for the central progress values,
// the time stamp and yes/no values. Cheap to construct: `PlayerPrefsHandler prefs(world());`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/time.h"
#include "game/state/reward_purpose.h"

namespace engine {
class World;
class SettingsStore;
}  // namespace engine

namespace game {

/// State of the prefs facade that is not stored: one per running game (world).
struct PrefsSession {
  int32_t adWatched = 0;  // reward purpose of the rewarded video last requested (never cleared)
  /// A gun index handed in for the whole run (testing and demos): the gameplay scene equips it
  /// whatever is stored or bought. -1: none, the stored gun serves.
  int32_t gunInHand = -1;
};

class PlayerPrefsHandler {
 public:
  static constexpr const char* PlayerTag = "Player";
  static constexpr const char* EnemyTag = "Enemy";
  /// The camera the crosshair gun falls back to.
  static constexpr const char* MainCameraTag = "MainCamera";
  static constexpr const char* currentLevelString = "currentLevel";
  static constexpr const char* currentGunString = "currentGun";
  static constexpr const char* coins = "Coins";
  static constexpr const char* TimeString = "TimeString";
  static constexpr int32_t kDefaultCoins = 2400;

  explicit PlayerPrefsHandler(engine::World& world);
  PlayerPrefsHandler(engine::SettingsStore& store, const engine::LocalClock& clock,
                     PrefsSession& session)
      : store_(store), clock_(clock), session_(session) {}

  /// Zero-based index of the level played next (shown to the player as +1).
  int32_t CurrentLevel() const;
  void SetCurrentLevel(int32_t level);
  /// Gun index the gameplay scene equips at start (the run's handed-in gun, if any).
  int32_t CurrentSelectedGun() const;
  void SetCurrentSelectedGun(int32_t gun);
  /// Coin balance; setters do not clamp.
  int32_t Coins() const;
  void SetCoins(int32_t value);
  /// Time stamp of the last reward collection; the current stamp while never written.
  std::string LastCollectedTime() const;
  void SetLastCollectedTime(std::string_view stamp);
  /// Decimal text of day x 86400 + hour x 3600 + minute x 60 + second of the local clock.
  std::string CurrentTime() const;
  static std::string TimeStamp(const engine::LocalDateTime& t);

  /// Yes/no stored as 1/0: stored 0 reads no; yes when stored 1 or when the default is yes.
  bool GetBool(std::string_view key, bool defaultValue) const;
  void SetBool(std::string_view key, bool value);

  /// Code of the reward purpose of the pending rewarded video (RewardPurpose: 1 revive, 2/3
  /// triple reward, 5 menu coins); stored as the integer, so any code reads back as written.
  int32_t adWatched() const { return session_.adWatched; }
  void setAdWatched(int32_t code) { session_.adWatched = code; }
  void setAdWatched(RewardPurpose purpose) { setAdWatched(static_cast<int32_t>(purpose)); }

  engine::SettingsStore& store() const { return store_; }

 private:
  engine::SettingsStore& store_;
  const engine::LocalClock& clock_;
  PrefsSession& session_;
};

}  // namespace game
