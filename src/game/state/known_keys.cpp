#include "game/state/known_keys.h"

namespace game {

const std::vector<KnownKey>& knownKeys() {
  // "TimeString" defaults to the current time stamp, computed by the reader.
  static const std::vector<KnownKey> keys = {
      {"currentLevel", KeyType::Int, "0"},
      {"currentGun", KeyType::Int, "0"},
      {"Coins", KeyType::Int, "2400"},
      {"TimeString", KeyType::Text, std::nullopt},
      {"SelectedGun", KeyType::Int, "0"},
      {"IsFirstTimeOpen", KeyType::Int, "1"},
      {"musicFlag", KeyType::YesNo, "1"},
      {"AdsShow", KeyType::Int, std::nullopt},
      {"a", KeyType::Text, std::nullopt},
      // The time reward: its level, and the last collection in whole seconds since 1970-01-01
      // of the local calendar (beside "TimeString"); the rate and price keys are read with
      // their formulas as defaults and never written.
      {"daily_TimecurrentLevel", KeyType::Int, std::nullopt},
      {"CurrentDailyTime", KeyType::Int, std::nullopt},
      {"CurrentDailyTimeUpgradingPrice", KeyType::Int, std::nullopt},
      {"TimeStampSeconds", KeyType::Text, std::nullopt},
      // The player's settings: look, sound and graphics.
      {"lookSensitivity", KeyType::Float, "1"},  // multiplier of the look speed, 0.1 to 5
      {"invertLook", KeyType::YesNo, "0"},       // vertical look inverted
      {"musicVolume", KeyType::Float, "1"},      // 0 to 1
      {"effectsVolume", KeyType::Float, "1"},    // 0 to 1
      {"graphicsQuality", KeyType::Int, "1"},    // 0 low, 1 high
      // On-foot touch controls: 0 while touch is the input in use, 1 always, 2 never.
      {"touchControls", KeyType::Int, "0"},
  };
  return keys;
}

const KnownKey* findKnownKey(std::string_view name) {
  for (const KnownKey& k : knownKeys())
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace game
