// Screen: size of the game's drawing surface in pixels and its safe area (per world; the window
// updates it, headless runs keep the default).
#pragma once

#include <algorithm>
#include <utility>

namespace engine {

struct SafeArea {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left
  friend bool operator==(const SafeArea&, const SafeArea&) = default;
};

/// How far notches, rounded corners and system bars reach into the screen from each edge, in
/// pixels.
struct ScreenInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
  friend bool operator==(const ScreenInsets&, const ScreenInsets&) = default;
};

/// The area of a width x height screen that the insets leave. Insets that would leave less
/// than a quarter of the screen in a direction are scaled down to leave that much, so a small
/// window never lays its interface out in nothing.
inline SafeArea safeAreaWithin(int width, int height, const ScreenInsets& insets) {
  auto fit = [](float size, float a, float b) {
    a = std::max(a, 0.0f);
    b = std::max(b, 0.0f);
    const float most = size * 0.75f;
    if (a + b > most) {
      const float k = most / (a + b);
      a *= k;
      b *= k;
    }
    return std::pair{a, b};
  };
  const auto [l, r] = fit(static_cast<float>(width), insets.left, insets.right);
  const auto [b, t] = fit(static_cast<float>(height), insets.bottom, insets.top);
  return {l, b, static_cast<float>(width) - l - r, static_cast<float>(height) - b - t};
}

struct Screen {
  int width = 1280;
  int height = 720;
  float dpi = 96;
  /// Area not covered by notches and rounded corners; empty means the whole screen.
  SafeArea safeArea{};
  /// Paint everything outside the safe area black, as a notch or a rounded corner would hide
  /// it (set with insets given for testing, so screenshots show what a phone would).
  bool paintOutsideSafeArea = false;
  /// False while nothing is drawn to this screen (a run without a window). Then only what is
  /// seen alone may be left undone: the mouse's hover, which changes nothing but a button's
  /// tint, is not followed (presses, clicks and drags are, exactly as with a window).
  bool shown = true;
  SafeArea effectiveSafeArea() const {
    if (safeArea.width > 0 && safeArea.height > 0) return safeArea;
    return {0, 0, static_cast<float>(width), static_cast<float>(height)};
  }
};

}  // namespace engine
