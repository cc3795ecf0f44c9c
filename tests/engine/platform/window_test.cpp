// The game window on SDL's off-screen driver (no display needed): frame limits, screenshots at
// a game time, closing, keyboard events reaching Input, focus holding audio, resizes reaching
// the Screen, one-off captures, the frame statistics; SDL's application events (background,
// foreground, low memory, terminating, minimising), the back key, fingers on the on-screen
// controls and the safe area, all from synthesised SDL events.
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
// Defined only when the module's header exists, so that the tests needing the module drop out of
// the build without it.
#define LC_TEST_HAS_INPUT 1
#endif
#if __has_include("engine/audio/audio.h")
#include "engine/audio/audio.h"
#define LC_TEST_HAS_AUDIO 1
#endif
#if __has_include("engine/ui/ui.h")
#include "engine/ui/ui.h"
#define LC_TEST_HAS_UI 1
#endif

namespace {

namespace fs = std::filesystem;
using engine::WindowOptions;

// `frames` and `wall` are in seconds, while the expected percentiles and maximum are in
// milliseconds.
struct StatsCase {
  const char* name;
  std::vector<double> frames;
  double wall, p50, p99, max, fps;
};

class FrameStatistics : public ::testing::TestWithParam<StatsCase> {};

// The frame rate comes from the number of frames over the wall time, not from the frame times: 100
// frames in 2 s give 50.
TEST_P(FrameStatistics, UseNearestRankPercentiles) {
  const StatsCase& c = GetParam();
  const engine::FrameStats s = engine::computeFrameStats(c.frames, c.wall);
  EXPECT_NEAR(s.p50Milliseconds, c.p50, 1e-9);
  EXPECT_NEAR(s.p99Milliseconds, c.p99, 1e-9);
  EXPECT_NEAR(s.maxMilliseconds, c.max, 1e-9);
  EXPECT_NEAR(s.framesPerSecond, c.fps, 1e-9);
}

// 98 frames of 16 ms, one of 30 and one of 50 make exactly 100, so a nearest rank is a position in
// the sorted list: the 50th is 16, the 99th is 30 and the 100th, the maximum, is 50.
std::vector<double> hundredFrames() {
  std::vector<double> f(98, 0.016);
  f.insert(f.begin() + 40, 0.030);  // order does not matter
  f.push_back(0.050);
  return f;
}

// "Empty" pins that no frames give zeros rather than a division or an index into nothing. "Odd"
// has ranks that need rounding up: sorted 10, 20, 30, the median is rank ceil(1.5) = 2, so 20, and
// p99 is rank ceil(2.97) = 3, so 30.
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
    // The world updates this component in tests that set no function as well, and calling an empty
    // std::function would throw.
    if (each) each(world().time().frameCount());
  }
  // Tests capture their locals by reference here, so the world must not run another frame with the
  // function once those locals are gone.
  std::function<void(uint64_t)> each;
};
LC_DEFINE_CLASS(Probe)

class Window : public testing_support::WorldFixture {
 protected:
  // Builds the scene the window tests share: one camera clearing to a known colour, which the
  // screenshot tests look for, and a probe for the test's own code. The skip returns from this
  // function only, so a derived SetUp has to check for it.
  void SetUp() override {
    // Opening and closing a hidden context tells whether windows can open here at all.
    if (!engine::GlContext::create({}, log))
      GTEST_SKIP() << "no GL window can be opened here: " << capture->records().back().message;
    // Drops what the trial context logged, so that a fragment found later comes from the test's
    // own run.
    capture->clear();
    engine::GameObject& cam = make("Camera");
    cam.setTag("MainCamera");
    camera = &cam.addComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = {0.2f, 0.6f, 0.4f, 1};
    probe = &make("Probe").addComponent<Probe>();
    // Each frame advances the game by 1/60 s whatever the machine's speed, which lets tests turn
    // frame numbers into times.
    options.fixedStep = true;
    options.vsync = false;
    options.frameLimit = 300;  // a safety net: every test ends earlier
  }
  // SDL copies the event into its queue, so the local may go. An event pushed from the probe is
  // read by the loop after the current frame, which is why its effects are expected one frame
  // later.
  static void push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
  fs::path output(const std::string& name) {
    const fs::path dir = fs::path(LC_TEST_BINARY_DIR) / "platform";
    fs::create_directories(dir);
    // A picture left by an earlier run would otherwise pass for one written now.
    fs::remove(dir / name);
    return dir / name;
  }
  engine::Camera* camera = nullptr;
  Probe* probe = nullptr;
  WindowOptions options;
};

