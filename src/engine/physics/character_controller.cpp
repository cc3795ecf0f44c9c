// CharacterController: collide-and-slide with capsule sweeps, step climbing, slope limit and
// ground snapping.
//
// The capsule keeps a gap of skinWidth to what it touches, so sweeps never start in contact.
// A Move runs: push out of anything it overlaps, the horizontal part (sliding along walls,
// climbing walkable ramps, or stepping up onto a ledge no higher than stepOffset), the
// vertical part (landing on walkable ground, sliding down steeper ground), then snapping down
// to ground within stepOffset when it was walking.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/physics/physics_internal.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace engine {

using namespace physics_detail;

namespace {

constexpr int kSlideIterations = 5;
constexpr int kDepenetrationIterations = 4;

class Mover {
 public:
  Mover(WorldImpl& w, btCollisionObject& self, const btCapsuleShape& shape, float gap,
        float stepOffset, float cosSlope, LayerMask mask, SweepMemo& memo)
      : w_(w),
        self_(self),
        shape_(shape),
        gap_(gap),
        stepOffset_(stepOffset),
        cosSlope_(cosSlope),
        memo_(memo) {
    filter_.mask = mask;
    filter_.hitTriggers = false;
    filter_.ignore = &self;
  }

  bool walkable(const Vec3& n) const { return n.y > 0 && n.y >= cosSlope_ - 1e-4f; }

  /// Nearest solid hit of the capsule moved from `pos` along `dir` for `dist`.
  bool sweep(const Vec3& pos, const Vec3& dir, float dist, QueryHit& hit, float& hitDist) const {
    if (dist <= 0) return false;
    if (!w_.sweep(shape_, btTransform(btQuaternion::getIdentity(), bt(pos)), dir, dist, filter_,
                  true, hit, &memo_))
      return false;
    hitDist = hit.fraction * dist;
    return true;
  }

  CollisionFlags classify(const QueryHit& h, const Vec3& pos) const {
    const Vec3 n = vec(h.normal);
    if (walkable(n)) return CollisionFlags::Below;
    if (n.y < -1e-3f && h.point.y() >= pos.y + shape_.getHalfHeight() - 1e-3f)
      return CollisionFlags::Above;
    return CollisionFlags::Sides;
  }

  /// Moves `pos` by `motion`, sliding along what it hits. Horizontal motion climbs walkable
  /// slopes and treats steeper ones as walls; vertical motion stops on walkable ground.
  void slide(Vec3& pos, Vec3 motion, bool vertical, CollisionFlags& flags) const {
    const Vec3 intended = motion;
    Vec3 planes[kSlideIterations];
    int planeCount = 0;
    for (int i = 0; i < kSlideIterations; ++i) {
      const float len = glm::length(motion);
      if (len < 1e-6f) break;
      const Vec3 dir = motion / len;
      QueryHit h;
      float hitDist = 0;
      if (!sweep(pos, dir, len + gap_, h, hitDist)) {
        pos += motion;
        break;
      }
      Vec3 n = vec(h.normal);
      const bool walk = walkable(n);
      const float facing = std::max(-glm::dot(dir, n), 0.0f);
      if (vertical) {
        // Stop where the gap to the surface is skinWidth (backing up if closer), so that
        // standing on a slope does not creep; what is left of the motion slides on.
        const float travel = std::min(hitDist - gap_ / std::max(facing, 0.2f), len);
        pos += dir * travel;
        motion = dir * (len - std::max(travel, 0.0f));
      } else {
        // Up to the contact (or the end of the motion), then off the surface back to the
        // gap, so that motion along a wall is kept.
        const float advance = std::min(hitDist, len);
        pos += dir * advance;
        const float separation = (hitDist - advance) * facing;
        if (separation < gap_) pos += n * (gap_ - separation);
        motion = dir * (len - advance);
      }
      // Falling onto walkable ground lands; so does falling onto the edge of it (a kerb) while
      // there is ground within a step below the capsule, else it slides off the edge.
      const Vec3 inward(-n.x, 0, -n.z);
      const bool landed =
          vertical && dir.y < 0 &&
          (walk || (glm::length(inward) > 1e-4f &&
                    walkableEdge(vec(h.point), glm::normalize(inward)) && groundWithinStep(pos)));
      flags = flags | (landed ? CollisionFlags::Below : classify(h, pos));
      if (vertical) {
        if (landed) break;
        motion -= n * glm::dot(motion, n);
      } else if (walk) {
        // Up walkable slopes and rounded edges keeping the horizontal motion.
        const Vec3 flat(motion.x, 0, motion.z);
        motion = flat - Vec3(0, glm::dot(flat, n) / n.y, 0);
      } else {
        // Along walls and steep slopes, never up them.
        const Vec3 wall(n.x, 0, n.z);
        if (glm::length(wall) > 1e-4f) n = glm::normalize(wall);
        motion -= n * glm::dot(motion, n);
      }
      for (int k = 0; k < planeCount; ++k) {
        if (glm::dot(motion, planes[k]) >= -1e-6f) continue;
        // Into an earlier plane: move along the crease of the two, if any.
        Vec3 crease = glm::cross(planes[k], n);
        const float cl = glm::length(crease);
        motion = cl < 1e-4f ? Vec3(0) : crease / cl * glm::dot(motion, crease / cl);
        break;
      }
      planes[planeCount++] = n;
      if (glm::dot(motion, intended) <= 0) break;  // never turn back
    }
  }

