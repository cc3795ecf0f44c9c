// Animation figures: one frame of 1,000 zombie-like animators (three looping states with five
// tracks each, a step event, triggers switching states with quarter-second cross-fades).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace {

// Times the simulation of a thousand small object trees whose animators share one controller and
// its three looping clips. A rig builds the clips and the controller once, the benchmark builds
// the trees in a headless world, and each timed iteration sets triggers on a few animators and
// then runs one frame. The clips' events end up in a counting component, and its total is checked
// after the timing to show that the animation really played.
class Footsteps final : public engine::Component {
  LC_COMPONENT(Footsteps)

 public:
  static void describe(engine::ClassBuilder<Footsteps>& b) { b.message("Step", &Footsteps::Step); }
  int steps = 0;
  void Step() { ++steps; }
};
LC_DEFINE_CLASS(Footsteps)

/// Clips and a controller that outlive the world that uses them.
struct ZombieRig {
  std::vector<std::unique_ptr<engine::AnimationClip>> clips;
  engine::AnimatorController controller;

  engine::AnimationClip* loop(const std::string& name, float swing) {
    auto c = std::make_unique<engine::AnimationClip>();
    c->setAssetPath("bench/" + name);
    c->length = 1;
    c->loop = true;
    const auto key = [](float t, engine::Vec3 v) {
      return engine::AnimationKey{t, engine::AnimationValue::vec3(v)};
    };
    // These paths must match the objects BM_Animators creates below each zombie. Every track
    // starts and ends at zero, so the loop has no jump where it wraps.
    for (const char* limb :
         {"Hips", "Hips/Spine", "Hips/Spine/Head", "Hips/LeftLeg", "Hips/RightLeg"})
      c->tracks.push_back({limb,
                           "localEulerAngles",
                           {key(0, {0, 0, 0}), key(0.5f, {swing, 0, 0}), key(1, {0, 0, 0})}});
    c->events = {{0.5f, "Step", {}}};
    clips.push_back(std::move(c));
    // The pointer stays valid while more clips are added: a growing vector moves the owning
    // pointers, not the clips.
    return clips.back().get();
  }

  ZombieRig() {
    using T = engine::AnimatorParameterType;
    using M = engine::AnimatorConditionMode;
    controller.parameters = {
        {"walk", T::Trigger, {}}, {"run", T::Trigger, {}}, {"idle", T::Trigger, {}}};
    controller.states = {
        {"Idle", loop("Idle", 5), 1}, {"Walk", loop("Walk", 30), 1}, {"Run", loop("Run", 60), 1}};
    controller.transitions = {{"Any", "Walk", {{"walk", M::If, 0}}, false, 0, 0.25f},
                              {"Any", "Run", {{"run", M::If, 0}}, false, 0, 0.25f},
                              {"Any", "Idle", {{"idle", M::If, 0}}, false, 0, 0.25f}};
  }
};

void BM_Animators(benchmark::State& state) {
  // Declared before the world so that it is destroyed after it, since the animators point at its
  // controller.
  ZombieRig rig;
  engine::Log log;
  log.clearSinks();
  auto world = std::make_unique<engine::World>(engine::WorldServices{&log, nullptr, nullptr, 1});
  std::vector<engine::Animator*> animators;
  std::vector<Footsteps*> feet;
  for (int i = 0; i < 1000; ++i) {
    engine::GameObject& z = world->createObject("Zombie");
    engine::Transform* hips = &world->createObject("Hips", &z.transform()).transform();
    engine::Transform* spine = &world->createObject("Spine", hips).transform();
    world->createObject("Head", spine);
    world->createObject("LeftLeg", hips);
    world->createObject("RightLeg", hips);
    feet.push_back(&z.addComponent<Footsteps>());
    engine::Animator& a = z.addComponent<engine::Animator>();
    a.controller = &rig.controller;
    animators.push_back(&a);
  }
  static const char* kTriggers[] = {"walk", "run", "idle"};
  // Picks both who switches and to what: in frame 0 animators 0, 120 and so on up to 960 get
  // "walk", in frame 120 the same nine get "run", in frame 240 "idle".
  int frame = 0;
  for (auto _ : state) {
    // Each zombie changes state every two seconds (a 120th of them each frame), so about one
    // in eight is cross-fading at any time.
    for (size_t i = frame % 120; i < animators.size(); i += 120)
      animators[i]->SetTrigger(kTriggers[(frame / 120 + i) % 3]);
    world->runFrame(1.0f / 60.0f);
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(animators.size()));
  int steps = 0;
  for (const Footsteps* f : feet) steps += f->steps;
  state.counters["steps"] = steps;
  // The event sits at 0.5 s of a one-second clip, so more than 60 frames must have reached it;
  // shorter runs are not judged.
  if (frame > 60 && steps == 0) state.SkipWithError("the step events never fired");
  world.reset();
}
BENCHMARK(BM_Animators)->Unit(benchmark::kMillisecond);

}  // namespace