TEST_F(Window, RunsToTheFrameLimitWithTheScreenSetToTheDrawable) {
  // A size no window here has, so that 1280 x 720 below can only have been set by the run.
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
  // Overwritten every frame; the value left at the end is the time of the last frame, the one in
  // the screenshot.
  probe->each = [&](uint64_t) { shotTime = world->time().timePrecise(); };
  const engine::WindowResult r = engine::runWindow(*world, options);
  ASSERT_TRUE(r.screenshotWritten);
  EXPECT_GE(shotTime, 0.25 - 1e-6);
  // With steps of 1/60 s the shot belongs to the first frame at or after 0.25 s, so its time lies
  // less than one step beyond.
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
  // The request is pushed during frame 3, which still completes; the loop ends before a fourth.
  EXPECT_EQ(r.stats.frames, 3);
  EXPECT_NE(world->find("Probe"), nullptr);
  // The probe still runs in this frame, but the count has moved past 3, so it pushes no second
  // quit event.
  frames(1);  // the world keeps running headless afterwards
}

TEST_F(Window, StopRequestedEndsTheLoop) {
  int polls = 0;
  // Asked once before each frame: the first four answers are false and let four frames run, the
  // fifth is true and stops the loop before another.
  options.stopRequested = [&] { return ++polls > 4; };
  EXPECT_EQ(engine::runWindow(*world, options).stats.frames, 4);
}

TEST_F(Window, AResizeReachesTheScreenAndTheCamera) {
  float aspect = 0;
  probe->each = [&](uint64_t frame) {
    // The window's context is current while the world updates, so SDL can name the window without
    // the test holding a handle to it.
    if (frame == 2) SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 640, 480);
    // Read three frames after the request, leaving the resize event time to arrive; 640 / 480 is
    // about 1.333 against 1.778 for the opening size.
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
    // The state is read before this frame's events are pushed, so `seen[i]` is what frame i + 1
    // started with. Asking for touch 0 needs at least one touch; -1 stands for none.
    Seen now{in.getKey(engine::Key::W), in.getMouseButton(1),
             in.getControllerButton(engine::ControllerButton::A), in.touchCount(),
             in.touchCount() ? in.getTouch(0).position : engine::Vec2(-1)};
    seen.push_back(now);
    SDL_Event e{};
    if (frame == 2) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_W;
      SDL_PushEvent(&e);
      // SDL_Event is a union, so fields of the previous event would show through in the next one
      // unless it is cleared.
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
      // With y turned over for the engine, this is 0.25 x 1280 = 320 across and (1 - 0.25) x 720 =
      // 540 up.
      e.tfinger.x = 0.25f;  // touch screens report 0..1 from the top-left
      e.tfinger.y = 0.25f;
      SDL_PushEvent(&e);
    }
    // Only the key is released; the right mouse button stays down, as the check on the last frame
    // expects.
    if (frame == 4) {
      e.type = SDL_KEYUP;
      e.key.keysym.scancode = SDL_SCANCODE_W;
      SDL_PushEvent(&e);
    }
  };
  options.frameLimit = 6;
  engine::runWindow(*world, options);
  ASSERT_EQ(seen.size(), 6u);
  // Frame 2 is still empty although the events are pushed during it.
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
TEST_F(Window, LosingFocusHoldsAudioUntilFocusReturns) {
  engine::AudioSystem& audio = engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
  std::vector<bool> paused;
  probe->each = [&](uint64_t frame) {
    // Sampled before the focus events below are pushed: lost on frame 2 shows from frame 3, and
    // regained on frame 4 shows on frame 5.
    paused.push_back(audio.frozen());
    // Losing focus is the one hold in play here, so the overall frozen state and this hold must
    // change together.
    EXPECT_EQ(audio.held(engine::AudioHold::WindowUnfocused), audio.frozen());
    EXPECT_FALSE(audio.paused()) << "the game's own pause is left alone";
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    if (frame == 2) e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    if (frame == 4) e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    // The event is filled in on every frame but sent on these two alone; on the others its window
    // event field is still zero.
    if (frame == 2 || frame == 4) SDL_PushEvent(&e);
  };
  options.frameLimit = 5;
  engine::runWindow(*world, options);
  EXPECT_EQ(paused, (std::vector<bool>{false, false, true, true, false}));
  // A pause the game set itself stays when focus returns and when the window closes.
  audio.setPaused(true);
  // The world's frame count carries on from the first run, which ended at 5, so this run covers
  // frames 6 to 9.
  probe->each = [&](uint64_t frame) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.window.event = frame == 6 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
    if (frame == 6 || frame == 7) SDL_PushEvent(&e);
  };
  // The limit counts the frames of this run, not those of the world.
  options.frameLimit = 4;
  engine::runWindow(*world, options);
  // The game's pause and the focus hold are kept apart: releasing the hold must not clear a pause
  // that the game set.
  EXPECT_TRUE(audio.paused());
  EXPECT_FALSE(audio.held(engine::AudioHold::WindowUnfocused));
}
#endif

