// LayerMask: a set of the 32 object layers.
#pragma once

#include <cstdint>

namespace engine {

struct LayerMask {
  uint32_t bits = 0xFFFFFFFFu;  // every layer
  bool contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
  static LayerMask none() { return {0}; }
  static LayerMask only(int layer) { return {layer >= 0 && layer < 32 ? 1u << layer : 0u}; }
  friend bool operator==(LayerMask, LayerMask) = default;
};

}  // namespace engine
