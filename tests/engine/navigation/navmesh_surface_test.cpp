// Building navigation meshes: which geometry counts, slopes, large tiled environments, bad
// settings and sources, rebuilding, withdrawing, several surfaces, and the same mesh whatever
// the number of build threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/navigation/navmesh_data.h"
#include "engine/scene/transform.h"
#include "nav_test_support.h"

namespace {

using engine::NavMeshSurface;
using engine::NavPathStatus;
using engine::Vec3;
using nav_testing::NavFixture;
using nav_testing::TestBlock;

// Adds up the straight pieces between corners. Starting at index 1 makes the length 0 for an empty
// path or a single corner, without computing size() - 1 on an empty vector.
float pathLength(const std::vector<Vec3>& corners) {
  float length = 0;
  for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
  return length;
}

struct SlopeCase {
  float slope;     // degrees the slab is tilted by
  float maxSlope;  // the surface's limits
  float maxClimb;
  bool walkable;
};

class SlopeTest : public NavFixture, public ::testing::WithParamInterface<SlopeCase> {};

// A cell's rise to its neighbours on both sides must stay within the climb as well, so steep
// walkable slopes also need a climb of about 2 * cellSize * tan(slope).
TEST_P(SlopeTest, SlopesBelowTheLimitsAreWalkableAndSteeperOnesAreNot) {
  // Its top is at y = -5, out of reach of the probe at y = 0.1 with its range of 0.6. A miss
  // therefore means that the slab itself is not walkable.
  block("Floor", {0, -5.5f, 0}, {40, 1, 40});  // far below, so the build always succeeds
  engine::GameObject& slab = block("Slab", {0, 0, 0}, {12, 0.2f, 12});
  // The slab turns about its own centre at the origin, so its top above that point stays near the
  // probe at any tilt: about 0.11 high at 20 degrees and 0.17 at 55.
  slab.transform().setEulerAngles({GetParam().slope, 0, 0});
  NavMeshSurface& s = surface();
  s.agentMaxSlope = GetParam().maxSlope;
  s.agentMaxClimb = GetParam().maxClimb;
  frames(1);
  ASSERT_TRUE(nav().hasMesh());
  Vec3 on;
  EXPECT_EQ(nav().samplePosition({0, 0.1f, 0}, 0.6f, on), GetParam().walkable);
}

// With cells of 0.25 the climb needed is about 0.5 * tan(slope): 0.35 at 35 degrees, 0.60 at 50
// and 0.71 at 55. The slope limit alone therefore rejects 55 under 45 and 35 under 30, while the
// two rows at 50 degrees differ only in the climb, 0.9 being enough and 0.4 not.
INSTANTIATE_TEST_SUITE_P(
    Slopes, SlopeTest,
    ::testing::Values(SlopeCase{20, 45, 0.4f, true}, SlopeCase{35, 45, 0.4f, true},
                      SlopeCase{55, 45, 0.9f, false}, SlopeCase{35, 30, 0.4f, false},
                      SlopeCase{50, 60, 0.9f, true}, SlopeCase{50, 60, 0.4f, false}));

struct SourceCase {
  const char* name;
  int layer;
  bool isStatic;
  bool componentEnabled;
  bool objectActive;
  bool built;
};

class SourceFilter : public NavFixture, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceFilter, OnlyActiveStaticSourcesInTheSurfaceLayersAreGathered) {
  const SourceCase& c = GetParam();
  engine::GameObject& floor = ground();
  floor.setLayer(c.layer);
  floor.getComponent<TestBlock>()->isStatic = c.isStatic;
  floor.getComponent<TestBlock>()->setEnabled(c.componentEnabled);
  floor.setActive(c.objectActive);
  NavMeshSurface& s = surface();
  s.layers = engine::LayerMask::only(3);
  // Keeps the frame below from building, so the explicit Build is the only attempt and its return
  // value can be checked.
  s.buildOnStart = false;
  frames(1);
  EXPECT_EQ(s.Build(), c.built) << c.name;
  EXPECT_EQ(s.hasMesh(), c.built);
  EXPECT_EQ(nav().hasMesh(), c.built);
  EXPECT_EQ(capture->containsFragment("no static geometry"), !c.built);
}