// ---- application events -----------------------------------------------------------------

// Notes every application event it hears.
class AppListener final : public engine::Component, public engine::AppEventReceiver {
  LC_COMPONENT(AppListener)

 public:
  static void describe(engine::ClassBuilder<AppListener>&) {}
  void onAppEvent(engine::AppEvent e) override {
    heard.emplace_back(engine::appEventName(e));
    // No frame runs between the events of a trip to the background, so the count shows which frame
    // they followed.
    frameHeard.push_back(world().time().frameCount());
  }
  std::vector<std::string> heard;
  std::vector<uint64_t> frameHeard;
};
LC_DEFINE_CLASS(AppListener)

class WindowApp : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    // The skip in the base SetUp does not stop this one; without the check it would go on building
    // a scene for a test that will not run.
    if (IsSkipped()) return;
    listener = &make("Listener").addComponent<AppListener>();
  }
  // Needs a current GL window to take the id from, so it is called from code that runs inside the
  // loop.
  static void pushWindow(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  /// While the world is in the background, `after` polls of the loop push `back`.
  void comeBackAfter(int after, std::function<void()> back) {
    // The loop's stop question serves as a hook here, because the probe gets no update while the
    // world is in the background. It answers false every time and so never ends the run; comparing
    // with == makes `back` run once, on poll number `after`.
    options.stopRequested = [this, after, back = std::move(back)] {
      if (world->inBackground() && ++backgroundPolls == after) back();
      return false;
    };
  }
  AppListener* listener = nullptr;
  int backgroundPolls = 0;
};

const std::vector<std::string> kWholeCycle = {"WillEnterBackground", "DidEnterBackground",
                                              "WillEnterForeground", "DidEnterForeground"};

TEST_F(WindowApp, NoFrameRunsInTheBackgroundAndTheFirstFrameBackIsOneStep) {
  options.fixedStep = false;  // frames advance by the real time between them
  std::vector<float> deltas;
  probe->each = [&](uint64_t frame) {
    deltas.push_back(world->time().unscaledDeltaTime());
    if (frame == 3) {
      // Both are pushed within frame 3 and handled before frame 4, so all four notifications, the
      // return included, are noted with frame count 3.
      push(SDL_APP_WILLENTERBACKGROUND);
      push(SDL_APP_DIDENTERBACKGROUND);
    }
  };
  comeBackAfter(4, [] {  // about 0.4 s away
    push(SDL_APP_WILLENTERFOREGROUND);
    push(SDL_APP_DIDENTERFOREGROUND);
  });
  options.frameLimit = 6;
  const engine::WindowResult r = engine::runWindow(*world, options);
  // Time in the background uses up none of the frame limit.
  EXPECT_EQ(r.stats.frames, 6);
  // The fourth poll pushes the return, and the loop reads it before asking again; a fifth
  // background poll would mean that it was noticed late.
  EXPECT_EQ(backgroundPolls, 4) << "the loop looked at events while away";
  EXPECT_EQ(listener->heard, kWholeCycle);
  EXPECT_EQ(listener->frameHeard, (std::vector<uint64_t>{3, 3, 3, 3})) << "between frames";
  ASSERT_EQ(deltas.size(), 6u);
  // Entry 3 is frame 4, the first one back. It gets one ordinary step instead of the real time
  // since frame 3, which would make the game jump.
  EXPECT_FLOAT_EQ(deltas[3], 1.0f / 60) << "the time away is not a frame's time";
  EXPECT_FALSE(world->inBackground());
}

