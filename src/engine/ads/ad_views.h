// What the simulated networks draw over the game: a banner at its position and size, and the
// full-screen card of an interstitial or a rewarded video with its countdown and its button.
// Both are interface objects of their own, kept across scene loads, above the game's canvases.
#pragma once

#include <functional>
#include <string>

#include "engine/ads/ads.h"
#include "engine/core/screen.h"
#include "engine/scene/handle.h"
#include "engine/ui/ui.h"

namespace engine {

struct SimulatedNetwork;

/// Sort orders of the views: above every canvas of the game.
inline constexpr int32_t kBannerSortingOrder = 900;
inline constexpr int32_t kFullScreenSortingOrder = 1000;

/// A banner's rectangle in pixels: its size times the display scale (the full width for a
/// full-width size), anchored at `position` inside the safe area.
Rect bannerPixelRect(const AdSize& size, AdPosition position, int screenWidth, int screenHeight,
                     float dpi, SafeArea safe);

class BannerView {
 public:
  void build(World& world, const SimulatedNetwork& settings, const AdSize& size,
             AdPosition position, AdId id);
  void setVisible(bool on);
  bool visible() const;
  /// Follows the screen's size (called every frame).
  void layout(World& world);
  void onClick(std::function<void()> fn);
  void destroy(World& world);

 private:
  Ref<GameObject> root_;
  Ref<Canvas> canvas_;
  Ref<RectTransform> frame_;
  Ref<Button> button_;
  AdSize size_;
  AdPosition position_ = AdPosition::Bottom;
};

class FullScreenView {
 public:
  void build(World& world, const SimulatedNetwork& settings, bool rewarded,
             std::function<void()> onPress);
  /// The caption (countdown) and whether the button can be pressed, with its label.
  void update(World& world, const std::string& caption, bool canPress, const char* label);
  /// The button while it can be pressed, or nullptr.
  Button* pressableButton() const;
  void destroy(World& world);

 private:
  Ref<GameObject> root_;
  Ref<Text> caption_;
  Ref<GameObject> buttonObject_;
  Ref<Button> button_;
  Ref<Text> buttonLabel_;
};

}  // namespace engine