// The first row is the one that builds; each other row changes exactly one field of it, so a
// failure points to a single condition.
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceFilter,
    ::testing::Values(SourceCase{"in the layers", 3, true, true, true, true},
                      SourceCase{"another layer", 5, true, true, true, false},
                      SourceCase{"a moving body", 3, false, true, true, false},
                      SourceCase{"a disabled source", 3, true, false, true, false},
                      SourceCase{"an inactive object", 3, true, true, false, false}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(NavFixture, OnlyTheSourcesInTheLayersBecomeWalkable) {
  // The blocks cover x from -19.5 to -0.5 and from 0.5 to 19.5. The 1 m gap and the probes at
  // their centres keep one block from answering for the other.
  block("West", {-10, -0.5f, 0}, {19, 1, 19}).setLayer(3);
  block("East", {10, -0.5f, 0}, {19, 1, 19}).setLayer(5);
  surface().layers = engine::LayerMask::only(3);
  frames(1);
  Vec3 on;
  EXPECT_TRUE(nav().samplePosition({-10, 0, 0}, 0.5f, on));
  EXPECT_FALSE(nav().samplePosition({10, 0, 0}, 0.5f, on));
}

TEST_F(NavFixture, A200MetreEnvironmentIsTiledAndPathsCrossTheTiles) {
  ground(200);
  // The boxes follow z = x / 2 while the path below runs along z = x, so only the box at the
  // origin stands in its way.
  for (float x = -90; x <= 90; x += 30) block("Box", {x, 1, x * 0.5f}, {4, 2, 4});
  NavMeshSurface& s = surface();
  frames(1);
  ASSERT_TRUE(s.hasMesh());
  // 200 / 16 = 12.5, rounded up to 13 tiles along each side, 169 in all.
  EXPECT_EQ(s.lastBuild().tiles, 13 * 13) << "16 m tiles over 200 m";
  EXPECT_GT(s.lastBuild().polygons, s.lastBuild().tiles);
  std::vector<Vec3> corners;
  ASSERT_EQ(nav().calculatePath({-95, 0, -95}, {95, 0, 95}, corners), NavPathStatus::Complete);
  // The straight line is about 268.7 m. The path must measure between 268.2 and 276.8 m, which
  // leaves room for rounding the middle box but not for wandering along tile borders.
  const float diagonal = std::sqrt(2.0f) * 190;
  EXPECT_GT(pathLength(corners), diagonal - 0.5f);
  EXPECT_LT(pathLength(corners), diagonal * 1.03f);
}

struct BadSetting {
  const char* name;
  void (*spoil)(NavMeshSurface&);
};

class BadSettings : public NavFixture, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(BadSettings, AreReportedAndBuildNothingUntilFixed) {
  ground();
  NavMeshSurface& s = surface();
  // Applied before the first frame, so the surface's own build at start already meets the bad
  // value.
  GetParam().spoil(s);
  frames(1);
  EXPECT_FALSE(s.hasMesh());
  EXPECT_FALSE(nav().hasMesh());
  EXPECT_TRUE(capture->containsFragment("navigation mesh not built")) << GetParam().name;
  // A surface outside any world, used only as a source of default values. The fields copied from
  // it are those the cases below spoil; a new case that spoils another field needs that field
  // restored here too, or the final Build keeps failing.
  engine::NavMeshSurface fixed;
  s.agentRadius = fixed.agentRadius;
  s.agentHeight = fixed.agentHeight;
  s.agentMaxSlope = fixed.agentMaxSlope;
  s.cellSize = fixed.cellSize;
  s.cellHeight = fixed.cellHeight;
  s.tileSize = fixed.tileSize;
  EXPECT_TRUE(s.Build());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettings,
    ::testing::Values(
        BadSetting{"zero cell size", [](NavMeshSurface& s) { s.cellSize = 0; }},
        BadSetting{"negative cell height", [](NavMeshSurface& s) { s.cellHeight = -1; }},
        BadSetting{"tiny tiles", [](NavMeshSurface& s) { s.tileSize = 2; }},
        BadSetting{"vertical slope", [](NavMeshSurface& s) { s.agentMaxSlope = 90; }},
        BadSetting{
            "no radius",
            [](NavMeshSurface& s) { s.agentRadius = std::numeric_limits<float>::quiet_NaN(); }},
        BadSetting{"no height", [](NavMeshSurface& s) { s.agentHeight = 0; }},
        BadSetting{"too many tiles", [](NavMeshSurface& s) { s.cellSize = 0.001f; }},
        // Few large tiles of tiny cells: over a hundred million cells would take minutes.
        BadSetting{"too many cells", [](NavMeshSurface& s) {
                     // A tile is 1024 * 0.003 = 3.07 m wide, so the number of tiles stays
                     // moderate, but each holds 1024 * 1024, over a million, cells. About a
                     // hundred such tiles pass a hundred million.
                     s.cellSize = 0.003f;
                     s.tileSize = 1024;
                   }}));

class BrokenSource : public NavFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(BrokenSource, IsSkippedWithAWarningAndTheRestIsBuilt) {
  ground();
  engine::GameObject& bad = block("Bad", {0, 1, 0}, {2, 2, 2});
  // The parameter picks the kind of fault: true marks the block's geometry as broken, false leaves
  // the geometry alone and gives the object an infinite position.
  if (GetParam())
    bad.getComponent<TestBlock>()->broken = true;
  else
    bad.transform().setPosition({std::numeric_limits<float>::infinity(), 0, 0});
  surface();
  frames(1);
  EXPECT_TRUE(nav().hasMesh());
  EXPECT_TRUE(capture->containsFragment("skipped invalid geometry of 'Bad'"));
  Vec3 on;
  // The broken block keeps its place over the origin and reaches 1 m to each side. Had it been
  // built, a probe of 0.3 m there would find no floor.
  EXPECT_TRUE(nav().samplePosition({0, 0, 0}, 0.3f, on)) << "the broken box left no hole";
}

INSTANTIATE_TEST_SUITE_P(Sources, BrokenSource, ::testing::Values(true, false));

TEST_F(NavFixture, BuildingAgainAfterTheLevelChangedMovesAgentsOntoTheNewMesh) {
  ground();
  engine::GameObject& wall = block("Wall", {0, 1, 0}, {12, 2, 1});
  NavMeshSurface& s = surface();
  engine::NavMeshAgent& a = agent({0, 0, -6});
  frames(1);
  std::vector<Vec3> corners;
  ASSERT_EQ(nav().calculatePath({0, 0, -6}, {0, 0, 6}, corners), NavPathStatus::Complete);
  EXPECT_GT(corners.size(), 2u) << "around the wall";
  ASSERT_TRUE(a.SetDestination({0, 0, 6}));
  frames(10);

  // Moving the block does not change the mesh by itself; the explicit Build below picks up the new
  // position. Two corners are then just the start and the end.
  wall.transform().setPosition({0, 1, 30});  // the wall is taken away
  ASSERT_TRUE(s.Build());
  ASSERT_EQ(nav().calculatePath({0, 0, -6}, {0, 0, 6}, corners), NavPathStatus::Complete);
  EXPECT_EQ(corners.size(), 2u) << "straight through";
  // No destination is set again after the rebuild, so arriving shows that the agent carried its
  // old one over. The distance leaves out height, which the mesh may place slightly off the floor.
  EXPECT_TRUE(runUntil(
      [&] { return std::hypot(a.transform().position().x, a.transform().position().z - 6) < 0.2f; },
      10))
      << "the agent kept its destination on the new mesh";
}

TEST_F(NavFixture, DisablingTheSurfaceWithdrawsItsMeshAndEnablingBuildsItAgain) {
  ground();
  NavMeshSurface& s = surface();
  engine::NavMeshAgent& a = agent({0, 0, 0});
  frames(1);
  ASSERT_TRUE(a.isOnNavMesh());
  s.setEnabled(false);
  // Checked before another frame runs: withdrawing takes effect inside setEnabled, for the agent
  // as well. The same holds for enabling below.
  EXPECT_FALSE(nav().hasMesh());
  EXPECT_FALSE(a.isOnNavMesh());
  frames(2);
  s.setEnabled(true);
  EXPECT_TRUE(nav().hasMesh());
  EXPECT_TRUE(a.isOnNavMesh());
}

TEST_F(NavFixture, TheLatestSurfaceIsActiveAndRemovingItFallsBackToTheOther) {
  block("Near", {0, -0.5f, 0}, {20, 1, 20}).setLayer(1);
  block("Far", {100, -0.5f, 0}, {20, 1, 20}).setLayer(2);
  NavMeshSurface& first = surface("First");
  first.layers = engine::LayerMask::only(1);
  // Lets the first surface build before the second exists, which makes the second the latest one.
  frames(1);
  NavMeshSurface& second = surface("Second");
  second.layers = engine::LayerMask::only(2);
  frames(1);
  Vec3 on;
  EXPECT_TRUE(nav().samplePosition({100, 0, 0}, 0.5f, on));
  EXPECT_FALSE(nav().samplePosition({0, 0, 0}, 0.5f, on));
  // The fallback must work at once, as no frame follows. The blocks lie 100 m apart, so each probe
  // can be answered by only one surface's mesh.
  world->destroyNow(second.gameObject());
  EXPECT_TRUE(nav().samplePosition({0, 0, 0}, 0.5f, on));
  EXPECT_TRUE(first.hasMesh());
}

TEST(NavMeshBuild, TheSameTrianglesGiveTheSameMeshWhateverTheThreadCount) {
  engine::MeshData level = engine::makeBox({100, 1, 100});
  for (float x = -40; x <= 40; x += 20)
    level.append(engine::makeBox({4, 2, 4}), glm::translate(engine::Mat4(1), Vec3(x, 1, -x)));
  engine::Log log;
  engine::NavMeshBuildSettings settings;
  settings.buildThreads = 1;
  const auto one = engine::buildNavMesh(level, settings, log, nullptr);
  // Only the thread count differs between the two builds. The comparison goes slot by slot, so the
  // tiles must also land in the same slots, whichever thread finishes first.
  settings.buildThreads = 5;
  const auto five = engine::buildNavMesh(level, settings, log, nullptr);
  ASSERT_TRUE(one && five);
  const dtNavMesh& a = *one->detour();
  const dtNavMesh& b = *five->detour();
  ASSERT_EQ(a.getMaxTiles(), b.getMaxTiles());
  int tiles = 0;
  for (int i = 0; i < a.getMaxTiles(); ++i) {
    const dtMeshTile* ta = a.getTile(i);
    const dtMeshTile* tb = b.getTile(i);
    ASSERT_EQ(ta->dataSize, tb->dataSize) << i;
    if (ta->dataSize == 0) continue;
    ++tiles;
    EXPECT_EQ(std::memcmp(ta->data, tb->data, static_cast<size_t>(ta->dataSize)), 0) << i;
  }
  // With a single tile there would be no work to divide, and the comparison would say nothing
  // about threads.
  EXPECT_GT(tiles, 1);
}

}  // namespace
