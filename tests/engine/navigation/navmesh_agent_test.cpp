// Agents on the crowd: reaching destinations around obstacles, stopping and resuming, time scale,
// life off the mesh, enabling and destroying while the crowd runs, teleports, avoidance, the
// level of detail, determinism, and the crowd steps left out while they would change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/navigation/navmesh_data.h"
#include "engine/scene/transform.h"
#include "nav_test_support.h"

namespace {

using engine::NavMeshAgent;
using engine::Vec3;
using nav_testing::NavFixture;

// Leaves out y, because an agent's height follows the mesh surface, which may lie a little off the
// floor.
float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

/// The smallest ground distance between two agents of `group`.
float closestApart(const std::vector<NavMeshAgent*>& group) {
  // Also the answer for fewer than two agents, where there is no pair to measure.
  float closest = 1e9f;
  for (size_t i = 0; i < group.size(); ++i)
    for (size_t j = i + 1; j < group.size(); ++j)
      closest = std::min(closest, flatDistance(group[i]->transform().position(),
                                               group[j]->transform().position()));
  return closest;
}

/// Destroys its victim from inside the frame's updates, before the crowd moves.
class Destroyer final : public engine::Component {
  LC_COMPONENT(Destroyer)

 public:
  static void describe(engine::ClassBuilder<Destroyer>&) {}
  // onUpdate keeps running after the kill, so this has to test false once the object is gone.
  engine::Ref<engine::GameObject> victim;
  float at = 0;
  void onUpdate() override {
    // `at` is the world's time since its start, not a delay counted from when this component was
    // added.
    if (victim && world().time().time() >= at) world().destroyNow(*victim);
  }
};
LC_DEFINE_CLASS(Destroyer)

/// Ground 40 x 40 with a wall across the middle (x from -6 to 6, z from -0.5 to 0.5).
class AgentTest : public NavFixture {
 protected:
  // Builds the mesh before any test adds an agent, so an agent made afterwards can take a
  // destination at once, without a frame in between.
  void SetUp() override {
    ground();
    block("Wall", {0, 1, 0}, {12, 2, 1});
    environment = &surface();
    frames(1);
    ASSERT_TRUE(nav().hasMesh());
  }
  Vec3 pos(const NavMeshAgent& a) const { return a.transform().position(); }
  // Kept so that a test can build the mesh anew in the middle of a run.
  engine::NavMeshSurface* environment = nullptr;
};

struct ArrivalCase {
  float stoppingDistance;
  bool autoBraking;
};

class AgentArrival : public AgentTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(AgentArrival, GoesAroundTheWallAndStopsWithinTheStoppingDistance) {
  NavMeshAgent& a = agent({0, 0, -6});
  a.stoppingDistance = GetParam().stoppingDistance;
  a.autoBraking = GetParam().autoBraking;
  const Vec3 goal{0, 0, 6};
  ASSERT_TRUE(a.SetDestination(goal));
  // The search has not finished when SetDestination returns, so the agent has a destination but no
  // path to measure yet.
  EXPECT_TRUE(a.pathPending());
  float widest = 0;
  bool facedMotion = true;
  // The condition is asked before every frame, so it also serves to sample the widest detour and
  // the facing along the way.
  const bool arrived = runUntil(
      [&] {
        widest = std::max(widest, std::abs(pos(a).x));
        const Vec3 v = a.velocity();
        // A slow agent has no clear direction of motion, and normalizing a zero vector would give
        // NaN.
        if (std::hypot(v.x, v.z) > 1.0f) {
          const Vec3 f = a.transform().forward();
          // Turning at 120 degrees a second lags a little behind sharp corners.
          facedMotion &= glm::dot(glm::normalize(Vec3(v.x, 0, v.z)), f) > 0.5f;
        }
        // Standing still is not enough, because the agent also stands before its path is found; it
        // must have a path and be near its end.
        return a.hasPath() && glm::length(a.velocity()) < 1e-3f &&
               a.remainingDistance() <= a.stoppingDistance + 0.1f;
      },
      20);
  ASSERT_TRUE(arrived) << "stuck at " << pos(a).x << ", " << pos(a).z;
  EXPECT_GT(widest, 6.0f) << "the path must bend around the wall's end";
  EXPECT_TRUE(facedMotion);
  // With a stopping distance of 2 the agent must end between 1.7 and 2.15 from the goal. With 0
  // the lower bound is negative and only the upper one counts.
  EXPECT_LE(flatDistance(pos(a), goal), GetParam().stoppingDistance + 0.15f);
  EXPECT_GE(flatDistance(pos(a), goal), GetParam().stoppingDistance - 0.3f);
  const Vec3 stoppedAt = pos(a);
  frames(60);
  EXPECT_LT(glm::distance(pos(a), stoppedAt), 1e-3f) << "an arrived agent stays put";
  EXPECT_NEAR(pos(a).y, 0.0f, 0.25f) << "it walks on the mesh surface";
}

// Stops at the goal itself and 2 short of it, the latter with and without braking, since the
// distance must hold either way.
INSTANTIATE_TEST_SUITE_P(Stopping, AgentArrival,
                         ::testing::Values(ArrivalCase{0, true}, ArrivalCase{2, true},
                                           ArrivalCase{2, false}));

TEST_F(AgentTest, StoppingHaltsAtOnceKeepsThePathAndResumingArrives) {
  NavMeshAgent& a = agent({-10, 0, -6});
  ASSERT_TRUE(a.SetDestination({10, 0, -6}));
  advance(1.5f);
  // Makes sure the agent is really under way, or the halt below would prove nothing.
  ASSERT_GT(glm::length(a.velocity()), 1.0f);
  a.setIsStopped(true);
  EXPECT_TRUE(a.isStopped());
  // Checked without a frame in between: stopping drops the velocity in the call itself and does
  // not brake over time.
  EXPECT_EQ(a.velocity(), Vec3(0));
  const Vec3 at = pos(a);
  const float left = a.remainingDistance();
  advance(1.0f);
  EXPECT_LT(glm::distance(pos(a), at), 1e-3f);
  EXPECT_TRUE(a.hasPath());
  // The rest of the way is still known while stopped, which is what lets the agent go on without a
  // new SetDestination.
  EXPECT_NEAR(a.remainingDistance(), left, 1e-3f);

  a.setIsStopped(false);
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(a), {10, 0, -6}) < 0.2f; }, 10));
}

