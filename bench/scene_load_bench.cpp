// What the scene loads of a campaign cost, outside any frame: the first load of the menu, the
// gameplay scene and a level's scenery (the content read from its files, then instantiated),
// and the same loads again (the prototypes kept, instantiation alone). Headless: no window and
// no sound output, as in a bot run. Then what preparing the clips of those loads costs, on one
// thread and shared among threads. A report, never a pass or fail.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/scene/scene_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SceneLoads(benchmark::State& state) {
  struct Step {
    const char* counter;
    const char* scene;
    engine::LoadMode mode;
    double ms = 0;
  };
  Step steps[] = {
      {"first_menu_ms", "MainMenu", engine::LoadMode::Single},
      {"first_gameplay_ms", "GamePlay", engine::LoadMode::Single},
      {"first_level_ms", "ZE_1", engine::LoadMode::Additive},
      {"again_menu_ms", "MainMenu", engine::LoadMode::Single},
      {"again_gameplay_ms", "GamePlay", engine::LoadMode::Single},
      {"again_level_ms", "ZE_1", engine::LoadMode::Additive},
  };
  int64_t runs = 0;
  for (auto _ : state) {
    bench::ContentWorld content;
    engine::World& world = content.world;
    if (!content.library->loadProject()) {
      state.SkipWithError("the content project cannot be loaded");
      return;
    }
    for (Step& s : steps) {
      const auto start = Clock::now();
      if (!world.scenes().loadSceneNow(s.scene, s.mode)) {
        state.SkipWithError("a scene cannot be loaded");
        return;
      }
      s.ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    ++runs;
  }
  for (const Step& s : steps)
    state.counters[s.counter] = s.ms / static_cast<double>(std::max<int64_t>(runs, 1));
}
BENCHMARK(BM_SceneLoads)->Unit(benchmark::kMillisecond)->Iterations(5);

// The clips the content brings on the gameplay scene's first load, prepared (decoded and
// synthesised) as the audio system does in the second frame after it: on one thread, and on
// the threads AudioClip::prepareAll takes by default.
void BM_ClipPreparation(benchmark::State& state) {
  double oneThread = 0, shared = 0;
  size_t clipCount = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    bench::ContentWorld content(/*silentAudio=*/false);
    engine::ContentLibrary* library = content.library.get();
    if (!library->loadProject() || !library->sceneRoots("GamePlay") ||
        !library->sceneRoots("MainMenu")) {
      state.SkipWithError("the content cannot be loaded");
      return;
    }
    // Every clip is read twice, once each way: copies made before either.
    std::vector<std::unique_ptr<engine::AudioClip>> copies[2];
    for (const std::string& path : library->loadedAssets())
      if (const auto* clip = library->asset<engine::AudioClip>(path))
        for (auto& list : copies) {
          list.push_back(std::make_unique<engine::AudioClip>());
          list.back()->file = clip->file;
          list.back()->recipe = clip->recipe;
          list.back()->setAssetPath(path);
        }
    clipCount = copies[0].size();
    for (int way = 0; way < 2; ++way) {
      std::vector<engine::AudioClip*> clips;
      for (const auto& c : copies[way]) clips.push_back(c.get());
      const auto start = Clock::now();
      engine::AudioClip::prepareAll(clips, library->root(), content.log, way == 0 ? 1 : 0);
      (way == 0 ? oneThread : shared) +=
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    ++runs;
  }
  const double n = static_cast<double>(std::max<int64_t>(runs, 1));
  state.counters["clips"] = static_cast<double>(clipCount);
  state.counters["one_thread_ms"] = oneThread / n;
  state.counters["shared_ms"] = shared / n;
}
BENCHMARK(BM_ClipPreparation)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
