/*
 * Works out a gun's power, speed, reload time and upgrade prices from its level in each, and keeps
 * the levels and the unlock flag in the settings store. Each getter computes a value from the
 * asset's fields and passes it as the default for a stored key, so a stored value takes precedence
 * over the formula. The keys are built from the gun's name by storedKey, which the getters and
 * setters share, so renaming a gun makes it read and write different entries.
 */
#include "game/state/gun_specifications.h"

#include <iterator>

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(GunSpecifications)

namespace {
// The fixed parts of the stored keys, after the gun's name (by GunSpecifications::StoredKey).
constexpr const char* kKeySuffixes[] = {"powers_currentLevel",
                                        "speeds_currentLevel",
                                        "reloads_TimecurrentLevel",
                                        "CurrentPower",
                                        "CurrentSpeed",
                                        "CurrentReloadTime",
                                        "CurrentPowerUpgradingPrice",
                                        "CurrentSpeedUpgradingPrice",
                                        "CurrentReloadUpgradingPrice"};

// The price formulas are 32-bit integer arithmetic. They saturate: a wrapped price would turn
// an expensive upgrade cheap or negative (an upgrade that pays coins).
int32_t priceAt(const UpgradingPrice& p, int32_t level) {
  // With an initial value of 100 and an increment of 50, level 0 costs 100 and level 3 costs 250.
  return engine::saturatingAdd(p.initialValue, engine::saturatingMul(level, p.incrementalValuel));
}
}  // namespace

void UpgradingPrice::describe(engine::ClassBuilder<UpgradingPrice>& b) {
  b.field("initialValue", &UpgradingPrice::initialValue)
      .range(0, kMaxPrice)
      .field("incrementalValuel", &UpgradingPrice::incrementalValuel)
      .range(0, kMaxPrice);
}

void GunsMutualSpecs::describe(engine::ClassBuilder<GunsMutualSpecs>& b) {
  b.field("damage", &GunsMutualSpecs::damage)
      .atLeast(0)
      .field("fireAnimSpeed", &GunsMutualSpecs::fireAnimSpeed)
      .positive()
      .field("reloadSpeed", &GunsMutualSpecs::reloadSpeed)
      .positive();
}

void GunSpecifications::describe(engine::ClassBuilder<GunSpecifications>& b) {
  using G = GunSpecifications;
  // The speed step is subtracted by its formula and so ranges from 0 up, while the reload step is
  // added and may be negative, which is how a level shortens the reload.
  b.field("gunName", &G::gunName)
      .field("GunPrice", &G::GunPrice)
      .range(0, kMaxPrice)
      .field("initialPower", &G::initialPower)
      .range(0, 1e9)
      .field("initialPowerIncrementalValue", &G::initialPowerIncrementalValue)
      .range(0, 1e9)
      .field("maxPowerLevels", &G::maxPowerLevels)
      .range(0, kMaxUpgradeLevels)
      .field("powers_currentLevel", &G::powers_currentLevel)
      .range(0, kMaxUpgradeLevels)
      .field("powerUpgradingInstance", &G::powerUpgradingInstance)
      .field("initialSpeed", &G::initialSpeed)
      .positive()
      .atMost(kMaxIntervalMs)
      .field("initialSpeedIncrementalValue", &G::initialSpeedIncrementalValue)
      .range(0, kMaxIntervalMs)
      .field("maxSpeedLevels", &G::maxSpeedLevels)
      .range(0, kMaxUpgradeLevels)
      .field("speeds_currentLevel", &G::speeds_currentLevel)
      .range(0, kMaxUpgradeLevels)
      .field("speedUpgradingInstance", &G::speedUpgradingInstance)
      .field("initialReloadTime", &G::initialReloadTime)
      .positive()
      .atMost(kMaxIntervalMs)
      .field("initialReloadTimeIncrementalValue", &G::initialReloadTimeIncrementalValue)
      .range(-kMaxIntervalMs, kMaxIntervalMs)
      .field("maxReloadLevels", &G::maxReloadLevels)
      .range(0, kMaxUpgradeLevels)
      .field("reloads_TimecurrentLevel", &G::reloads_TimecurrentLevel)
      .range(0, kMaxUpgradeLevels)
      .field("reloadUpgradingInstance", &G::reloadUpgradingInstance);
}

// Builds all keys together on first use and again after gunName changes, so repeated reads do not
// assemble strings. The returned reference points into this cache, and a later call after a rename
// overwrites the text behind it.
const std::string& GunSpecifications::storedKey(StoredKey which) const {
  // keysBuilt_ is needed besides the name comparison: before the first build an empty gunName
  // could already equal keysOf_, and blank keys would be returned.
  if (!keysBuilt_ || keysOf_ != gunName) {
    // The suffixes are indexed by StoredKey, with the unlock key last because unlockKey() builds
    // it. The assertion catches a missing or extra suffix but not a wrong order, which would swap
    // stored values.
    static_assert(std::size(kKeySuffixes) == kUnlockKey);
    for (size_t i = 0; i < kUnlockKey; ++i) keys_[i] = key(kKeySuffixes[i]);
    keys_[kUnlockKey] = unlockKey();
    keysOf_ = gunName;
    keysBuilt_ = true;
  }
  return keys_[which];
}