TEST_F(WindowApp, MinimisingIsTheDesktopsBackground) {
  probe->each = [&](uint64_t frame) {
    if (frame == 2) pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    // By now the window has been restored from the background, so a second restore must add
    // nothing to the four events heard.
    if (frame == 4) pushWindow(SDL_WINDOWEVENT_RESTORED);  // not minimised: nothing
  };
  comeBackAfter(2, [] { pushWindow(SDL_WINDOWEVENT_RESTORED); });
  options.frameLimit = 5;
  EXPECT_EQ(engine::runWindow(*world, options).stats.frames, 5);
  EXPECT_EQ(listener->heard, kWholeCycle);
}

#ifdef LC_TEST_HAS_AUDIO
TEST_F(WindowApp, TheBackgroundHoldsAudioAtOnceAndTheForegroundLetsItGo) {
  engine::AudioSystem& audio = engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
  bool heldAway = false;
  probe->each = [&](uint64_t frame) {
    // Only the first of the two background events is sent: the world must already count as in the
    // background for the polls below to be counted.
    if (frame == 2) push(SDL_APP_WILLENTERBACKGROUND);
  };
  comeBackAfter(2, [&] {
    // Read before the return is pushed, so it shows the hold during the absence. The second
    // foreground event alone must then release it.
    heldAway = audio.held(engine::AudioHold::Background);
    push(SDL_APP_DIDENTERFOREGROUND);
  });
  options.frameLimit = 4;
  engine::runWindow(*world, options);
  EXPECT_TRUE(heldAway);
  EXPECT_FALSE(audio.frozen());
}
#endif

TEST_F(WindowApp, TerminatingEndsTheLoopOnceTheListenersHeardIt) {
  probe->each = [&](uint64_t frame) {
    if (frame == 3) push(SDL_APP_TERMINATING);
  };
  const engine::WindowResult r = engine::runWindow(*world, options);
  EXPECT_TRUE(r.terminated);
  // Termination by the system is reported apart from a close by the user, and still with a clean
  // exit code.
  EXPECT_FALSE(r.closedByUser);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.stats.frames, 3);
  EXPECT_EQ(listener->heard, std::vector<std::string>{"Terminating"});
  EXPECT_TRUE(world->terminating());
}

