// Navigation figures: building the mesh of a 200 m x 200 m environment (voxelised, and packed
// from the tiles the cache kept), and the crowd of 10, 100 and 1,000 agents chasing a moving
// target across it with the level of detail on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/geometry/geometry_source.h"
#include "engine/navigation/navigation.h"
#include "engine/navigation/navmesh_cache.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace {

using engine::Vec3;

constexpr float kHalfSize = 100;   // the environment spans -100..100 on x and z
constexpr float kBoxSpacing = 20;  // a 4 x 2 x 4 m box every 20 m, 100 of them
constexpr float kFrame = 1.0f / 60.0f;

/// A static box standing in for a static collider.
class BenchBlock final : public engine::Component, public engine::GeometrySource {
  LC_COMPONENT(BenchBlock)

 public:
  static void describe(engine::ClassBuilder<BenchBlock>& b) { b.field("size", &BenchBlock::size); }
  void appendWorldTriangles(engine::MeshData& out) const override {
    out.append(engine::makeBox(size), transform().localToWorld());
  }
  bool isStaticGeometry() const override { return true; }
  Vec3 size{1, 1, 1};
};
LC_DEFINE_CLASS(BenchBlock)

/// The player: drives around a circle and is the navigation focus.
class Runner final : public engine::Component {
  LC_COMPONENT(Runner)

 public:
  static void describe(engine::ClassBuilder<Runner>&) {}
  void onUpdate() override {
    const float a = world().time().time() * 0.05f;  // 2 m/s on a 40 m circle: the horde catches up
    transform().setPosition({40 * std::cos(a), 0, 40 * std::sin(a)});
    engine::NavigationSystem::of(world()).setFocus(transform().position());
  }
};
LC_DEFINE_CLASS(Runner)

/// What the zombie AI does each frame: head for the player.
class Chaser final : public engine::Component {
  LC_COMPONENT(Chaser)

 public:
  static void describe(engine::ClassBuilder<Chaser>&) {}
  void onUpdate() override {
    if (agent && target) (void)agent->SetDestination(target->position());
  }
  engine::Ref<engine::NavMeshAgent> agent;
  engine::Ref<engine::Transform> target;
};
LC_DEFINE_CLASS(Chaser)

engine::WorldServices quiet(engine::Log& log) {
  log.clearSinks();
  return {&log, nullptr, nullptr, 7};
}

bool insideBox(float x, float z) {
  const auto near = [](float v) {
    const float cell = std::fmod(v + kHalfSize, kBoxSpacing) - kBoxSpacing / 2;
    return std::abs(cell) < 3.5f;  // 2 m half box plus the agent radius and a margin
  };
  return near(x) && near(z);
}

engine::NavMeshSurface& buildEnvironment(engine::World& world) {
  engine::GameObject& ground = world.createObject("Ground");
  ground.transform().setPosition({0, -0.5f, 0});
  ground.addComponent<BenchBlock>().size = {2 * kHalfSize, 1, 2 * kHalfSize};
  for (float x = -kHalfSize + kBoxSpacing / 2; x < kHalfSize; x += kBoxSpacing) {
    for (float z = -kHalfSize + kBoxSpacing / 2; z < kHalfSize; z += kBoxSpacing) {
      engine::GameObject& box = world.createObject("Box");
      box.transform().setPosition({x, 1, z});
      box.addComponent<BenchBlock>().size = {4, 2, 4};
    }
  }
  engine::GameObject& env = world.createObject("Environment");
  engine::NavMeshSurface& surface = env.addComponent<engine::NavMeshSurface>();
  surface.buildOnStart = false;
  return surface;
}

