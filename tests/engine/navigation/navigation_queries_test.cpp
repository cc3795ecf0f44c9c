// Queries on the active mesh: nearest points, paths (complete, partial, none) and ray casts, and
// their answers when there is no mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "nav_test_support.h"

namespace {

using engine::NavMeshHit;
using engine::NavPathStatus;
using engine::Vec3;
using nav_testing::NavFixture;

/// Ground 40 x 40 with a wall across the middle (x -6..6, z -0.5..0.5) and, in a corner, a closed
/// room (walls around x 10..16, z 10..16).
class Queries : public NavFixture {
 protected:
  // All boxes are placed before the frame runs, because the surface bakes them in that frame's
  // start pass; a box added later would not be in the mesh.
  void SetUp() override {
    ground();
    block("Wall", {0, 1, 0}, {12, 2, 1});
    // The room's walls are 7 long around 13, so each runs from 9.5 to 16.5 and they overlap at the
    // corners, leaving no gap to walk through.
    block("RoomN", {13, 1, 16}, {7, 3, 1});
    block("RoomS", {13, 1, 10}, {7, 3, 1});
    block("RoomW", {10, 1, 13}, {1, 3, 7});
    block("RoomE", {16, 1, 13}, {1, 3, 7});
    surface();
    frames(1);
    ASSERT_TRUE(nav().hasMesh());
  }
};

struct SampleCase {
  const char* name;
  Vec3 point;
  float maxDistance;
  bool found;
  Vec3 expected;  // compared on x and z when found
};

class SampleTest : public Queries, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleTest, FindsTheNearestMeshPointWithinTheDistance) {
  const SampleCase& c = GetParam();
  // A value no case expects, so a write to the output on failure is noticed.
  Vec3 out{-99, -99, -99};
  ASSERT_EQ(nav().samplePosition(c.point, c.maxDistance, out), c.found) << c.name;
  if (!c.found) {
    EXPECT_EQ(out, Vec3(-99, -99, -99)) << "left alone on failure";
    return;
  }
  EXPECT_NEAR(out.x, c.expected.x, 0.15f) << c.name;
  EXPECT_NEAR(out.z, c.expected.z, 0.15f) << c.name;
  EXPECT_NEAR(out.y, 0.0f, 0.25f) << c.name;
  // The limit holds for the full distance in space, height included; the small addition allows for
  // rounding.
  EXPECT_LE(glm::distance(out, c.point), c.maxDistance + 1e-3f);
}

// The limits lie on both sides of the true distance. The ground is 1 below the first point, within
// 1.5, but 3 below the second. From z -0.2 the mesh edge at z -1 is 0.8 away, within 1.5 but not
// within 0.5.
INSTANTIATE_TEST_SUITE_P(
    Points, SampleTest,
    ::testing::Values(
        SampleCase{"above the ground", {-8, 1, -8}, 1.5f, true, {-8, 0, -8}},
        SampleCase{"too high for the distance", {-8, 3, -8}, 1.5f, false, {}},
        SampleCase{"beyond the ground", {60, 0, 0}, 2, false, {}},
        // The wall's face is at z -0.5 and the mesh keeps the agent radius (0.5) from it.
        SampleCase{"inside the wall", {0, 0, -0.2f}, 1.5f, true, {0, 0, -1}},
        SampleCase{"inside the wall, too close a limit", {0, 0, -0.2f}, 0.5f, false, {}},
        SampleCase{"negative distance", {-8, 0, -8}, -1, false, {}},
        SampleCase{"not a number", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, 5, false, {}}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so a new case must
      // use no other punctuation than spaces and commas, and its name must stay unique after the
      // change.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ' || ch == ',') ch = '_';
      return n;
    });

