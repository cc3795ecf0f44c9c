// Work a load spreads over short-lived threads (navigation tiles, sound clips, font glyphs):
// each index taken once, by whichever thread is free, the calling thread among them; nothing is
// left running when the call returns.
#pragma once

#include <cstddef>
#include <functional>

namespace engine {

/// `wanted` when positive, otherwise the machine's cores, at most 8 (a load's jobs are short).
[[nodiscard]] size_t workerThreads(int wanted);

/// Calls `each(i)` once for every i in [0, count) on up to `threads` threads (never more than
/// `count`), the calling thread among them, and returns when every call has returned. Indices
/// are taken in increasing order; `each` must not throw.
void forEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& each);

}  // namespace engine
