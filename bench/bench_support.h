// Shared by the benchmarks: where the content is, and frame-time counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/frame_stats.h"
#include "engine/core/profiler.h"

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

/// Heap allocations made by the benchmark program so far (allocation_count.cpp).
int64_t allocations();

/// Reports the frame steps of `b` as counters of milliseconds per frame (each name summed over
/// the places it appears at, "start pass" in the frame and in each physics step), and prints
/// the whole breakdown under `title`.
inline void reportFrameSteps(benchmark::State& state, const engine::ProfileBreakdown& b,
                             const std::string& title) {
  static constexpr const char* kSteps[] = {"start pass",    "physics steps", "contacts",
                                           "navigation",    "animation",     "component updates",
                                           "routines",      "UI layout",     "render lists",
                                           "GL submission", "swap"};
  for (const char* step : kSteps) {
    int64_t ns = 0;
    for (const engine::ProfileRow& r : b.rows)
      if (r.name == step) ns += r.figures.totalNs;
    std::string counter = std::string(step) + "_ms";
    std::replace(counter.begin(), counter.end(), ' ', '_');
    state.counters[counter] = b.msPerFrame(ns);
  }
  std::printf("%s\n%s\n", title.c_str(), b.text().c_str());
}

}  // namespace bench
