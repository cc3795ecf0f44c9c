// A world drawn into a hidden window's GL context at the Screen's size. Tests skip (with the
// reason) where no GL context can be created at all.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace render_testing {

class GlFixture : public testing_support::WorldFixture {
 protected:
  void SetUp() override {
    const engine::Screen& s = world->service<engine::Screen>();
    engine::GlContextOptions o;
    o.width = s.width;
    o.height = s.height;
    o.highDpi = false;
    o.vsync = false;
    context = engine::GlContext::create(o, log);
    if (!context)
      GTEST_SKIP() << "no GL context can be created here (no video driver or no GL): "
                   << (capture->records().empty() ? "" : capture->records().back().message);
    ASSERT_TRUE(renderer().attachContext(context->isGles()));
  }
  void TearDown() override {
    if (context) renderer().detachContext();
  }
  engine::Renderer& renderer() { return engine::Renderer::of(*world); }
  /// Draws the current state and reads it back.
  engine::PixelImage draw() {
    renderer().render();
    engine::PixelImage image;
    EXPECT_TRUE(renderer().readPixels(image));
    return image;
  }

  std::unique_ptr<engine::GlContext> context;
};

/// Pixel at a screen point (origin bottom-left, as the camera and the interface count).
inline engine::Color screenPixel(const engine::PixelImage& image, float x, float y) {
  return image.pixel(static_cast<int>(x), image.height - 1 - static_cast<int>(y));
}

}  // namespace render_testing
