// The game window: SDL events to Input, application events to the world, Screen updates, focus
// handling, frame pacing, screenshots and frame statistics.
#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/render/render.h"

#if __has_include("engine/input/input.h")
#include "engine/input/input.h"
#define LC_PLATFORM_HAS_INPUT 1
#endif
#if __has_include("engine/audio/audio.h")
#include "engine/audio/audio.h"
#define LC_PLATFORM_HAS_AUDIO 1
#endif

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kUnfocusedFramePeriod = 0.1;  // about 10 frames per second without the focus
constexpr double kBackgroundPollPeriod = 0.1;  // events are looked at 10 times a second meanwhile

// SDL names a finger by its device and the device's own number, which can be large and repeat
// across devices (the mouse's simulated finger is device SDL_MOUSE_TOUCHID, finger 0); Input
// wants small numbers that stay unique while the fingers are down.
class FingerIds {
 public:
  static constexpr size_t kMaxFingers = 32;
  /// The number of a finger that went down (a new one, the lowest free); nothing when
  /// kMaxFingers are already down.
  std::optional<int> down(SDL_TouchID device, SDL_FingerID finger) {
    if (auto id = find(device, finger)) return id;
    if (held_.size() >= kMaxFingers) return std::nullopt;
    int id = 0;
    while (std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.id == id; })) ++id;
    held_.push_back({device, finger, id});
    return id;
  }
  std::optional<int> find(SDL_TouchID device, SDL_FingerID finger) const {
    for (const Held& h : held_)
      if (h.device == device && h.finger == finger) return h.id;
    return std::nullopt;
  }
  void up(int id) {
    std::erase_if(held_, [&](const Held& h) { return h.id == id; });
  }
  /// Input cancels every finger when the app leaves; their releases may never come.
  void clear() { held_.clear(); }

 private:
  struct Held {
    SDL_TouchID device;
    SDL_FingerID finger;
    int id;
  };
  std::vector<Held> held_;
};

// Sets an SDL hint for the session and puts the earlier value back afterwards.
class ScopedHint {
 public:
  ScopedHint(const char* name, const char* value) : name_(name) {
    if (const char* old = SDL_GetHint(name)) old_ = old;
    SDL_SetHint(name, value);
  }
  ~ScopedHint() {
    if (old_)
      SDL_SetHint(name_, old_->c_str());
    else
      SDL_ResetHint(name_);
  }
  ScopedHint(const ScopedHint&) = delete;
  ScopedHint& operator=(const ScopedHint&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

#ifdef LC_PLATFORM_HAS_INPUT

std::optional<Key> keyOf(SDL_Scancode s, SDL_Keycode sym) {
  if (sym == SDLK_AC_BACK) return Key::Escape;  // a back key reported by its key code only
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: return Key::Escape;  // the phone's back key
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::Enter;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    default: return std::nullopt;
  }
}

std::optional<ControllerButton> buttonOf(uint8_t b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return ControllerButton::A;
    case SDL_CONTROLLER_BUTTON_B: return ControllerButton::B;
    case SDL_CONTROLLER_BUTTON_X: return ControllerButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return ControllerButton::Y;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return ControllerButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return ControllerButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return ControllerButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return ControllerButton::RightStick;
    case SDL_CONTROLLER_BUTTON_START: return ControllerButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK: return ControllerButton::Back;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return ControllerButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return ControllerButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return ControllerButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return ControllerButton::DpadRight;
    default: return std::nullopt;
  }
}

std::optional<ControllerAxis> axisOf(uint8_t a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return ControllerAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return ControllerAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return ControllerAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return ControllerAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return ControllerAxis::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return ControllerAxis::RightTrigger;
    default: return std::nullopt;
  }
}