#ifdef LC_TEST_HAS_UI
TEST_F(WindowApp, LowMemoryFreesThePicturesTheLastFrameDidNotDraw) {
  engine::Renderer::of(*world).setContentRoot(LC_TEST_CONTENT_DIR);
  engine::GameObject& canvasObject = make("Canvas");
  canvasObject.addComponent<engine::RectTransform>();
  canvasObject.addComponent<engine::Canvas>();
  // Pictures are placed from the canvas centre, x = 640 in a 1280 wide window, so an offset of 200
  // puts the centre of "Hidden" at pixel 840.
  auto picture = [&](const std::string& name, float x) -> engine::GameObject& {
    engine::GameObject& o = make(name, &canvasObject.transform());
    auto& rt = o.addComponent<engine::RectTransform>();
    rt.anchoredPosition = {x, 0};
    o.addComponent<engine::Image>().sprite = "pictures/ring.png";
    return o;
  };
  picture("Shown", -200);
  engine::GameObject& hidden = picture("Hidden", 200);
  // A different picture from the one in "Shown": with a shared one the texture would still be
  // drawn, and there would be nothing to free.
  hidden.getComponent<engine::Image>()->sprite = "pictures/road_stripes.png";
  auto centreOfHidden = [&](const fs::path& png) {
    engine::PixelImage img;
    std::string error;
    EXPECT_TRUE(engine::loadImage(png, img, error)) << error;
    // An image that failed to load has no pixels to read; the failure itself is reported above.
    return img.empty() ? engine::Color{} : img.pixel(840, 360);
  };
  options.screenshot = output("low-memory-before.png");
  // This run ends after one frame, so the next run begins at frame 2 of the same world.
  options.screenshotTime = 0;  // the first frame
  ASSERT_TRUE(engine::runWindow(*world, options).screenshotWritten);
  const engine::Color before = centreOfHidden(options.screenshot);
  probe->each = [&](uint64_t frame) {
    if (frame == 3) hidden.setActive(false);  // drawn on frame 2 by this window
    // Frame 4 did not draw the hidden picture, so its texture is the one the warning may free,
    // while that of "Shown" must stay.
    if (frame == 4) push(SDL_APP_LOWMEMORY);
    if (frame == 6) hidden.setActive(true);  // drawn again: uploaded again
  };
  options.screenshot = output("low-memory-after.png");
  // Late enough for the picture to be back since frame 6 and uploaded again.
  options.screenshotTime = 8.0 / 60;
  ASSERT_TRUE(engine::runWindow(*world, options).screenshotWritten);
  EXPECT_EQ(listener->heard, std::vector<std::string>{"LowMemory"});
  EXPECT_TRUE(capture->containsFragment(
      "render: low memory: freed 1 textures and 0 meshes the last frame did not draw"));
  EXPECT_FALSE(capture->containsFragment("cannot be read")) << "both pictures exist";
  const engine::Color after = centreOfHidden(options.screenshot);
  // The colours must match exactly, since the same picture is drawn at the same place both times.
  EXPECT_EQ(after.r, before.r);
  EXPECT_EQ(after.g, before.g);
  EXPECT_EQ(after.b, before.b);
  // Guards the comparison above, which would also hold if both shots showed nothing but the clear
  // colour.
  EXPECT_NE(after.g, 0.6f) << "the picture, not the background";
}
#endif

// ---- the back key and fingers --------------------------------------------------------------

#ifdef LC_TEST_HAS_INPUT
struct BackKey {
  const char* name;
  // SDL reports the physical key and its meaning separately. The case with an unknown scancode can
  // be recognised by `sym` alone.
  SDL_Scancode scancode;
  SDL_Keycode sym;
};

class WindowBackKey : public Window, public ::testing::WithParamInterface<BackKey> {};

