// The frame profiler in the window: F3 switches its overlay on and off, and the swap of every
// frame is timed beside the frame itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace {

// Presses F3 before the given frames.
class PressesF3 final : public engine::Component {
  LC_COMPONENT(PressesF3)

 public:
  static void describe(engine::ClassBuilder<PressesF3>&) {}
  void onUpdate() override {
    const uint64_t frame = world().time().frameCount();
    // The state is sampled before this frame's key events are queued, so a press pushed on frame 2
    // first shows in the third entry, and the one on frame 4 in the fifth.
    overlayAt.push_back(engine::Renderer::of(world()).profilerOverlay());
    if (frame == 2 || frame == 4) {
      // Down and up go out together, so the key is released again before the second press.
      for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = SDL_SCANCODE_F3;
        SDL_PushEvent(&e);
      }
    }
  }
  std::vector<bool> overlayAt;
};
LC_DEFINE_CLASS(PressesF3)

class ProfilerWindow : public testing_support::WorldFixture {};

TEST_F(ProfilerWindow, F3TogglesTheOverlayAndEverySwapIsTimed) {
  if (!engine::GlContext::create({}, log)) GTEST_SKIP() << "no GL window can be opened here";
  make("Camera").addComponent<engine::Camera>();
  auto& keys = make("Keys").addComponent<PressesF3>();
  engine::WindowOptions options;
  options.fixedStep = true;
  options.vsync = false;
  options.frameLimit = 6;
  ASSERT_EQ(engine::runWindow(*world, options).exitCode, 0);
  EXPECT_EQ(keys.overlayAt, (std::vector<bool>{false, false, true, true, false, false}));
  const engine::ProfileBreakdown run = world->profiler().run();
  // The row belongs to `run`, which must therefore outlive this pointer.
  const engine::ProfileRow* swap = run.find("swap");
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(swap->depth, 0) << "outside the frame";
  // One swap for each of the six frames, the last one before the limit included.
  EXPECT_EQ(swap->figures.count, 6);
  // Paths join the names of nested scopes with slashes; a null result means that no such scope was
  // recorded at that place.
  ASSERT_NE(run.find("frame/late frame/render/GL submission"), nullptr);
  ASSERT_NE(run.find("frame/late frame/render/render lists"), nullptr);
  EXPECT_EQ(run.find("frame")->figures.count, 6);
}

}  // namespace