TEST_F(AgentTest, TimeScaleZeroFreezesAgentsAndOneLetsThemGoOn) {
  NavMeshAgent& a = agent({-10, 0, -6});
  ASSERT_TRUE(a.SetDestination({10, 0, -6}));
  advance(1.0f);
  world->time().setTimeScale(0);
  const Vec3 at = pos(a);
  advance(1.0f);
  // Compared exactly, since at scale 0 not even a small push from the crowd is allowed.
  EXPECT_EQ(pos(a), at);
  world->time().setTimeScale(1);
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(a), {10, 0, -6}) < 0.2f; }, 10));
}

TEST_F(AgentTest, AgentFarFromTheMeshIsOffItAndEveryCallIsHarmless) {
  // The ground ends at 20, so no mesh is anywhere near.
  NavMeshAgent& a = agent({300, 0, 300});
  frames(2);
  EXPECT_FALSE(a.isOnNavMesh());
  EXPECT_FALSE(a.SetDestination({0, 0, -6}));
  EXPECT_FALSE(a.hasPath());
  EXPECT_FALSE(a.pathPending());
  EXPECT_EQ(a.remainingDistance(), 0.0f);
  EXPECT_EQ(a.velocity(), Vec3(0));
  // Without a destination the agent answers with its own position.
  EXPECT_EQ(a.destination(), Vec3(300, 0, 300));
  EXPECT_FALSE(a.Warp({500, 0, 0}));
  a.setIsStopped(true);
  a.setIsStopped(false);
  a.ResetPath();
  a.setSpeed(5);
  frames(5);
  EXPECT_EQ(pos(a), Vec3(300, 0, 300)) << "nothing moves an agent off the mesh";
  // The component lives on but takes no place in the crowd.
  EXPECT_EQ(nav().crowdAgentCount(), 0);
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);

  // Brought near the mesh by code, it joins and walks.
  a.transform().setPosition({-10, 0.3f, -6});
  // No frame has run since the move, so the question itself must notice the new position and let
  // the agent join.
  EXPECT_TRUE(a.isOnNavMesh());
  ASSERT_TRUE(a.SetDestination({-10, 0, 6}));
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(a), {-10, 0, 6}) < 0.2f; }, 15));
}

// Uses NavFixture itself, because AgentTest would have a mesh before the agent exists.
TEST_F(NavFixture, AgentsJoinOnceAMeshIsBuiltAndLeaveWhenItGoes) {
  ground();
  NavMeshAgent& a = agent({0, 0, 0});
  frames(1);
  EXPECT_FALSE(a.isOnNavMesh()) << "no mesh yet";
  EXPECT_FALSE(a.SetDestination({5, 0, 0}));
  engine::NavMeshSurface& s = surface();
  // One frame is enough for both: the mesh is built and the waiting agent joins it.
  frames(1);
  EXPECT_TRUE(a.isOnNavMesh());
  EXPECT_TRUE(a.SetDestination({5, 0, 0}));
  // The mesh goes with its surface at once, so the agent must be off it before another frame runs.
  world->destroyNow(s.gameObject());
  EXPECT_FALSE(a.isOnNavMesh());
  EXPECT_FALSE(a.hasPath());
  frames(3);
  EXPECT_FALSE(a.SetDestination({5, 0, 0}));
}

class OffMeshDestination : public AgentTest, public ::testing::WithParamInterface<Vec3> {};

// A refused destination must change nothing: the old goal is still reported and still reached.
TEST_P(OffMeshDestination, IsRefusedAndTheCurrentPathStays) {
  NavMeshAgent& a = agent({-10, 0, -6});
  ASSERT_TRUE(a.SetDestination({10, 0, -6}));
  frames(2);
  EXPECT_FALSE(a.SetDestination(GetParam()));
  EXPECT_EQ(a.destination().x, 10.0f);
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(a), {10, 0, -6}) < 0.2f; }, 10));
}

// Every ordered comparison with NaN is false, so a check that only asks whether a point is too far
// would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(Targets, OffMeshDestination,
                         ::testing::Values(Vec3(200, 0, 0),  // beyond the ground
                                           Vec3(0, 30, -6),  // high above it
                                           Vec3(0, -5, -6),  // under it
                                           Vec3(kNaN, 0, 0)));

TEST_F(AgentTest, DisablingAndDestroyingAgentsWhileTheCrowdRuns) {
  std::vector<NavMeshAgent*> group;
  for (int i = 0; i < 5; ++i) {
    // The agents start at x -12, -9, -6, -3 and 0 and want to cross to the same x at z 8. The last
    // two face the wall and have to walk around it.
    group.push_back(&agent({-12.0f + 3.0f * static_cast<float>(i), 0, -8}));
    ASSERT_TRUE(group.back()->SetDestination({-12.0f + 3.0f * static_cast<float>(i), 0, 8}));
  }
  Destroyer& d = make("Destroyer").addComponent<Destroyer>();
  d.victim = group[4]->gameObject();
  // Falls in the second advance() below, so all five agents are still there for the first count.
  d.at = 1.5f;
  advance(1.0f);
  ASSERT_EQ(nav().crowdAgentCount(), 5);

  group[0]->setEnabled(false);
  const Vec3 parked = pos(*group[0]);
  world->destroyNow(group[1]->gameObject());
  // Takes effect at the end of the frame, unlike destroyNow above, so this agent still counts just
  // below: 5 less the disabled and the destroyed one is 3.
  world->destroy(group[2]->gameObject());
  EXPECT_EQ(nav().crowdAgentCount(), 3);
  advance(1.0f);
  // The agent marked for destruction and the Destroyer's victim are gone as well, so of five only
  // group[3] is left.
  EXPECT_EQ(nav().crowdAgentCount(), 1) << "the end-of-frame and the in-update destroys";
  EXPECT_EQ(nav().agentCount(), 1);
  EXPECT_EQ(pos(*group[0]), parked) << "a disabled agent is not moved";
  EXPECT_FALSE(group[0]->isOnNavMesh());
  // A disabled agent refuses a destination even though it stands on the mesh.
  EXPECT_FALSE(group[0]->SetDestination({0, 0, -8}));
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(*group[3]), {-3, 0, 8}) < 0.2f; }, 15));

  group[0]->setEnabled(true);  // joins again, without its old path
  EXPECT_TRUE(group[0]->isOnNavMesh());
  EXPECT_FALSE(group[0]->hasPath());
  ASSERT_TRUE(group[0]->SetDestination({-12, 0, -12}));
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(*group[0]), {-12, 0, -12}) < 0.2f; }, 10));
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

