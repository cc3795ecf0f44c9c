// The main menu's first frame in a window, with the whole menu: its panels, the gun strip and
// the eleven guns' models. Two figures:
// - BM_MenuFirstFrameInProcess: from an empty world to the first frame swapped, in parts (the
//   game's classes and content project, the menu scene, the window and its GL context, the first
//   frame with its shaders and meshes uploaded);
// - BM_MenuFirstFrameOfTheGame: the game itself started as a process (lastconvoy --scene
//   MainMenu) until its log says the first frame is shown, so the process start, SDL and the
//   saved progress are in it too.
// The goal is 0.2 s on the build machines (llvmpipe under Xvfb). A report, never a pass or fail.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "engine/content/content_library.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void BM_MenuFirstFrameInProcess(benchmark::State& state) {
  double content = 0, scene = 0, window = 0, frame = 0, total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bench::ContentWorld game;
    engine::World& world = game.world;
    if (!game.library->loadProject()) {
      state.SkipWithError("the content project cannot be loaded");
      return;
    }
    auto t = Clock::now();
    content += std::chrono::duration<double, std::milli>(t - start).count();
    if (!world.scenes().loadSceneNow("MainMenu")) {
      state.SkipWithError("the menu scene cannot be loaded");
      return;
    }
    scene += msSince(t);
    t = Clock::now();
    auto context = engine::GlContext::create({.visible = true, .vsync = false}, game.log);
    engine::Renderer& renderer = engine::Renderer::of(world);
    if (!context || !renderer.attachContext(context->isGles())) {
      state.SkipWithError("no GL context");
      return;
    }
    window += msSince(t);
    t = Clock::now();
    world.runFrame(1.0f / 60);  // the frame's logic, then the renderer draws in its lateFrame
    glFinish();
    context->swap();
    frame += msSince(t);
    total += msSince(start);
    ++runs;
    renderer.detachContext();
  }
  const double n = static_cast<double>(std::max<int64_t>(runs, 1));
  state.counters["content_ms"] = content / n;
  state.counters["scene_ms"] = scene / n;
  state.counters["window_ms"] = window / n;
  state.counters["first_frame_ms"] = frame / n;
  state.counters["total_ms"] = total / n;
}
BENCHMARK(BM_MenuFirstFrameInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

// The game's executable beside this benchmark's build folder.
std::filesystem::path gameExecutable() {
  if (const char* p = std::getenv("LC_GAME")) return p;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "src" / "app" / "lastconvoy";
}

void BM_MenuFirstFrameOfTheGame(benchmark::State& state) {
  const std::filesystem::path game = gameExecutable();
  if (!std::filesystem::exists(game)) {
    state.SkipWithError("the game's executable is not built (or set LC_GAME)");
    return;
  }
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("lc_menu_bench_" + std::to_string(::getpid()));
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(data);  // a fresh installation every time
    const std::string command = "\"" + game.string() +
                                "\" --scene MainMenu --frames 3 --data-dir \"" + data.string() +
                                "\" --content-dir \"" + bench::contentDir().string() + "\" 2>&1";
    const auto start = Clock::now();
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) {
      state.SkipWithError("cannot start the game");
      return;
    }
    double shownAt = -1;
    char line[4096];
    while (std::fgets(line, sizeof line, out))
      if (shownAt < 0 && std::string(line).find("window: first frame shown") != std::string::npos)
        shownAt = msSince(start);
    const int status = ::pclose(out);
    if (shownAt < 0 || status != 0) {
      state.SkipWithError("the game showed no frame (no display?)");
      std::filesystem::remove_all(data);
      return;
    }
    total += shownAt;
    ++runs;
  }
  std::filesystem::remove_all(data);
  state.counters["first_frame_ms"] = total / static_cast<double>(std::max<int64_t>(runs, 1));
}
BENCHMARK(BM_MenuFirstFrameOfTheGame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
