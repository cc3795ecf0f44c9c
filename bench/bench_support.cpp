/*
 * Sets up the worlds the benchmarks run in and records where each frame's time goes. One world is
 * headless with a silent log; the level scene adds a GL context and is used in order: construct,
 * load, place enemies, warm up, measure, report. The timeline keeps running totals from the
 * profiler and the kernel and writes the difference between two readings as one line per frame, so
 * every frame depends on the reading before it.
 */
#include "bench_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/scene/scene_manager.h"
#include "game/enemies/zombie_ai.h"
#include "game/register.h"

namespace bench {

// The old sinks go first, so this one is the only output left. The sink keeps its own copy of
// `least`, as it outlives this call, and prints with an explicit length because a string_view need
// not end in a null.
void logToStderr(engine::Log& log, engine::LogLevel least) {
  log.clearSinks();
  log.addSink([least](engine::LogLevel level, std::string_view m) {
    if (level >= least) fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
  });
}

namespace {
// The log quiet but for errors before the world that writes to it is made.
engine::Log& errorsOnly(engine::Log& log) {
  logToStderr(log, engine::LogLevel::Error);
  return log;
}
}  // namespace

namespace {
// Returns the log it was given so that it can be called inside a constructor's initializer list,
// before the world receives the log.
engine::Log& silent(engine::Log& log) {
  log.clearSinks();
  return log;
}
}  // namespace

// Members are initialized in the order of their declaration, so `log` and `settings` must stay
// declared before `world`, which gets pointers to both.
ContentWorld::ContentWorld(bool silentAudio)
    : world(engine::WorldServices{&silent(log), &settings, nullptr, 1}) {
  game::registerClasses(registry);
  library = std::make_shared<engine::ContentLibrary>(world, registry, contentDir());
  world.setService(library);
  if (silentAudio) engine::AudioSystem::create(world, {engine::AudioDeviceMode::None});
}

LevelScene::LevelScene()
    : world(engine::WorldServices{&errorsOnly(log), nullptr, nullptr, 7}),
      context(engine::GlContext::create({.vsync = false}, log)),
      renderer(engine::Renderer::of(world)) {
  game::registerClasses(registry);
  // A null context ends the test before it is dereferenced. On failure `library` stays null, which
  // is why load() checks `attached_` first.
  attached_ = context && renderer.attachContext(context->isGles());
  if (!attached_) return;
  library = std::make_shared<engine::ContentLibrary>(world, registry, contentDir());
  world.setService(library);
  engine::AudioSystem::create(world, {engine::AudioDeviceMode::None});
}

LevelScene::~LevelScene() {
  // The destructor's body runs before any member is destroyed, so the context and the world that
  // owns the renderer still exist here.
  if (attached_) renderer.detachContext();
}

bool LevelScene::load(benchmark::State& state) {
  if (!attached_) {
    state.SkipWithError("no GL context (run under Xvfb)");
    return false;
  }
  if (!library->loadProject() || !world.scenes().loadScene("GamePlay")) {
    state.SkipWithError("the gameplay scene cannot be loaded");
    return false;
  }
  for (int i = 0; i < 2; ++i) world.runFrame(1.0f / 60);
  return true;
}

// `templates` must not be empty when `count` is above zero, since its size is the divisor that
// picks the template: with two templates, five enemies use 0, 1, 0, 1, 0. load() must have
// succeeded, as the library is used unchecked. An enemy that cannot be made is skipped, leaving
// its offset empty, and is not counted.
int LevelScene::spawnEnemies(std::span<const char* const> templates, engine::GameObject& target,
                             int count, const std::function<engine::Vec3(int)>& offset) {
  const engine::Vec3 base = target.transform().position();
  int spawned = 0;
  for (int i = 0; i < count; ++i) {
    engine::GameObject* proto =
        library->templateRoot(templates[static_cast<size_t>(i) % templates.size()]);
    if (!proto) continue;
    engine::GameObject* zombie =
        world.instantiate(*proto, base + offset(i), proto->transform().rotation());
    if (!zombie) continue;
    // An object without this controller is still placed and counted, but gets no target.
    if (auto* ai = zombie->getComponent<game::ZombieAiController>()) ai->targetToFollow = &target;
    ++spawned;
  }
  return spawned;
}

void LevelScene::warmUp() {
  // Presented as the measured frames are: frames drawn and never finished pile up in the
  // driver, and the first measured frame would wait for all of them.
  for (int i = 0; i < 60; ++i) {
    world.runFrame(1.0f / 60);
    glFinish();
    context->swap();
  }
}

// Counts living enemies in the whole world, not just those from spawnEnemies, so the figure can
// exceed `spawned` if the scene adds its own.
void LevelScene::reportScene(benchmark::State& state, int spawned) {
  int alive = 0;
  for (game::ZombieAiController* z : world.findObjectsOfType<game::ZombieAiController>())
    alive += z->isAlvie() ? 1 : 0;
  state.counters["enemies_spawned"] = spawned;
  state.counters["enemies_alive_at_end"] = alive;
  state.counters["mesh_instances"] = renderer.stats().meshInstances;
}

void LevelScene::saveLastFrame(const std::string& name) {
  const char* dir = std::getenv("LC_BENCH_FRAME_DIR");
  if (!dir) return;
  // A swap leaves the back buffer undefined, so the frame is drawn again before its pixels are
  // read.
  renderer.render();
  engine::PixelImage image;
  const std::string file = std::string(dir) + "/" + name + ".png";
  if (!renderer.readPixels(image) || !engine::savePng(file, image))
    fprintf(stderr, "the frame cannot be written to %s\n", file.c_str());
}

FrameTimeline::FrameTimeline() : lap_(std::chrono::steady_clock::now()) {
  const char* path = std::getenv("LC_BENCH_TIMELINE");
  // An empty value counts as unset; `file_` then stays null and on() is false.
  if (!path || !*path) return;
  file_ = std::fopen(path, "w");
  if (!file_) {
    fprintf(stderr, "the frame timeline cannot be written to %s\n", path);
    return;
  }
  std::fprintf(file_,
               "frame,frame_ms,run_frame_ms,gl_submission_ms,gpu_finish_ms,swap_ms,cpu_ms,"
               "triangles,draw_calls,particles,ui_draws,programs_linked,main_run_ms,main_wait_ms,"
               "driver_run_ms,driver_wait_ms,raster_run_ms,raster_wait_ms,other_run_ms,"
               "other_wait_ms\n");
  // The baseline for the first frame's differences.
  readThreads(last_);
}

FrameTimeline::~FrameTimeline() {
  if (file_) std::fclose(file_);
}

// Each call also restarts the clock, so successive laps split a frame without gaps. A caller drops
// a stretch by ignoring the result, as measureFrames does after `afterFrame`.
double FrameTimeline::lap() {
  const auto now = std::chrono::steady_clock::now();
  const double ms = 1000.0 * std::chrono::duration<double>(now - lap_).count();
  lap_ = now;
  return ms;
}

void FrameTimeline::readThreads(Group (&out)[4]) const {
  // Cleared first because the figures below are summed into the groups; they stay zero if the task
  // folder cannot be opened.
  for (Group& g : out) g = {};
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  const pid_t self = getpid();
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    char path[320], comm[64] = {};
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
    // A thread may end between the listing and this read, so a file that fails to open leaves an
    // empty name and zero times.
    if (std::FILE* f = std::fopen(path, "r")) {
      if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
      std::fclose(f);
    }
    long long run = 0, wait = 0;
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", e->d_name);
    if (std::FILE* f = std::fopen(path, "r")) {
      if (std::fscanf(f, "%lld %lld", &run, &wait) != 2) run = wait = 0;
      std::fclose(f);
    }
    // Mesa names its threads: "llvmpipe-N" rasterise, "<program>:gl0" runs the GL calls the
    // main thread queued (its vertex work too).
    const int group = std::atoi(e->d_name) == self             ? 0
                      : std::strstr(comm, ":gl") != nullptr    ? 1
                      : std::strncmp(comm, "llvmpipe", 8) == 0 ? 2
                                                               : 3;
    // The main thread is recognized by its id, which on Linux equals the process id, and is tested
    // before any name. A thread called "llvmpipe-3" goes to group 2, an unknown name to group 3.
    out[group].runNs += run;
    out[group].waitNs += wait;
  }
  closedir(tasks);
}

