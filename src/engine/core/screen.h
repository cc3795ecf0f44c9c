// Screen: size of the game's drawing surface in pixels and its safe area (per world; the window
// updates it, headless runs keep the default).
#pragma once

namespace engine {

struct SafeArea {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left
};

struct Screen {
  int width = 1280;
  int height = 720;
  float dpi = 96;
  /// Area not covered by notches and rounded corners; empty means the whole screen.
  SafeArea safeArea{};
  SafeArea effectiveSafeArea() const {
    if (safeArea.width > 0 && safeArea.height > 0) return safeArea;
    return {0, 0, static_cast<float>(width), static_cast<float>(height)};
  }
};

}  // namespace engine
