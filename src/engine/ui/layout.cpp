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

float RectTransform::scaleFactor() const {
  const Canvas* c = canvas();
  return c ? c->scaleFactor() : 1.0f;
}

namespace {
// The rectangle of `t` (the chain of rectangles from the root canvas's object, not included,
// down to it) within `base`; recursive rather than a list, so it allocates nothing. `whole`,
// when given, is the whole screen in canvas units: a rectangle that ignores the safe area lays
// out in it, whatever is above it.
Rect rectWithin(const Transform* t, const Transform* stop, const Rect& base, const Rect* whole) {
  if (!t || t == stop) return base;
  const Rect outer = rectWithin(t->parent(), stop, base, whole);
  const auto* rt = t->gameObject().getComponent<RectTransform>();
  if (!rt) return outer;
  return placeIn(*rt, whole && rt->ignoreSafeArea ? *whole : outer);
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
  // Under a canvas that fits the safe area, a shade that ignores it reaches the whole screen.
  if (root && root->fitSafeArea) {
    const Screen& screen = world().service<Screen>();
    const Rect whole =
        Rect{{0, 0}, {static_cast<float>(screen.width), static_cast<float>(screen.height)}}.scaled(
            1 / root->scaleFactor());
    return rectWithin(&transform(), stop, r, &whole);
  }
  return rectWithin(&transform(), stop, r, nullptr);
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
