// Particle systems simulated headless: bursts per cycle, emission rate, lifetimes, the cap (also
// for values set from code), playing state, seeded determinism, simulation space, gravity and the
// over-lifetime curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace {

using engine::ParticleBurst;
using engine::ParticleSystem;
using engine::Vec3;

// Effects are stepped by frames or seconds without a window. The settings below make the particle
// count equal to the number emitted, so tests can check emission just by counting.
class Particles : public testing_support::WorldFixture {
 protected:
  /// A system that emits only what the test asks for, with particles that live long.
  ParticleSystem& makeSystem(const std::string& name = "Effect") {
    auto& p = make(name).addComponent<ParticleSystem>();
    p.rateOverTime = 0;
    // Far longer than any test runs, so no particle dies unless the test sets a shorter life.
    p.startLifetime = 100;
    // A fixed seed gives the same particles on each run.
    p.randomSeed = 7;
    return p;
  }
};

// One system and the number of particles it should hold after the given seconds. Each burst is a
// time within the cycle and a count.
struct BurstCase {
  const char* name;
  std::vector<ParticleBurst> bursts;
  float duration;
  bool loop;
  float seconds;
  int expected;
};

class Bursts : public Particles, public ::testing::WithParamInterface<BurstCase> {};

// With lives of 100 seconds nothing dies during the run, so the final count is the total of all
// bursts fired.
TEST_P(Bursts, FireOncePerCycleAtTheirTime) {
  const BurstCase& c = GetParam();
  ParticleSystem& p = makeSystem();
  p.bursts = c.bursts;
  p.duration = c.duration;
  p.loop = c.loop;
  p.Play();
  advance(c.seconds);
  EXPECT_EQ(p.particleCount(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bursts,
    ::testing::Values(BurstCase{"AtStartFirstFrame", {{0, 10}}, 1, true, 1.0f / 60, 10},
                      BurstCase{"NotBeforeItsTime", {{0.5f, 10}}, 1, true, 0.45f, 0},
                      BurstCase{"AtItsTime", {{0.5f, 10}}, 1, true, 0.55f, 10},
                      BurstCase{"TwoInOneCycle", {{0, 5}, {0.25f, 7}}, 1, true, 0.5f, 12},
                      BurstCase{"AgainNextCycle", {{0, 10}}, 1, true, 1.2f, 20},
                      BurstCase{"ThreeCycles", {{0.1f, 4}}, 0.5f, true, 1.4f, 12},
                      BurstCase{"NoLoopOnlyOnce", {{0, 10}}, 1, false, 3.5f, 10},
                      BurstCase{"PastTheDurationNever", {{1.5f, 10}}, 1, true, 3.5f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Particles, RateOverTimeEmitsThatManyPerSecondWithoutLosingFractions) {
  ParticleSystem& p = makeSystem();
  p.rateOverTime = 25;
  // Keeps the whole run inside one cycle, so its wrapping plays no part.
  p.duration = 10;
  p.Play();
  advance(2.0f);  // 120 frames of 1/60 s: 25/60 per frame must add up, not round away
  // One either way, since rounding may push the last particle into the next frame.
  EXPECT_NEAR(p.particleCount(), 50, 1);
}

// Emission ends at 0.2 s and the burst dies at 0.5 s. The checks fall at about 0.42 s, between the
// two, and at about 0.62 s, after both: the system counts as playing until its last particle is
// gone.
TEST_F(Particles, ParticlesDieAfterTheirLifetimeAndANonLoopingSystemThenStops) {
  ParticleSystem& p = makeSystem();
  p.startLifetime = 0.5f;
  p.duration = 0.2f;
  p.loop = false;
  p.bursts = {{0, 8}};
  p.Play();
  frames(1);
  EXPECT_EQ(p.particleCount(), 8);
  advance(0.4f);
  EXPECT_EQ(p.particleCount(), 8) << "cycle over, particles still alive";
  EXPECT_TRUE(p.isPlaying());
  advance(0.2f);
  EXPECT_EQ(p.particleCount(), 0);
  EXPECT_FALSE(p.isPlaying());
}

TEST_F(Particles, StopEndsEmissionButLetsParticlesLiveOutWhileClearRemovesThem) {
  ParticleSystem& p = makeSystem();
  p.rateOverTime = 60;
  p.Play();
  advance(0.5f);
  const int alive = p.particleCount();
  ASSERT_GT(alive, 20);
  p.Stop();
  // After Stop the system is no longer playing at once, even with particles alive, unlike a cycle
  // that runs out by itself.
  EXPECT_FALSE(p.isPlaying());
  advance(0.5f);
  EXPECT_EQ(p.particleCount(), alive);
  p.Clear();
  EXPECT_EQ(p.particleCount(), 0);
  p.Emit(3);  // works while stopped
  EXPECT_EQ(p.particleCount(), 3);
}

// Burst and rate together would give 10 + 100 x 0.5 = 60 particles; the cap holds them at 15, and
// Emit cannot go past it either.
TEST_F(Particles, MaxParticlesCapsEveryWayOfEmitting) {
  ParticleSystem& p = makeSystem();
  p.maxParticles = 15;
  p.bursts = {{0, 10}};
  p.rateOverTime = 100;
  p.Play();
  advance(0.5f);
  EXPECT_EQ(p.particleCount(), 15);
  p.Emit(10);
  EXPECT_EQ(p.particleCount(), 15);
}

TEST_F(Particles, PlayOnAwakeStartsOnEnableAndTheSameSeedGivesTheSameParticles) {
  std::vector<ParticleSystem*> systems;
  // The first two share a seed and must match; the third differs and must not.
  for (uint32_t seed : {11u, 11u, 12u}) {
    engine::GameObject& o = world->createPrototype("Template");
    auto& p = o.addComponent<ParticleSystem>();
    p.randomSeed = seed;
    p.rateOverTime = 0;
    p.bursts = {{0, 20}};
    p.shape.type = engine::ParticleShapeType::Sphere;
    // Nothing calls Play: making the clone is what starts it. The clones all stand at the same
    // place, so their particle positions can be compared directly.
    systems.push_back(world->instantiate(o)->getComponent<ParticleSystem>());
  }
  for (ParticleSystem* p : systems) EXPECT_TRUE(p->isPlaying());
  advance(0.25f);
  ASSERT_EQ(systems[0]->particleCount(), 20);
  bool sameAsTwin = true, sameAsOther = true;
  for (int32_t i = 0; i < 20; ++i) {
    // Compared exactly, as the same seed and the same steps must give the same numbers. Each flag
    // stays true only if all 20 particles agree.
    sameAsTwin &= systems[0]->worldPosition(i) == systems[1]->worldPosition(i);
    sameAsOther &= systems[0]->worldPosition(i) == systems[2]->worldPosition(i);
  }
  EXPECT_TRUE(sameAsTwin);
  EXPECT_FALSE(sameAsOther);
}

// The seed is left unset here. If clones of one prototype shared a sequence, copies of an effect
// shown together would look identical.
TEST_F(Particles, UnseededClonesDrawDifferentSequencesFromTheWorld) {
  engine::GameObject& proto = world->createPrototype("Template");
  auto& p = proto.addComponent<ParticleSystem>();
  p.rateOverTime = 0;
  p.bursts = {{0, 5}};
  auto* a = world->instantiate(proto)->getComponent<ParticleSystem>();
  auto* b = world->instantiate(proto)->getComponent<ParticleSystem>();
  frames(2);
  ASSERT_EQ(a->particleCount(), 5);
  EXPECT_NE(a->worldPosition(0), b->worldPosition(0));
}

TEST_F(Particles, LocalSpaceParticlesFollowTheEmitterAndWorldSpaceOnesStay) {
  for (auto space : {engine::SimulationSpace::Local, engine::SimulationSpace::World}) {
    ParticleSystem& p = makeSystem(space == engine::SimulationSpace::Local ? "Local" : "World");
    p.simulationSpace = space;
    // With no speed and no radius the particle stays at the emitter, so any change in its position
    // comes from moving the object.
    p.startSpeed = 0;
    p.shape.radius = 0;
    p.Emit(1);
    const Vec3 before = p.worldPosition(0);
    // No frame is stepped after this: worldPosition must already follow the object for local
    // particles and ignore it for world ones.
    p.transform().setPosition({5, 0, 0});
    const Vec3 moved = p.worldPosition(0) - before;
    if (space == engine::SimulationSpace::Local)
      EXPECT_EQ(moved, Vec3(5, 0, 0)) << "local";
    else
      EXPECT_EQ(moved, Vec3(0)) << "world";
  }
}

TEST_F(Particles, ConeEmitsAlongTheObjectsForwardWithinItsAngle) {
  ParticleSystem& p = makeSystem();
  p.transform().setEulerAngles({-90, 0, 0});  // forward is up
  p.shape.angle = 20;
  p.shape.radius = 0;
  p.startSpeed = 2;
  p.simulationSpace = engine::SimulationSpace::World;
  p.Emit(200);
  // At speed 2 for half a second each particle is about 1 unit from the emitter at the origin, so
  // its normalised position is its direction.
  p.simulate(0.5f);
  // The y of a unit direction is the cosine of its angle from straight up, so within 20 degrees it
  // is at least about 0.94, less a little for rounding.
  const float cosLimit = std::cos(glm::radians(20.0f)) - 1e-4f;
  for (int32_t i = 0; i < p.particleCount(); ++i) {
    const Vec3 d = glm::normalize(p.worldPosition(i));
    ASSERT_GE(d.y, cosLimit) << "particle " << i;
  }
}

TEST_F(Particles, GravityPullsDownInWorldSpaceAndCurvesScaleSizeAndColour) {
  ParticleSystem& p = makeSystem();
  p.transform().setEulerAngles({0, 0, 90});  // rolled: local down is not world down
  p.startSpeed = 0;
  p.shape.radius = 0;
  p.gravityModifier = 2;
  p.startLifetime = 2;
  p.startSize = 0.5f;
  p.startColor = {1, 0.5f, 0.2f, 1};
  p.sizeOverLifetime = {1, 3};
  p.colorOverLifetime = {{1, 1, 1, 1}, {1, 1, 1, 0}};
  p.Emit(1);
  p.simulate(1.0f);
  const Vec3 w = p.worldPosition(0);
  // Velocity and position integrated per step: 1 s in one step falls g x 2 x 1 x 1.
  EXPECT_NEAR(w.y, -9.81f * 2, 1e-3f);
  // Rolled by 90 degrees, the object's own down points along world x; gravity taken in local space
  // would show up here.
  EXPECT_NEAR(w.x, 0, 1e-4f);
  // At age 1 of 2 the factor is 2, giving a size of 1. In the same way alpha is halfway from 1 to
  // 0, while green keeps its starting 0.5.
  EXPECT_NEAR(p.currentSize(0), 0.5f * 2, 1e-5f) << "halfway from 1x to 3x";
  const engine::Color c = p.currentColor(0);
  EXPECT_NEAR(c.a, 0.5f, 1e-5f);
  EXPECT_NEAR(c.g, 0.5f, 1e-5f);
}

TEST_F(Particles, OffScreenTheyAgeAsOnScreenAndTheUnmovedGoWhenShownAgain) {
  // What code can read (count, cycle, playing) must not depend on whether anything is drawn.
  struct Seen {
    int count;
    bool playing;
    float cycle;
    bool operator==(const Seen&) const = default;
  };
  // Builds a fresh system with the same settings and seed each time, so the two runs can differ
  // only in whether the screen is shown. Sixty frames cover the cycle of 0.5 s and the last lives
  // of 0.3 s.
  const auto run = [&](const std::string& name) {
    ParticleSystem& p = makeSystem(name);
    p.startLifetime = 0.3f;
    p.rateOverTime = 40;
    p.duration = 0.5f;
    p.loop = false;
    p.bursts = {{0.1f, 6}};
    p.Play();
    p.Emit(2);
    std::vector<Seen> seen;
    for (int i = 0; i < 60; ++i) {
      frames(1);
      seen.push_back({p.particleCount(), p.isPlaying(), p.cycleTime()});
    }
    return seen;
  };
  const std::vector<Seen> shown = run("Shown");
  engine::Screen& screen = world->service<engine::Screen>();
  screen.shown = false;
  EXPECT_EQ(run("Unshown"), shown);
  ASSERT_FALSE(shown.back().playing) << "the run covers the end of the cycle";

  // Shown again: only particles emitted and moved since are left, none from the dark.
  ParticleSystem& p = makeSystem("Looping");
  p.rateOverTime = 120;
  p.shape.radius = 0;
  p.startSpeed = 1;
  p.Play();
  advance(0.5f);
  // The screen is still off here, yet the particles are counted; with lives of 100 seconds, none
  // of them would go by age.
  ASSERT_GT(p.particleCount(), 30);
  screen.shown = true;
  frames(1);
  ASSERT_GT(p.particleCount(), 0);
  for (const ParticleSystem::Particle& q : p.particles()) {
    // Anything older than one frame was emitted while the screen was off and should be gone; the
    // extra 1% allows for rounding.
    EXPECT_LE(q.age, kFrame * 1.01f);
    EXPECT_GT(glm::length(q.velocity), 0.5f) << "placed and launched, not left at rest";
  }
}

}  // namespace

// Values set from code bypass the content rules: emission stays bounded and defined.
struct CodeValueCase {
  const char* name;
  int32_t maxParticles;
  float rateOverTime;
  float duration;
  int32_t burst;
  int expected;  // particles after half a second
};

// Derives from Particles for makeSystem, so the values of a case replace the quiet defaults set
// there.
class CodeValues : public Particles, public ::testing::WithParamInterface<CodeValueCase> {};

TEST_P(CodeValues, KeepEmissionBounded) {
  const CodeValueCase& c = GetParam();
  ParticleSystem& p = makeSystem();
  p.maxParticles = c.maxParticles;
  p.rateOverTime = c.rateOverTime;
  p.duration = c.duration;
  // A burst of 0 in a case means no burst at all.
  if (c.burst) p.bursts = {{0, c.burst}};
  p.Play();
  advance(0.5f);
  EXPECT_EQ(p.particleCount(), c.expected);
  p.Emit(INT32_MAX);  // would allocate (and loop) without bound
  // Emit fills the system to its cap whatever the rate was, so this holds for the NaN and negative
  // rates too. A cap of -5 counts as 0, and one of two billion as kMaxParticles.
  EXPECT_EQ(p.particleCount(), std::clamp(c.maxParticles, 0, ParticleSystem::kMaxParticles));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// NaNDurationStillCycles has a burst of 3 but expects 50: the cycle must start again at least 17
// times in half a second, so a duration that is not a number acts as a very short one. A rate of
// 1e30 gives far more per frame than an integer can hold and has to end at the cap.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeValues,
    ::testing::Values(CodeValueCase{"BillionsCapped", 2000000000, 0, 1, 2000000000,
                                    ParticleSystem::kMaxParticles},
                      CodeValueCase{"HugeRateCapped", 50, 1e30f, 1, 0, 50},
                      CodeValueCase{"NaNRateEmitsNothing", 50, kNaN, 1, 0, 0},
                      CodeValueCase{"NegativeRateEmitsNothing", 50, -10, 1, 0, 0},
                      CodeValueCase{"NaNDurationStillCycles", 50, 0, kNaN, 3, 50},
                      CodeValueCase{"NegativeCapEmitsNothing", -5, 100, 1, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });
