// Levels of detail of the round primitives: every level is the same shape with fewer
// triangles, the choice by size on screen keeps the outline within the tolerance, and the
// renderer picks the level by a part's size and its distance to the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace {

using engine::MeshData;
using engine::PrimitiveType;
using engine::Vec3;

constexpr PrimitiveType kRound[] = {PrimitiveType::Sphere, PrimitiveType::Capsule,
                                    PrimitiveType::Cylinder};

// Distance of a corner from the primitive's round surface (radius 0.5; the capsule's ends are
// 0.5 from the middle, the cylinder's caps are flat).
float offSurface(PrimitiveType type, const Vec3& p) {
  switch (type) {
    case PrimitiveType::Sphere: return std::abs(glm::length(p) - 0.5f);
    case PrimitiveType::Capsule:
      return std::abs(glm::length(p - Vec3(0, std::clamp(p.y, -0.5f, 0.5f), 0)) - 0.5f);
    default: {
      const float side = std::abs(glm::length(Vec3(p.x, 0, p.z)) - 0.5f);
      const float cap = std::abs(std::abs(p.y) - 1.0f);
      return std::min(side, cap);
    }
  }
}

TEST(PrimitiveLevels, EachLevelIsTheSameShapeWithFewerTrianglesAndNoneWithoutArea) {
  for (PrimitiveType type : kRound) {
    SCOPED_TRACE(static_cast<int>(type));
    EXPECT_EQ(&engine::primitiveMesh(type, 0), &engine::primitiveMesh(type));
    const engine::Bounds finest = engine::primitiveMesh(type).bounds();
    size_t before = 0;
    for (int level = 0; level < engine::kPrimitiveLevels; ++level) {
      SCOPED_TRACE(level);
      const MeshData& m = engine::primitiveMesh(type, level);
      ASSERT_TRUE(m.valid());
      if (level > 0) {
        EXPECT_LT(m.triangleCount(), before);
      }
      before = m.triangleCount();
      // The finest level's box and round surface, give or take what the level's outline
      // strays.
      const engine::Bounds b = m.bounds();
      const float stray = engine::primitiveLevelStray(type, level) * 0.5f + 1e-4f;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.min[i], finest.min[i], stray) << "axis " << i;
        EXPECT_NEAR(b.max[i], finest.max[i], stray) << "axis " << i;
      }
      for (const Vec3& p : m.positions)
        if (type != PrimitiveType::Cylinder || glm::length(Vec3(p.x, 0, p.z)) > 0.25f) {
          EXPECT_LE(offSurface(type, p), stray);
        }
      for (size_t t = 0; t < m.triangleCount(); ++t) {
        const Vec3 a = m.positions[m.indices[3 * t]], b1 = m.positions[m.indices[3 * t + 1]],
                   c = m.positions[m.indices[3 * t + 2]];
        const Vec3 cross = glm::cross(b1 - a, c - a);
        ASSERT_GT(glm::length(cross), 1e-6f) << "triangle " << t << " has no area";
        const Vec3 n = m.normals[m.indices[3 * t]] + m.normals[m.indices[3 * t + 1]] +
                       m.normals[m.indices[3 * t + 2]];
        EXPECT_GT(glm::dot(cross, n), 0.0f) << "triangle " << t << " faces inwards";
      }
    }
    // The level out of range is held to the nearest one.
    EXPECT_EQ(&engine::primitiveMesh(type, -3), &engine::primitiveMesh(type, 0));
    EXPECT_EQ(&engine::primitiveMesh(type, 99),
              &engine::primitiveMesh(type, engine::kPrimitiveLevels - 1));
  }
  EXPECT_EQ(&engine::primitiveMesh(PrimitiveType::Box, 3),
            &engine::primitiveMesh(PrimitiveType::Box));
}

struct LevelCase {
  PrimitiveType type;
  float radiusPixels;
  int level;
};

class LevelBySize : public ::testing::TestWithParam<LevelCase> {};

