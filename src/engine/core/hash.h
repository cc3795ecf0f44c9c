// A 64-bit FNV-1a hash over bytes and little-endian values: the same on every machine, for
// keys and checksums of files the program keeps for itself (not for security).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

class Hash64 {
 public:
  static constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
  static constexpr uint64_t kPrime = 0x100000001b3ull;

  Hash64& bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * kPrime;
    return *this;
  }
  Hash64& bytes(std::string_view s) { return bytes(s.data(), s.size()); }
  /// The value's bytes, lowest first, whatever the machine's byte order.
  Hash64& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) value_ = (value_ ^ ((v >> (8 * i)) & 0xffu)) * kPrime;
    return *this;
  }
  Hash64& u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    return u32(static_cast<uint32_t>(v >> 32));
  }
  /// A float by its bits (0.0 and -0.0 differ, as they may in a build).
  Hash64& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = kOffset;
};

}  // namespace engine
