// A 64-bit FNV-1a hash over bytes and little-endian values: the same on every machine, for
// keys and checksums of files the program keeps for itself (not for security). TextKeyHash: a
// quick hash of short texts for tables in memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

/// For hash tables keyed by short texts (names, stored keys) looked up every frame: eight bytes
/// at a time, mixed by multiplication, about a third of the standard hash's cost on 20 to 30
/// bytes. Transparent, so a table of strings is searched with a string_view. Only spreads keys
/// over buckets: it depends on the byte order, and is never to be stored or used for security.
struct TextKeyHash {
  using is_transparent = void;
  // Not noexcept on purpose: the standard library's tables then keep each key's hash in its
  // node, so a search compares stored hashes instead of hashing again every key it meets in
  // the bucket.
  size_t operator()(std::string_view key) const {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
    const char* p = key.data();
    size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    // The last n bytes as a little-endian number: from the eight bytes ending the key when it
    // has them (one read instead of one per byte), shifted down past those already mixed.
    uint64_t tail = 0;
    if (n > 0 && key.size() >= 8) {
      std::memcpy(&tail, key.data() + key.size() - 8, 8);
      tail >>= 8 * (8 - n);
    } else {
      for (size_t i = 0; i < n; ++i) tail |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

}  // namespace engine
