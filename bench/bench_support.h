// Shared by the benchmarks: where the content is, and frame-time counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/core/frame_stats.h"

namespace bench {

/// The content folder: $LC_CONTENT_DIR, else the repository's content/ beside bench/.
inline std::filesystem::path contentDir() {
  if (const char* dir = std::getenv("LC_CONTENT_DIR")) return dir;
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "content";
}

/// Reports p50_ms, p99_ms and fps_p50 of the frames timed, with the window's percentiles.
inline void reportFrameTimes(benchmark::State& state, const engine::FrameTimeRecorder& frames) {
  const engine::FrameStats s = frames.stats(0);
  state.counters["p50_ms"] = s.p50Milliseconds;
  state.counters["p99_ms"] = s.p99Milliseconds;
  state.counters["fps_p50"] = 1000.0 / std::max(s.p50Milliseconds, 1e-9);
}

}  // namespace bench
