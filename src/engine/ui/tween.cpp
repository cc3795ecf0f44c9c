// Value animation: position shakes over game time.
#include <algorithm>
#include <cmath>

#include "engine/core/saturating.h"
#include "engine/scene/transform.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

// Plays position shakes in two stages: shakePosition computes a list of shrinking offsets up
// front, then afterUpdate moves the target in straight lines between them, relative to a stored
// rest position. The shakes_ list has at most one entry per live transform, and an entry's rest
// position is put back when it ends, is killed or is replaced. Start and elapsed times both use
// the world's game clock.
Vec3 randomUnit(Random& r) {
  for (int i = 0; i < 16; ++i) {
    const Vec3 v{r.range(-1.0f, 1.0f), r.range(-1.0f, 1.0f), r.range(-1.0f, 1.0f)};
    const float len = glm::length(v);
    // Points outside the unit ball are rejected, as the cube's corners would favour diagonals;
    // tiny ones would divide badly.
    if (len > 1e-3f && len <= 1) return v / len;
  }
  return {1, 0, 0};
}

// A unit direction with no component along the axes `mask` leaves out.
Vec3 masked(const Vec3& v, const Vec3& mask, const Vec3& fallback) {
  const Vec3 m = v * mask;
  const float len = glm::length(m);
  return len > 1e-4f ? m / len : fallback;
}

}  // namespace

Tween& Tween::of(World& world) {
  Tween& t = world.service<Tween>();
  // world_ doubles as the registered flag, so the subsystem is added once.
  if (!t.world_) {
    t.world_ = &world;
    world.addSubsystem(t);
  }
  return t;
}

Tween::~Tween() {
  if (world_) world_->removeSubsystem(*this);
}

void Tween::shakePosition(Transform& target, float duration, Vec3 strength, int vibrato,
                          float randomness) {
  // Mid-shake this is a displaced position, so a running shake's stored rest replaces it below;
  // otherwise repeated shakes would drift.
  Vec3 rest = target.localPosition();
  auto it = std::find_if(shakes_.begin(), shakes_.end(),
                         [&](const Shake& s) { return s.target.get() == &target; });
  if (it != shakes_.end()) {  // replace the running shake, from the same rest position
    rest = it->rest;
    shakes_.erase(it);
    target.setLocalPosition(rest);
  }
  // Tested after the replacement, so a zero, negative or NaN duration still ends a running shake.
  if (!(duration > 0) || !std::isfinite(duration)) return;
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(strength[a])) strength[a] = 0;
  randomness = std::isfinite(randomness) ? std::clamp(randomness, 0.0f, 180.0f) : 90.0f;

  Shake s;
  s.target = &target;
  s.rest = rest;
  s.start = world_ ? world_->time().timePrecise() : 0.0;
  s.duration = duration;
  // One point per shake; a long duration from a caller's bad value must not allocate millions.
  constexpr int kMaxPoints = 10000;
  // A vibrato of 10 over 0.5 seconds gives 5 points. A single point is just the final zero, so
  // nothing moves.
  const int count = std::clamp(
      saturatingCast<int>(std::round(static_cast<float>(std::max(vibrato, 1)) * duration)), 1,
      kMaxPoints);
  const Vec3 mask{strength.x != 0 ? 1.0f : 0.0f, strength.y != 0 ? 1.0f : 0.0f,
                  strength.z != 0 ? 1.0f : 0.0f};
  const Vec3 fallback = masked({1, 1, 1}, mask, {1, 0, 0});
  // A shake in a plane turns about the plane's normal; otherwise about random axes.
  const int axes = static_cast<int>(mask.x + mask.y + mask.z);
  Vec3 dir = masked(randomUnit(random_), mask, fallback);
  for (int k = 0; k < count - 1; ++k) {
    // With 5 points the factors are 1, 0.8, 0.6 and 0.4, then the closing zero.
    const float decay = 1.0f - static_cast<float>(k) / static_cast<float>(count);
    s.points.push_back(dir * strength * decay);
    const Vec3 axis = axes == 2 ? Vec3(1, 1, 1) - mask : randomUnit(random_);
    const float angle = random_.range(-randomness, randomness);
    // Reverses, then turns by up to `randomness` degrees; at 0 it swings along one line.
    dir = masked(quatAngleAxis(angle, axis) * -dir, mask, fallback);
  }
  s.points.push_back({0, 0, 0});
  shakes_.push_back(std::move(s));
}

bool Tween::kill(Transform& target) {
  auto it = std::find_if(shakes_.begin(), shakes_.end(),
                         [&](const Shake& s) { return s.target.get() == &target; });
  if (it == shakes_.end()) return false;
  target.setLocalPosition(it->rest);
  shakes_.erase(it);
  return true;
}

bool Tween::isShaking(const Transform& target) const {
  return std::any_of(shakes_.begin(), shakes_.end(),
                     [&](const Shake& s) { return s.target.get() == &target; });
}

void Tween::afterUpdate(World& world) {
  const double now = world.time().timePrecise();
  for (size_t i = 0; i < shakes_.size();) {
    Shake& s = shakes_[i];
    Transform* t = s.target.get();
    const double elapsed = now - s.start;
    if (!t || elapsed >= s.duration) {
      if (t) t->setLocalPosition(s.rest);  // exactly where it started
      // The next entry shifts into slot i, so i stays put.
      shakes_.erase(shakes_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const auto count = static_cast<double>(s.points.size());
    const double segment = s.duration / count;
    // With 5 points over 0.5 seconds, 0.25 elapsed gives k = 2 and frac = 0.5, halfway from
    // points[1] to points[2]. The min guards against rounding past the last point.
    const size_t k = std::min(s.points.size() - 1, static_cast<size_t>(elapsed / segment));
    const float frac = static_cast<float>((elapsed - static_cast<double>(k) * segment) / segment);
    const Vec3 from = k == 0 ? Vec3(0, 0, 0) : s.points[k - 1];
    t->setLocalPosition(s.rest + from + (s.points[k] - from) * frac);
    ++i;
  }
}

}  // namespace engine