// SDL numbers mouse buttons 1 left, 2 middle, 3 right, 4 and 5 side; Input 0 left, 1 right,
// 2 middle, 3 and 4 side.
int mouseButtonOf(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

#endif

// One run of the window loop; owns the window and what it added to the world.
class Session {
 public:
  Session(World& world, const WindowOptions& options) : world_(world), options_(options) {}
  ~Session() { close(); }

  bool open();
  WindowResult run();

 private:
  void close();
  void startControllers();
  void updateScreen();
  void handle(const SDL_Event& e);
  void handleKey(const SDL_KeyboardEvent& k);
  void handleWindow(const SDL_WindowEvent& w);
  void handleFinger(const SDL_TouchFingerEvent& f);
  bool fromMouseTouch(const SDL_Event& e) const;
  void setFocused(bool focused);
  void applyCursor();
  Vec2 toPixels(float x, float y) const;

  World& world_;
  const WindowOptions& options_;
  std::unique_ptr<GlContext> context_;
  // The back key comes to the game as a key instead of closing the activity (Android).
  ScopedHint trapBack_{SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1"};
  std::optional<ScopedHint> mouseTouchHint_;
  bool mouseTouch_ = false;  // the mouse's left button is a finger: its own events are dropped
  FingerIds fingers_;
  bool attached_ = false;
  bool quit_ = false;
  bool terminated_ = false;
  bool focused_ = true;
  bool fullscreen_ = false;
  bool controllersOn_ = false;
  std::vector<SDL_GameController*> controllers_;
#ifdef LC_PLATFORM_HAS_INPUT
  KeyboardMouseSource* mouse_ = nullptr;
  ControllerSource* pad_ = nullptr;
  TouchScreenSource* touch_ = nullptr;
  CursorLockMode appliedLock_ = CursorLockMode::None;
  bool appliedVisible_ = true;
#endif
};

bool Session::open() {
  if (options_.mouseAsTouch) mouseTouchHint_.emplace(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
  mouseTouch_ = SDL_GetHintBoolean(SDL_HINT_MOUSE_TOUCH_EVENTS, SDL_FALSE) == SDL_TRUE;
  if (mouseTouch_) world_.log().info("window: the mouse's left button acts as a finger");
  GlContextOptions o;
  o.title = options_.title;
  o.width = options_.width;
  o.height = options_.height;
  o.visible = true;
  o.resizable = true;
  o.highDpi = true;
  o.fullscreen = options_.fullscreen;
  o.vsync = options_.vsync;
  o.driverThread = options_.driverThread;
  context_ = GlContext::create(o, world_.log());
  if (!context_) return false;
  fullscreen_ = options_.fullscreen;
  Renderer& renderer = Renderer::of(world_);
  if (!renderer.attachContext(context_->isGles())) return false;
  attached_ = true;
  updateScreen();
#ifdef LC_PLATFORM_HAS_INPUT
  Input& input = Input::of(world_);
  mouse_ = &input.addSource<KeyboardMouseSource>();
  pad_ = &input.addSource<ControllerSource>();
  touch_ = &input.addSource<TouchScreenSource>();
#endif
  return true;
}

// Game controllers start after the first frame is shown: their start scans the system's input
// devices, and the pads already plugged in arrive as events at the next poll.
void Session::startControllers() {
  controllersOn_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!controllersOn_)
    world_.log().warning(fmt::format("window: no game controller support: {}", SDL_GetError()));
}

void Session::close() {
#ifdef LC_PLATFORM_HAS_INPUT
  if (Input* input = world_.findService<Input>()) {
    for (InputSource* s : {static_cast<InputSource*>(mouse_), static_cast<InputSource*>(pad_),
                           static_cast<InputSource*>(touch_)})
      if (s) input->removeSource(*s);
  }
  mouse_ = nullptr;
  pad_ = nullptr;
  touch_ = nullptr;
#endif
  setFocused(true);  // a hold of the game's or of the background stays
  for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
  controllers_.clear();
  if (controllersOn_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  controllersOn_ = false;
  if (attached_) {
    context_->makeCurrent();
    Renderer::of(world_).detachContext();
    attached_ = false;
  }
  context_.reset();
}

void Session::updateScreen() {
  int w = 0, h = 0, ww = 0, wh = 0;
  context_->drawableSize(w, h);
  SDL_GetWindowSize(context_->window(), &ww, &wh);
  Screen& s = world_.service<Screen>();
  s.width = std::max(w, 1);
  s.height = std::max(h, 1);
  float ddpi = 0;
  const int display = SDL_GetWindowDisplayIndex(context_->window());
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0)
    ddpi = 96.0f * (ww > 0 ? static_cast<float>(w) / static_cast<float>(ww) : 1.0f);
  s.dpi = ddpi;
  // A desktop window has no notch, and SDL 2.26 has no safe-area query: only insets given for
  // testing narrow it. (On Android the activity's display cutout will supply them.)
  s.safeArea = safeAreaWithin(s.width, s.height, options_.safeAreaInsets);
  s.paintOutsideSafeArea = options_.safeAreaInsets.any();
}

Vec2 Session::toPixels(float x, float y) const {
  // Mouse positions come in window points; the Screen counts drawable pixels.
  int w = 0, h = 0, ww = 0, wh = 0;
  context_->drawableSize(w, h);
  SDL_GetWindowSize(context_->window(), &ww, &wh);
  return {ww > 0 ? x * static_cast<float>(w) / static_cast<float>(ww) : x,
          wh > 0 ? y * static_cast<float>(h) / static_cast<float>(wh) : y};
}

void Session::setFocused(bool focused) {
  focused_ = focused;
#ifdef LC_PLATFORM_HAS_AUDIO
  if (AudioSystem* audio = world_.findService<AudioSystem>())
    audio->setHeld(AudioHold::WindowUnfocused, !focused);
#endif
}

void Session::applyCursor() {
#ifdef LC_PLATFORM_HAS_INPUT
  const Cursor& c = Cursor::of(world_);
  if (c.lockState != appliedLock_) {
    SDL_SetRelativeMouseMode(c.lockState == CursorLockMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(context_->window(),
                      c.lockState == CursorLockMode::Confined ? SDL_TRUE : SDL_FALSE);
    appliedLock_ = c.lockState;
  }
  if (c.visible != appliedVisible_) {
    SDL_ShowCursor(c.visible ? SDL_ENABLE : SDL_DISABLE);
    appliedVisible_ = c.visible;
  }
#endif
}

void Session::handleKey(const SDL_KeyboardEvent& k) {
  const bool down = k.type == SDL_KEYDOWN;
  const bool toggle = k.keysym.scancode == SDL_SCANCODE_F11 ||
                      (k.keysym.scancode == SDL_SCANCODE_RETURN && (k.keysym.mod & KMOD_ALT));
  if (down && !k.repeat && toggle) {
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(context_->window(),
                                fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      world_.log().warning(fmt::format("window: full screen not available: {}", SDL_GetError()));
    updateScreen();
  }
  if (down && !k.repeat && k.keysym.scancode == SDL_SCANCODE_F3) {
    Renderer& renderer = Renderer::of(world_);
    renderer.setProfilerOverlay(!renderer.profilerOverlay());
  }
#ifdef LC_PLATFORM_HAS_INPUT
  if (k.repeat || !mouse_) return;
  if (const auto key = keyOf(k.keysym.scancode, k.keysym.sym))
    down ? mouse_->keyDown(*key) : mouse_->keyUp(*key);
#endif
}

void Session::handleWindow(const SDL_WindowEvent& w) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: updateScreen(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: setFocused(false); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: setFocused(true); break;
    // A minimised window is the desktop's background: the game pauses as on a phone. (Losing
    // the focus only holds the sound: a player glancing at another window keeps the game.)
    case SDL_WINDOWEVENT_MINIMIZED:
      world_.postAppEvent(AppEvent::WillEnterBackground);
      world_.postAppEvent(AppEvent::DidEnterBackground);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (world_.inBackground()) {
        world_.postAppEvent(AppEvent::WillEnterForeground);
        world_.postAppEvent(AppEvent::DidEnterForeground);
      }
      break;
    default: break;
  }
}

// Events SDL made from the mouse for a simulated finger, or from a finger for the mouse: each
// press reaches Input once, as what it really is.
bool Session::fromMouseTouch(const SDL_Event& e) const {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      return e.motion.which == SDL_TOUCH_MOUSEID || mouseTouch_;  // a phone has no hover
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.which == SDL_TOUCH_MOUSEID ||
             (mouseTouch_ && e.button.button == SDL_BUTTON_LEFT);
    default: return false;
  }
}

void Session::handleFinger(const SDL_TouchFingerEvent& f) {
#ifdef LC_PLATFORM_HAS_INPUT
  const Screen& s = world_.service<Screen>();
  const Vec2 p(f.x * static_cast<float>(s.width), f.y * static_cast<float>(s.height));
  if (f.type == SDL_FINGERDOWN) {
    if (const auto id = fingers_.down(f.touchId, f.fingerId)) touch_->fingerDown(*id, p);
    return;
  }
  const auto id = fingers_.find(f.touchId, f.fingerId);
  if (!id) return;  // a finger that went down before the window opened, or one too many
  if (f.type == SDL_FINGERMOTION) {
    touch_->fingerMoved(*id, p);
  } else {
    touch_->fingerUp(*id, p);
    fingers_.up(*id);
  }
#else
  (void)f;
#endif
}

void Session::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: quit_ = true; return;
    // On Android SDL queues these from the activity's thread; they are handled here on the
    // game's thread, between frames (SDL holds the loop inside its event pump while paused).
    case SDL_APP_WILLENTERBACKGROUND: world_.postAppEvent(AppEvent::WillEnterBackground); return;
    case SDL_APP_DIDENTERBACKGROUND: world_.postAppEvent(AppEvent::DidEnterBackground); return;
    case SDL_APP_WILLENTERFOREGROUND: world_.postAppEvent(AppEvent::WillEnterForeground); return;
    case SDL_APP_DIDENTERFOREGROUND: world_.postAppEvent(AppEvent::DidEnterForeground); return;
    case SDL_APP_LOWMEMORY: world_.postAppEvent(AppEvent::LowMemory); return;
    case SDL_APP_TERMINATING:
      world_.postAppEvent(AppEvent::Terminating);
      terminated_ = quit_ = true;
      return;
    case SDL_WINDOWEVENT: handleWindow(e.window); return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handleKey(e.key); return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: handleFinger(e.tfinger); return;
    default: break;
  }
  if (fromMouseTouch(e)) return;
#ifdef LC_PLATFORM_HAS_INPUT
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (SDL_GetRelativeMouseMode())
        mouse_->movedRelative(
            toPixels(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)));
      else
        mouse_->moved(toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = mouseButtonOf(e.button.button);
      if (b < 0) return;
      const Vec2 p = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      e.type == SDL_MOUSEBUTTONDOWN ? mouse_->buttonDown(b, p) : mouse_->buttonUp(b, p);
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        controllers_.push_back(c);
        world_.log().info(
            fmt::format("window: game controller \"{}\" connected", SDL_GameControllerName(c)));
      }
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (size_t i = 0; i < controllers_.size(); ++i)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controllers_[i])) ==
            e.cdevice.which) {
          SDL_GameControllerClose(controllers_[i]);
          controllers_.erase(controllers_.begin() + static_cast<std::ptrdiff_t>(i));
          pad_->disconnected();
          break;
        }
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (const auto b = buttonOf(e.cbutton.button))
        e.type == SDL_CONTROLLERBUTTONDOWN ? pad_->buttonDown(*b) : pad_->buttonUp(*b);
      return;
    case SDL_CONTROLLERAXISMOTION:
      if (const auto a = axisOf(e.caxis.axis))
        pad_->axisMoved(*a, std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f));
      return;
    default: return;
  }
