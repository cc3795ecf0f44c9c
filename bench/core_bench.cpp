// Engine core figures: object churn, one frame of many components, routine throughput.
#include <benchmark/benchmark.h>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace {

class Spinner final : public engine::Component {
  LC_COMPONENT(Spinner)

 public:
  static void describe(engine::ClassBuilder<Spinner>& b) { b.field("speed", &Spinner::speed); }
  float speed = 90;
  float angle = 0;
  void onUpdate() override { angle += speed * world().time().deltaTime(); }
};
LC_DEFINE_CLASS(Spinner)

class Waiter final : public engine::Component {
  LC_COMPONENT(Waiter)

 public:
  static void describe(engine::ClassBuilder<Waiter>&) {}
  int done = 0;
  engine::Routine once() {
    co_await engine::nextFrame();
    ++done;
  }
};
LC_DEFINE_CLASS(Waiter)

engine::WorldServices quiet(engine::Log& log) {
  log.clearSinks();
  return {&log, nullptr, nullptr, 1};
}

// Creating and destroying 10,000 objects, each with a component.
void BM_CreateDestroyObjects(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  std::vector<engine::GameObject*> objects(10000);
  for (auto _ : state) {
    for (auto& o : objects) {
      o = &world.createObject("o");
      o->addComponent<Spinner>();
    }
    for (auto* o : objects) world.destroyNow(*o);
    world.runFrame(0.0f);  // frees the destroyed objects
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CreateDestroyObjects)->Unit(benchmark::kMillisecond);

// One frame with 10,000 updating components on 1,000 objects.
void BM_FrameOf10000Components(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  for (int i = 0; i < 1000; ++i) {
    engine::GameObject& o = world.createObject("o");
    for (int k = 0; k < 10; ++k) o.addComponent<Spinner>();
  }
  world.runFrame(1.0f / 60);
  for (auto _ : state) world.runFrame(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameOf10000Components)->Unit(benchmark::kMicrosecond);

// The frame profiler's cost: one scope entered and left (nested two deep, as the frame's are).
void BM_ProfilerScope(benchmark::State& state) {
  engine::FrameProfiler profiler;
  const engine::ProfileScopeId outer = profiler.scope("outer"), inner = profiler.scope("inner");
  for (auto _ : state) {
    engine::ProfileScope a(profiler, outer);
    engine::ProfileScope b(profiler, inner);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ProfilerScope);

// An empty world's frame (the frame order's own cost) with the profiler on (1) and off (0).
void BM_EmptyFrame(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  world.profiler().setEnabled(state.range(0) != 0);
  world.createObject("o").addComponent<Spinner>();
  for (auto _ : state) world.runFrame(1.0f / 60);
}
BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(1);

// Starting 100,000 routines that each wait one frame, and running them to completion.
void BM_StartAndComplete100000Routines(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  Waiter& w = world.createObject("w").addComponent<Waiter>();
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) w.startRoutine(w.once());
    world.runFrame(1.0f / 60);
    world.runFrame(1.0f / 60);  // compacts the finished routines
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_StartAndComplete100000Routines)->Unit(benchmark::kMillisecond);

}  // namespace
