// The stored keys of the game with fixed names, their types and defaults on read (the per-gun
// keys are built from gun names and are not listed here).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

enum class KeyType { Int, Float, Text, YesNo };

struct KnownKey {
  std::string name;
  KeyType type;
  std::optional<std::string> defaultText;  // decimal or text; none when the key has no default
};

/// Every fixed-name key of the game.
const std::vector<KnownKey>& knownKeys();
const KnownKey* findKnownKey(std::string_view name);

}  // namespace game
