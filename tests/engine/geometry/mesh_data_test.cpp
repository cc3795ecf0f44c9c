// Primitive meshes: sizes, valid indices, outward normals, one winding for all and no
// triangles without area (at the poles of the round ones).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/geometry/mesh_data.h"

namespace {

using engine::MeshData;
using engine::PrimitiveType;
using engine::Vec3;

struct Expect {
  PrimitiveType type;
  Vec3 size;
};

class Primitives : public ::testing::TestWithParam<Expect> {};

TEST_P(Primitives, HaveTheirSizeValidIndicesAndClockwiseOutwardFaces) {
  const MeshData m = engine::makePrimitive(GetParam().type);
  ASSERT_TRUE(m.valid());
  ASSERT_GT(m.triangleCount(), 0u);
  const Vec3 size = m.bounds().size();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(size[i], GetParam().size[i], 1e-4f) << "axis " << i;
  for (size_t t = 0; t < m.triangleCount(); ++t) {
    const Vec3 a = m.positions[m.indices[3 * t]], b = m.positions[m.indices[3 * t + 1]],
               c = m.positions[m.indices[3 * t + 2]];
    const Vec3 cross = glm::cross(b - a, c - a);
    // A triangle without area draws nothing but costs a software rasteriser all the same.
    ASSERT_GT(glm::length(cross), 1e-6f) << "triangle " << t << " has no area";
    // Clockwise seen from outside (x right, y up, z away from the viewer) makes the cross
    // product (b - a) x (c - a) point outwards, like the stored vertex normals.
    const Vec3 n = m.normals[m.indices[3 * t]] + m.normals[m.indices[3 * t + 1]] +
                   m.normals[m.indices[3 * t + 2]];
    EXPECT_GT(glm::dot(cross, n), 0.0f) << "triangle " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Primitives,
                         ::testing::Values(Expect{PrimitiveType::Box, {1, 1, 1}},
                                           Expect{PrimitiveType::Sphere, {1, 1, 1}},
                                           Expect{PrimitiveType::Capsule, {1, 2, 1}},
                                           Expect{PrimitiveType::Cylinder, {1, 2, 1}},
                                           Expect{PrimitiveType::Plane, {10, 0, 10}},
                                           Expect{PrimitiveType::Quad, {1, 1, 0}}));

TEST(MeshData, AppendTransformsAndOffsetsIndices) {
  MeshData all = engine::makeBox();
  const size_t vertices = all.positions.size();
  all.append(engine::makeBox(), glm::translate(engine::Mat4(1), Vec3(10, 0, 0)));
  EXPECT_TRUE(all.valid());
  EXPECT_EQ(all.positions.size(), 2 * vertices);
  EXPECT_NEAR(all.bounds().max.x, 10.5f, 1e-5f);
  EXPECT_EQ(all.indices.back(), all.indices[all.indices.size() / 2 - 1] + vertices);
}

}  // namespace
