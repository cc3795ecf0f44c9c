// The showcase scene drawn by llvmpipe: sky, lit primitives, fog, the weapon camera on top, and
// the interface (text, filled images, button) where they belong. A black or empty frame fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "gl_fixture.h"

#if __has_include("engine/ui/ui.h")
#include "engine/scene/world_internal.h"
#include "engine/ui/ui.h"
#define LC_TEST_HAS_UI 1
#endif

namespace {

using engine::Color;
using engine::Vec3;
using render_testing::screenPixel;

class Showcase : public render_testing::GlFixture {
 protected:
  void SetUp() override {
#ifndef LC_TEST_HAS_UI
    GTEST_SKIP() << "the showcase needs the interface module, which is not in this build";
#else
    GlFixture::SetUp();
    if (IsSkipped()) return;
    engine::registerEngineClasses(registry);
    engine::registerRenderClasses(registry);
    engine::registerUiClasses(registry);
    lib = std::make_shared<engine::ContentLibrary>(*world, registry, LC_TEST_CONTENT_DIR);
    world->setService(lib);
    ASSERT_TRUE(lib->loadProject());
    engine::WorldInternal::registerScene(world->scenes(), "Showcase", [this](engine::World&) {
      return *lib->sceneRoots("Showcase");
    });
    ASSERT_TRUE(world->scenes().loadScene("Showcase"));
    renderer().setAutoRender(false);
    frames(18);  // 0.3 s: the impact's particles are in flight
#endif
  }
  engine::Vec3 screenPointOf(const std::string& path) {
    engine::GameObject* o = world->find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? engine::Camera::main(*world)->worldToScreenPoint(o->transform().position())
             : Vec3(0);
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> lib;
};

bool near(const Color& a, const Color& b, float tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
float distance(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST_F(Showcase, DrawsEveryKindOfDrawableWhereItBelongs) {
  const engine::PixelImage image = draw();
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 720);
  std::filesystem::create_directories(LC_TEST_BINARY_DIR "/render");
  EXPECT_TRUE(engine::savePng(LC_TEST_BINARY_DIR "/render/showcase.png", image));
  EXPECT_TRUE(lib->errors().empty()) << lib->errors().front().text();
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0) << capture->records().back().message;

  // Sky: the gradient's upper part is blue, brighter towards the horizon.
  const Color zenith = screenPixel(image, 640, 700), low = screenPixel(image, 640, 470);
  EXPECT_GT(zenith.b, zenith.r + 0.2f) << "sky";
  EXPECT_GT(low.r + low.g + low.b, zenith.r + zenith.g + zenith.b) << "sky gradient";

  // A lit primitive: the red crate's middle is red, darker than its material on faces turned
  // from the sun, never black.
  const Vec3 crate = screenPointOf("Crate");
  const Color c = screenPixel(image, crate.x, crate.y);
  EXPECT_GT(c.r, 0.35f);
  EXPECT_GT(c.r, 2 * c.g);
  EXPECT_GT(c.r, 2 * c.b);

  // Fog: a far fence post is nearer the fog colour than a near one.
  const Color fog{0.74f, 0.80f, 0.86f, 1};
  const Vec3 nearPost = screenPointOf("Fence/Post 0"), farPost = screenPointOf("Fence/Post 14");
  EXPECT_LT(distance(screenPixel(image, farPost.x, farPost.y), fog),
            distance(screenPixel(image, nearPost.x, nearPost.y), fog) - 0.3f);

  // The weapon camera draws the gun over the scene.
  engine::GameObject* gun = world->find("Main Camera/Weapon Camera/Gun");
  ASSERT_NE(gun, nullptr);
  const auto* weapon = world->find("Main Camera/Weapon Camera")->getComponent<engine::Camera>();
  const Vec3 g = weapon->worldToScreenPoint(gun->transform().position());
  const Color gunPixel = screenPixel(image, g.x, g.y);
  EXPECT_LT(gunPixel.r + gunPixel.g + gunPixel.b, 0.9f) << "gun";

  // Interface: the health bar is filled to 65 % (red up to 28 + 0.65 * 312 px, background after).
  EXPECT_TRUE(near(screenPixel(image, 60, 39), {0.86f, 0.12f, 0.10f, 1}, 0.03f));
  EXPECT_TRUE(near(screenPixel(image, 220, 39), {0.86f, 0.12f, 0.10f, 1}, 0.03f));
  EXPECT_FALSE(near(screenPixel(image, 245, 39), {0.86f, 0.12f, 0.10f, 1}, 0.2f));
  // The reload ring is filled clockwise from the top for 70 %: right and bottom, not left.
  const Color ringColor{1, 0.82f, 0.2f, 1};
  EXPECT_TRUE(near(screenPixel(image, 1189 + 46, 85), ringColor, 0.05f));
  EXPECT_TRUE(near(screenPixel(image, 1189, 85 - 46), ringColor, 0.05f));
  EXPECT_FALSE(near(screenPixel(image, 1189 - 46, 85), ringColor, 0.3f));
  EXPECT_FALSE(near(screenPixel(image, 1189, 85), ringColor, 0.3f)) << "ring hole";
  // The button is blue around its label, and the label is white.
  EXPECT_TRUE(near(screenPixel(image, 1070, 650), {0.16f, 0.46f, 0.86f, 1}, 0.03f));
  int white = 0;
  for (int y = 655; y < 685; ++y)
    for (int x = 1116; x < 1196; ++x)
      white += screenPixel(image, x, y).b > 0.95f && screenPixel(image, x, y).r > 0.95f;
  EXPECT_GT(white, 60) << "button label";
  // The title: white glyph pixels in its box, and the sky between them.
  int glyph = 0, between = 0;
  for (int y = 660; y < 700; ++y)
    for (int x = 24; x < 600; ++x) {
      const Color p = screenPixel(image, x, y);
      glyph += p.r > 0.95f && p.g > 0.95f && p.b > 0.95f;
      between += p.b > p.r + 0.2f;
    }
  EXPECT_GT(glyph, 800) << "title text";
  EXPECT_GT(between, 5000) << "title background";
}

}  // namespace