// What Escape does (a pause, a step back, the quit question) the phone's back key does too.
TEST_P(WindowBackKey, ArrivesAsEscapeAndTheBackButton) {
  engine::BindingTable table;
  ASSERT_TRUE(engine::loadBindingFiles(fs::path(LC_TEST_CONTENT_DIR) / "input" / "bindings.json",
                                       std::nullopt, table, log));
  engine::Input& input = engine::Input::of(*world);
  input.setBindings(std::move(table));
  std::vector<std::string> seen;
  probe->each = [&](uint64_t frame) {
    // Writes the frame's state as one string, keeping the held key, the press edge and the held
    // button apart: the edge shows on frame 3 only, the other two on frames 3 and 4.
    seen.push_back(std::string(input.getKey(engine::Key::Escape) ? "Escape" : "-") +
                   (input.getButtonDown("Back") ? "+BackDown" : "") +
                   (input.getButton("Back") ? "+Back" : ""));
    SDL_Event e{};
    e.type = frame == 2 ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = GetParam().scancode;
    e.key.keysym.sym = GetParam().sym;
    // The type above is a key-up on every frame but the second; this condition keeps the extra
    // ones from being sent.
    if (frame == 2 || frame == 4) SDL_PushEvent(&e);
  };
  options.frameLimit = 6;
  engine::runWindow(*world, options);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"-", "-", "Escape+BackDown+Back", "Escape+Back", "-", "-"}));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, WindowBackKey,
    ::testing::Values(BackKey{"ByScancode", SDL_SCANCODE_AC_BACK, SDLK_AC_BACK},
                      BackKey{"ByKeyCodeOnly", SDL_SCANCODE_UNKNOWN, SDLK_AC_BACK},
                      BackKey{"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef LC_TEST_HAS_UI
// Counts the presses and clicks that reach it.
class Tapped final : public engine::Component, public engine::PointerReceiver {
  LC_COMPONENT(Tapped)

 public:
  static void describe(engine::ClassBuilder<Tapped>&) {}
  bool acceptsPress() const override { return true; }
  void pointerDown(const engine::PointerEventData&) override { ++downs; }
  void pointerClick(const engine::PointerEventData&) override { ++clicks; }
  int downs = 0, clicks = 0;
};
LC_DEFINE_CLASS(Tapped)

class WindowTouch : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    // The canvas object has to exist before `control` is used, which makes each control its child.
    canvas = &make("Controls");
    canvas->addComponent<engine::RectTransform>();
    canvas->addComponent<engine::Canvas>();
  }
  // A control's object with a transparent hit area, placed by its bottom-left corner in pixels
  // (the canvas scale is 1 at 1280 x 720).
  template <class C>
  C& control(const std::string& name, engine::Vec2 corner, engine::Vec2 size) {
    engine::GameObject& o = make(name, &canvas->transform());
    auto& rt = o.addComponent<engine::RectTransform>();
    // With both anchors and the pivot at the bottom-left, the anchored position is the control's
    // own corner: {500, 300} with size {200, 100} covers x 500 to 700 and y 300 to 400.
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.anchoredPosition = corner;
    rt.sizeDelta = size;
    o.addComponent<engine::Image>().color = {1, 1, 1, 0.3f};
    return o.addComponent<C>();
  }
  // A finger event at a point in pixels from the bottom-left corner (SDL counts 0..1 from the
  // top-left).
  static void finger(Uint32 type, SDL_TouchID device, SDL_FingerID id, engine::Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = at.x / 1280.0f;
    // For example, {200, 200} becomes x = 0.15625 and y = 1 - 0.2778 = 0.7222.
    e.tfinger.y = 1.0f - at.y / 720.0f;
    SDL_PushEvent(&e);
  }
  static void mouseButton(Uint32 type, Uint32 which, engine::Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(at.x);
    // Mouse events count whole pixels from the top, so a height of 350 is sent as 370.
    e.button.y = static_cast<Sint32>(720 - at.y);
    SDL_PushEvent(&e);
  }
  engine::GameObject* canvas = nullptr;
};

