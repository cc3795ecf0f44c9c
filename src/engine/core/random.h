// The shared random generator: deterministic for a seed, reseedable.
#pragma once

#include <cstdint>

namespace engine {

/// xorshift128 generator. Uniform floats include both ends; uniform integers exclude the upper end.
class Random {
 public:
  explicit Random(uint32_t seed = 5489u) { initState(seed); }
  /// Restarts the sequence from `seed`.
  void initState(uint32_t seed);
  /// Next raw 32-bit value.
  uint32_t next();
  /// Uniform float in [0, 1], both ends included.
  float value();
  /// Uniform float in [min, max], both ends included (arguments in either order).
  float range(float min, float max);
  /// Uniform integer in [min, max); returns min when max <= min.
  int32_t range(int32_t min, int32_t max);
  /// Maps the low 23 bits to [0, 1]: all zeros give 0, all ones give 1.
  static float unitFromBits(uint32_t bits) {
    return static_cast<float>(bits & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu);
  }

 private:
  uint32_t x_, y_, z_, w_;
};

}  // namespace engine
