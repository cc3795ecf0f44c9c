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

float Canvas::scaleFactor() const {
  const Screen& screen = world().service<Screen>();
  const float w = static_cast<float>(std::max(screen.width, 1));
  const float h = static_cast<float>(std::max(screen.height, 1));
  Vec2 ref = referenceResolution;
  // Bad content (zero or negative sizes) falls back to the default reference.
  if (!(ref.x > 0) || !(ref.y > 0) || !std::isfinite(ref.x) || !std::isfinite(ref.y))
    ref = {1280, 720};
  const float match =
      std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
  // Blending the logarithms keeps the scale between the two ratios, geometrically: a screen
  // twice as wide and half as high as the reference scales by 1 at match 0.5.
  const float logW = std::log2(w / ref.x), logH = std::log2(h / ref.y);
  return std::exp2(logW + (logH - logW) * match);
}

Rect Canvas::rootRect() const {
  const Screen& screen = world().service<Screen>();
  const float s = scaleFactor();
  if (fitSafeArea) {
    const SafeArea a = screen.effectiveSafeArea();
    return Rect{{a.x, a.y}, {a.width, a.height}}.scaled(1 / s);
  }
  return Rect{{0, 0}, {static_cast<float>(screen.width), static_cast<float>(screen.height)}}.scaled(
      1 / s);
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

float RectTransform::scaleFactor() const {
  const Canvas* c = canvas();
  return c ? c->scaleFactor() : 1.0f;
}

namespace {
// The rectangle of `t` (the chain of rectangles from the root canvas's object, not included,
// down to it) within `base`; recursive rather than a list, so it allocates nothing.
Rect rectWithin(const Transform* t, const Transform* stop, const Rect& base) {
  if (!t || t == stop) return base;
  const Rect outer = rectWithin(t->parent(), stop, base);
  const auto* rt = t->gameObject().getComponent<RectTransform>();
  return rt ? placeIn(*rt, outer) : outer;
}
}  // namespace

Rect RectTransform::rect() const { return rectUnder(canvas()); }

Rect RectTransform::rectUnder(const Canvas* root) const {
  const Transform* stop = root ? &root->transform() : nullptr;
  Rect r;
  if (root) {
    r = root->rootRect();
  } else {
    const Screen& screen = world().service<Screen>();
    r = {{0, 0}, {static_cast<float>(screen.width), static_cast<float>(screen.height)}};
  }
  return rectWithin(&transform(), stop, r);
}

Rect RectTransform::screenRect() const {
  const Canvas* root = canvas();  // once for both
  return rectUnder(root).scaled(root ? root->scaleFactor() : 1.0f);
}

// ---- graphic ------------------------------------------------------------------------------------

Color Graphic::renderColor() const {
  return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
}

RectTransform* Graphic::rectTransform() const { return getComponent<RectTransform>(); }

}  // namespace engine
