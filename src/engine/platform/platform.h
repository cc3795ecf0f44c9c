// The desktop game window (SDL2): opens a resizable, high-DPI aware window with a GLES 3
// context, feeds keyboard, mouse, game-controller and touch events to Input, turns SDL's
// application events (background, foreground, low memory, terminating; minimising stands in for
// the background on the desktop) into the world's AppEvents, keeps the world's Screen and its
// safe area in step with the drawable size, paces frames, and writes screenshots. Headless runs
// never touch this module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/frame_stats.h"
#include "engine/core/screen.h"
#include "engine/scene/world.h"

namespace engine {

struct WindowOptions {
  std::string title = "Last Convoy";
  int width = 1280;  // window size in screen points
  int height = 720;
  bool fullscreen = false;  // F11 and Alt+Enter toggle it at run time
  bool vsync = true;
  /// Print frame statistics (frames per second, p50 and p99 frame time) at exit.
  bool stats = false;
  /// Written after the first frame whose game time reaches screenshotTime; then the loop ends.
  std::filesystem::path screenshot;
  double screenshotTime = 0;  // game seconds
  /// Above 0: the screenshot is written after this many frames instead, whatever the game time
  /// (a panel that stops the game, such as the revive offer, keeps game time still).
  int64_t screenshotFrame = 0;
  std::optional<int64_t> frameLimit;  // stop after this many frames
  /// Each frame advances 1 / target frame rate (60 when unset) instead of the real time passed,
  /// so a screenshot at a game time shows the same state on every machine.
  bool fixedStep = false;
  /// Polled once per turn of the loop (every frame, and every 0.1 s while in the background);
  /// true ends the loop (the command line's signal handler).
  std::function<bool()> stopRequested;
  /// Notches and bars to simulate, in pixels from each edge: the Screen's safe area leaves them
  /// out and the frame shows them black. Desktop windows have none of their own.
  ScreenInsets safeAreaInsets;
  /// The mouse's left button acts as a finger (SDL_HINT_MOUSE_TOUCH_EVENTS, also set by the
  /// environment variable SDL_MOUSE_TOUCH_EVENTS=1); its own presses and every mouse movement
  /// are then dropped, as a phone has no hover.
  bool mouseAsTouch = false;
  /// The GL driver does its own work on a thread of its own where it can (GlContextOptions).
  bool driverThread = true;
};

struct WindowResult {
  int exitCode = 0;  // 0 after a normal end, 1 when no window could open
  FrameStats stats;
  bool screenshotWritten = false;
  bool closedByUser = false;  // the close button (or the system's quit request)
  bool terminated = false;    // the system ended the app (SDL_APP_TERMINATING)
};

/// Runs the world in a window until it is closed, the system ends the app, stopRequested says
/// so, the frame limit is reached or the screenshot is written. While the world is in the
/// background (World::inBackground) no frame runs and nothing is drawn, as on a phone, and the
/// first frame back advances one frame step, not the time away. The world is left intact for
/// its owner to shut down.
WindowResult runWindow(World& world, const WindowOptions& options);

/// runWindow for the executable: returns the exit code and prints the statistics when asked.
int runWindowed(World& world, const WindowOptions& options);

/// Draws the world's current state (without advancing it) and writes it as a PNG of the
/// Screen's size. Uses the window's context when one is attached, else a hidden one for the
/// call. False (logged) when no GL context can be had or the file cannot be written.
[[nodiscard]] bool captureFrame(World& world, const std::filesystem::path& png);

}  // namespace engine