TEST_F(WindowTouch, ThreeFingersMoveLookAndFireAtOnce) {
  // The corner plus half the size puts the stick's centre at {200, 200}, where the first finger
  // lands.
  auto& stick = control<engine::TouchJoystick>("Stick", {140, 140}, {120, 120});
  auto& look = control<engine::TouchLookArea>("Look", {640, 0}, {640, 720});
  // The button lies inside the look area and is made after it; a finger on it must press "Fire1"
  // and not turn the view.
  control<engine::TouchButton>("Fire", {1100, 100}, {120, 120}).buttonName = "Fire1";
  look.sensitivity = 0.1f;
  engine::Input& in = engine::Input::of(*world);
  struct Seen {
    float h, v, lookX;
    bool fire;
    int touches;
  };
  std::vector<Seen> seen;
  // Two devices, one finger number repeated and one beyond int: each stays its own finger.
  const SDL_TouchID a = 1, b = 2;
  // Cut to 32 bits this number would be 0, the same as the other finger on device `a`, and the two
  // would merge.
  const SDL_FingerID big = SDL_FingerID{1} << 40;
  probe->each = [&](uint64_t frame) {
    seen.push_back({in.getAxisRaw("Horizontal"), in.getAxisRaw("Vertical"),
                    in.getAxisRaw("Mouse X"), in.getButton("Fire1"), in.touchCount()});
    if (frame == 2) {
      finger(SDL_FINGERDOWN, a, 0, {200, 200});     // the stick's centre
      finger(SDL_FINGERDOWN, b, 0, {900, 400});     // the look area
      finger(SDL_FINGERDOWN, a, big, {1160, 160});  // fire
    }
    if (frame == 3) {
      // 260 - 200 = 60 pixels, equal to the radius set below, hence a full deflection of 1.
      finger(SDL_FINGERMOTION, a, 0, {260, 200});  // the stick pushed right to its radius
      finger(SDL_FINGERMOTION, b, 0, {950, 400});  // looking right by 50 px
    }
    if (frame == 5) {
      finger(SDL_FINGERUP, a, 0, {260, 200});
      finger(SDL_FINGERUP, b, 0, {950, 400});
      finger(SDL_FINGERUP, a, big, {1160, 160});
    }
  };
  stick.radius = 60;
  options.frameLimit = 7;
  engine::runWindow(*world, options);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[2].touches, 3);
  EXPECT_TRUE(seen[2].fire);
  EXPECT_FLOAT_EQ(seen[2].h, 0) << "pressed at the stick's centre";
  EXPECT_FLOAT_EQ(seen[3].h, 1) << "frame 4: all three at once";
  EXPECT_FLOAT_EQ(seen[3].v, 0);
  EXPECT_FLOAT_EQ(seen[3].lookX, 5) << "50 px x 0.1";
  EXPECT_TRUE(seen[3].fire);
  // Looking follows the movement since the last frame, while the stick follows the finger's
  // position, so a resting finger gives 0 here and 1 below.
  EXPECT_FLOAT_EQ(seen[4].lookX, 0) << "no movement, no look";
  EXPECT_FLOAT_EQ(seen[4].h, 1) << "the stick stays where the finger rests";
  EXPECT_EQ(seen[5].touches, 3) << "lifted on frame 6, listed as ended";
  EXPECT_FALSE(seen[5].fire);
  EXPECT_FLOAT_EQ(seen[5].h, 0);
  // An ended touch stays in the list for one frame, so that code can see it end, and is gone on
  // frame 7.
  EXPECT_EQ(seen[6].touches, 0);
}

struct Tap {
  const char* name;
  // Passed on to the window options; set in the case where a real mouse has to act as a finger.
  bool mouseAsTouch;
  Uint32 mouseWhich;  // the mouse events' device: SDL's mark for a touch, or a real mouse
  SDL_TouchID fingerDevice;
};

class WindowTap : public WindowTouch, public ::testing::WithParamInterface<Tap> {};

// SDL doubles a tap as a mouse click (and, simulating touch, a click as a finger): each tap
// reaches the controls once, as a finger.
TEST_P(WindowTap, ATapIsOnePressAndOneClick) {
  Tapped& target = control<Tapped>("Target", {500, 300}, {200, 100});
  options.mouseAsTouch = GetParam().mouseAsTouch;
  engine::Input& in = engine::Input::of(*world);
  std::vector<int> mouseDowns, touches;
  float moved = 0;
  probe->each = [&](uint64_t frame) {
    mouseDowns.push_back(in.getMouseButtonDown(0));
    touches.push_back(in.touchCount());
    // Sums sizes, so that movements to the left and right cannot cancel out.
    moved += std::abs(in.mouseDelta().x);
    // Sent after the release on frame 4. Its 30 pixels would show in `moved` if it reached the
    // mouse movement.
    if (frame == 5) {  // a move of the same mouse, no button down
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.which = GetParam().mouseWhich;
      e.motion.x = 300;
      e.motion.xrel = 30;
      SDL_PushEvent(&e);
    }
    // The centre of the target: 500 + 100 across and 300 + 50 up.
    const engine::Vec2 at{600, 350};
    if (frame == 2) {
      // Both reports of the one tap are queued together; counting both would give two presses or
      // two touches.
      finger(SDL_FINGERDOWN, GetParam().fingerDevice, 0, at);
      mouseButton(SDL_MOUSEBUTTONDOWN, GetParam().mouseWhich, at);
    }
    if (frame == 4) {
      finger(SDL_FINGERUP, GetParam().fingerDevice, 0, at);
      mouseButton(SDL_MOUSEBUTTONUP, GetParam().mouseWhich, at);
    }
  };
  options.frameLimit = 7;
  engine::runWindow(*world, options);
  EXPECT_EQ(target.downs, 1);
  EXPECT_EQ(target.clicks, 1);
  EXPECT_EQ(std::count(mouseDowns.begin(), mouseDowns.end(), 1), 1) << "one press of the pointer";
  // Down on frame 2 is seen from frame 3; up on frame 4 is listed as ended on frame 5. A 2
  // anywhere would be the copy counted as a second finger.
  EXPECT_EQ(touches, (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(moved, 0) << "no mouse movement beside the finger";
  EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_MOUSE_TOUCH_EVENTS, SDL_FALSE))
      << "the hint is put back when the window closes";
}