TEST_F(Queries, PathsBendAroundTheWall) {
  std::vector<Vec3> corners;
  ASSERT_EQ(nav().calculatePath({0, 0, -6}, {0, 0, 6}, corners), NavPathStatus::Complete);
  // A straight path has just its two ends, so a bend needs at least a third corner.
  ASSERT_GE(corners.size(), 3u);
  EXPECT_LT(glm::distance(corners.front(), Vec3(0, 0, -6)), 0.3f);
  EXPECT_LT(glm::distance(corners.back(), Vec3(0, 0, 6)), 0.3f);
  bool aroundAnEnd = false;
  float length = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    aroundAnEnd |= std::abs(corners[i].x) > 6.0f;
    if (i) length += glm::distance(corners[i - 1], corners[i]);
  }
  EXPECT_TRUE(aroundAnEnd);
  // Around an end, past the corners the agent radius keeps: (0, -6), (6.5, -1), (6.5, 1), (0, 6).
  EXPECT_NEAR(length, 2 * std::hypot(6.5f, 5.0f) + 2, 0.5f);
}

TEST_F(Queries, AnUnreachablePointGivesAPartialPathToTheNearestReachableOne) {
  std::vector<Vec3> corners;
  // The floor inside the room is mesh too, so the goal is found, but no walkable link leads to it.
  // That makes the path partial and not invalid.
  ASSERT_EQ(nav().calculatePath({-8, 0, -8}, {13, 0, 13}, corners), NavPathStatus::Partial);
  ASSERT_FALSE(corners.empty());
  const Vec3 end = corners.back();
  EXPECT_FALSE(end.x > 10 && end.x < 16 && end.z > 10 && end.z < 16) << "not inside the room";
  // Outside, the mesh comes to about x 9 or z 9 (wall face 9.5 less the radius 0.5), 4 from the
  // room's centre.
  EXPECT_LT(glm::distance(end, Vec3(13, 0, 13)), 6.0f) << "ends by the room";
}

TEST_F(Queries, EndsOffTheMeshGiveNoPath) {
  // Starts filled to show that a failed query empties the list and leaves no old path behind.
  std::vector<Vec3> corners{{1, 2, 3}};
  EXPECT_EQ(nav().calculatePath({-8, 0, -8}, {200, 0, 0}, corners), NavPathStatus::Invalid);
  EXPECT_TRUE(corners.empty());
  // Here the start is the end that is off the mesh, 30 above the floor.
  EXPECT_EQ(nav().calculatePath({-8, 30, -8}, {-8, 0, 8}, corners), NavPathStatus::Invalid);
}

TEST_F(Queries, RaysStopAtTheEdgeInFrontOfTheWall) {
  NavMeshHit hit;
  // True means the ray was stopped. From z -6 to the mesh edge at z -1 it travels 5.
  ASSERT_TRUE(nav().raycast({0, 0, -6}, {0, 0, 6}, hit));
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.position.z, -1.0f, 0.15f);
  EXPECT_NEAR(hit.position.x, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.distance, 5.0f, 0.15f);
  EXPECT_LT(hit.normal.z, -0.9f) << "the edge faces back along the ray";

  // Uses the same `hit` again, so a clear ray must also reset what the blocked one left in it.
  EXPECT_FALSE(nav().raycast({-10, 0, -6}, {-10, 0, 6}, hit)) << "past the wall's end";
  EXPECT_FALSE(hit.hit);
  // An unblocked ray reports its own end and full length.
  EXPECT_NEAR(hit.position.z, 6.0f, 1e-3f);
  EXPECT_NEAR(hit.distance, 12.0f, 1e-3f);
}

// Uses NavFixture itself, since the setup of Queries would build a mesh.
TEST_F(NavFixture, WithoutAMeshEveryQueryAnswersNothing) {
  ground();
  frames(1);  // no surface: geometry alone makes no mesh
  EXPECT_FALSE(nav().hasMesh());
  Vec3 out;
  EXPECT_FALSE(nav().samplePosition({0, 0, 0}, 5, out));
  std::vector<Vec3> corners;
  EXPECT_EQ(nav().calculatePath({0, 0, 0}, {5, 0, 5}, corners), NavPathStatus::Invalid);
  NavMeshHit hit;
  EXPECT_FALSE(nav().raycast({0, 0, 0}, {5, 0, 5}, hit));
  EXPECT_FALSE(hit.hit);
}

}  // namespace