TEST_F(AgentTest, ObjectsMovedByCodeAreFollowed) {
  NavMeshAgent& a = agent({-10, 0, -6});
  ASSERT_TRUE(a.SetDestination({10, 0, -6}));
  advance(0.5f);
  // Changes the transform without telling the agent, which must notice that the object is no
  // longer where the crowd left it.
  a.transform().setPosition({-10, 0, 8});  // a respawn on the other side of the wall
  frames(1);
  EXPECT_LT(flatDistance(pos(a), {-10, 0, 8}), 0.2f) << "not pulled back to where it was";
  EXPECT_TRUE(a.isOnNavMesh());
  float widest = 0;
  EXPECT_TRUE(runUntil(
      [&] {
        widest = std::max(widest, std::abs(pos(a).x));
        return flatDistance(pos(a), {10, 0, -6}) < 0.2f;
      },
      20));
  EXPECT_GT(pos(a).x, 6.0f) << "it kept its destination and went around the wall";

  a.transform().setPosition({0, 0, 300});  // moved off the mesh
  frames(1);
  EXPECT_FALSE(a.isOnNavMesh());
  // An agent that lost the mesh stays exactly where it was put and is not drawn back to the
  // nearest floor.
  EXPECT_EQ(pos(a), Vec3(0, 0, 300));
}

TEST_F(AgentTest, WarpPlacesTheAgentOnTheMeshAndKeepsItsDestination) {
  NavMeshAgent& a = agent({-10, 0, -6});
  ASSERT_TRUE(a.SetDestination({10, 0, 8}));
  frames(2);
  // Starts half a unit above the floor, within reach of the mesh; the agent then has only 2 left
  // to its destination.
  EXPECT_TRUE(a.Warp({8, 0.5f, 8}));
  EXPECT_LT(flatDistance(pos(a), {8, 0, 8}), 1e-3f);
  EXPECT_NEAR(pos(a).y, 0.0f, 0.25f) << "snapped down onto the surface";
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(a), {10, 0, 8}) < 0.2f; }, 5));
  // A failed warp leaves the agent where it was.
  EXPECT_FALSE(a.Warp({0, 0, 400}));
  EXPECT_LT(flatDistance(pos(a), {10, 0, 8}), 0.2f);
}

TEST_F(AgentTest, ResetPathBrakesToAHalt) {
  NavMeshAgent& a = agent({-10, 0, -6});
  ASSERT_TRUE(a.SetDestination({10, 0, -6}));
  advance(1.5f);
  a.ResetPath();
  // The path is gone at once while the speed runs down over the next frames, unlike setIsStopped,
  // which drops the velocity in the call.
  EXPECT_FALSE(a.hasPath());
  EXPECT_EQ(a.remainingDistance(), 0.0f);
  EXPECT_TRUE(runUntil([&] { return glm::length(a.velocity()) < 1e-3f; }, 2));
  // It came to rest well short of its old goal at x 10.
  EXPECT_LT(pos(a).x, 5.0f);
}

TEST_F(AgentTest, AgentsWalkingIntoEachOtherKeepApart) {
  // Both walk the same line towards each other, so neither arrives unless they step aside.
  NavMeshAgent& a = agent({-8, 0, -8}, "A");
  NavMeshAgent& b = agent({8, 0, -8}, "B");
  ASSERT_TRUE(a.SetDestination({8, 0, -8}));
  ASSERT_TRUE(b.SetDestination({-8, 0, -8}));
  float closest = 1e9f;
  const bool both = runUntil(
      [&] {
        closest = std::min(closest, flatDistance(pos(a), pos(b)));
        return flatDistance(pos(a), {8, 0, -8}) < 0.3f && flatDistance(pos(b), {-8, 0, -8}) < 0.3f;
      },
      20);
  EXPECT_TRUE(both);
  // Touching agents are 1.0 apart; 0.9 allows a slight overlap while they pass.
  EXPECT_GT(closest, 0.9f) << "the two radii of 0.5 must not overlap";
}

TEST_F(AgentTest, AgentsSpawnedOnOneSpotSpreadOut) {
  std::vector<NavMeshAgent*> group;
  // Agents at the very same point have no direction between them to part along, so pushing
  // neighbours away by their offset alone would leave them stacked.
  for (int i = 0; i < 6; ++i) group.push_back(&agent({-8, 0, -8}));  // one spawn point
  advance(2.0f);
  EXPECT_GT(closestApart(group), 0.8f);
}