  /// Walks `horizontal` after rising by up to stepOffset, then comes down onto walkable ground
  /// or the edge of it; false when that is no step of at most stepOffset above the ground the
  /// capsule stands on now.
  bool step(const Vec3& from, const Vec3& horizontal, Vec3& out, CollisionFlags& flags) const {
    QueryHit h;
    float hitDist = 0;
    float rise = stepOffset_;
    if (sweep(from, Vec3(0, 1, 0), stepOffset_ + gap_, h, hitDist))
      rise = std::max(0.0f, hitDist - gap_);
    if (rise < 1e-3f) return false;
    Vec3 p = from + Vec3(0, rise, 0);
    CollisionFlags f = CollisionFlags::None;
    slide(p, horizontal, false, f);
    const float down = p.y - from.y + gap_;
    if (!sweep(p, Vec3(0, -1, 0), down, h, hitDist)) return false;
    const Vec3 dir = glm::normalize(horizontal);
    if (!walkable(vec(h.normal)) && !walkableEdge(vec(h.point), dir)) return false;
    const float ground = from.y - shape_.getHalfHeight() - shape_.getRadius() - gap_;
    if (h.point.y() - ground > stepOffset_ + 1e-3f) return false;
    p.y -= std::max(0.0f, hitDist - gap_);
    if (p.y - from.y > stepOffset_ + 1e-3f) return false;
    out = p;
    flags = flags | (f & CollisionFlags::Sides) | CollisionFlags::Below;
    return true;
  }

  /// Walkable ground straight below the capsule's axis, no lower than stepOffset under its feet.
  bool groundWithinStep(const Vec3& pos) const {
    const float reach = shape_.getHalfHeight() + shape_.getRadius() + gap_ + stepOffset_ + 1e-3f;
    QueryHit h;
    return w_.ray(pos, pos - Vec3(0, reach, 0), filter_, h) &&
           walkable(glm::normalize(vec(h.normal)));
  }

  /// A contact at `point` is the edge of walkable ground when just beyond it, along `dir`, the
  /// surface underneath is walkable (a kerb), unlike a steep slope, which goes on rising.
  bool walkableEdge(const Vec3& point, const Vec3& dir) const {
    const Vec3 probe = point + dir * 0.02f;
    QueryHit h;
    return w_.ray(probe + Vec3(0, 0.1f, 0), probe - Vec3(0, 0.1f, 0), filter_, h) &&
           walkable(glm::normalize(vec(h.normal)));
  }

  /// Walkable ground within `dist` below `pos`: moves onto it (keeping the gap), sliding off
  /// edges that are too steep to stand on; nothing moves when there is no ground.
  bool snapDown(Vec3& pos, float dist) const {
    Vec3 p = pos;
    CollisionFlags f = CollisionFlags::None;
    slide(p, Vec3(0, -dist, 0), true, f);
    if (!hasFlag(f, CollisionFlags::Below)) return false;
    pos = p;
    return true;
  }

  /// Pushes `pos` out of solid colliders it overlaps.
  void depenetrate(Vec3& pos) {
    const float half = shape_.getHalfHeight();
    for (int i = 0; i < kDepenetrationIterations; ++i) {
      self_.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(pos)));
      pushes_.clear();
      w_.penetrations(self_, filter_, bt(pos - Vec3(0, half, 0)), bt(pos + Vec3(0, half, 0)),
                      pushes_);
      btVector3 deepest(0, 0, 0);
      for (const btVector3& p : pushes_)
        if (p.length2() > deepest.length2()) deepest = p;
      if (deepest.length2() < 1e-8f) break;
      pos += vec(deepest) + vec(deepest.normalized()) * 1e-3f;
    }
  }

 private:
  WorldImpl& w_;
  btCollisionObject& self_;
  const btCapsuleShape& shape_;
  float gap_, stepOffset_, cosSlope_;
  // Standing still repeats the same sweeps frame after frame; the memo spares their cost.
  SweepMemo& memo_;
  QueryFilter filter_;
  std::vector<btVector3> pushes_;
};

bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float clampOr(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace

CharacterController::CharacterController() {
  center = Vec3(0, 1, 0);
  physicsState().character = true;
}

void CharacterController::onEnable() {
  if (isTrigger && !warnedTrigger_) {
    warnedTrigger_ = true;
    world().log().warning(
        fmt::format("CharacterController on '{}': isTrigger is not supported; "
                    "it stays solid",
                    gameObject().path()));
  }
  Collider::onEnable();
}

CollisionFlags CharacterController::Move(const Vec3& motion) {
  flags_ = CollisionFlags::None;
  if (!isActiveAndEnabled() || !finite(motion)) {
    const char* why = finite(motion) ? "while inactive" : "with a non-finite motion";
    world().log().warning(
        fmt::format("CharacterController on '{}': Move {}", gameObject().path(), why));
    return flags_;
  }
  WorldImpl& w = *PhysicsWorld::of(world()).impl();
  w.syncStructure();
  w.syncCollider(*this);  // size, centre or placement changed by code
  ColliderState& st = physicsState();
  if (st.binding != Binding::Standalone || !st.object) return flags_;
  const auto& capsule = static_cast<const btCapsuleShape&>(*st.built->shape);
  const float gap = clampOr(skinWidth, 1e-3f, capsule.getRadius() * 0.5f, 0.08f);
  const float stepUp = clampOr(stepOffset, 0, capsule.getHalfHeight() * 2 + capsule.getRadius(), 0);
  const float cosSlope = std::cos(glm::radians(clampOr(slopeLimit, 0, 90, 45)));
  if (!st.sweeps) st.sweeps = std::make_shared<SweepMemo>();
  Mover mover(w, *st.object, capsule, gap, stepUp, cosSlope,
              PhysicsWorld::of(world()).collisionMask(gameObject().layer()), *st.sweeps);

  const Vec3 offset = center * st.key.scale;
  const Vec3 start = transform().position() + offset;
  if (!finite(start)) {
    world().log().warning(
        fmt::format("CharacterController on '{}': Move from a non-finite "
                    "position",
                    gameObject().path()));
    return flags_;
  }
  Vec3 pos = start;
  mover.depenetrate(pos);
  const bool wasGrounded = grounded_;
  const Vec3 horizontal(motion.x, 0, motion.z);
  CollisionFlags flags = CollisionFlags::None;
  if (glm::length(horizontal) > 1e-6f) {
    Vec3 flat = pos;
    CollisionFlags flatFlags = CollisionFlags::None;
    mover.slide(flat, horizontal, false, flatFlags);
    Vec3 stepped;
    CollisionFlags stepFlags = CollisionFlags::None;
    const Vec3 dir = glm::normalize(horizontal);
    if (hasFlag(flatFlags, CollisionFlags::Sides) && wasGrounded && motion.y <= 0 && stepUp > 0 &&
        mover.step(pos, horizontal, stepped, stepFlags) &&
        glm::dot(stepped - pos, dir) > glm::dot(flat - pos, dir) + 1e-4f) {
      pos = stepped;
      flags = stepFlags;
    } else {
      pos = flat;
      flags = flatFlags;
    }
  }
  if (motion.y != 0) mover.slide(pos, Vec3(0, motion.y, 0), true, flags);
  if (motion.y <= 0 && !hasFlag(flags, CollisionFlags::Below)) {
    // Walking down steps and slopes keeps to the ground; otherwise only touching ground counts.
    if (mover.snapDown(pos, wasGrounded ? stepUp : gap)) flags = flags | CollisionFlags::Below;
  }

  transform().setPosition(pos - offset);
  st.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(pos)));
  w.dyn.updateSingleAabb(st.object.get());
  st.seenChange = transform().changeCount();
  const float dt = world().time().deltaTime();
  velocity_ = dt > 0 ? (pos - start) / dt : Vec3(0);
  grounded_ = hasFlag(flags, CollisionFlags::Below);
  flags_ = flags;
  return flags;
}

}  // namespace engine
