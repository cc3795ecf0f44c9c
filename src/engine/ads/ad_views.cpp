/*
 * Builds the simulated ads as ordinary interface objects: a banner and a full-screen ad, each
 * under a root canvas of its own. Both views build their tree through the small helpers below and
 * keep references into it, which the later calls check before use. The banner is placed by a pure
 * pixel calculation that layout applies to its frame, while the full-screen ad has a fixed
 * arrangement whose caption and button are changed through update. Building again first destroys
 * the earlier tree.
 */
#include "engine/ads/ad_views.h"

#include <algorithm>

#include "engine/ads/simulated_networks.h"
#include "engine/reflect/class_builder.h"  // defines classInfoOf for addComponent<T>

namespace engine {

namespace {

constexpr Color kCard{0.12f, 0.14f, 0.2f, 1};
constexpr Color kGold{1.0f, 0.8f, 0.2f, 1};

// Creates a parentless canvas that is kept when scenes change, so the view that built it has to
// destroy it. canvasOut may be null when the caller needs no later access to the canvas.
GameObject& rootCanvas(World& world, const char* name, int32_t order, Ref<Canvas>* canvasOut) {
  GameObject& o = world.createObject(name);
  world.keepAcrossLoads(o);
  o.addComponent<RectTransform>();
  auto& canvas = o.addComponent<Canvas>();
  canvas.sortingOrder = order;
  if (canvasOut) *canvasOut = &canvas;
  return o;
}

RectTransform& rectIn(GameObject& parent, const char* name, Vec2 anchorMin, Vec2 anchorMax,
                      Vec2 pivot, Vec2 position, Vec2 size) {
  GameObject& o = parent.world().createObject(name, &parent.transform());
  auto& rt = o.addComponent<RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.pivot = pivot;
  rt.anchoredPosition = position;
  rt.sizeDelta = size;
  return rt;
}

// Anchors at both corners with a zero size delta make the rectangle cover its parent exactly.
RectTransform& stretchIn(GameObject& parent, const char* name) {
  return rectIn(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

// The plain colour fills the rectangle only when there is no sprite; a sprite is drawn with white
// so that its own colours stay untinted.
Image& picture(RectTransform& rt, const std::string& sprite, Color plain, bool raycast) {
  auto& image = rt.gameObject().addComponent<Image>();
  image.sprite = sprite;
  image.color = sprite.empty() ? plain : Color{1, 1, 1, 1};
  image.raycastTarget = raycast;
  return image;
}

// Text takes no raycasts, so a press on a label reaches the picture beneath it, such as a
// button's.
Text& label(RectTransform& rt, const std::string& value, int32_t size, Color color,
            TextAnchor align = TextAnchor::MiddleCenter) {
  auto& text = rt.gameObject().addComponent<Text>();
  text.text = value;
  text.fontSize = size;
  text.color = color;
  text.alignment = align;
  text.raycastTarget = false;
  return text;
}

}  // namespace

// Computes the banner's rectangle in pixels with y growing upward, centred at the bottom unless
// the position says otherwise. For example, a 320x50 ad at scale 3 in a 1080x2400 area at the
// origin becomes 960x150 with x = 60, and Top puts y at 2400 - 150 = 2250.
Rect bannerPixelRect(const AdSize& size, AdPosition position, int screenWidth, int screenHeight,
                     float dpi, SafeArea safe) {
  // An empty safe area falls back to the whole screen; otherwise the clamps below would shrink the
  // banner to nothing.
  if (safe.width <= 0 || safe.height <= 0)
    safe = {0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
  const float scale = adDisplayScale(dpi);
  float w =
      size.kind == AdSize::Kind::FullWidth ? safe.width : static_cast<float>(size.width) * scale;
  float h = static_cast<float>(size.height) * scale;
  // An ad larger than the safe area is cut to it, which also keeps the offsets below from going
  // negative.
  w = std::clamp(w, 0.0f, safe.width);
  h = std::clamp(h, 0.0f, safe.height);
  float x = safe.x + (safe.width - w) * 0.5f;
  float y = safe.y;  // bottom
  switch (position) {
    case AdPosition::Top: y = safe.y + safe.height - h; break;
    case AdPosition::Bottom: break;
    case AdPosition::TopLeft: x = safe.x, y = safe.y + safe.height - h; break;
    case AdPosition::TopRight: x = safe.x + safe.width - w, y = safe.y + safe.height - h; break;
    case AdPosition::BottomLeft: x = safe.x; break;
    case AdPosition::BottomRight: x = safe.x + safe.width - w; break;
    case AdPosition::Center: y = safe.y + (safe.height - h) * 0.5f; break;
  }
  return {{x, y}, {w, h}};
}

// ---- banner -------------------------------------------------------------------------------------

void BannerView::build(World& world, const SimulatedNetwork& s, const AdSize& size,
                       AdPosition position, AdId) {
  // The old tree goes first, while root_ still refers to it; assigning the new root earlier would
  // leave the old banner on screen with nothing to remove it.
  destroy(world);
  size_ = size;
  position_ = position;
  Ref<Canvas> canvas;
  GameObject& root = rootCanvas(world, "SimulatedBanner", kBannerSortingOrder, &canvas);
  root_ = &root;
  canvas_ = canvas;
  // Zero anchors and pivot make anchoredPosition the frame's bottom-left corner, as
  // bannerPixelRect returns it. The 320x50 here is only a starting size that layout replaces at
  // the end of build.
  RectTransform& frame = rectIn(root, "Frame", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {320, 50});
  frame_ = &frame;
  picture(frame, s.bannerPicture, kCard, true);
  button_ = &frame.gameObject().addComponent<Button>();
  // Spans the frame from 30% of its width to the right edge, less 12 units: in a 960-wide frame
  // that is 672 - 12 = 660, with 6 free on each side.
  RectTransform& headline =
      rectIn(frame.gameObject(), "Headline", {0.3f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-12, 0});
  label(headline, s.headline, 22, {1, 1, 1, 1}, TextAnchor::MiddleLeft);
  RectTransform& badge =
      rectIn(frame.gameObject(), "Badge", {0, 1}, {0, 1}, {0, 1}, {2, -2}, {34, 18});
  picture(badge, "", kGold, false);
  label(rectIn(badge.gameObject(), "Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}), "Ad", 13,
        {0, 0, 0, 1});
  layout(world);
}

void BannerView::setVisible(bool on) {
  if (GameObject* r = root_.get()) r->setActive(on);
}

bool BannerView::visible() const { return root_ && root_->activeSelf(); }

// Reads the current screen on each call, so calling it again after a resize or rotation moves the
// banner to match. Before build it does nothing.
void BannerView::layout(World& world) {
  Canvas* canvas = canvas_.get();
  RectTransform* frame = frame_.get();
  if (!canvas || !frame) return;
  const Screen& screen = world.service<Screen>();
  // One canvas unit per pixel: the banner's size is in pixels of this screen.
  canvas->referenceResolution = {static_cast<float>(std::max(screen.width, 1)),
                                 static_cast<float>(std::max(screen.height, 1))};
  const Rect r =
      bannerPixelRect(size_, position_, screen.width, screen.height, screen.dpi, screen.safeArea);
  frame->anchoredPosition = r.min;
  frame->sizeDelta = r.size;
}

// Attaches to the current button only: with no button the function is dropped, and a rebuilt
// banner has a new button that needs its listener added again.
void BannerView::onClick(std::function<void()> fn) {
  if (Button* b = button_.get()) b->onClick.addListener(std::move(fn));
}

// Clearing root_ makes a repeated call do nothing and lets visible report false.
void BannerView::destroy(World& world) {
  if (GameObject* r = root_.get()) world.destroyNow(*r);
  root_ = {};
}

// ---- full screen --------------------------------------------------------------------------------

void FullScreenView::build(World& world, const SimulatedNetwork& s, bool rewarded,
                           std::function<void()> onPress) {
  destroy(world);
  GameObject& root = rootCanvas(world, "SimulatedFullScreenAd", kFullScreenSortingOrder, nullptr);
  root_ = &root;
  // The shade takes every press: nothing of the game below can be touched while the ad is up.
  picture(stretchIn(root, "Shade"), "", {0.02f, 0.02f, 0.04f, 0.96f}, true);
  RectTransform& card =
      rectIn(root, "Creative", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {960, 540});
  picture(card, s.fullScreenPicture, kCard, false);
  label(rectIn(card.gameObject(), "Headline", {0, 0}, {1, 0}, {0.5f, 0}, {0, 24}, {-40, 70}),
        s.headline, 46, {1, 1, 1, 1});
  label(rectIn(root, "Advertiser", {0, 1}, {0, 1}, {0, 1}, {24, -16}, {600, 40}),
        (rewarded ? "Rewarded video - " : "Ad - ") + s.advertiser, 24, kGold,
        TextAnchor::MiddleLeft);
  // The countdown sits left of the button, which appears once the ad can be closed or skipped.
  const float buttonWidth = rewarded ? 110.0f : 56.0f;
  // The offset leaves a gap of 20 units: a 110-wide button inset by 20 starts 130 from the right
  // edge, and the countdown ends at 110 + 40 = 150.
  caption_ =
      &label(rectIn(root, "Countdown", {1, 1}, {1, 1}, {1, 1}, {-buttonWidth - 40, -16}, {320, 40}),
             "", 26, {1, 1, 1, 1}, TextAnchor::MiddleRight);
  RectTransform& button =
      rectIn(root, "Close", {1, 1}, {1, 1}, {1, 1}, {-20, -12}, {buttonWidth, 48});
  auto& image = picture(button, "", {0.85f, 0.85f, 0.88f, 0.95f}, true);
  auto& b = button.gameObject().addComponent<Button>();
  b.targetGraphic = &image;
  // One handler serves the button whatever label update gives it, so what a press means is for the
  // handler to decide.
  b.onClick.addListener(std::move(onPress));
  button_ = &b;
  buttonObject_ = &button.gameObject();
  buttonLabel_ = &label(stretchIn(button.gameObject(), "Label"), "X", 26, {0.05f, 0.05f, 0.08f, 1});
  // Starts hidden, so the ad cannot be dismissed until update is called with canPress true.
  button.gameObject().setActive(false);
  (void)world;
}

// Sets the countdown text and button label, and switches the button's object only when its state
// really changes.
void FullScreenView::update(World&, const std::string& caption, bool canPress, const char* text) {
  if (Text* c = caption_.get()) c->text = caption;
  if (Text* l = buttonLabel_.get()) l->text = text;
  if (GameObject* o = buttonObject_.get())
    if (o->activeSelf() != canPress) o->setActive(canPress);
}

// Returns the button only while a player could press it, and null when it is hidden, not
// interactable or not built.
Button* FullScreenView::pressableButton() const {
  Button* b = button_.get();
  return b && b->gameObject().activeInHierarchy() && b->interactable ? b : nullptr;
}

void FullScreenView::destroy(World& world) {
  if (GameObject* r = root_.get()) world.destroyNow(*r);
  root_ = {};
}

}  // namespace engine
