// Shared by the benchmarks: where the content is, frame-time counters, and the shipped gameplay
// scene set up for the level benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/core/frame_stats.h"
#include "engine/core/profiler.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"

namespace engine {
class ContentLibrary;
}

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

/// Heap allocations made by the benchmark program so far (allocation_count.cpp), but for those
/// counted by driverAllocations.
int64_t allocations();
/// Allocations made while an AttributeAllocations was alive, on the thread that made it inside
/// the GL calls (the scopes "GL submission" and "swap" and the benchmark's `gpuFinish`), or on
/// other threads.
int64_t driverAllocations();
/// While alive, allocations are told apart by the step `profiler` is in (see driverAllocations).
class AttributeAllocations {
 public:
  AttributeAllocations(const engine::FrameProfiler& profiler, engine::ProfileScopeId gpuFinish);
  ~AttributeAllocations();
  AttributeAllocations(const AttributeAllocations&) = delete;
  AttributeAllocations& operator=(const AttributeAllocations&) = delete;
};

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

/// CPU time of the calling thread, in seconds.
inline double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// With LC_BENCH_TIMELINE set to a file, one line per measured frame is written there: the
/// frame's wall time split into its steps, the main thread's CPU time, what the renderer drew,
/// and per group of threads (the main thread, the driver's submission thread, the rasteriser's
/// threads, the rest) the time they ran and the time they waited for a core, from the kernel's
/// per-thread scheduler figures. To tell which frames are slow and why; off, it costs nothing.
class FrameTimeline {
 public:
  FrameTimeline();
  ~FrameTimeline();
  FrameTimeline(const FrameTimeline&) = delete;
  FrameTimeline& operator=(const FrameTimeline&) = delete;
  bool on() const { return file_ != nullptr; }
  /// Milliseconds since the last call (the first: since construction), for the frame's steps.
  double lap();
  /// Adds a frame: `steps` are its wall-time steps in ms (frame, runFrame, -, finish, swap; the
  /// GL submission is read from `profiler`), `cpuMs` the main thread's CPU time, `stats` the
  /// renderer's counters.
  void add(double (&steps)[5], double cpuMs, const engine::FrameProfiler& profiler,
           const engine::RenderStats& stats);

 private:
  struct Group {
    int64_t runNs = 0, waitNs = 0;
  };
  void readThreads(Group (&out)[4]) const;
  std::FILE* file_ = nullptr;
  int64_t frame_ = 0, submissionNs_ = 0;
  Group last_[4];
  std::chrono::steady_clock::time_point lap_;
};

/// Plays the benchmark's frames at 60 Hz, each presented (the rasterizer's threads finish it,
/// then the swap), and reports the frame times, the main thread's CPU time and the heap
/// allocations per frame (cpu_ms_per_frame; allocations_per_frame, the game's, and
/// driver_allocations_per_frame, made inside the GL calls) and the frame steps.
/// `afterFrame` runs after each frame's simulation and drawing, outside the CPU time measured
/// (to sum the renderer's counters, say).
template <class AfterFrame>
void measureFrames(benchmark::State& state, engine::World& world, engine::GlContext& context,
                   const std::string& title, AfterFrame&& afterFrame) {
  engine::FrameTimeRecorder frames;
  engine::FrameProfiler& profiler = world.profiler();
  const engine::ProfileScopeId gpuWait = profiler.scope("GPU finish");
  profiler.resetRun();
  double cpuSeconds = 0;
  std::optional<AttributeAllocations> attribute(std::in_place, profiler, gpuWait);
  const int64_t allocationsBefore = allocations(), driverBefore = driverAllocations();
  FrameTimeline timeline;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    if (timeline.on()) timeline.lap();
    world.runFrame(1.0f / 60);
    const double cpuFrame = threadCpuSeconds() - cpuStart;
    cpuSeconds += cpuFrame;
    double steps[5] = {};
    if (timeline.on()) steps[1] = timeline.lap();
    afterFrame();
    {
      engine::ProfileScope wait(profiler, gpuWait);
      if (timeline.on()) timeline.lap();
      glFinish();
      if (timeline.on()) steps[3] = timeline.lap();
    }
    {
      engine::ProfileScope swap(profiler, engine::FrameProfiler::kSwap);
      context.swap();
      if (timeline.on()) steps[4] = timeline.lap();
    }
    frames.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (timeline.on()) {
      steps[0] =
          1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      timeline.add(steps, 1000.0 * cpuFrame, profiler, engine::Renderer::of(world).stats());
    }
  }
  const auto iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  const auto made = static_cast<double>(allocations() - allocationsBefore);
  const auto driver = static_cast<double>(driverAllocations() - driverBefore);
  attribute.reset();
  reportFrameTimes(state, frames);
  state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds / iterations;
  state.counters["allocations_per_frame"] = made / iterations;
  state.counters["driver_allocations_per_frame"] = driver / iterations;
  reportFrameSteps(state, profiler.run(), title);
}

inline void measureFrames(benchmark::State& state, engine::World& world, engine::GlContext& context,
                          const std::string& title) {
  measureFrames(state, world, context, title, [] {});
}

/// Sends the log's lines of `least` and above to stderr, and no other line anywhere.
void logToStderr(engine::Log& log, engine::LogLevel least);

/// A headless world with the game's classes and the shipped content library (its project not yet
/// loaded), the log silent and saved values in memory; silent audio when `silentAudio`.
struct ContentWorld {
  explicit ContentWorld(bool silentAudio = true);

  engine::Log log;
  engine::MemorySettingsStore settings;
  engine::ClassRegistry registry;
  engine::World world;
  std::shared_ptr<engine::ContentLibrary> library;
};

/// The shipped gameplay scene as the level benchmarks play it: the game's classes, the content
/// library, silent audio and a fixed seed, drawn at 1280 x 720 by whatever GL the machine has.
/// The stored level and other saved values can be set between construction and load().
class LevelScene {
 public:
  LevelScene();
  ~LevelScene();
  LevelScene(const LevelScene&) = delete;
  LevelScene& operator=(const LevelScene&) = delete;

  /// Loads the project and the gameplay scene and plays two frames; false, with the benchmark
  /// skipped and told why, when there is no GL context or the scene does not load.
  [[nodiscard]] bool load(benchmark::State& state);
  /// Places `count` enemies, from `templates` in turn, the i-th at `target`'s position plus
  /// `offset(i)`, walking at `target`; returns how many were placed.
  int spawnEnemies(std::span<const char* const> templates, engine::GameObject& target, int count,
                   const std::function<engine::Vec3(int)>& offset);
  /// A second of frames before the measured ones, each presented: meshes, shaders and paths
  /// are made.
  void warmUp();
  /// Reports enemies_spawned (`spawned`), enemies_alive_at_end and the last frame's
  /// mesh_instances.
  void reportScene(benchmark::State& state, int spawned);
  /// With LC_BENCH_FRAME_DIR set, draws the last frame once more and writes it there as
  /// `name`.png, to compare how builds draw the same frame.
  void saveLastFrame(const std::string& name);

  engine::Log log;
  engine::ClassRegistry registry;
  engine::World world;
  std::unique_ptr<engine::GlContext> context;
  engine::Renderer& renderer;
  std::shared_ptr<engine::ContentLibrary> library;

 private:
  bool attached_ = false;
};

}  // namespace bench
