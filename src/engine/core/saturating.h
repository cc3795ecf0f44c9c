// Saturating arithmetic for counts, coins and sums that come from content or saved data: they
// stop at the limits of their type instead of wrapping, and conversions from floating point map
// NaN to a given fallback and clamp infinities and huge values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace engine {

/// a + b, clamped to the range of T.
template <class T>
constexpr T saturatingAdd(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T r{};
  if (__builtin_add_overflow(a, b, &r))
    return (b > 0) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return r;
}

/// a - b, clamped to the range of T.
template <class T>
constexpr T saturatingSub(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T r{};
  if (__builtin_sub_overflow(a, b, &r))
    return (b < 0) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return r;
}

/// a * b, clamped to the range of T.
template <class T>
constexpr T saturatingMul(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T r{};
  if (__builtin_mul_overflow(a, b, &r))
    return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  return r;
}

/// The integer nearest below `v` (truncated toward zero), clamped to T; NaN gives `ifNaN`.
template <class T, class F>
constexpr T saturatingCast(F v, T ifNaN = T{}) {
  static_assert(std::is_integral_v<T> && std::is_floating_point_v<F>);
  if (std::isnan(v)) return ifNaN;
  // Compare in long double so the limits of 64-bit types are represented exactly enough.
  const long double x = static_cast<long double>(v);
  if (x >= static_cast<long double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  if (x <= static_cast<long double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

/// A wide integer narrowed to T, clamped to T's range.
template <class T, class W>
constexpr T saturatingNarrow(W v) {
  static_assert(std::is_integral_v<T> && std::is_integral_v<W>);
  if (std::cmp_greater(v, std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (std::cmp_less(v, std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

}  // namespace engine
