// Debug assertions for the engine's invariants: LC_ASSERT(condition, message) prints the file,
// line, condition and message to stderr and aborts when the condition is false. Active when
// NDEBUG is not defined (Debug and sanitizer builds); compiled out of Release builds, where
// neither the condition nor the message is evaluated. Bad content and misuse the engine can
// refuse stay logged errors; an assertion marks a state it cannot go on from (a dereferenced
// null reference, a frame run inside a frame, a handle freed twice).
#pragma once

namespace engine {

/// Whether LC_ASSERT checks its condition in this build.
#ifdef NDEBUG
inline constexpr bool kAssertionsEnabled = false;
#else
inline constexpr bool kAssertionsEnabled = true;
#endif

namespace assert_detail {
/// Prints "file:line: assertion failed: condition: message" and aborts.
[[noreturn]] void fail(const char* condition, const char* message, const char* file, int line);
}  // namespace assert_detail

}  // namespace engine

#ifdef NDEBUG
// sizeof keeps the condition compiled (names stay checked) without evaluating it.
#define LC_ASSERT(condition, message) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define LC_ASSERT(condition, message) \
  (static_cast<bool>(condition)       \
       ? static_cast<void>(0)         \
       : ::engine::assert_detail::fail(#condition, message, __FILE__, __LINE__))
#endif
