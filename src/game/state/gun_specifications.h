// GunSpecifications: one data asset per gun (name, price, upgradable power, speed and reload
// time), whose upgrade levels and unlock state live in the settings store under keys built from
// the gun's name. Values and prices are computed from the stored levels on every read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/component.h"

namespace engine {
class World;
}

namespace game {

/// Limits of gun assets: content is held to them.
inline constexpr int32_t kMaxPrice = 1000000000;   // coins
inline constexpr int32_t kMaxUpgradeLevels = 100;  // levels of one statistic
inline constexpr float kMaxIntervalMs = 60000;     // between shots, and of a reload

/// Price rule of one upgradable statistic.
struct UpgradingPrice {
  LC_RECORD(UpgradingPrice)
  static void describe(engine::ClassBuilder<UpgradingPrice>& b);
  int32_t initialValue = 0;       // price of the upgrade from level 0
  int32_t incrementalValuel = 0;  // price added per level already reached
};

/// The values a weapon component actually fires with.
struct GunsMutualSpecs {
  LC_RECORD(GunsMutualSpecs)
  static void describe(engine::ClassBuilder<GunsMutualSpecs>& b);
  float damage = 50;
  float fireAnimSpeed = 50;
  float reloadSpeed = 50;
};

class GunSpecifications final : public engine::Asset {
  LC_ASSET(GunSpecifications)

 public:
  static void describe(engine::ClassBuilder<GunSpecifications>& b);

  std::string gunName;
  int32_t GunPrice = 0;
  float initialPower = 0;
  float initialPowerIncrementalValue = 0;
  int32_t maxPowerLevels = 0;
  int32_t powers_currentLevel = 0;
  UpgradingPrice powerUpgradingInstance;
  float initialSpeed = 250;                // milliseconds between shots at speed level 0
  float initialSpeedIncrementalValue = 0;  // subtracted per speed level
  int32_t maxSpeedLevels = 0;
  int32_t speeds_currentLevel = 1;
  UpgradingPrice speedUpgradingInstance;
  float initialReloadTime = 1000;  // milliseconds at reload level 0
  float initialReloadTimeIncrementalValue = 0;
  int32_t maxReloadLevels = 0;
  int32_t reloads_TimecurrentLevel = 1;
  UpgradingPrice reloadUpgradingInstance;
  bool isGunUnlock = false;  // the unlock state last read or written through IsGunUnlock

  // Stored upgrade levels. A setter given a value above the maximum logs an error and stores
  // nothing; the maximum itself is accepted.
  int32_t Powers_CurrentLevel(engine::World& w) const;
  void SetPowers_CurrentLevel(engine::World& w, int32_t level) const;
  int32_t Speeds_CurrentLevel(engine::World& w) const;
  void SetSpeeds_CurrentLevel(engine::World& w, int32_t level) const;
  int32_t Reloads_CurrentLevel(engine::World& w) const;
  void SetReloads_CurrentLevel(engine::World& w, int32_t level) const;

  /// Damage per hit.
  float CurrentPower(engine::World& w) const;
  /// Least time between two shots of the crosshair gun, milliseconds (lower fires faster).
  float CurrentSpeed(engine::World& w) const;
  /// Reload duration of the crosshair gun, milliseconds.
  float CurrentReloadTime(engine::World& w) const;
  int32_t CurrentPowerUpgradingPrice(engine::World& w) const;
  int32_t CurrentSpeedUpgradingPrice(engine::World& w) const;
  int32_t CurrentReloadUpgradingPrice(engine::World& w) const;

  /// Bought or not (also copied into isGunUnlock).
  bool IsGunUnlock(engine::World& w);
  void SetIsGunUnlock(engine::World& w, bool value);

  // Stored keys: the gun's name before or after the fixed part, with no separator.
  std::string key(const char* suffix) const { return gunName + suffix; }
  std::string unlockKey() const { return "IsGunUnlock" + gunName; }

  static constexpr const char* kOutOfRange = "gunName reloads_TimecurrentLevel is Out Of Range.";

 private:
  /// The stored keys this gun reads, in the order of kKeySuffixes, then the unlock key.
  enum StoredKey : size_t {
    kPowerLevelKey,
    kSpeedLevelKey,
    kReloadLevelKey,
    kCurrentPowerKey,
    kCurrentSpeedKey,
    kCurrentReloadKey,
    kPowerPriceKey,
    kSpeedPriceKey,
    kReloadPriceKey,
    kUnlockKey,
    kStoredKeys
  };
  /// The key, built from gunName: made again only when the name is not the one they were made
  /// from (the menu reads these every frame, and building one is an allocation).
  const std::string& storedKey(StoredKey which) const;
  void setLevel(engine::World& w, StoredKey which, int32_t level, int32_t max) const;

  mutable std::string keysOf_;  // the gunName the keys were built from
  mutable bool keysBuilt_ = false;
  mutable std::string keys_[kStoredKeys];
};

}  // namespace game