TEST_F(AgentTest, AgentsJoiningOnOneSpotAfterOthersLeftSpreadOutToo) {
  // The crowd's members change in play: one leaves, a later group joins on one spot (taking the
  // freed slot and new ones), and it must be told apart like the first.
  std::vector<NavMeshAgent*> first;
  for (int i = 0; i < 4; ++i) first.push_back(&agent({-8, 0, -8}));
  advance(1.0f);
  // Frees a place in the middle of the crowd, so the later group gets a mix of used and new ones.
  first[1]->setEnabled(false);
  std::vector<NavMeshAgent*> later;
  for (int i = 0; i < 5; ++i) later.push_back(&agent({8, 0, -8}));
  advance(2.0f);
  EXPECT_GT(closestApart(later), 0.8f);
}

TEST_F(AgentTest, FullQualityGoesToTheNearestAgentsWithinTheFocusRadius) {
  std::vector<NavMeshAgent*> row;
  // The agents stand at x -14, -10, -6 and so on up to 14, 4 apart.
  for (int i = 0; i < 8; ++i)
    row.push_back(&agent({-14.0f + 4.0f * static_cast<float>(i), 0, -10}));
  // From here the first four agents are 0, 4, 8 and 12 away, within 13, so the budget of 3 is what
  // leaves out the fourth.
  nav().setFocus({-14, 0, -10});
  nav().setFocusRadius(13);
  nav().setFullQualityBudget(3);
  frames(1);
  EXPECT_EQ(nav().fullQualityAgentCount(), 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row[static_cast<size_t>(i)]->fullQuality(), i < 3) << i;

  nav().setFullQualityBudget(10);  // now the radius limits: agents 0..3 are within 13 m
  frames(1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row[static_cast<size_t>(i)]->fullQuality(), i < 4) << i;

  // Seen from the other end, agents 4 to 7 are 12, 8, 4 and 0 away, so the choice must swap over
  // within one frame.
  nav().setFocus({14, 0, -10});
  frames(1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row[static_cast<size_t>(i)]->fullQuality(), i >= 4) << i;

  nav().clearFocus();
  frames(1);
  // Without a focus the radius holds nobody back, and the budget of 10 covers all eight.
  EXPECT_EQ(nav().fullQualityAgentCount(), 8);
}

TEST_F(AgentTest, CheapAgentsStillReachTheirDestination) {
  nav().setFocus({100, 0, 100});  // nobody near: every agent gets the cheap update
  NavMeshAgent& a = agent({0, 0, -6});
  ASSERT_TRUE(a.SetDestination({0, 0, 6}));
  EXPECT_TRUE(runUntil([&] { return flatDistance(pos(a), {0, 0, 6}) < 0.2f; }, 20));
  // Confirms that the agent still had the cheap update on arrival, so the walk tested the right
  // case.
  EXPECT_FALSE(a.fullQuality());
}

TEST_F(AgentTest, ChasingATargetThatMovesEveryFrameKeepsUp) {
  NavMeshAgent& a = agent({-10, 0, -8});
  Vec3 target{10, 0, 8};
  const bool caught = runUntil(
      [&] {
        // The target's speed peaks at 10 * 0.3 = 3 units a second as it swings between x 10 and
        // -10.
        target.x = 10.0f * std::cos(world->time().time() * 0.3f);  // walks along z = 8
        // A new request every frame must not keep starting the search over, or the agent would
        // never get a path to follow.
        EXPECT_TRUE(a.SetDestination(target));
        return flatDistance(pos(a), target) < 0.5f;
      },
      30);
  EXPECT_TRUE(caught) << "at " << pos(a).x << ", " << pos(a).z << " target " << target.x;
}

/// One run of a small level with a dozen agents crossing paths.
class DeterminismRun : public NavFixture {
 public:
  // GoogleTest leaves this pure virtual. With an empty body the fixture can be created by hand,
  // twice within one test.
  void TestBody() override {}
  std::vector<Vec3> run() {
    ground();
    block("Wall", {0, 1, 0}, {12, 2, 1});
    surface();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 12; ++i)
      agents.push_back(&agent({-11.0f + 2.0f * static_cast<float>(i), 0, -8}));
    // The agents exist before the mesh does, so this frame both builds it and lets them join;
    // destinations given earlier would be refused.
    frames(1);
    // Agents with an even index go to z -12 and the others to z 8 behind the wall, all at x 0, so
    // they crowd and cross.
    for (size_t i = 0; i < agents.size(); ++i)
      EXPECT_TRUE(agents[i]->SetDestination({0, 0, i % 2 ? 8.0f : -12.0f}));
    frames(240);
    std::vector<Vec3> out;
    for (NavMeshAgent* a : agents) out.push_back(a->transform().position());
    return out;
  }
};

