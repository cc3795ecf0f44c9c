// Rendering figures: the showcase scene with 50 walking capsule figures at 1280 x 720, drawn by
// whatever GL the machine has (llvmpipe on the build machines stands in for a low-end phone's
// GPU). Reports the p50 and p99 frame times; the goal is 60 frames per second.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "bench_support.h"
#include "engine/content/content_library.h"
#include "engine/reflect/class_builder.h"
#include "engine/reflect/engine_classes.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world_internal.h"

#if __has_include("engine/ui/ui.h")
#include "engine/ui/ui.h"
// Set only when the UI header exists, so the benchmark still compiles without it and just leaves
// out the UI classes.
#define LC_BENCH_HAS_UI 1
#endif

namespace {

// Walks a circle around where it started, turning to face the way it goes.
class Walker final : public engine::Component {
  LC_COMPONENT(Walker)

 public:
  static void describe(engine::ClassBuilder<Walker>&) {}
  // The starting position becomes the circle's centre, so a figure must be placed before it
  // starts. Its first update then moves it out to the 0.8 m radius.
  void onStart() override { centre = transform().position(); }
  void onUpdate() override {
    phase += world().time().deltaTime() * speed;
    const float r = 0.8f;
    transform().setPosition(centre + engine::Vec3(std::sin(phase) * r, 0, std::cos(phase) * r));
    // The path's direction is (cos, -sin) of the phase on x and z, which is a yaw of phase + 90
    // degrees: at phase 0 the figure heads along +x. The last angle sways it by up to 6 degrees,
    // three times a circle.
    transform().setEulerAngles({0, glm::degrees(phase) + 90, std::sin(phase * 3) * 6});
  }
  engine::Vec3 centre{0};
  float phase = 0;
  float speed = 1;
};
LC_DEFINE_CLASS(Walker)

void BM_RenderShowcase50(benchmark::State& state) {
  engine::Log log;
  bench::logToStderr(log, engine::LogLevel::Warning);
  engine::World world(engine::WorldServices{&log, nullptr, nullptr, 1});
  // With vsync off, the swap does not wait for the display, which would round up the frame times.
  auto context = engine::GlContext::create({.vsync = false}, log);
  engine::Renderer& renderer = engine::Renderer::of(world);
  if (!context || !renderer.attachContext(context->isGles())) {
    state.SkipWithError("no GL context");
    return;
  }
  engine::ClassRegistry registry;
  engine::registerEngineClasses(registry);
  engine::registerRenderClasses(registry);
#ifdef LC_BENCH_HAS_UI
  engine::registerUiClasses(registry);
#endif
  auto lib = std::make_shared<engine::ContentLibrary>(world, registry, bench::contentDir());
  world.setService(lib);
  if (!lib->loadProject() || !lib->sceneRoots("Showcase")) {
    state.SkipWithError("the showcase scene cannot be loaded");
    return;
  }
  // The callback dereferences the scene roots without a test, relying on the check just above. It
  // captures `lib` by reference, so it must not run after this function returns.
  engine::WorldInternal::registerScene(
      world.scenes(), "Showcase", [&](engine::World&) { return *lib->sceneRoots("Showcase"); });
  if (!world.scenes().loadScene("Showcase")) {
    state.SkipWithError("the showcase scene cannot be loaded");
    return;
  }
  // This frame runs before the figures exist and outside the timed loop, so its cost stays out of
  // the results.
  world.runFrame(1.0f / 60);

  engine::GameObject& proto = world.createPrototype("Figure");
  proto.addComponent<engine::MeshFilter>().primitive = engine::PrimitiveType::Capsule;
  proto.addComponent<engine::MeshRenderer>().material().color = {0.45f, 0.55f, 0.35f, 1};
  proto.addComponent<Walker>();
  for (int i = 0; i < 50; ++i) {
    // Five rows of ten, centred on x: i = 23 stands at x = 3 * 1.6 - 7.2 = -2.4 and z = 4 + 2 *
    // 4.5 = 13.
    const engine::Vec3 at(static_cast<float>(i % 10) * 1.6f - 7.2f, 1,
                          4 + static_cast<float>(i / 10) * 4.5f);
    engine::GameObject* f = world.instantiate(proto, at, engine::Quat(1, 0, 0, 0));
    // Seven speeds from 0.6 to 0.9, so neighbours in a row drift out of step.
    f->getComponent<Walker>()->speed = 0.6f + 0.05f * static_cast<float>(i % 7);
    f->getComponent<engine::MeshRenderer>()->material().color = {
        0.35f + 0.01f * static_cast<float>(i), 0.55f, 0.35f, 1};
  }

  engine::FrameTimeRecorder frames;
  int particles = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    world.runFrame(1.0f / 60);  // logic, then the renderer draws in lateFrame
    // Waits until GL has finished drawing, otherwise the time would cover little more than issuing
    // the commands.
    glFinish();
    context->swap();
    frames.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The peak over the run is kept here, while the draw calls and mesh instances below are read
    // once, after the last frame.
    particles = std::max(particles, renderer.stats().particles);
  }
  const engine::RenderStats& s = renderer.stats();
  bench::reportFrameTimes(state, frames);
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["mesh_instances"] = s.meshInstances;
  state.counters["max_particles"] = particles;
  // The context was declared after the world and is destroyed before it, so the renderer lets go
  // of it while it still exists.
  renderer.detachContext();
}
// A fixed 600 frames leaves about six above the p99. Real time is used because the CPU time of the
// main thread would miss drawing done on other threads.
BENCHMARK(BM_RenderShowcase50)->Unit(benchmark::kMillisecond)->Iterations(600)->UseRealTime();

}  // namespace
