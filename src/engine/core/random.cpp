/*
 * Generates repeatable random numbers by xorshift over four words seeded by initState; value and
 * the ranges draw from next, so every draw moves the shared sequence on.
 */
#include "engine/core/random.h"

namespace engine {

void Random::initState(uint32_t seed) {
  // Spread the seed over the state so nearby seeds give unrelated sequences.
  x_ = seed;
  y_ = x_ * 1812433253u + 1u;
  z_ = y_ * 1812433253u + 1u;
  w_ = z_ * 1812433253u + 1u;
  if ((x_ | y_ | z_ | w_) == 0) w_ = 1;
}

uint32_t Random::next() {
  uint32_t t = x_ ^ (x_ << 11);
  x_ = y_;
  y_ = z_;
  z_ = w_;
  w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
  return w_;
}

float Random::value() { return unitFromBits(next()); }

float Random::range(float min, float max) { return min + (max - min) * value(); }

int32_t Random::range(int32_t min, int32_t max) {
  if (max <= min) return min;
  // Widened to 64 bits because -2000000000 to 2000000000 spans 4000000000, beyond int32_t. max is
  // excluded.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  return static_cast<int32_t>(min + static_cast<int64_t>(next() % span));
}

}  // namespace engine