// Call only while on() is true, as the file is written unchecked. Fills in `steps[2]` itself,
// which is why the array is not const.
void FrameTimeline::add(double (&steps)[5], double cpuMs, const engine::FrameProfiler& profiler,
                        const engine::RenderStats& stats) {
  int64_t submission = 0;
  for (const engine::ProfileRow& r : profiler.run().rows)
    if (r.name == "GL submission") submission += r.figures.totalNs;
  // The profiler's total covers the whole run, so the frame's share is the growth since the last
  // call: from 5,000,000 to 8,000,000 ns gives 3 ms.
  steps[2] = 1e-6 * static_cast<double>(submission - submissionNs_);
  submissionNs_ = submission;
  Group now[4];
  readThreads(now);
  // The order of values here and in the loop below must match the header line written by the
  // constructor.
  std::fprintf(file_, "%lld,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%lld,%d,%d,%d,%d",
               static_cast<long long>(frame_++), steps[0], steps[1], steps[2], steps[3], steps[4],
               cpuMs, static_cast<long long>(stats.triangles), stats.drawCalls, stats.particles,
               stats.uiDraws, stats.programsLinked);
  for (int g = 0; g < 4; ++g)
    std::fprintf(file_, ",%.3f,%.3f", 1e-6 * static_cast<double>(now[g].runNs - last_[g].runNs),
                 1e-6 * static_cast<double>(now[g].waitNs - last_[g].waitNs));
  std::fprintf(file_, "\n");
  for (int g = 0; g < 4; ++g) last_[g] = now[g];
}

}  // namespace bench