void GunSpecifications::setLevel(engine::World& w, StoredKey which, int32_t level,
                                 int32_t max) const {
  // The maximum itself is allowed: with max 10, level 10 is stored, while 11 is logged and dropped
  // and the earlier level stays.
  if (level > max) {
    w.log().error(kOutOfRange);
    return;
  }
  w.settings().setInt(storedKey(which), level);
}

int32_t GunSpecifications::Powers_CurrentLevel(engine::World& w) const {
  // The asset's own level is the starting level, used until one is stored for this gun.
  return w.settings().getInt(storedKey(kPowerLevelKey), powers_currentLevel);
}
void GunSpecifications::SetPowers_CurrentLevel(engine::World& w, int32_t level) const {
  setLevel(w, kPowerLevelKey, level, maxPowerLevels);
}
int32_t GunSpecifications::Speeds_CurrentLevel(engine::World& w) const {
  return w.settings().getInt(storedKey(kSpeedLevelKey), speeds_currentLevel);
}
void GunSpecifications::SetSpeeds_CurrentLevel(engine::World& w, int32_t level) const {
  setLevel(w, kSpeedLevelKey, level, maxSpeedLevels);
}
int32_t GunSpecifications::Reloads_CurrentLevel(engine::World& w) const {
  return w.settings().getInt(storedKey(kReloadLevelKey), reloads_TimecurrentLevel);
}
void GunSpecifications::SetReloads_CurrentLevel(engine::World& w, int32_t level) const {
  setLevel(w, kReloadLevelKey, level, maxReloadLevels);
}

float GunSpecifications::CurrentPower(engine::World& w) const {
  // Power grows with the level: 10 initially with a step of 2.5 gives 20 at level 4.
  const float formula =
      initialPower + initialPowerIncrementalValue * static_cast<float>(Powers_CurrentLevel(w));
  return w.settings().getFloat(storedKey(kCurrentPowerKey), formula);
}

float GunSpecifications::CurrentSpeed(engine::World& w) const {
  // Here a lower value is the better one, so the step is subtracted: 500 with a step of 20 gives
  // 440 at level 3. For the result to stay positive, the step times the highest level must stay
  // below initialSpeed.
  const float formula =
      initialSpeed - initialSpeedIncrementalValue * static_cast<float>(Speeds_CurrentLevel(w));
  return w.settings().getFloat(storedKey(kCurrentSpeedKey), formula);
}

float GunSpecifications::CurrentReloadTime(engine::World& w) const {
  // The step carries its own sign: 2000 with a step of -100 gives 1700 at level 3, and a positive
  // step would lengthen the reload.
  const float formula = initialReloadTime + initialReloadTimeIncrementalValue *
                                                static_cast<float>(Reloads_CurrentLevel(w));
  return w.settings().getFloat(storedKey(kCurrentReloadKey), formula);
}

int32_t GunSpecifications::CurrentPowerUpgradingPrice(engine::World& w) const {
  // The default is worked out from the current level on every call, so the price follows an
  // upgrade at once unless a price is stored under this key.
  return w.settings().getInt(storedKey(kPowerPriceKey),
                             priceAt(powerUpgradingInstance, Powers_CurrentLevel(w)));
}
int32_t GunSpecifications::CurrentSpeedUpgradingPrice(engine::World& w) const {
  return w.settings().getInt(storedKey(kSpeedPriceKey),
                             priceAt(speedUpgradingInstance, Speeds_CurrentLevel(w)));
}
int32_t GunSpecifications::CurrentReloadUpgradingPrice(engine::World& w) const {
  return w.settings().getInt(storedKey(kReloadPriceKey),
                             priceAt(reloadUpgradingInstance, Reloads_CurrentLevel(w)));
}

bool GunSpecifications::IsGunUnlock(engine::World& w) {
  // Refreshes the isGunUnlock field as well as returning it, so the field is only as recent as the
  // last call here or to SetIsGunUnlock. A gun with no stored flag counts as locked.
  isGunUnlock = PlayerPrefsHandler(w).GetBool(storedKey(kUnlockKey), false);
  return isGunUnlock;
}

void GunSpecifications::SetIsGunUnlock(engine::World& w, bool value) {
  // Field and store are written together, so code that reads the field directly sees the change
  // without another lookup.
  isGunUnlock = value;
  PlayerPrefsHandler(w).SetBool(storedKey(kUnlockKey), value);
}

}  // namespace game
