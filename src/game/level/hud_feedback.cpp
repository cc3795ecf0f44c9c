#include "game/level/hud_feedback.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/reflect/class_builder.h"
#include "engine/reflect/class_info.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/enemies/zombie_ai.h"
#include "game/state/game_state.h"
#include "game/state/single_instance.h"

namespace game {

LC_DEFINE_CLASS(HitMarkerDisplay)
LC_DEFINE_CLASS(ThreatIndicators)
LC_DEFINE_CLASS(CountdownLabel)

void registerHudFeedbackClasses(engine::ClassRegistry& r) {
  r.add<HitMarkerDisplay>();
  r.add<ThreatIndicators>();
  r.add<CountdownLabel>();
}

// ---- hit marker ----------------------------------------------------------------------------

void HitMarkerDisplay::describe(engine::ClassBuilder<HitMarkerDisplay>& b) {
  b.field("hitMarker", &HitMarkerDisplay::hitMarker)
      .field("headMarker", &HitMarkerDisplay::headMarker)
      .field("killMarker", &HitMarkerDisplay::killMarker)
      .field("showSeconds", &HitMarkerDisplay::showSeconds)
      .positive()
      .atMost(10)
      .field("killStartScale", &HitMarkerDisplay::killStartScale)
      .range(1, 10);
}

void HitMarkerDisplay::onCreate() {
  provideInterface<HitMarkers>(*this, *this);
  for (const auto& m : {hitMarker, headMarker, killMarker})
    if (engine::Image* image = m.get()) image->gameObject().setActive(false);
}

void HitMarkerDisplay::showHitMarker(HitMarkerKind kind) {
  engine::Image* next = (kind == HitMarkerKind::Kill   ? killMarker
                         : kind == HitMarkerKind::Head ? headMarker
                                                       : hitMarker)
                            .get();
  if (!next) return;
  if (engine::Image* was = shown_.get(); was && was != next) {
    // The one shown makes way, back at its own size and colour.
    if (auto* rt = was->getComponent<engine::RectTransform>()) rt->sizeDelta = shownSize_;
    was->color = shownColor_;
    was->gameObject().setActive(false);
  }
  if (shown_.get() != next) {
    shown_ = next;
    const auto* rt = next->getComponent<engine::RectTransform>();
    shownSize_ = rt ? rt->sizeDelta : engine::Vec2(0, 0);
    shownColor_ = next->color;
  }
  isKill_ = kind == HitMarkerKind::Kill;
  remaining_ = showSeconds;
  next->gameObject().setActive(true);
  place(0);
}

void HitMarkerDisplay::place(float shownFor) {
  engine::Image* image = shown_.get();
  if (!image) return;
  const float t = std::clamp(shownFor / std::max(showSeconds, 1e-3f), 0.0f, 1.0f);
  // Full for the first half, then fading out.
  image->color = shownColor_;
  image->color.a = shownColor_.a * std::clamp(2.0f * (1.0f - t), 0.0f, 1.0f);
  if (auto* rt = image->getComponent<engine::RectTransform>()) {
    const float grow = isKill_ ? killStartScale : 1.15f;
    const float settle = std::clamp(t * 4.0f, 0.0f, 1.0f);  // settles in the first quarter
    rt->sizeDelta = shownSize_ * (grow + (1.0f - grow) * settle);
  }
}

void HitMarkerDisplay::onUpdate() {
  engine::Image* image = shown_.get();
  if (!image || remaining_ <= 0) return;
  remaining_ -= world().time().unscaledDeltaTime();
  if (remaining_ > 0) {
    place(showSeconds - remaining_);
    return;
  }
  if (auto* rt = image->getComponent<engine::RectTransform>()) rt->sizeDelta = shownSize_;
  image->color = shownColor_;
  image->gameObject().setActive(false);
  shown_ = {};
}

// ---- arrows towards enemies out of view ------------------------------------------------------

namespace {
// Canvas units between two arrows: closer than this they point the same way.
constexpr float kArrowSpacing = 56;
}  // namespace

void ThreatIndicators::describe(engine::ClassBuilder<ThreatIndicators>& b) {
  b.field("arrows", &ThreatIndicators::arrows)
      .maxCount(32)
      .field("range", &ThreatIndicators::range)
      .positive()
      .atMost(1000)
      .field("margin", &ThreatIndicators::margin)
      .range(0, 1000);
}

bool ThreatIndicators::placeArrow(const engine::Vec3& d, float tanHalfFovY, float aspect,
                                  engine::Vec2 area, float margin, Placement& out) {
  const float tanY = std::max(tanHalfFovY, 1e-3f);
  const float tanX = tanY * std::max(aspect, 1e-3f);
  // Inside the view (with the arrow's margin as slack): no arrow.
  if (d.z > 0 && std::abs(d.x / d.z) < tanX && std::abs(d.y / d.z) < tanY) return false;
  // The direction on the screen: where the point projects to, or for a point behind the view
  // the way the view would have to turn.
  engine::Vec2 v = d.z > 0 ? engine::Vec2(d.x / (d.z * tanX), d.y / (d.z * tanY))
                           : engine::Vec2(d.x / tanX, d.y / tanY);
  if (glm::length(v) < 1e-6f) v = {1, 0};  // straight behind: either side will do
  const engine::Vec2 half = glm::max(area * 0.5f - engine::Vec2(margin), engine::Vec2(1));
  // Out along v to the inset rectangle's edge.
  const float sx = std::abs(v.x) > 1e-6f ? half.x / std::abs(v.x) : 1e30f;
  const float sy = std::abs(v.y) > 1e-6f ? half.y / std::abs(v.y) : 1e30f;
  out.position = v * std::min(sx, sy);
  out.degrees = glm::degrees(std::atan2(v.y, v.x)) - 90.0f;
  return true;
}

void ThreatIndicators::onLateUpdate() {
  // At most one target and place per arrow, and one sighting per enemy: room for them all at
  // once, so that more enemies in range than ever before grow no list.
  if (targets_.capacity() < arrows.size()) targets_.reserve(arrows.size());
  if (placed_.capacity() < arrows.size()) placed_.reserve(arrows.size());
  targets_.clear();
  engine::Camera* cam = GameObjectsContainer::PlayerCamera(world());
  const auto* rt = getComponent<engine::RectTransform>();
  if (cam && rt) {
    const engine::Transform& view = cam->transform();
    std::vector<Seen>& seen = seen_;
    seen.clear();
    world().findObjectsOfType(enemies_);
    if (seen.capacity() < enemies_.size()) seen.reserve(enemies_.capacity());
    for (ZombieAiController* z : enemies_) {
      if (!z->isAlvie()) continue;
      const engine::Vec3 at = z->transform().position() + engine::Vec3(0, 1, 0);
      const float d = glm::distance(at, view.position());
      if (d > range) continue;
      seen.push_back({d, z, view.inverseTransformDirection(at - view.position())});
    }
    std::sort(seen.begin(), seen.end(),
              [](const Seen& a, const Seen& b) { return a.distance < b.distance; });
    const float tanY = std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    // Laid out once for all arrows: placing an arrow moves only the arrow, which stands inside
    // this rectangle, never above it.
    const float aspect = cam->aspect();
    const engine::Vec2 area = seen.empty() ? engine::Vec2{0, 0} : rt->rect().size;
    size_t next = 0;
    std::vector<engine::Vec2>& placed = placed_;
    placed.clear();
    for (const Seen& s : seen) {
      if (next >= arrows.size()) break;
      Placement p;
      if (!placeArrow(s.direction, tanY, aspect, area, margin, p)) continue;
      // Enemies in one direction share the arrow of the nearest: a stack says nothing more.
      if (std::any_of(placed.begin(), placed.end(), [&](const engine::Vec2& q) {
            return glm::distance(q, p.position) < kArrowSpacing;
          }))
        continue;
      placed.push_back(p.position);
      engine::Image* arrow = arrows[next++].get();
      if (!arrow) continue;
      targets_.emplace_back(s.enemy);
      arrow->gameObject().setActive(true);
      if (auto* art = arrow->getComponent<engine::RectTransform>())
        art->anchoredPosition = p.position;
      arrow->transform().setLocalEulerAngles({0, 0, p.degrees});
      // Nearer is plainer: from half strength at the range to full at a third of it.
      arrow->color.a = std::clamp(1.5f - s.distance / range, 0.5f, 1.0f);
    }
    for (size_t i = next; i < arrows.size(); ++i)
      if (engine::Image* arrow = arrows[i].get()) arrow->gameObject().setActive(false);
    return;
  }
  for (const auto& a : arrows)
    if (engine::Image* arrow = a.get()) arrow->gameObject().setActive(false);
}

// ---- countdown number ------------------------------------------------------------------------

void CountdownLabel::describe(engine::ClassBuilder<CountdownLabel>& b) {
  b.field("dial", &CountdownLabel::dial)
      .field("label", &CountdownLabel::label)
      .field("seconds", &CountdownLabel::seconds)
      .positive()
      .atMost(3600);
}

void CountdownLabel::onLateUpdate() {
  const engine::Image* d = dial.get();
  engine::Text* t = label.get();
  if (!d || !t) return;
  // A hair under a whole second shows that second: 5.99 s left reads 6.
  const int left = static_cast<int>(std::ceil(d->fillAmount() * seconds - 1e-3f));
  t->text = fmt::format("{}", std::max(left, 0));
}

}  // namespace game
