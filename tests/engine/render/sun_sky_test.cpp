// The sky is drawn with the sun only in the rectangle its disc and glow can reach: outside that
// rectangle the sun changes no colour, and the sky drawn in parts is the sky of Skybox::colorAt
// at every pixel, whether the sun is ahead, beside or behind the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_device.h"
#include "engine/render/render.h"
#include "gl_fixture.h"

namespace {

using engine::Vec3;

constexpr int kWidth = 320, kHeight = 180;

struct SunCase {
  const char* what;
  Vec3 look;   // the camera's forward
  Vec3 toSun;  // towards the sun
  float sunSize;
  enum { Part, Whole, None } expect;
};

const SunCase kSunCases[] = {
    {"sun ahead", {0, 0, 1}, {0.1f, 0.15f, 1}, 3, SunCase::Part},
    {"sun above the view", {0, 0, 1}, {0, 1.2f, 1}, 3, SunCase::Part},
    {"large sun ahead", {0, 0, 1}, {-0.2f, 0.1f, 1}, 20, SunCase::Part},
    {"sun beside, its glow at the edge", {0, 0, 1}, {1, 0.2f, 0.5f}, 3, SunCase::Part},
    {"sun just out of the side", {0, 0, 1}, {1, 0.2f, 0.1f}, 3, SunCase::None},
    {"huge sun", {0, 0, 1}, {0.1f, 0.1f, 1}, 85, SunCase::Whole},
    {"sun behind", {0, 0, 1}, {0.2f, 0.3f, -1}, 3, SunCase::None},
    {"sun out of the side of the view", {1, 0, 0}, {-0.3f, 0.4f, 1}, 3, SunCase::None},
    {"no sun", {0, 0, 1}, {0, 0, 1}, 0, SunCase::None},
};

// The renderer's sky matrix for a camera at the origin looking along `look`.
engine::Mat4 skyInverse(const Vec3& look) {
  const engine::Mat4 projection =
      glm::perspective(glm::radians(60.0f), float(kWidth) / kHeight, 0.3f, 1000.0f);
  const engine::Mat4 view = glm::lookAt(Vec3(0), glm::normalize(look), Vec3(0, 1, 0));
  return glm::inverse(projection * engine::Mat4(glm::mat3(view)));
}

// The direction the sky shader finds at a pixel's centre.
Vec3 pixelDirection(const engine::Mat4& inverse, int x, int y) {
  const engine::Vec4 d =
      inverse * engine::Vec4((x + 0.5f) / kWidth * 2 - 1, (y + 0.5f) / kHeight * 2 - 1, 1, 1);
  return glm::normalize(Vec3(d) / d.w);
}

class SunRect : public ::testing::TestWithParam<SunCase> {};

TEST_P(SunRect, HoldsEveryPixelTheSunChanges) {
  const SunCase& c = GetParam();
  const engine::Mat4 inverse = skyInverse(c.look);
  const Vec3 sun = glm::normalize(c.toSun);
  const engine::SkyRect r = engine::sunSkyRect(inverse, sun, c.sunSize, kWidth, kHeight);
  const bool whole = r.x == 0 && r.y == 0 && r.width == kWidth && r.height == kHeight;
  const bool none = r.width <= 0 || r.height <= 0;
  switch (c.expect) {
    case SunCase::Part: EXPECT_TRUE(!whole && !none) << c.what; break;
    case SunCase::Whole: EXPECT_TRUE(whole) << c.what; break;
    case SunCase::None: EXPECT_TRUE(none) << c.what; break;
  }
  engine::Skybox sky;
  sky.sunColor = {1, 1, 0.2f, 1};
  sky.topColor = {0, 0, 0.4f, 1};
  sky.sunSize = c.sunSize;
  engine::Skybox sunless = sky;
  sunless.sunSize = 0;
  int changedInside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Vec3 d = pixelDirection(inverse, x, y);
      const engine::Color with = sky.colorAt(d, sun), without = sunless.colorAt(d, sun);
      const float change = std::max({std::abs(with.r - without.r), std::abs(with.g - without.g),
                                     std::abs(with.b - without.b)});
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside) {
        ASSERT_LT(change, 1e-5f) << c.what << ": the sun changes pixel " << x << ", " << y
                                 << " outside its rectangle";
      } else if (change > 1.0f / 255) {
        ++changedInside;
      }
    }
  if (c.expect == SunCase::Part) {
    EXPECT_GT(changedInside, 0) << c.what << ": no sun to be seen";
  }
}

INSTANTIATE_TEST_SUITE_P(Views, SunRect, ::testing::ValuesIn(kSunCases));

// Drawn: the sky in parts (with the sun in its rectangle, without it around) is the whole sky.
class SunSkyDrawn : public render_testing::GlFixture {
 protected:
  void SetUp() override {
    engine::Screen& s = world->service<engine::Screen>();
    s.width = kWidth;
    s.height = kHeight;
    GlFixture::SetUp();
    if (IsSkipped()) return;
    camera = &make("Camera").addComponent<engine::Camera>();
    camera->fieldOfView = 60;
    sky.topColor = {0.1f, 0.2f, 0.6f, 1};
    sky.horizonColor = {0.9f, 0.8f, 0.6f, 1};
    sky.bottomColor = {0.3f, 0.25f, 0.2f, 1};
    sky.sunColor = {1, 0.95f, 0.5f, 1};
    sky.sunSize = 4;
    engine::RenderSettings::of(*world).skybox = &sky;
    engine::RenderSettings::of(*world).fogEnabled = false;
  }
  engine::Camera* camera = nullptr;
  engine::Skybox sky;
};

TEST_F(SunSkyDrawn, EveryPixelIsTheSkysColourWhereverTheSunIs) {
  // Ahead (the rectangle reaches every side but one), above the view (bands below and beside),
  // at the right edge, out of view.
  for (const Vec3 toSun :
       {Vec3(0.15f, 0.1f, 1), Vec3(0.1f, 1.2f, 1), Vec3(1, 0.2f, 0.5f), Vec3(0, 0.3f, -1)}) {
    sky.sunDirection = glm::normalize(toSun);
    const engine::PixelImage image = draw();
    ASSERT_EQ(image.width, kWidth);
    float worst = 0;
    for (int y = 0; y < kHeight; y += 3)
      for (int x = 0; x < kWidth; x += 3) {
        const Vec3 d = camera->screenPointToRay(Vec3(x + 0.5f, y + 0.5f, 0)).direction;
        const engine::Color want = sky.colorAt(glm::normalize(d), sky.sunDirection);
        const engine::Color got = render_testing::screenPixel(image, x + 0.5f, y + 0.5f);
        worst = std::max(
            {worst, std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
      }
    // A level or two for the pixel centre and 8-bit rounding; a part left out would be black.
    EXPECT_LE(worst, 3.0f / 255) << "towards the sun " << toSun.x << ", " << toSun.y << ", "
                                 << toSun.z;
  }
}

}  // namespace
