/*
 * Spreads indexed work over threads that share one counter, and joins them before returning
 * because they hold references to the caller's locals.
 */
#include "engine/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace engine {

size_t workerThreads(int wanted) {
  if (wanted > 0) return static_cast<size_t>(wanted);
  // hardware_concurrency may return 0 when unknown; the clamp makes that 1.
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

void forEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& each) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < count; i = next++) each(i);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < std::min(threads, count); ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace engine