// The coarsest level whose outline strays at most the tolerance, and never a coarser one.
TEST_P(LevelBySize, IsTheCoarsestWithinTheTolerance) {
  const LevelCase c = GetParam();
  const int level = engine::primitiveLevelFor(c.type, c.radiusPixels);
  EXPECT_EQ(level, c.level);
  if (level > 0) {
    EXPECT_LE(engine::primitiveLevelStray(c.type, level) * c.radiusPixels,
              engine::kLevelTolerancePixels);
  }
  if (level + 1 < engine::kPrimitiveLevels && std::isfinite(c.radiusPixels) &&
      engine::primitiveLevelStray(c.type, 1) > 0) {
    EXPECT_GT(engine::primitiveLevelStray(c.type, level + 1) * c.radiusPixels,
              engine::kLevelTolerancePixels);
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    All, LevelBySize,
    ::testing::Values(
        LevelCase{PrimitiveType::Sphere, 40, 0},
        LevelCase{PrimitiveType::Sphere, 6.8f, 0},  // level 1 would stray 0.51 px
        LevelCase{PrimitiveType::Sphere, 6.5f, 1}, LevelCase{PrimitiveType::Sphere, 4.2f, 2},
        LevelCase{PrimitiveType::Sphere, 1.6f, 3},  // an eye 12 m away
        LevelCase{PrimitiveType::Sphere, 0, 3}, LevelCase{PrimitiveType::Capsule, 5.9f, 1},
        LevelCase{PrimitiveType::Capsule, 3.5f, 1}, LevelCase{PrimitiveType::Capsule, 3.4f, 2},
        LevelCase{PrimitiveType::Capsule, 1.0f, 3},
        // A cylinder's side is straight: only its rims bend.
        LevelCase{PrimitiveType::Cylinder, 14, 0}, LevelCase{PrimitiveType::Cylinder, 10, 1},
        LevelCase{PrimitiveType::Cylinder, 6.6f, 2}, LevelCase{PrimitiveType::Cylinder, 2.2f, 3},
        LevelCase{PrimitiveType::Box, 0.1f, 0}, LevelCase{PrimitiveType::Plane, 0.1f, 0},
        LevelCase{PrimitiveType::Sphere, kNaN, 0}, LevelCase{PrimitiveType::Sphere, kInf, 0}));

TEST(PrimitiveLevels, PixelsPerUnitFollowTheViewAndHoldToTheNearPlane) {
  // 60 degrees over 720 pixels: 360 / tan(30) pixels per unit at depth 1.
  EXPECT_NEAR(engine::pixelsPerUnit(10, 0.3f, 60, 720), 62.354f, 1e-2f);
  EXPECT_NEAR(engine::pixelsPerUnit(20, 0.3f, 60, 720), 31.177f, 1e-2f);
  EXPECT_NEAR(engine::pixelsPerUnit(10, 0.3f, 60, 360), 31.177f, 1e-2f);
  EXPECT_NEAR(engine::pixelsPerUnit(-5, 0.3f, 60, 720), engine::pixelsPerUnit(0.3f, 0.3f, 60, 720),
              1e-3f);
  EXPECT_GT(engine::pixelsPerUnit(10, 0.3f, 30, 720), 2 * engine::pixelsPerUnit(10, 0.3f, 60, 720));
  EXPECT_EQ(engine::pixelsPerUnit(10, 0.3f, 60, 0), 0.0f);
}

// One part in front of a camera at the origin looking along +z (60 degrees, 1280 x 720
// unless the case says otherwise): the triangles drawn tell the level the renderer chose.
struct DrawnCase {
  const char* what;
  PrimitiveType type;
  Vec3 scale;
  float distance;
  size_t triangles;  // of the level expected
  int screenHeight = 720;
  float fieldOfView = 60;
};

class LevelBySizeAndDistance : public testing_support::WorldFixture,
                               public ::testing::WithParamInterface<DrawnCase> {};

TEST_P(LevelBySizeAndDistance, DrawsTheExpectedLevel) {
  const DrawnCase c = GetParam();
  world->service<engine::Screen>().height = c.screenHeight;
  auto& camera = make("Camera").addComponent<engine::Camera>();
  camera.fieldOfView = c.fieldOfView;
  engine::GameObject& part = make("Part");
  part.transform().setPosition({0, 0, c.distance});
  part.transform().setLocalScale(c.scale);
  part.addComponent<engine::MeshFilter>().primitive = c.type;
  part.addComponent<engine::MeshRenderer>();
  engine::Renderer& renderer = engine::Renderer::of(*world);
  renderer.render();
  EXPECT_EQ(renderer.stats().triangles, static_cast<int64_t>(c.triangles)) << c.what;
  const bool finest = c.triangles == engine::primitiveMesh(c.type).triangleCount();
  EXPECT_EQ(renderer.stats().simplifiedMeshes, finest ? 0 : 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    All, LevelBySizeAndDistance,
    ::testing::Values(
        DrawnCase{"a head-sized ball near", PrimitiveType::Sphere, Vec3(1), 10, 168},
        DrawnCase{"the same ball far", PrimitiveType::Sphere, Vec3(1), 80, 36},
        DrawnCase{"an eye 12 m away", PrimitiveType::Sphere, Vec3(0.06f), 12, 8},
        DrawnCase{"an eye at arm's length", PrimitiveType::Sphere, Vec3(0.06f), 2, 168},
        DrawnCase{"a long thin rod counts its longest axis", PrimitiveType::Sphere,
                  Vec3(0.06f, 2, 0.06f), 40, 168},
        DrawnCase{"a barrel far", PrimitiveType::Cylinder, Vec3(1), 60, 24},
        DrawnCase{"a body far", PrimitiveType::Capsule, Vec3(1), 120, 48},
        DrawnCase{"a box has one level", PrimitiveType::Box, Vec3(0.06f), 80, 12},
        DrawnCase{"a smaller screen", PrimitiveType::Sphere, Vec3(1), 80, 8, 360},
        DrawnCase{"a narrow view enlarges", PrimitiveType::Sphere, Vec3(1), 80, 168, 720, 30}));

}  // namespace