#endif
}

WindowResult Session::run() {
  WindowResult result;
  Renderer& renderer = Renderer::of(world_);
  FrameTimeRecorder frameTimes;  // bounded however long the window stays open
  const auto loopStart = Clock::now();
  auto lastStart = loopStart;
  bool first = true;
  for (;;) {
    if (options_.stopRequested && options_.stopRequested()) break;
    const auto start = Clock::now();
    if (!first) frameTimes.add(std::chrono::duration<double>(start - lastStart).count());
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (quit_) {
      result.terminated = terminated_;
      result.closedByUser = !terminated_;
      break;
    }
    if (world_.inBackground()) {
      // Nothing runs or draws while the app is away; the first frame back is one step long.
      first = true;
      fingers_.clear();
      std::this_thread::sleep_for(std::chrono::duration<double>(kBackgroundPollPeriod));
      continue;
    }
    applyCursor();
    const int fps = world_.time().targetFrameRate();
    const double step = 1.0 / (fps > 0 ? fps : 60);
    const double real = first ? step : std::chrono::duration<double>(start - lastStart).count();
    lastStart = start;
    first = false;
    world_.runFrame(static_cast<float>(options_.fixedStep ? step : real));
    ++result.stats.frames;
    const bool shotDue = options_.screenshotFrame > 0
                             ? result.stats.frames >= options_.screenshotFrame
                             : world_.time().timePrecise() >= options_.screenshotTime - 1e-9;
    if (!options_.screenshot.empty() && shotDue) {
      PixelImage image;
      result.screenshotWritten = renderer.readPixels(image) && savePng(options_.screenshot, image);
      if (result.screenshotWritten)
        world_.log().info(
            fmt::format("window: screenshot written to {}", options_.screenshot.string()));
      else
        world_.log().error(
            fmt::format("window: cannot write the screenshot {}", options_.screenshot.string()));
      context_->swap();
      break;
    }
    {
      ProfileScope swap(world_.profiler(), FrameProfiler::kSwap);
      context_->swap();
    }
    if (result.stats.frames == 1) {
      // How long the first picture takes (a start-up benchmark waits for it).
      world_.log().info(
          fmt::format("window: first frame shown {:.3f} s after the window opened",
                      std::chrono::duration<double>(Clock::now() - loopStart).count()));
      startControllers();
    }
    if (options_.frameLimit && result.stats.frames >= *options_.frameLimit) break;
    // Vsync paces the swap where there is one; the target frame rate (or the background rate)
    // paces the loop on top of that.
    double period = fps > 0 ? 1.0 / fps : 0.0;
    if (!focused_) period = std::max(period, kUnfocusedFramePeriod);
    if (period > 0)
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(period)));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - loopStart).count();
  const int64_t frames = result.stats.frames;
  result.stats = frameTimes.stats(wall);
  result.stats.frames = frames;
  result.stats.framesPerSecond = wall > 0 ? static_cast<double>(frames) / wall : 0;
  return result;
}

}  // namespace