// Argument: build threads (0: the machine's cores, up to 8).
void BM_NavMeshBuild(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  engine::NavMeshSurface& surface = buildEnvironment(world);
  surface.buildThreads = static_cast<int32_t>(state.range(0));
  engine::NavMeshCache::of(world).setEnabled(false);  // every build voxelises
  world.runFrame(kFrame);
  for (auto _ : state) {
    if (!surface.Build()) state.SkipWithError("the navigation mesh was not built");
  }
  state.counters["tiles"] = surface.lastBuild().tiles;
  state.counters["polygons"] = surface.lastBuild().polygons;
  state.counters["build_ms"] = surface.lastBuild().milliseconds;
}
BENCHMARK(BM_NavMeshBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same mesh from the tiles the world's cache kept after the first build (a level on an
// environment already played in this run; a later run reads the same tiles from the file).
void BM_NavMeshFromCache(benchmark::State& state) {
  engine::Log log;
  engine::World world(quiet(log));
  engine::NavMeshSurface& surface = buildEnvironment(world);
  world.runFrame(kFrame);
  if (!surface.Build()) state.SkipWithError("the navigation mesh was not built");
  for (auto _ : state) {
    if (!surface.Build() || !surface.lastBuild().fromCache)
      state.SkipWithError("the navigation mesh did not come from the cache");
  }
  state.counters["tiles"] = surface.lastBuild().tiles;
  state.counters["build_ms"] = surface.lastBuild().milliseconds;
}
BENCHMARK(BM_NavMeshFromCache)->Unit(benchmark::kMillisecond)->Iterations(20);

/// `count` zombies spread over the environment chase the player; the steps after `warmUp`
/// frames are timed.
void chase(benchmark::State& state, int count, int warmUp) {
  engine::Log log;
  engine::World world(quiet(log));
  engine::NavMeshSurface& surface = buildEnvironment(world);
  world.runFrame(kFrame);
  if (!surface.Build()) {
    state.SkipWithError("the navigation mesh was not built");
    return;
  }
  engine::GameObject& player = world.createObject("Player");
  player.addComponent<Runner>();
  engine::Random random(11);
  std::vector<engine::NavMeshAgent*> agents;
  for (int i = 0; i < count; ++i) {
    float x, z;
    do {
      x = random.range(-kHalfSize + 2, kHalfSize - 2);
      z = random.range(-kHalfSize + 2, kHalfSize - 2);
    } while (insideBox(x, z));
    engine::GameObject& zombie = world.createObject("Zombie");
    zombie.transform().setPosition({x, 0, z});
    Chaser& chaser = zombie.addComponent<Chaser>();
    agents.push_back(&zombie.addComponent<engine::NavMeshAgent>());
    chaser.agent = agents.back();
    chaser.target = player.transform();
  }
  // Mean distance to the player: shows the crowd really closes in while it is timed.
  const auto meanGap = [&] {
    double sum = 0;
    for (const engine::NavMeshAgent* a : agents)
      sum += glm::distance(a->transform().position(), player.transform().position());
    return sum / static_cast<double>(agents.size());
  };
  // Pairs of agents overlapping by more than a fifth of their size: the crowd's quality.
  const auto overlaps = [&] {
    int pairs = 0;
    for (size_t i = 0; i < agents.size(); ++i)
      for (size_t j = i + 1; j < agents.size(); ++j)
        pairs += glm::distance(agents[i]->transform().position(),
                               agents[j]->transform().position()) < 0.8f;
    return pairs;
  };
  for (int i = 0; i < warmUp; ++i) world.runFrame(kFrame);
  const double gapBefore = meanGap();

  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    world.runFrame(kFrame);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const engine::NavigationSystem& nav = engine::NavigationSystem::of(world);
  state.counters["ms_per_step"] = 1000.0 * seconds / static_cast<double>(state.iterations());
  state.counters["on_mesh"] = nav.crowdAgentCount();
  state.counters["full_quality"] = nav.fullQualityAgentCount();
  state.counters["gap_before_m"] = gapBefore;
  state.counters["gap_after_m"] = meanGap();
  state.counters["overlapping_pairs"] = overlaps();
}

// The chase from the start: everyone placed and given a path in the first two seconds.
void BM_NavCrowd(benchmark::State& state) { chase(state, static_cast<int>(state.range(0)), 120); }
BENCHMARK(BM_NavCrowd)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(900);

// A minute later, when the horde has caught up and packs around the player: the dense case.
void BM_NavCrowdCaughtUp(benchmark::State& state) {
  chase(state, static_cast<int>(state.range(0)), 3600);
}
BENCHMARK(BM_NavCrowdCaughtUp)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(900);

}  // namespace
