#include "game/state/known_keys.h"

namespace game {

const std::vector<KnownKey>& knownKeys() {
  // "TimeString" defaults to the current time stamp, computed by the reader.
  static const std::vector<KnownKey> keys = {
      {"currentLevel", KeyType::Int, "0"}, {"currentGun", KeyType::Int, "0"},
      {"Coins", KeyType::Int, "2400"},     {"TimeString", KeyType::Text, std::nullopt},
      {"SelectedGun", KeyType::Int, "0"},  {"IsFirstTimeOpen", KeyType::Int, "1"},
      {"musicFlag", KeyType::YesNo, "1"},  {"AdsShow", KeyType::Int, std::nullopt},
      {"a", KeyType::Text, std::nullopt},
  };
  return keys;
}

const KnownKey* findKnownKey(std::string_view name) {
  for (const KnownKey& k : knownKeys())
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace game
