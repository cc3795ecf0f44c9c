// The game window on SDL's off-screen driver (no display needed): frame limits, screenshots at
// a game time, closing, keyboard events reaching Input, focus pausing audio, resizes reaching
// the Screen, one-off captures, and the frame statistics.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/platform/platform.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "support/world_fixture.h"

#if __has_include("engine/input/input.h")
#include "engine/input/input.h"
#define LC_TEST_HAS_INPUT 1
#endif
#if __has_include("engine/audio/audio.h")
#include "engine/audio/audio.h"
#define LC_TEST_HAS_AUDIO 1
#endif

namespace {

namespace fs = std::filesystem;
using engine::WindowOptions;

struct StatsCase {
  const char* name;
  std::vector<double> frames;
  double wall, p50, p99, max, fps;
};

class FrameStatistics : public ::testing::TestWithParam<StatsCase> {};

TEST_P(FrameStatistics, UseNearestRankPercentiles) {
  const StatsCase& c = GetParam();
  const engine::FrameStats s = engine::computeFrameStats(c.frames, c.wall);
  EXPECT_NEAR(s.p50Milliseconds, c.p50, 1e-9);
  EXPECT_NEAR(s.p99Milliseconds, c.p99, 1e-9);
  EXPECT_NEAR(s.maxMilliseconds, c.max, 1e-9);
  EXPECT_NEAR(s.framesPerSecond, c.fps, 1e-9);
}

std::vector<double> hundredFrames() {
  std::vector<double> f(98, 0.016);
  f.insert(f.begin() + 40, 0.030);  // order does not matter
  f.push_back(0.050);
  return f;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameStatistics,
                         ::testing::Values(StatsCase{"Empty", {}, 1, 0, 0, 0, 0},
                                           StatsCase{"One", {0.02}, 0.02, 20, 20, 20, 50},
                                           StatsCase{"Hundred", hundredFrames(), 2, 16, 30, 50, 50},
                                           StatsCase{
                                               "Odd", {0.01, 0.03, 0.02}, 0.06, 20, 30, 30, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a function in onUpdate every frame (tests push SDL events and look at the world).
class Probe final : public engine::Component {
  LC_COMPONENT(Probe)

 public:
  static void describe(engine::ClassBuilder<Probe>&) {}
  void onUpdate() override {
    if (each) each(world().time().frameCount());
  }
  std::function<void(uint64_t)> each;
};
LC_DEFINE_CLASS(Probe)

class Window : public testing_support::WorldFixture {
 protected:
  void SetUp() override {
    // Opening and closing a hidden context tells whether windows can open here at all.
    if (!engine::GlContext::create({}, log))
      GTEST_SKIP() << "no GL window can be opened here: " << capture->records().back().message;
    capture->clear();
    engine::GameObject& cam = make("Camera");
    cam.setTag("MainCamera");
    camera = &cam.addComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = {0.2f, 0.6f, 0.4f, 1};
    probe = &make("Probe").addComponent<Probe>();
    options.fixedStep = true;
    options.vsync = false;
    options.frameLimit = 300;  // a safety net: every test ends earlier
  }
  static void push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
  fs::path output(const std::string& name) {
    const fs::path dir = fs::path(LC_TEST_BINARY_DIR) / "platform";
    fs::create_directories(dir);
    fs::remove(dir / name);
    return dir / name;
  }
  engine::Camera* camera = nullptr;
  Probe* probe = nullptr;
  WindowOptions options;
};

TEST_F(Window, RunsToTheFrameLimitWithTheScreenSetToTheDrawable) {
  world->service<engine::Screen>() = {111, 222};
  options.frameLimit = 5;
  const engine::WindowResult r = engine::runWindow(*world, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.stats.frames, 5);
  EXPECT_FALSE(r.closedByUser);
  EXPECT_NEAR(world->time().time(), 5.0f / 60, 1e-5f);
  EXPECT_EQ(world->service<engine::Screen>().width, 1280);
  EXPECT_EQ(world->service<engine::Screen>().height, 720);
  EXPECT_FALSE(engine::Renderer::of(*world).hasContext()) << "the window's context went with it";
  EXPECT_TRUE(capture->containsFragment("video driver"));
}

TEST_F(Window, WritesTheScreenshotAtItsGameTimeAndStops) {
  options.screenshot = output("shot.png");
  options.screenshotTime = 0.25;
  double shotTime = -1;
  probe->each = [&](uint64_t) { shotTime = world->time().timePrecise(); };
  const engine::WindowResult r = engine::runWindow(*world, options);
  ASSERT_TRUE(r.screenshotWritten);
  EXPECT_GE(shotTime, 0.25 - 1e-6);
  EXPECT_LT(shotTime, 0.25 + 1.0 / 60);
  engine::PixelImage img;
  std::string error;
  ASSERT_TRUE(engine::loadImage(options.screenshot, img, error)) << error;
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 720);
  const engine::Color c = img.pixel(640, 360);
  EXPECT_NEAR(c.g, 0.6f, 0.01f);
  EXPECT_NEAR(c.r, 0.2f, 0.01f);
}

TEST_F(Window, TheCloseRequestEndsTheLoopAndLeavesTheWorldToItsOwner) {
  probe->each = [](uint64_t frame) {
    if (frame == 3) push(SDL_QUIT);
  };
  const engine::WindowResult r = engine::runWindow(*world, options);
  EXPECT_TRUE(r.closedByUser);
  EXPECT_EQ(r.stats.frames, 3);
  EXPECT_NE(world->find("Probe"), nullptr);
  frames(1);  // the world keeps running headless afterwards
}

TEST_F(Window, StopRequestedEndsTheLoop) {
  int polls = 0;
  options.stopRequested = [&] { return ++polls > 4; };
  EXPECT_EQ(engine::runWindow(*world, options).stats.frames, 4);
}

TEST_F(Window, AResizeReachesTheScreenAndTheCamera) {
  float aspect = 0;
  probe->each = [&](uint64_t frame) {
    if (frame == 2) SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 640, 480);
    if (frame == 5) aspect = camera->aspect();
  };
  options.frameLimit = 6;
  engine::runWindow(*world, options);
  EXPECT_EQ(world->service<engine::Screen>().width, 640);
  EXPECT_EQ(world->service<engine::Screen>().height, 480);
  EXPECT_NEAR(aspect, 640.0f / 480, 1e-5f);
}

#ifdef LC_TEST_HAS_INPUT
TEST_F(Window, EachDevicesEventsReachInputOnTheNextFrame) {
  struct Seen {
    bool key, button, pad;
    int touches;
    engine::Vec2 touch;
  };
  std::vector<Seen> seen;
  probe->each = [&](uint64_t frame) {
    engine::Input& in = engine::Input::of(*world);
    Seen now{in.getKey(engine::Key::W), in.getMouseButton(1),
             in.getControllerButton(engine::ControllerButton::A), in.touchCount(),
             in.touchCount() ? in.getTouch(0).position : engine::Vec2(-1)};
    seen.push_back(now);
    SDL_Event e{};
    if (frame == 2) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_W;
      SDL_PushEvent(&e);
      e = {};
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.button = SDL_BUTTON_RIGHT;
      e.button.x = 100;
      e.button.y = 100;
      SDL_PushEvent(&e);
      e = {};
      e.type = SDL_CONTROLLERBUTTONDOWN;
      e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
      SDL_PushEvent(&e);
      e = {};
      e.type = SDL_FINGERDOWN;
      e.tfinger.fingerId = 7;
      e.tfinger.x = 0.25f;  // touch screens report 0..1 from the top-left
      e.tfinger.y = 0.25f;
      SDL_PushEvent(&e);
    }
    if (frame == 4) {
      e.type = SDL_KEYUP;
      e.key.keysym.scancode = SDL_SCANCODE_W;
      SDL_PushEvent(&e);
    }
  };
  options.frameLimit = 6;
  engine::runWindow(*world, options);
  ASSERT_EQ(seen.size(), 6u);
  for (int f : {0, 1})
    EXPECT_FALSE(seen[f].key || seen[f].button || seen[f].pad || seen[f].touches)
        << "frame " << f + 1;
  EXPECT_TRUE(seen[2].key && seen[2].button && seen[2].pad) << "frame 3";
  ASSERT_EQ(seen[2].touches, 1);
  EXPECT_EQ(seen[2].touch, engine::Vec2(320, 540)) << "pixels from the bottom-left";
  EXPECT_TRUE(seen[3].key);
  EXPECT_FALSE(seen[4].key) << "released on frame 4, up from frame 5";
  EXPECT_TRUE(seen[5].button);
}
#endif

#ifdef LC_TEST_HAS_AUDIO
TEST_F(Window, LosingFocusPausesAudioUntilFocusReturns) {
  engine::AudioSystem& audio = engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
  std::vector<bool> paused;
  probe->each = [&](uint64_t frame) {
    paused.push_back(audio.paused());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    if (frame == 2) e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    if (frame == 4) e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    if (frame == 2 || frame == 4) SDL_PushEvent(&e);
  };
  options.frameLimit = 5;
  engine::runWindow(*world, options);
  EXPECT_EQ(paused, (std::vector<bool>{false, false, true, true, false}));
  // A pause the game set itself stays when the window closes.
  audio.setPaused(true);
  probe->each = nullptr;
  options.frameLimit = 2;
  engine::runWindow(*world, options);
  EXPECT_TRUE(audio.paused());
}
#endif

TEST_F(Window, CaptureFrameDrawsAHeadlessWorldAtTheScreenSize) {
  world->service<engine::Screen>() = {320, 200};
  frames(2);
  const fs::path png = output("capture.png");
  ASSERT_TRUE(engine::captureFrame(*world, png));
  engine::PixelImage img;
  std::string error;
  ASSERT_TRUE(engine::loadImage(png, img, error)) << error;
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 200);
  EXPECT_NEAR(img.pixel(10, 10).b, 0.4f, 0.01f);
  EXPECT_FALSE(engine::Renderer::of(*world).hasContext());
  EXPECT_FALSE(engine::captureFrame(*world, output("missing-folder") / "x" / "capture.png"));
}

}  // namespace
