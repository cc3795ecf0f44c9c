#include "game/state/gun_specifications.h"

#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "game/state/player_prefs.h"

namespace game {

LC_DEFINE_CLASS(GunSpecifications)

namespace {
constexpr const char* kPowerLevel = "powers_currentLevel";
constexpr const char* kSpeedLevel = "speeds_currentLevel";
constexpr const char* kReloadLevel = "reloads_TimecurrentLevel";

// The price formulas are 32-bit integer arithmetic. They saturate: a wrapped price would turn
// an expensive upgrade cheap or negative (an upgrade that pays coins).
int32_t priceAt(const UpgradingPrice& p, int32_t level) {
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

void GunSpecifications::setLevel(engine::World& w, const char* suffix, int32_t level,
                                 int32_t max) const {
  if (level > max) {
    w.log().error(kOutOfRange);
    return;
  }
  w.settings().setInt(key(suffix), level);
}

int32_t GunSpecifications::Powers_CurrentLevel(engine::World& w) const {
  return w.settings().getInt(key(kPowerLevel), powers_currentLevel);
}
void GunSpecifications::SetPowers_CurrentLevel(engine::World& w, int32_t level) const {
  setLevel(w, kPowerLevel, level, maxPowerLevels);
}
int32_t GunSpecifications::Speeds_CurrentLevel(engine::World& w) const {
  return w.settings().getInt(key(kSpeedLevel), speeds_currentLevel);
}
void GunSpecifications::SetSpeeds_CurrentLevel(engine::World& w, int32_t level) const {
  setLevel(w, kSpeedLevel, level, maxSpeedLevels);
}
int32_t GunSpecifications::Reloads_CurrentLevel(engine::World& w) const {
  return w.settings().getInt(key(kReloadLevel), reloads_TimecurrentLevel);
}
void GunSpecifications::SetReloads_CurrentLevel(engine::World& w, int32_t level) const {
  setLevel(w, kReloadLevel, level, maxReloadLevels);
}

float GunSpecifications::CurrentPower(engine::World& w) const {
  const float formula =
      initialPower + initialPowerIncrementalValue * static_cast<float>(Powers_CurrentLevel(w));
  return w.settings().getFloat(key("CurrentPower"), formula);
}

float GunSpecifications::CurrentSpeed(engine::World& w) const {
  const float formula =
      initialSpeed - initialSpeedIncrementalValue * static_cast<float>(Speeds_CurrentLevel(w));
  return w.settings().getFloat(key("CurrentSpeed"), formula);
}

float GunSpecifications::CurrentReloadTime(engine::World& w) const {
  const float formula = initialReloadTime + initialReloadTimeIncrementalValue *
                                                static_cast<float>(Reloads_CurrentLevel(w));
  return w.settings().getFloat(key("CurrentReloadTime"), formula);
}

int32_t GunSpecifications::CurrentPowerUpgradingPrice(engine::World& w) const {
  return w.settings().getInt(key("CurrentPowerUpgradingPrice"),
                             priceAt(powerUpgradingInstance, Powers_CurrentLevel(w)));
}
int32_t GunSpecifications::CurrentSpeedUpgradingPrice(engine::World& w) const {
  return w.settings().getInt(key("CurrentSpeedUpgradingPrice"),
                             priceAt(speedUpgradingInstance, Speeds_CurrentLevel(w)));
}
int32_t GunSpecifications::CurrentReloadUpgradingPrice(engine::World& w) const {
  return w.settings().getInt(key("CurrentReloadUpgradingPrice"),
                             priceAt(reloadUpgradingInstance, Reloads_CurrentLevel(w)));
}

bool GunSpecifications::IsGunUnlock(engine::World& w) {
  isGunUnlock = PlayerPrefsHandler(w).GetBool(unlockKey(), false);
  return isGunUnlock;
}

void GunSpecifications::SetIsGunUnlock(engine::World& w, bool value) {
  isGunUnlock = value;
  PlayerPrefsHandler(w).SetBool(unlockKey(), value);
}

}  // namespace game
