// Particle systems: deterministic emission (rate and bursts per cycle) and motion, simulated in
// the frame update with each system's own generator.
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/content/content_path.h"
#include "engine/core/saturating.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"

// Runs particle systems on the CPU. Each step ages the particles, drops the expired ones, moves
// the rest and then emits new ones from the rate and the bursts. Rate, bursts and the public Emit
// all go through emit, which keeps the count within the limit. While the screen is not shown,
// particles get no position, and unplaced_ remembers this so that the next placed step or emission
// starts by clearing them. Position, size and colour are worked out by index on demand.
LC_ENUM_NAMES(engine::ParticleShapeType, {"Cone", 0}, {"Sphere", 1})
LC_ENUM_NAMES(engine::SimulationSpace, {"Local", 0}, {"World", 1})

namespace engine {

LC_DEFINE_CLASS(ParticleSystem)

namespace {

constexpr float kGravity = 9.81f;
constexpr float kMinimumDuration = 0.001f;
constexpr int kMaximumCyclesPerStep = 1000;  // a huge step on a tiny cycle cannot spin forever

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

void ParticleBurst::describe(ClassBuilder<ParticleBurst>& b) {
  b.field("time", &ParticleBurst::time)
      .atLeast(0)
      .field("count", &ParticleBurst::count)
      .range(0, ParticleSystem::kMaxParticles);
}

void ParticleShape::describe(ClassBuilder<ParticleShape>& b) {
  b.field("type", &ParticleShape::type)
      .field("angle", &ParticleShape::angle)
      .range(0, 90)
      .field("radius", &ParticleShape::radius)
      .atLeast(0);
}

void ColorOverLifetime::describe(ClassBuilder<ColorOverLifetime>& b) {
  b.field("start", &ColorOverLifetime::start).field("end", &ColorOverLifetime::end);
}

void SizeOverLifetime::describe(ClassBuilder<SizeOverLifetime>& b) {
  b.field("start", &SizeOverLifetime::start).field("end", &SizeOverLifetime::end);
}

// These limits do not bind values set from code, so emit, emitOne and step clamp the fields again
// where they use them.
void ParticleSystem::describe(ClassBuilder<ParticleSystem>& b) {
  b.field("duration", &ParticleSystem::duration)
      .positive()
      .atMost(3600)
      .field("loop", &ParticleSystem::loop)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("startLifetime", &ParticleSystem::startLifetime)
      .positive()
      .atMost(3600)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("startSize", &ParticleSystem::startSize)
      .atLeast(0)
      .field("startColor", &ParticleSystem::startColor)
      .field("gravityModifier", &ParticleSystem::gravityModifier)
      .field("maxParticles", &ParticleSystem::maxParticles)
      .range(0, ParticleSystem::kMaxParticles)
      .field("rateOverTime", &ParticleSystem::rateOverTime)
      .range(0, ParticleSystem::kMaxParticles)
      .field("bursts", &ParticleSystem::bursts)
      .maxCount(64)
      .field("shape", &ParticleSystem::shape)
      .field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
      .field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
      .field("simulationSpace", &ParticleSystem::simulationSpace)
      .field("texture", &ParticleSystem::texture, contentFileOps())
      .field("randomSeed", &ParticleSystem::randomSeed)
      .method("Play", &ParticleSystem::Play)
      .method("Stop", &ParticleSystem::Stop)
      .method("Emit", &ParticleSystem::Emit)
      .method("Clear", &ParticleSystem::Clear);
}

// A nonzero randomSeed repeats the same sequence on its own; with 0 the seed depends on what was
// drawn from the world's generator before.
void ParticleSystem::onCreate() {
  // Clones of one template get different sequences from the world's (seeded) generator.
  random_.initState(randomSeed != 0 ? randomSeed : world().random().next());
}

// With playOnAwake, enabling starts over from an empty system; without it, particles and cycle
// state from before a disable carry on.
void ParticleSystem::onEnable() {
  Renderer::add(Renderer::of(world()).particleSystems_, *this);
  if (playOnAwake) {
    Clear();
    Play();
  }
}

void ParticleSystem::onDisable() {
  Renderer::remove(Renderer::of(world()).particleSystems_, *this);
}

void ParticleSystem::onUpdate() {
  // Where particles are is read only by drawing, and nothing draws a screen that is not shown
  // (a run without a window): there they are counted and aged, not placed nor moved.
  step(world().time().deltaTime(), world().service<Screen>().shown);
}

// Restarts the cycle, so bursts at time 0 fire again, but keeps the particles already alive.
void ParticleSystem::Play() {
  playing_ = true;
  emitting_ = true;
  cycleTime_ = 0;
  rateCarry_ = 0;
}

// Ends emission only: living particles still age and move in step until they expire.
void ParticleSystem::Stop() {
  playing_ = false;
  emitting_ = false;
}

void ParticleSystem::Clear() {
  particles_.clear();
  unplaced_ = false;
}

void ParticleSystem::Emit(int32_t count) { emit(count, world().service<Screen>().shown); }

void ParticleSystem::emit(int32_t count, bool place) {
  // Only as many as there is room for: a huge count (or maxParticles) set from code must not
  // spin or allocate without bound.
  if (place && unplaced_) Clear();
  const int32_t limit = std::clamp(maxParticles, 0, kMaxParticles);
  // Lowering maxParticles below the living count makes the difference negative: a limit of 50 with
  // 80 alive gives -30, taken as 0. Nothing is emitted then, and the surplus dies by age.
  const int32_t room = std::max(0, limit - particleCount());
  const int32_t n = std::max(0, std::min(count, room));
  // Unplaced particles are identical copies with just a lifetime, and they draw nothing from
  // random_.
  if (n > 0 && !place) {
    Particle p;
    p.lifetime = std::max(startLifetime, 1e-4f);
    particles_.insert(particles_.end(), static_cast<size_t>(n), p);
    unplaced_ = true;
    return;
  }
  for (int32_t i = 0; i < n; ++i) emitOne();
}

void ParticleSystem::emitOne() {
  Vec3 pos, dir;
  if (shape.type == ParticleShapeType::Sphere) {
    // A uniform z with a uniform angle spreads directions evenly over the sphere. The order and
    // number of draws decide what a given seed produces, so reordering them changes seeded
    // effects.
    const float z = random_.range(-1.0f, 1.0f), phi = random_.range(0.0f, glm::two_pi<float>());
    const float ring = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = {ring * std::cos(phi), ring * std::sin(phi), z};
    // The cube root fills the volume evenly: half the radius holds an eighth of the volume, and a
    // draw of 0.125 lands exactly there.
    pos = dir * (std::max(shape.radius, 0.0f) * std::cbrt(random_.value()));
  } else {
    // Uniform over the spherical cap around +z, from a uniform point of the base disc.
    const float angle = glm::radians(std::clamp(shape.angle, 0.0f, 90.0f));
    // An angle of 0 sends everything straight along +z, and 90 covers the half sphere.
    const float cosTheta = lerp(1.0f, std::cos(angle), random_.value());
    const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
    const float phi = random_.range(0.0f, glm::two_pi<float>());
    dir = {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    // The square root evens out the disc by area: a draw of 0.25 gives half the radius, which
    // encloses a quarter of the disc.
    const float r = std::max(shape.radius, 0.0f) * std::sqrt(random_.value());
    const float a = random_.range(0.0f, glm::two_pi<float>());
    pos = {r * std::cos(a), r * std::sin(a), 0};
  }
  Particle p;
  // The floor keeps a zero or negative lifetime from reaching the division by lifetime in
  // currentSize and currentColor.
  p.lifetime = std::max(startLifetime, 1e-4f);
  // World particles take the transform once, here, and ignore its later movement; local ones stay
  // relative to it.
  if (simulationSpace == SimulationSpace::World) {
    p.position = transform().transformPoint(pos);
    p.velocity = transform().transformDirection(dir) * startSpeed;
  } else {
    p.position = pos;
    p.velocity = dir * startSpeed;
  }
  particles_.push_back(p);
}

// The interval includes its start but not its end, so adjoining steps never fire a burst twice. A
// burst at or after the cycle's end never fires, since step stops each interval there.
void ParticleSystem::runBursts(float from, float to, bool place) {
  for (const ParticleBurst& b : bursts)
    if (b.time >= from && b.time < to) emit(b.count, place);
}

void ParticleSystem::simulate(float dt) { step(dt, true); }

void ParticleSystem::step(float dt, bool move) {
  // Particles left unmoved were never drawn, and where they would be is not known.
  if (move && unplaced_) Clear();
  // Written as a negation so that a NaN step is turned away along with zero and negative ones.
  if (!(dt > 0)) return;
  // Unmoved, they age and die as moved ones do; only their places go stale.
  Vec3 gravity(0, -kGravity * gravityModifier, 0);
  // Local velocities are in the system's own axes, so gravity is turned into them to keep pulling
  // down in the world when the system is tilted.
  if (move && simulationSpace == SimulationSpace::Local)
    gravity = transform().inverseTransformDirection(gravity);
  // Runs before emission, so new particles are not aged by the step that creates them. Velocity
  // changes before position: from rest, with gravityModifier 1 and a step of 0.1, velocity becomes
  // -0.981 and the particle drops 0.0981.
  std::erase_if(particles_, [&](Particle& p) {
    p.age += dt;
    if (p.age >= p.lifetime) return true;
    if (move) {
      p.velocity += gravity * dt;
      p.position += p.velocity * dt;
    }
    return false;
  });
  unplaced_ = unplaced_ || (!move && !particles_.empty());
  if (emitting_) {
    // Values set from code may be anything: NaN or negative rates emit nothing.
    const float cycle =
        duration > kMinimumDuration && std::isfinite(duration) ? duration : kMinimumDuration;
    const float rate = rateOverTime > 0 && std::isfinite(rateOverTime) ? rateOverTime : 0.0f;
    float from = cycleTime_, to = cycleTime_ + dt;
    // Each pass covers the part of the step inside one cycle. With a duration of 1, a cycle time
    // of 0.8 and a step of 0.5, the first pass covers 0.8 to 1.0 and the second 0 to 0.3.
    for (int guard = 0;; ++guard) {
      const float end = std::min(to, cycle);
      // The fraction carries over so that low rates are not lost: 25 per second with steps of 0.1
      // gives 2.5, so 2 are emitted and 0.5 is kept, and the next step emits 3.
      rateCarry_ += rate * (end - from);
      const float whole = std::floor(rateCarry_);
      rateCarry_ -= whole;
      emit(saturatingCast<int32_t>(whole), move);
      runBursts(from, end, move);
      if (to < cycle) {
        cycleTime_ = to;
        break;
      }
      if (!loop || guard >= kMaximumCyclesPerStep) {
        emitting_ = false;
        cycleTime_ = cycle;
        break;
      }
      to -= cycle;
      from = 0;
    }
  }
  // After a cycle that does not loop, the system counts as playing until its last particle has
  // died.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

Vec3 ParticleSystem::worldPosition(int32_t index) const {
  if (index < 0 || index >= particleCount()) return Vec3(0);
  const Vec3& p = particles_[static_cast<size_t>(index)].position;
  // Local positions go through the present transform, so these particles follow the object.
  return simulationSpace == SimulationSpace::World ? p : transform().transformPoint(p);
}

float ParticleSystem::currentSize(int32_t index) const {
  if (index < 0 || index >= particleCount()) return 0;
  const Particle& p = particles_[static_cast<size_t>(index)];
  // Living particles have an age below their lifetime, so the ratio stays under 1. A startSize of
  // 2 shrinking from 1 to 0 reads 1 at half life.
  return startSize * lerp(sizeOverLifetime.start, sizeOverLifetime.end, p.age / p.lifetime);
}

Color ParticleSystem::currentColor(int32_t index) const {
  if (index < 0 || index >= particleCount()) return {0, 0, 0, 0};
  const Particle& p = particles_[static_cast<size_t>(index)];
  const float t = p.age / p.lifetime;
  const Color& a = colorOverLifetime.start;
  const Color& b = colorOverLifetime.end;
  return {startColor.r * lerp(a.r, b.r, t), startColor.g * lerp(a.g, b.g, t),
          startColor.b * lerp(a.b, b.b, t), startColor.a * lerp(a.a, b.a, t)};
}

}  // namespace engine