WindowResult runWindow(World& world, const WindowOptions& options) {
  Session session(world, options);
  if (!session.open()) {
    world.log().error("window: cannot open the game window");
    WindowResult failed;
    failed.exitCode = 1;
    return failed;
  }
  return session.run();
}

int runWindowed(World& world, const WindowOptions& options) {
  const WindowResult r = runWindow(world, options);
  if (options.stats && r.exitCode == 0) {
    const std::string line = "frame statistics: " + r.stats.text();
    world.log().info(line);
    fmt::print("{}\n", line);
  }
  if (!options.screenshot.empty() && r.exitCode == 0 && !r.screenshotWritten) return 1;
  return r.exitCode;
}

bool captureFrame(World& world, const std::filesystem::path& png) {
  Renderer& renderer = Renderer::of(world);
  std::unique_ptr<GlContext> temporary;
  if (!renderer.hasContext()) {
    const Screen& s = world.service<Screen>();
    GlContextOptions o;
    o.width = s.width;
    o.height = s.height;
    o.highDpi = false;
    o.vsync = false;
    temporary = GlContext::create(o, world.log());
    if (!temporary) return false;
    if (!renderer.attachContext(temporary->isGles())) return false;
  }
  renderer.render();
  PixelImage image;
  const bool ok = renderer.readPixels(image) && savePng(png, image);
  if (!ok) world.log().error(fmt::format("capture: cannot write {}", png.string()));
  if (temporary) renderer.detachContext();
  return ok;
}

}  // namespace engine
