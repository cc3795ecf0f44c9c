// Physics figures: ray casts against a scene of many colliders, and a pile of falling bodies.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/random.h"
#include "engine/physics/physics.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace {

// The returned services point at `log`, so a caller declares the log before the world and it
// outlives it.
engine::WorldServices quiet(engine::Log& log) {
  log.clearSinks();
  return {&log, nullptr, nullptr, 7};
}

/// 500 colliders (boxes, spheres, capsules; a fifth of them on bodies) over 100 x 100 m.
void buildCollidersScene(engine::World& world) {
  // The layout comes from the world's own generator, and BM_Raycast goes on drawing its rays from
  // the same one, so adding or removing a draw here changes the rays as well.
  engine::Random& r = world.random();
  auto& ground = world.createObject("Ground").addComponent<engine::BoxCollider>();
  ground.size = {100, 1, 100};
  // The slab is 1 m thick and centred at -0.5, which puts its top at y = 0.
  ground.transform().setPosition({0, -0.5f, 0});
  // Counting starts at 1 because the ground is the first of the 500 colliders.
  for (int i = 1; i < 500; ++i) {
    engine::GameObject& o = world.createObject("Thing");
    const float x = r.range(-50.0f, 50.0f), y = r.range(0.0f, 4.0f), z = r.range(-50.0f, 50.0f);
    o.transform().setPosition({x, y, z});
    o.transform().setEulerAngles({0, r.range(0.0f, 360.0f), 0});
    switch (i % 3) {
      case 0: o.addComponent<engine::BoxCollider>().size = {r.range(0.5f, 3.0f), 2, 1}; break;
      case 1: o.addComponent<engine::SphereCollider>().radius = r.range(0.3f, 1.5f); break;
      default: o.addComponent<engine::CapsuleCollider>(); break;
    }
    // Multiples of 5 from 5 to 495 give 99 bodies. As 3 and 5 share no factor, they cover all
    // three shapes: 5 is a capsule, 10 a sphere, 15 a box. Being kinematic, they do not fall.
    if (i % 5 == 0) o.addComponent<engine::Rigidbody>().isKinematic = true;
  }
  world.runFrame(engine::Time::kFixedDeltaTime);
}

// 10,000 ray casts (nearest hit) against 500 colliders; the time is per 10,000 casts.
void BM_Raycast(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  buildCollidersScene(world);
  engine::PhysicsWorld& physics = engine::PhysicsWorld::of(world);
  struct Ray {
    engine::Vec3 origin, direction;
  };
  // The rays are drawn before the timed loop, so it measures casting alone, and each iteration
  // repeats the same 10,000.
  std::vector<Ray> rays(10000);
  engine::Random& r = world.random();
  for (Ray& ray : rays) {
    ray.origin = {r.range(-50.0f, 50.0f), r.range(0.5f, 2.5f), r.range(-50.0f, 50.0f)};
    ray.direction = {r.range(-1.0f, 1.0f), r.range(-0.2f, 0.1f), r.range(-1.0f, 1.0f)};
  }
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Ray& ray : rays) {
      engine::RaycastHit hit;
      hits += physics.raycast(ray.origin, ray.direction, 50, engine::LayerMask{}, hit) ? 1 : 0;
    }
  }
  state.counters["hit_share"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * rays.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.size()));
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

// 1,000 boxes and spheres dropped in columns onto a ground, piling for 600 steps (12 s); the
// "step" counter is the time per physics step.
void BM_RigidBodies(benchmark::State& state) {
  constexpr int kSteps = 600;
  int sleeping = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::Log log;
    // Held by pointer so that the world can be destroyed while the timer is paused, not at the end
    // of the scope.
    auto world = std::make_unique<engine::World>(quiet(log));
    auto& ground = world->createObject("Ground").addComponent<engine::BoxCollider>();
    ground.size = {60, 1, 60};
    ground.transform().setPosition({0, -0.5f, 0});
    std::vector<engine::Rigidbody*> bodies;
    for (int i = 0; i < 1000; ++i) {
      engine::GameObject& o = world->createObject("Body");
      const int column = i % 100, level = i / 100;
      // Layers of 10 x 10 bodies: i = 237 is column 37 on level 2, at x = 7 * 1.6 - 8 = 3.2, y =
      // 3.4, z = 3 * 1.6 - 8 = -3.2. Odd levels shift by 0.1 in x, so the bodies do not stack
      // exactly.
      o.transform().setPosition({(column % 10) * 1.6f - 8 + 0.1f * (level % 2), 1 + level * 1.2f,
                                 (column / 10) * 1.6f - 8});
      o.transform().setEulerAngles({11.0f * level, 17.0f * column, 0});
      // A column number has the same parity as i, so a column holds only boxes or only spheres.
      if (i % 2 == 0)
        o.addComponent<engine::BoxCollider>();
      else
        o.addComponent<engine::SphereCollider>();
      bodies.push_back(&o.addComponent<engine::Rigidbody>());
    }
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) world->runFrame(engine::Time::kFixedDeltaTime);
    state.PauseTiming();
    // Cleared each time, so the counter describes the last pile only. The count must come before
    // the reset, which destroys the bodies the pointers refer to.
    sleeping = 0;
    for (const engine::Rigidbody* rb : bodies) sleeping += rb->isSleeping() ? 1 : 0;
    world.reset();
    state.ResumeTiming();
  }
  // A rate is steps divided by time, and inverting it gives time per step: 1,200 steps in 6 s
  // would report 0.005 s.
  state.counters["step"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kSteps),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["asleep_at_end"] = sleeping;
}
BENCHMARK(BM_RigidBodies)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