// In the first case the finger is real and the mouse events carry SDL's mark for a copy; in the
// second the mouse is real and the finger is the copy SDL makes from it.
INSTANTIATE_TEST_SUITE_P(Sources, WindowTap,
                         ::testing::Values(Tap{"FingerWithSdlsMouseCopy", false, SDL_TOUCH_MOUSEID,
                                               1},
                                           Tap{"MouseAsTouch", true, 0, SDL_MOUSE_TOUCHID}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif
#endif

// ---- the safe area --------------------------------------------------------------------------

TEST_F(Window, SafeAreaInsetsNarrowTheScreenAndShowBlackWhereANotchWouldBe) {
  // The order is left, top, right, bottom. That leaves 1280 - 100 - 50 = 1130 by 720 - 20 - 40 =
  // 660 pixels, starting 100 from the left and 40 from the bottom.
  options.safeAreaInsets = {100, 20, 50, 40};
  options.screenshot = output("notch.png");
  options.screenshotTime = 2.0 / 60;
  engine::SafeArea during{};
  probe->each = [&](uint64_t) { during = world->service<engine::Screen>().safeArea; };
  ASSERT_TRUE(engine::runWindow(*world, options).screenshotWritten);
  EXPECT_EQ(during, (engine::SafeArea{100, 40, 1130, 660}));
  engine::PixelImage img;
  std::string error;
  ASSERT_TRUE(engine::loadImage(options.screenshot, img, error)) << error;
  // One point in each strip: left of 100, right of 1230, above row 20 and below row 680.
  for (auto [x, y] : {std::pair{50, 360}, {1250, 360}, {640, 10}, {640, 700}})
    EXPECT_EQ(img.pixel(x, y).g, 0) << x << "," << y << " (rows from the top)";
  EXPECT_NEAR(img.pixel(640, 360).g, 0.6f, 0.01f) << "the camera inside";
  EXPECT_NEAR(img.pixel(101, 678).g, 0.6f, 0.01f) << "just inside the bottom-left corner";

  // A smaller window keeps the insets; the interface is still given three quarters at least.
  options.screenshot.clear();
  bool resized = false;
  probe->each = [&](uint64_t) {
    // The flag makes the resize happen on the first frame only; later frames record the area that
    // results.
    if (!std::exchange(resized, true)) SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 160, 60);
    during = world->service<engine::Screen>().safeArea;
  };
  options.frameLimit = 3;
  engine::runWindow(*world, options);
  // Insets take at most three quarters of a side: of 160 pixels they get 120, leaving 40, and of
  // 60 they get 45, leaving 15. They shrink in proportion, so the left one becomes 100 x 120 / 150
  // = 80.
  EXPECT_NEAR(during.width, 40, 1e-3f) << "150 px of insets scaled to 120";
  EXPECT_NEAR(during.height, 15, 1e-3f) << "60 px of insets scaled to 45";
  EXPECT_NEAR(during.x, 80, 1e-3f);
}

TEST_F(Window, CaptureFrameDrawsAHeadlessWorldAtTheScreenSize) {
  // With no window to ask, the size of the picture comes from this service.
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
  // The context made for the capture must not stay attached to the world's renderer.
  EXPECT_FALSE(engine::Renderer::of(*world).hasContext());
  // The folders in this path do not exist, so writing fails, which has to come back as false.
  EXPECT_FALSE(engine::captureFrame(*world, output("missing-folder") / "x" / "capture.png"));
}

}  // namespace
