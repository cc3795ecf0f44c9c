// Levels of detail through llvmpipe: a part drawn at a coarser level covers the same pixels, give
// or take its outline, as the same shape at the finest level (a mesh asset of level 0's
// tessellation, which is drawn as authored).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/render/render.h"
#include "gl_fixture.h"

namespace {

using engine::MeshShape;
using engine::PrimitiveType;
using engine::Vec3;

struct Coverage {
  int pixels = 0;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

Coverage redPixels(const engine::PixelImage& image) {
  Coverage c;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.pixel(x, y).r > 0.5f) {
        ++c.pixels;
        c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
        c.minY = std::min(c.minY, y), c.maxY = std::max(c.maxY, y);
      }
  return c;
}

struct PartCase {
  const char* what;
  PrimitiveType type;
  Vec3 scale;
  float distance;
};

class CoarseLevels : public render_testing::GlFixture,
                     public ::testing::WithParamInterface<PartCase> {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    if (IsSkipped()) return;
    camera = &make("Camera").addComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
  }
  // Draws the part alone, as the primitive or as the mesh asset, and counts its pixels.
  Coverage drawPart(const PartCase& c, engine::Mesh* asset) {
    engine::GameObject& o = make("Part");
    o.transform().setPosition({0.1f, 0.05f, c.distance});
    o.transform().setLocalScale(c.scale);
    auto& filter = o.addComponent<engine::MeshFilter>();
    filter.primitive = c.type;
    filter.mesh = asset;
    auto& r = o.addComponent<engine::MeshRenderer>();
    r.material().shader = engine::ShaderKind::Unlit;
    r.material().color = {1, 0, 0, 1};
    const Coverage seen = redPixels(draw());
    simplified = renderer().stats().simplifiedMeshes;
    world->destroyNow(o);
    return seen;
  }
  engine::Camera* camera = nullptr;
  int simplified = 0;
};

TEST_P(CoarseLevels, CoverWhatTheFinestLevelCovers) {
  const PartCase c = GetParam();
  engine::Mesh finest;  // level 0's shape, drawn as authored
  finest.shape = c.type == PrimitiveType::Sphere    ? MeshShape::Sphere
                 : c.type == PrimitiveType::Capsule ? MeshShape::Capsule
                                                    : MeshShape::Cylinder;
  const engine::PrimitiveTessellation t = engine::primitiveTessellation(c.type, 0);
  finest.segments = t.segments;
  finest.rings = std::max(t.rings, 2);
  ASSERT_EQ(finest.data().triangleCount(), engine::primitiveMesh(c.type).triangleCount());

  const Coverage coarse = drawPart(c, nullptr);
  ASSERT_EQ(simplified, 1) << c.what << " should be drawn at a coarser level";
  const Coverage exact = drawPart(c, &finest);
  ASSERT_EQ(simplified, 0);
  ASSERT_GT(exact.pixels, 0) << c.what << " is not on screen";
  // The same size on screen: a pixel or two either way, and the same place to a pixel.
  EXPECT_LE(std::abs(coarse.pixels - exact.pixels), std::max(2, exact.pixels / 8))
      << c.what << ": " << coarse.pixels << " pixels against " << exact.pixels;
  for (auto [a, b] : {std::pair{coarse.minX, exact.minX}, std::pair{coarse.maxX, exact.maxX},
                      std::pair{coarse.minY, exact.minY}, std::pair{coarse.maxY, exact.maxY}})
    EXPECT_LE(std::abs(a - b), 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, CoarseLevels,
    ::testing::Values(
        PartCase{"an eye 12 m away", PrimitiveType::Sphere, {0.06f, 0.05f, 0.04f}, 12},
        PartCase{"an eye 6 m away", PrimitiveType::Sphere, {0.06f, 0.05f, 0.04f}, 6},
        PartCase{"a head 40 m away", PrimitiveType::Sphere, {0.36f, 0.38f, 0.36f}, 40},
        PartCase{"a body 45 m away", PrimitiveType::Capsule, {0.62f, 0.42f, 0.42f}, 45},
        PartCase{"a barrel 60 m away", PrimitiveType::Cylinder, {1, 1, 1}, 60}));

}  // namespace
