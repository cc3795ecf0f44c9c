// AnimationSystem: the per-world list of enabled animators and clip players, evaluated once per
// frame after onUpdate and the routines.
#include <algorithm>
#include <typeinfo>

#include "engine/animation/animation.h"
#include "engine/reflect/class_builder.h"

namespace engine {

AnimationSystem& AnimationSystem::of(World& world) {
  AnimationSystem& s = world.service<AnimationSystem>();
  if (!s.world_) {
    s.world_ = &world;
    world.addSubsystem(s);
  }
  return s;
}

AnimationSystem::~AnimationSystem() {
  // Services go before the world's subsystem list, so the world can still be told.
  if (world_) world_->removeSubsystem(*this);
}

void AnimationSystem::add(Component& c, void (*evaluate)(Component&, float), size_t& slot) {
  if (slot != SIZE_MAX) return;
  slot = entries_.size();
  entries_.push_back({&c, evaluate, &slot});
}

void AnimationSystem::remove(size_t& slot) {
  if (slot >= entries_.size() || entries_[slot].slot != &slot) {
    slot = SIZE_MAX;
    return;
  }
  // Leaves a hole, so a removal during evaluation keeps the order of the others.
  entries_[slot] = {nullptr, nullptr, nullptr};
  slot = SIZE_MAX;
  ++holes_;
}

void AnimationSystem::compact() {
  if (holes_ == 0 || evaluating_) return;
  size_t out = 0;
  for (const Entry& e : entries_) {
    if (!e.component) continue;
    *e.slot = out;
    entries_[out++] = e;
  }
  entries_.resize(out);
  holes_ = 0;
}

size_t AnimationSystem::activeCount() const { return entries_.size() - holes_; }

void AnimationSystem::afterUpdate(World& world) {
  const float dt = world.time().deltaTime();
  const float unscaled = world.time().unscaledDeltaTime();
  // Time scale 0 holds everything still, except animators that follow real time.
  if (!(dt > 0) && !(unscaled > 0)) return;
  compact();
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{evaluating_};
  evaluating_ = true;
  // Players enabled during this pass (by an event) start with the next frame.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    const Entry e = entries_[i];
    if (!e.component || e.component->isDestroyed()) continue;
    const auto* animator = typeid(*e.component) == typeid(Animator)  // final: no cast needed
                               ? static_cast<const Animator*>(e.component)
                               : nullptr;
    const float step = animator && animator->unscaledTime ? unscaled : dt;
    if (step > 0) e.evaluate(*e.component, step);
  }
}

void AnimationSystem::warnOnce(const std::string& key, std::string_view message) {
  auto it = std::lower_bound(warned_.begin(), warned_.end(), key);
  if (it != warned_.end() && *it == key) return;
  warned_.insert(it, key);
  if (world_) world_->log().warning(message);
}

void registerAnimationClasses(ClassRegistry& registry) {
  registry.add<Animator>();
  registry.add<Animation>();
  registry.add<AnimationClip>();
  registry.add<AnimatorController>();
}

}  // namespace engine
