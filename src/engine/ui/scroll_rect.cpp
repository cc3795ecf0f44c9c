// Scroll view: dragging, inertia with deceleration, and bounds (elastic or clamped).
#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace engine {

namespace {

// Critically damped spring towards `target` taking about `smoothTime` seconds; updates `speed`.
float springTowards(float current, float target, float& speed, float smoothTime, float dt) {
  smoothTime = std::max(smoothTime, 1e-4f);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (speed + omega * change) * dt;
  speed = (speed - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  if ((target - current > 0) == (out > target)) {  // never overshoot the bound
    out = target;
    speed = 0;
  }
  return out;
}

// How far beyond a bound the content shows when dragged `over` units past it: follows the
// finger at first, then stiffens, never more than one view size.
float stretched(float over, float viewSize) {
  if (viewSize <= 0) return 0;
  return over / (1.0f + std::fabs(over) / viewSize);
}

// Correction that brings [lo, hi] into the view [vlo, vhi] on one axis: content larger than
// the view must cover it, smaller content must stay inside it.
float axisOffset(float lo, float hi, float vlo, float vhi) {
  const bool covers = hi - lo >= vhi - vlo;
  if (covers) {
    if (lo > vlo) return vlo - lo;
    if (hi < vhi) return vhi - hi;
  } else {
    if (lo < vlo) return vlo - lo;
    if (hi > vhi) return vhi - hi;
  }
  return 0;
}

}  // namespace

Vec2 ScrollRect::axisMask() const { return {horizontal ? 1.0f : 0.0f, vertical ? 1.0f : 0.0f}; }

bool ScrollRect::acceptsDrag() const {
  return isActiveAndEnabled() && content && (horizontal || vertical);
}

Vec2 ScrollRect::boundsOffset(Vec2 delta) const {
  const RectTransform* view = getComponent<RectTransform>();
  if (!view || !content || movementType == MovementType::Unrestricted) return {0, 0};
  const Rect v = view->rect();
  Rect c = content->rect();
  c.min += delta;
  Vec2 out{0, 0};
  if (horizontal) out.x = axisOffset(c.min.x, c.max().x, v.min.x, v.max().x);
  if (vertical) out.y = axisOffset(c.min.y, c.max().y, v.min.y, v.max().y);
  return out;
}

void ScrollRect::setContentPosition(Vec2 p) {
  if (RectTransform* c = content.get()) c->anchoredPosition = p;
}

void ScrollRect::onDisable() {
  dragging_ = false;
  hasPrev_ = false;
  stopMovement();
}

void ScrollRect::beginDrag(const PointerEventData& e) {
  RectTransform* c = content.get();
  if (!c) return;
  const RectTransform* view = getComponent<RectTransform>();
  const float scale = view ? view->scaleFactor() : 1.0f;
  pointerStart_ = e.position / scale;
  contentStart_ = c->anchoredPosition;
  dragging_ = true;
  stopMovement();
}

void ScrollRect::drag(const PointerEventData& e) {
  RectTransform* c = content.get();
  if (!dragging_ || !c) return;
  const RectTransform* view = getComponent<RectTransform>();
  const float scale = view ? view->scaleFactor() : 1.0f;
  const Vec2 mask = axisMask(), current = c->anchoredPosition;
  Vec2 target = contentStart_ + (e.position / scale - pointerStart_);
  target = mask * target + (Vec2(1, 1) - mask) * current;
  const Vec2 offset = boundsOffset(target - current);
  if (movementType == MovementType::Clamped) {
    target += offset;
  } else if (movementType == MovementType::Elastic && view) {
    const Vec2 viewSize = view->rect().size;
    for (int a = 0; a < 2; ++a)
      if (offset[a] != 0) target[a] += offset[a] + stretched(-offset[a], viewSize[a]);
  }
  setContentPosition(target);
}

void ScrollRect::endDrag(const PointerEventData&) { dragging_ = false; }

void ScrollRect::onLateUpdate() {
  RectTransform* c = content.get();
  const float dt = world().time().unscaledDeltaTime();
  if (!c || dt <= 0) return;
  const Vec2 current = c->anchoredPosition;
  if (dragging_) {
    // The content follows the finger; its velocity is what a release will keep.
    if (inertia && hasPrev_) {
      const Vec2 measured = (current - prevPosition_) / dt;
      velocity_ += (measured - velocity_) * std::min(1.0f, dt * 10);
    }
  } else {
    Vec2 p = current;
    const Vec2 offset = boundsOffset({0, 0});
    const float rate = std::clamp(decelerationRate, 0.0f, 1.0f);
    for (int a = 0; a < 2; ++a) {
      if (axisMask()[a] == 0) {
        velocity_[a] = 0;
        continue;
      }
      if (movementType == MovementType::Elastic && offset[a] != 0) {
        p[a] = springTowards(p[a], p[a] + offset[a], velocity_[a], elasticity, dt);
      } else if (inertia) {
        velocity_[a] *= std::pow(rate, dt);
        if (std::fabs(velocity_[a]) < 1) velocity_[a] = 0;
        p[a] += velocity_[a] * dt;
      } else {
        velocity_[a] = 0;
      }
    }
    if (movementType == MovementType::Clamped) {
      const Vec2 fix = boundsOffset(p - current);
      for (int a = 0; a < 2; ++a)
        if (fix[a] != 0) velocity_[a] = 0;
      p += fix;
    }
    if (p != current) setContentPosition(p);
  }
  prevPosition_ = c->anchoredPosition;
  hasPrev_ = true;
}

}  // namespace engine