TEST(NavigationDeterminism, TheSameSceneGivesTheSamePositions) {
  // Each temporary is destroyed at the end of its own initializer, so the first world is gone
  // before the second is made and the two never run side by side.
  const std::vector<Vec3> first = DeterminismRun().run(), second = DeterminismRun().run();
  ASSERT_EQ(first.size(), second.size());
  // Exact equality on purpose: a difference in the last bit grows over many steps.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
}

}  // namespace

namespace {

// A crowd step is left out while the crowd holds no agent and has not been asked for a path: an
// agent that leaves with a search under way may leave it running in the crowd's path queue, so
// after a request even an empty crowd keeps stepping, until a new mesh brings a new crowd.
struct IdleStepCase {
  const char* name;
  // `destination` and `leaves` need `agent`, since there is nothing to call them on otherwise.
  bool agent, destination, leaves, newMesh;
  uint64_t steps;  // over the 2 + 5 frames
};

class IdleCrowdSteps : public AgentTest, public ::testing::WithParamInterface<IdleStepCase> {};

TEST_P(IdleCrowdSteps, AreLeftOutOnlyWhileNoAgentIsThereAndNoPathWasAsked) {
  const IdleStepCase& c = GetParam();
  // The fixture's setup has already run a frame, so only the difference counts.
  const uint64_t before = nav().crowdSteps();
  NavMeshAgent* a = c.agent ? &agent({0, 0, -6}) : nullptr;
  if (c.destination) {
    ASSERT_TRUE(a->SetDestination({0, 0, 6}));
  }
  frames(2);
  // Disabling takes the agent out of the crowd, but a search it asked for may still be under way
  // there.
  if (c.leaves) a->setEnabled(false);
  if (c.newMesh) {
    // The new mesh brings a fresh crowd that was never asked for a path, so stepping can stop
    // again.
    EXPECT_TRUE(environment->Build());
  }
  frames(5);
  EXPECT_EQ(nav().crowdSteps() - before, c.steps);
  if (c.agent && !c.leaves) {
    EXPECT_TRUE(a->isOnNavMesh());
  }
}

// The two frames with an agent always step. The five after them step when the agent stays or has
// asked for a path, giving 7, and are left out when it leaves without asking or a new mesh
// arrives, giving 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleCrowdSteps,
    ::testing::Values(IdleStepCase{"NoAgent", false, false, false, false, 0},
                      IdleStepCase{"AgentStanding", true, false, false, false, 7},
                      IdleStepCase{"AgentLeftWithoutAPath", true, false, true, false, 2},
                      IdleStepCase{"AgentLeftAfterAPathWasAsked", true, true, true, false, 7},
                      IdleStepCase{"ThenANewMesh", true, true, true, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

/// Walks six agents of a raw crowd to their goals after `emptySteps` steps of the crowd without
/// agents (with one agent placed and taken out again before them when `placeAndRemoveFirst`).
std::vector<Vec3> crowdWalk(const engine::NavMeshData& mesh, int emptySteps,
                            bool placeAndRemoveFirst) {
  using engine::nav_detail::ptr;
  engine::nav_detail::CrowdPtr crowd(dtAllocCrowd());
  // Room for 64 agents with a radius of up to 0.5, which is the radius used below.
  EXPECT_TRUE(crowd->init(64, 0.5f, mesh.detour()));
  dtCrowdAgentParams params{};
  params.radius = 0.5f;
  params.height = 2;
  params.maxAcceleration = 8;
  params.maxSpeed = 3.5f;
  params.collisionQueryRange = 2;
  params.pathOptimizationRange = 15;
  params.separationWeight = 2;
  // Avoidance, separation and path optimization are all on, so anything an earlier step left
  // behind in them could show in the walk.
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                       DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  constexpr float kDt = 1.0f / 60;
  if (placeAndRemoveFirst) {
    const Vec3 at{5, 0, 5};
    // Removed before any step and without a move request, so it leaves no search behind.
    crowd->removeAgent(crowd->addAgent(ptr(at), &params));
  }
  for (int i = 0; i < emptySteps; ++i) crowd->update(kDt, nullptr);
  const dtNavMeshQuery& query = *crowd->getNavMeshQuery();
  for (int i = 0; i < 6; ++i) {
    // Starts run from x -10 to 10 at z -8 and goals from x 10 to -10 at z 8, so all paths cross
    // and have to get past the wall.
    const Vec3 from{-10.0f + 4.0f * static_cast<float>(i), 0, -8};
    const Vec3 to{10.0f - 4.0f * static_cast<float>(i), 0, 8};
    const int idx = crowd->addAgent(ptr(from), &params);
    dtPolyRef ref = 0;
    Vec3 onMesh;
    // Writes three floats from onMesh.x on, which relies on x, y and z lying next to each other in
    // Vec3.
    EXPECT_TRUE(dtStatusSucceed(query.findNearestPoly(ptr(to), crowd->getQueryHalfExtents(),
                                                      crowd->getFilter(0), &ref, &onMesh.x)));
    EXPECT_TRUE(crowd->requestMoveTarget(idx, ref, ptr(onMesh)));
  }
  // 300 steps are 5 seconds, at most 17.5 units of walking at the top speed of 3.5.
  for (int i = 0; i < 300; ++i) crowd->update(kDt, nullptr);
  std::vector<Vec3> out;
  // Goes over the crowd's slots, used or not, and keeps their order, so the results of two runs
  // can be compared index by index.
  for (int i = 0; i < crowd->getAgentCount(); ++i)
    if (crowd->getAgent(i)->active)
      out.push_back(engine::nav_detail::vec(crowd->getAgent(i)->npos));
  return out;
}

/// The floor of AgentTest (40 x 40, a wall across the middle) as a mesh of its own.
std::unique_ptr<engine::NavMeshData> wallMesh() {
  engine::MeshData level = engine::makeBox({40, 1, 40});
  // The floor box is centred on the origin, so its top is at y 0.5, and the wall, 2 high around y
  // 1.5, stands on it. Points given at y 0 are matched to the mesh by the reach of the
  // nearest-polygon search.
  level.append(engine::makeBox({12, 2, 1}), glm::translate(engine::Mat4(1), Vec3(0, 1.5f, 0)));
  engine::Log log;
  return engine::buildNavMesh(level, {}, log, nullptr);
}

TEST(CrowdLibrary, EmptyStepsBeforeAnyPathRequestChangeNoLaterWalk) {
  const auto mesh = wallMesh();
  ASSERT_TRUE(mesh);
  const std::vector<Vec3> direct = crowdWalk(*mesh, 0, false);
  ASSERT_EQ(direct.size(), 6u);
  // Without this, agents that never moved would make all the comparisons below hold.
  EXPECT_GT(flatDistance(direct[0], {-10, 0, -8}), 10.0f) << "the agents walked";
  for (const bool placed : {false, true}) {
    // No path has been requested when these 40 steps run; that is the condition under which the
    // navigation system skips them.
    const std::vector<Vec3> later = crowdWalk(*mesh, 40, placed);
    ASSERT_EQ(later.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(later[i], direct[i]) << i << placed;
  }
}

// The navigation system reads a crowd's agents straight from the array the first one starts.
TEST(CrowdLibrary, ACrowdKeepsItsAgentsInOneArrayForItsLife) {
  const auto mesh = wallMesh();
  ASSERT_TRUE(mesh);
  engine::nav_detail::CrowdPtr crowd(dtAllocCrowd());
  ASSERT_TRUE(crowd->init(16, 0.5f, mesh->detour()));
  // Taken before any agent is added, since a slot can be addressed by its index while it is
  // unused.
  dtCrowdAgent* const first = crowd->getEditableAgent(0);
  dtCrowdAgentParams params{};
  params.radius = 0.5f;
  params.height = 2;
  params.maxSpeed = 3;
  params.maxAcceleration = 8;
  for (int i = 0; i < 16; ++i) {
    const Vec3 at{-8.0f + static_cast<float>(i), 0, -8};
    const int idx = crowd->addAgent(engine::nav_detail::ptr(at), &params);
    // An empty crowd hands out its slots in order, so the loop fills the array from the front to
    // the last place.
    ASSERT_EQ(idx, i);
    crowd->update(1.0f / 60, nullptr);
    // Checks all 16 slots after each addition and step, so a move of the array at any fill level
    // is caught.
    for (int j = 0; j < 16; ++j) ASSERT_EQ(crowd->getEditableAgent(j), first + j) << i << j;
  }
  crowd->removeAgent(3);
  crowd->update(1.0f / 60, nullptr);
  EXPECT_EQ(crowd->getEditableAgent(0), first);
  // Removal only marks the slot as unused. The agents behind it do not close up, so an index stays
  // good for as long as its agent lives.
  EXPECT_FALSE(first[3].active);
  EXPECT_TRUE(first[4].active);
}

// The navigation system leaves out sliding a corridor's end onto the point where it already is
// when nav_detail::insidePolygon holds for it: the slide would change nothing then. On a
// polygon's border it may round the end, which is why the rule asks for the inside.
TEST(CrowdLibrary, MovingACorridorsEndOntoItselfInsideItsPolygonChangesNothing) {
  using engine::nav_detail::ptr;
  using engine::nav_detail::vec;
  const auto mesh = wallMesh();
  ASSERT_TRUE(mesh);
  engine::nav_detail::QueryPtr query(dtAllocNavMeshQuery());
  ASSERT_TRUE(dtStatusSucceed(query->init(mesh->detour(), 2048)));
  dtQueryFilter filter;
  // Half sizes of the search box; 3 up and down reaches the floor at y 0.5 from the start at y 0.
  const float extents[3] = {2, 3, 2};
  const Vec3 start{-10, 0, -8};
  dtPolyRef startRef = 0;
  Vec3 onMesh;
  ASSERT_TRUE(
      dtStatusSucceed(query->findNearestPoly(ptr(start), extents, &filter, &startRef, &onMesh.x)));
  dtPathCorridor corridor;
  ASSERT_TRUE(corridor.init(256));
  // The corridor starts as a single polygon with its end on the start point; the loop below then
  // drags that end around.
  corridor.reset(startRef, ptr(onMesh));
  struct Snapshot {
    std::vector<dtPolyRef> path;
    float end[3];
  };
  const auto snapshot = [&] {
    // Copies the data, because the corridor's pointers lead to its own storage, which the next
    // move changes.
    Snapshot out{{corridor.getPath(), corridor.getPath() + corridor.getPathCount()}, {}};
    std::memcpy(out.end, corridor.getTarget(), sizeof out.end);
    return out;
  };
  int inside = 0, border = 0;
  // The end wanders in small steps over the floor, into the wall and past the floor's edge,
  // so that it ends inside polygons as well as held on their borders.
  for (int i = 0; i < 800; ++i) {
    const float t = 0.025f * static_cast<float>(i);
    // z climbs from -8 to 42 and returns while x swings between -33 and 13, so the wanted end
    // leaves the floor for long stretches. One step is at most about 0.5, which keeps each move
    // short.
    const Vec3 to{-10 + 23 * std::sin(0.7f * t), 0, -8 + 10 * t - 0.5f * t * t};
    ASSERT_TRUE(corridor.moveTargetPosition(ptr(to), query.get(), &filter));
    const Snapshot before = snapshot();
    // The same test the navigation system makes before it leaves out the slide, on the polygon the
    // end lies in.
    const bool skipped =
        engine::nav_detail::insidePolygon(*mesh->detour(), corridor.getLastPoly(), before.end);
    ++(skipped ? inside : border);
    if (!skipped) continue;
    // Does the move that would have been left out, to show that it has no effect.
    ASSERT_TRUE(corridor.moveTargetPosition(before.end, query.get(), &filter)) << i;
    const Snapshot after = snapshot();
    EXPECT_EQ(after.path, before.path) << i;
    // Compares bytes, so a change in the last bit or in the sign of a zero counts too.
    EXPECT_EQ(std::memcmp(after.end, before.end, sizeof before.end), 0)
        << i << " at " << before.end[0] << ", " << before.end[2];
  }
  // Both outcomes must come up often, or the loop would have tested only one side of the rule.
  EXPECT_GT(inside, 100);
  EXPECT_GT(border, 100) << "ends held on the border are not taken for inside";
  EXPECT_GT(corridor.getPathCount(), 1);
  // 0 is Detour's null polygon reference, which has no inside; the answer must be false even for a
  // point on the mesh.
  EXPECT_FALSE(engine::nav_detail::insidePolygon(*mesh->detour(), 0, ptr(onMesh)));
}

}  // namespace
