// Canvas scaling and rectangle layout by anchors and pivots.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/screen.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui.h"

namespace engine {

Rect Rect::intersect(const Rect& o) const {
  const Vec2 lo = glm::max(min, o.min), hi = glm::min(max(), o.max());
  return {lo, glm::max(hi - lo, Vec2(0, 0))};
}

// ---- canvas -------------------------------------------------------------------------------------

void Canvas::onEnable() { EventSystem::of(world()).addCanvas(*this); }
void Canvas::onDisable() { EventSystem::of(world()).removeCanvas(*this); }

namespace {

// The pixels a canvas lays out in: the screen, or its safe area.
Rect layoutArea(const Screen& screen, bool safe) {
  if (safe) {
    const SafeArea a = screen.effectiveSafeArea();
    return {{a.x, a.y}, {a.width, a.height}};
  }
  return {{0, 0}, {static_cast<float>(screen.width), static_cast<float>(screen.height)}};
}

}  // namespace

float Canvas::scaleFactor() const {
  const Rect area = layoutArea(world().service<Screen>(), fitSafeArea);
  const float w = std::max(area.size.x, 1.0f);
  const float h = std::max(area.size.y, 1.0f);
  Vec2 ref = referenceResolution;
  // Bad content (zero or negative sizes) falls back to the default reference.
  if (!(ref.x > 0) || !(ref.y > 0) || !std::isfinite(ref.x) || !std::isfinite(ref.y))
    ref = {1280, 720};
  const float rw = w / ref.x, rh = h / ref.y;
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand: return std::min(rw, rh);
    case ScreenMatchMode::Shrink: return std::max(rw, rh);
    case ScreenMatchMode::MatchWidthOrHeight: break;
  }
  const float match =
      std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
  // Blending the logarithms keeps the scale between the two ratios, geometrically: a screen
  // twice as wide and half as high as the reference scales by 1 at match 0.5.
  const float logW = std::log2(rw), logH = std::log2(rh);
  return std::exp2(logW + (logH - logW) * match);
}

Rect Canvas::rootRect() const {
  return layoutArea(world().service<Screen>(), fitSafeArea).scaled(1 / scaleFactor());
}

bool Canvas::isRoot() const {
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().getComponent<Canvas>()) return false;
  return true;
}

// ---- rect transform -----------------------------------------------------------------------------

namespace {

// The rectangle of `rt` inside its parent's rectangle.
Rect placeIn(const RectTransform& rt, const Rect& parent) {
  const Vec2 aMin = parent.min + rt.anchorMin * parent.size;
  const Vec2 aMax = parent.min + rt.anchorMax * parent.size;
  const Vec2 size = (aMax - aMin) + rt.sizeDelta;
  const Vec3& local = rt.transform().localPosition();
  const Vec2 pivotAt =
      aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition + Vec2(local.x, local.y);
  return {pivotAt - size * rt.pivot, size};
}

}  // namespace

Canvas* RectTransform::canvas() const {
  Canvas* root = nullptr;
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject().getComponent<Canvas>()) root = c;
  return root;
}

namespace {

CanvasLayout layoutOf(const RectTransform& rt) {
  return CanvasLayout(rt.canvas(), rt.world().service<Screen>());
}

}  // namespace

float RectTransform::scaleFactor() const {
  const Canvas* c = canvas();
  return c ? c->scaleFactor() : 1.0f;
}

CanvasLayout::CanvasLayout(const Canvas* root, const Screen& screen) {
  if (!root) {
    base_ = layoutArea(screen, false);
    return;
  }
  stop_ = &root->transform();
  scale_ = root->scaleFactor();
  base_ = layoutArea(screen, root->fitSafeArea).scaled(1 / scale_);
  // Under a canvas that fits the safe area, a shade that ignores it reaches the whole screen.
  useWhole_ = root->fitSafeArea;
  if (useWhole_) whole_ = layoutArea(screen, false).scaled(1 / scale_);
}

Rect CanvasLayout::rectOf(const Transform& t, const Rect& parent) const {
  const auto* rt = t.gameObject().getComponent<RectTransform>();
  if (!rt) return parent;
  return placeIn(*rt, useWhole_ && rt->ignoreSafeArea ? whole_ : parent);
}

// Recursive rather than a list of the chain, so it allocates nothing.
Rect CanvasLayout::rectOf(const Transform& t) const {
  if (&t == stop_) return base_;
  const Transform* parent = t.parent();
  return rectOf(t, parent ? rectOf(*parent) : base_);
}

Rect RectTransform::rect() const { return layoutOf(*this).rectOf(transform()); }

Rect RectTransform::screenRect() const {
  const CanvasLayout layout = layoutOf(*this);  // the root canvas found once for both
  return layout.toScreen(layout.rectOf(transform()));
}

// ---- graphic ------------------------------------------------------------------------------------

Color Graphic::renderColor() const {
  return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
}

RectTransform* Graphic::rectTransform() const { return getComponent<RectTransform>(); }

}  // namespace engine
