// Runs the game: builds the world from the content folder and drives the frame loop, in a
// window or headless, optionally with the bot, and writes the run's report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/screen.h"

namespace app {

struct RunOptions {
  bool headless = false;
  std::optional<int64_t> frames;  // stop after this many frames
  std::optional<double> seconds;  // stop after this much unscaled time
  uint32_t seed = 5489u;
  bool seedGiven = false;
  std::filesystem::path dataDir;
  std::filesystem::path contentDir;
  std::string scene;  // start here instead of build index 0
  // Window.
  int windowWidth = 1280;  // window size in screen points
  int windowHeight = 720;
  bool fullscreen = false;
  bool stats = false;
  bool profilerOverlay = false;      // the frame profiler's overlay from the start (F3 toggles it)
  std::filesystem::path screenshot;  // write the frame at screenshotAt game seconds, then exit
  double screenshotAt = 0;
  int64_t screenshotFrame = 0;  // above 0: the screenshot's frame instead of its time
  // Bot.
  bool bot = false;
  int botLevels = 1;
  bool botRevive = true;
  bool botShop = true;           // the bot spends coins and watches the coin video in the menu
  std::filesystem::path report;  // JSON report of the run
  std::string promoUrl;          // cross-promotion descriptor address; the content's when empty
  // Phone stand-ins.
  engine::ScreenInsets safeAreaInsets;  // a simulated notch: the interface keeps clear of it
  bool mouseAsTouch = false;            // the mouse's left button acts as a finger
  int workerThreads = 0;     // threads for a frame's parallel work (0: the cores, up to 8)
  bool driverThread = true;  // the GL driver works on a thread of its own where it can
  // Ads (see app/bot_ads.h).
  std::string adsFill = "content";    // "fill-all", "fill-none" or "content"
  std::string ping;                   // "real", "fixed", "fixed:MS", "offline"; empty: by the run
  std::string pingAddress;            // replaces the content's probe address
  std::string remoteConfigUrl;        // replaces the content's remote configuration address
  std::filesystem::path inputScript;  // an input timeline played from the first frame
  std::optional<int32_t> gun;         // gun index in hand in every level, bought or not
};

/// Runs until the limits are reached or the game quits; returns the process exit code.
int runGame(const RunOptions& options);

}  // namespace app
