/*
 * Reads and writes the progress values straight through the settings store, each getter passing
 * its own default, and keeps no copy. Only the handed-in gun and the ad code live in the session
 * object, which handlers of the same world share. Building a handler from a world just binds three
 * references.
 */
#include "game/state/player_prefs.h"

#include <fmt/format.h>

#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"

namespace game {

PlayerPrefsHandler::PlayerPrefsHandler(engine::World& world)
    : PlayerPrefsHandler(world.settings(), world.time().clock(), world.service<PrefsSession>()) {}

int32_t PlayerPrefsHandler::CurrentLevel() const { return store_.getInt(currentLevelString, 0); }
void PlayerPrefsHandler::SetCurrentLevel(int32_t level) {
  store_.setInt(currentLevelString, level);
}

int32_t PlayerPrefsHandler::CurrentSelectedGun() const {
  // Index 0 counts as handed in. Meanwhile SetCurrentSelectedGun still writes the store, but this
  // result does not change.
  if (session_.gunInHand >= 0) return session_.gunInHand;
  return store_.getInt(currentGunString, 0);
}
void PlayerPrefsHandler::SetCurrentSelectedGun(int32_t gun) {
  store_.setInt(currentGunString, gun);
}

int32_t PlayerPrefsHandler::Coins() const { return store_.getInt(coins, kDefaultCoins); }
void PlayerPrefsHandler::SetCoins(int32_t value) { store_.setInt(coins, value); }

std::string PlayerPrefsHandler::LastCollectedTime() const {
  return store_.getString(TimeString, CurrentTime());
}
void PlayerPrefsHandler::SetLastCollectedTime(std::string_view stamp) {
  store_.setString(TimeString, stamp);
}

std::string PlayerPrefsHandler::TimeStamp(const engine::LocalDateTime& t) {
  // Day 2 at 01:00:05 gives 172800 + 3600 + 5 = 176405.
  const int32_t v = t.day * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return fmt::format("{}", v);
}

std::string PlayerPrefsHandler::CurrentTime() const { return TimeStamp(clock_.now()); }

bool PlayerPrefsHandler::GetBool(std::string_view key, bool defaultValue) const {
  const int32_t v = store_.getInt(key, defaultValue ? 1 : 0);
  // Numbers other than 0 and 1 follow the default: a stored 7 reads yes with default true, no with
  // default false.
  if (v == 0) return false;
  return v == 1 || defaultValue;
}

void PlayerPrefsHandler::SetBool(std::string_view key, bool value) {
  store_.setInt(key, value ? 1 : 0);
}

}  // namespace game
