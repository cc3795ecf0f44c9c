// Scene queries: rays, sphere and capsule sweeps, sphere overlaps and the penetration test of
// the character mover.
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include "engine/physics/physics_internal.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace engine {

using namespace physics_detail;

namespace physics_detail {

Collider* colliderOf(const ObjInfo& info, int index) {
  if (info.kind != ObjKind::Body) return info.collider;
  const BodyState& st = info.body->physicsState();
  if (!st.compound) return st.solids.size() == 1 ? st.solids[0] : nullptr;
  return index >= 0 && index < static_cast<int>(st.solids.size()) ? st.solids[index] : nullptr;
}

bool QueryFilter::acceptObject(const btCollisionObject* o) const {
  const ObjInfo* info = infoOf(o);
  if (!info || !info->hasShape || o == ignore) return false;
  if (info->kind == ObjKind::Body) return true;  // its colliders are checked one by one
  return acceptCollider(info->collider, *info);
}

bool QueryFilter::acceptCollider(const Collider* c, const ObjInfo& info) const {
  if (!c || (info.trigger && !hitTriggers)) return false;
  return mask.contains(c->gameObject().layer());
}

namespace {

int childIndex(const btCollisionWorld::LocalShapeInfo* info) {
  return info ? info->m_triangleIndex : -1;
}

struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
  SweepCollector(const QueryFilter& f, const btVector3& dir, bool opposing)
      : filter(f), dir(dir), opposing(opposing) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.acceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    const ObjInfo* info = infoOf(r.m_hitCollisionObject);
    Collider* c = info ? colliderOf(*info, childIndex(r.m_localShapeInfo)) : nullptr;
    if (!c || !filter.acceptCollider(c, *info)) return m_closestHitFraction;
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() < 1e-12f) return m_closestHitFraction;
    n.normalize();
    // Surfaces the shape moves along or away from do not stop it.
    if (opposing && n.dot(dir) > -1e-4f) return m_closestHitFraction;
    best = {c, r.m_hitPointLocal, n, r.m_hitFraction};
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
  const QueryFilter& filter;
  btVector3 dir;
  bool opposing;
  QueryHit best;
};

/// Offers nothing to Bullet's sweep and writes down the objects the filter accepts, in the
/// order the broad phase offers them (the closest hit stays at 1, so every one is asked).
struct CandidateRecorder final : btCollisionWorld::ConvexResultCallback {
  CandidateRecorder(const QueryFilter& f, std::vector<const btCollisionObject*>& out)
      : filter(f), out(out) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (filter.acceptObject(o)) out.push_back(o);
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
    return m_closestHitFraction;
  }
  const QueryFilter& filter;
  std::vector<const btCollisionObject*>& out;
};

uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

ShapePrint printOf(const btCollisionShape& s) {
  ShapePrint p;
  const int type = s.getShapeType();
  int up = -1;
  if (type == CAPSULE_SHAPE_PROXYTYPE)
    up = static_cast<const btCapsuleShape&>(s).getUpAxis();
  else if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE)
    return p;
  const auto& c = static_cast<const btConvexInternalShape&>(s);
  const btVector3& d = c.getImplicitShapeDimensions();
  const btVector3& k = c.getLocalScaling();
  p.bits = {static_cast<uint32_t>(type),
            static_cast<uint32_t>(up),
            bitsOf(d.x()),
            bitsOf(d.y()),
            bitsOf(d.z()),
            bitsOf(c.getMargin()),
            bitsOf(k.x()),
            bitsOf(k.y()),
            bitsOf(k.z())};
  p.known = true;
  return p;
}

PosePrint printOf(const btTransform& t) {
  PosePrint p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p[r * 3 + c] = bitsOf(t.getBasis()[r][c]);
  for (int i = 0; i < 3; ++i) p[9 + i] = bitsOf(t.getOrigin()[i]);
  return p;
}

SweepCandidate candidateOf(const btCollisionObject& o, const QueryFilter& f) {
  SweepCandidate c;
  c.object = &o;
  const ObjInfo& info = *infoOf(&o);  // the filter accepted it, so it has one
  c.collider = colliderOf(info, -1);
  c.reportable = c.collider && f.acceptCollider(c.collider, info);
  c.shape = printOf(*o.getCollisionShape());
  c.pose = printOf(o.getWorldTransform());
  return c;
}

/// Describes the candidates `memo` was offered; the remembered sweep with this key and these
/// candidates, if any. Null also when a shape cannot be printed (nothing is then remembered).
const SweepMemo::Entry* recall(SweepMemo& memo, const SweepKey& key, const QueryFilter& f) {
  memo.reusable = key.shape.known;
  memo.candidates.clear();
  for (const btCollisionObject* o : memo.offered) {
    memo.candidates.push_back(candidateOf(*o, f));
    memo.reusable = memo.reusable && memo.candidates.back().shape.known;
  }
  if (!memo.reusable) return nullptr;
  for (const SweepMemo::Entry& e : memo.entries)
    if (e.key == key && e.candidates == memo.candidates) return &e;
  return nullptr;
}

/// Keeps the result of the sweep `recall` described, in place of the oldest one.
void remember(SweepMemo& memo, const SweepKey& key, const QueryHit& best) {
  if (!memo.reusable) return;
  SweepMemo::Entry& e = memo.entries[memo.next];
  memo.next = (memo.next + 1) % memo.entries.size();
  e.key = key;
  e.candidates.assign(memo.candidates.begin(), memo.candidates.end());
  e.hit = best.collider != nullptr;
  e.result = best;
}

/// Contacts of a query object: each collider once (overlaps) or every penetration (pushes).
struct ContactCollector final : btCollisionWorld::ContactResultCallback {
  ContactCollector(const QueryFilter& f, const btCollisionObject& self) : filter(f), self(self) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.acceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    const bool selfIs0 = w0->getCollisionObject() == &self;
    const btCollisionObject* other = selfIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
    const ObjInfo* info = infoOf(other);
    Collider* c = info ? colliderOf(*info, selfIs0 ? i1 : i0) : nullptr;
    if (!c || !filter.acceptCollider(c, *info) || cp.getDistance() > 0) return 0;
    if (seen.insert(c).second) found.push_back(c);
    points.push_back({cp.getPositionWorldOnB() + cp.m_normalWorldOnB * cp.getDistance() * 0.5f,
                      cp.m_normalWorldOnB, -cp.getDistance()});
    return 0;
  }
  struct Point {
    btVector3 point, normal;
    float depth;
  };
  const QueryFilter& filter;
  const btCollisionObject& self;
  std::unordered_set<const Collider*> seen;
  std::vector<Collider*> found;
  std::vector<Point> points;
};

/// Direction (normalised) and length of a query; false when it cannot be run.
bool prepare(const Vec3& origin, const Vec3& direction, float maxDistance, Vec3& dir, float& dist) {
  if (!std::isfinite(origin.x + origin.y + origin.z) ||
      !std::isfinite(direction.x + direction.y + direction.z) || !(maxDistance > 0))
    return false;
  const float len = glm::length(direction);
  if (!(len > 1e-12f)) return false;
  dir = direction / len;
  dist = std::min(maxDistance, kMaxQueryDistance);
  return true;
}

void fill(RaycastHit& hit, const QueryHit& q, const Vec3& point, float distance) {
  hit.point = point;
  const float n = q.normal.length();
  hit.normal = n > 0 ? vec(q.normal / n) : Vec3(0);
  hit.distance = distance;
  hit.collider = q.collider;
  hit.transform = &q.collider->transform();
  hit.rigidbody = q.collider->physicsState().owner;  // the body it is bound to, if any
}

}  // namespace

bool WorldImpl::ray(const Vec3& from, const Vec3& to, const QueryFilter& f, QueryHit& hit) const {
  const float length = glm::length(to - from);
  if (!(length > 0)) return false;
  castRay(bt(from), bt((to - from) / length), length, f, false, rayHits);
  if (rayHits.empty()) return false;
  hit = rayHits[0];
  return true;
}

bool WorldImpl::sweep(const btConvexShape& shape, const btTransform& from, const Vec3& dir,
                      float dist, const QueryFilter& f, bool requireOpposing, QueryHit& hit,
                      SweepMemo* memo) const {
  btTransform to = from;
  to.setOrigin(from.getOrigin() + bt(dir) * dist);
  SweepCollector cb(f, bt(dir), requireOpposing);
  if (!memo) {
    dyn.convexSweepTest(&shape, from, to, cb);
  } else {
    // The broad phase picks and orders the candidates as for Bullet's sweep; each is then
    // tested as Bullet's sweep tests it (objectQuerySingle, stopping once a hit is at the
    // start), unless the memo has this very sweep.
    sweepCandidates(shape, from, to, f, memo->offered);
    const SweepKey key{
        printOf(shape), printOf(from), {bitsOf(dir.x), bitsOf(dir.y), bitsOf(dir.z), bitsOf(dist)},
        f.mask,         f.hitTriggers, requireOpposing,
        f.ignore};
    if (const SweepMemo::Entry* e = recall(*memo, key, f)) {
      if (e->hit) hit = e->result;
      return e->hit;
    }
    for (const btCollisionObject* o : memo->offered) {
      if (cb.m_closestHitFraction == 0) break;
      btCollisionWorld::objectQuerySingle(&shape, from, to, const_cast<btCollisionObject*>(o),
                                          o->getCollisionShape(), o->getWorldTransform(), cb, 0);
    }
    remember(*memo, key, cb.best);
  }
  if (!cb.best.collider) return false;
  hit = cb.best;
  return true;
}

void WorldImpl::sweepCandidates(const btConvexShape& shape, const btTransform& from,
                                const btTransform& to, const QueryFilter& f,
                                std::vector<const btCollisionObject*>& out) const {
  out.clear();
  // convexSweepTest's ray: between the two origins, each tree's box widened by the moved
  // shape's box about its start (grown by its turning), as its broad-phase callback holds it.
  btVector3 linear, angular, lo, hi;
  btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
  btTransform turn;
  turn.setIdentity();
  turn.setRotation(from.getRotation());
  shape.calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, lo, hi);
  const btVector3 path = to.getOrigin() - from.getOrigin();
  const btVector3 dir = path.fuzzyZero() ? btVector3(0, 0, 0) : path.normalized();
  btVector3 inverse;
  unsigned signs[3];
  bool steep = true;  // no component of the direction is small but not zero
  for (int i = 0; i < 3; ++i) {
    inverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
    signs[i] = inverse[i] < 0;
    steep = steep && (dir[i] == 0 || std::fabs(dir[i]) >= 0.1f);
  }
  const float reach = dir.dot(path);
  const btVector3& start = from.getOrigin();
  const btVector3 end = start + dir * reach;
  const float scale = std::max({std::fabs(start.x()), std::fabs(start.y()), std::fabs(start.z()),
                                std::fabs(end.x()), std::fabs(end.y()), std::fabs(end.z()),
                                lo.length(), hi.length()});
  if (!steep || !std::isfinite(scale + reach)) {
    // Bullet's own walk, testing nothing: a ray crossing boxes at a glancing angle rounds by
    // more than the slack below covers.
    CandidateRecorder recorder(f, out);
    dyn.convexSweepTest(&shape, from, to, recorder);
    return;
  }
  // Every box Bullet's ray test lets through meets the box swept by the shape, widened by far
  // more than that test's rounding (each component of the direction being zero or at least
  // 0.1). So the walk opens the boxes that meet it (cheaper than the ray test) in Bullet's
  // order, and puts only the leaves to Bullet's own test: a leaf it passes has ancestors that
  // pass it too (they hold it, and the test grows with the box), so the leaves that reach the
  // filter are Bullet's, in its order.
  const float slack = 1e-3f + 1e-5f * (scale + reach);
  btVector3 sweptLo = start, sweptHi = start;
  sweptLo.setMin(end);
  sweptHi.setMax(end);
  sweptLo += lo - btVector3(slack, slack, slack);
  sweptHi += hi + btVector3(slack, slack, slack);
  btVector3 bounds[2];
  for (const btDbvt& tree : broadphase.m_sets) {
    if (!tree.m_root) continue;
    rayStack.clear();
    rayStack.push_back(tree.m_root);
    while (!rayStack.empty()) {
      const btDbvtNode* node = rayStack.back();
      rayStack.pop_back();
      const btVector3& mi = node->volume.Mins();
      const btVector3& mx = node->volume.Maxs();
      if (mi.x() > sweptHi.x() || mi.y() > sweptHi.y() || mi.z() > sweptHi.z() ||
          mx.x() < sweptLo.x() || mx.y() < sweptLo.y() || mx.z() < sweptLo.z())
        continue;
      if (node->isinternal()) {
        rayStack.push_back(node->childs[0]);
        rayStack.push_back(node->childs[1]);
        continue;
      }
      bounds[0] = mi - hi;
      bounds[1] = mx - lo;
      float tmin = 1;
      if (!btRayAabb2(start, inverse, signs, bounds, tmin, 0, reach)) continue;
      const auto* o = static_cast<const btCollisionObject*>(
          static_cast<const btBroadphaseProxy*>(node->data)->m_clientObject);
      if (f.acceptObject(o)) out.push_back(o);
    }
  }
}

void WorldImpl::penetrations(btCollisionObject& object, const QueryFilter& f,
                             const btVector3& axisA, const btVector3& axisB,
                             std::vector<btVector3>& pushes) {
  ContactCollector cb(f, object);
  dyn.contactTest(&object, cb);
  const btVector3 axis = axisB - axisA;
  const float len2 = axis.length2();
  for (const ContactCollector::Point& p : cb.points) {
    if (p.depth <= 1e-5f) continue;
    // Orient the normal away from the other shape: towards the nearest point of the axis.
    const float t = len2 > 0 ? std::clamp((p.point - axisA).dot(axis) / len2, 0.0f, 1.0f) : 0;
    const btVector3 out = axisA + axis * t - p.point;
    const btVector3 n = p.normal.dot(out) >= 0 ? p.normal : -p.normal;
    pushes.push_back(n * p.depth);
  }
}

}  // namespace physics_detail

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           LayerMask mask, RaycastHit& hit, bool hitTriggers) {
  hit = RaycastHit{};
  Vec3 dir;
  float dist;
  if (!impl_ || !prepare(origin, direction, maxDistance, dir, dist)) return false;
  impl_->syncStructure();
  std::vector<QueryHit>& hits = impl_->rayHits;
  impl_->castRay(bt(origin), bt(dir), dist, QueryFilter{mask, hitTriggers}, false, hits);
  if (hits.empty()) return false;
  fill(hit, hits[0], vec(hits[0].point), hits[0].fraction * dist);
  return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction,
                                                 float maxDistance, LayerMask mask,
                                                 bool hitTriggers) {
  std::vector<RaycastHit> out;
  Vec3 dir;
  float dist;
  if (!impl_ || !prepare(origin, direction, maxDistance, dir, dist)) return out;
  impl_->syncStructure();
  std::vector<QueryHit> hits;
  impl_->castRay(bt(origin), bt(dir), dist, QueryFilter{mask, hitTriggers}, true, hits);
  for (const QueryHit& q : hits) {
    RaycastHit h;
    fill(h, q, vec(q.point), q.fraction * dist);
    out.push_back(h);
  }
  std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return colliderKey(*a.collider) < colliderKey(*b.collider);
  });
  return out;
}

bool PhysicsWorld::sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                              float maxDistance, LayerMask mask, RaycastHit& hit,
                              bool hitTriggers) {
  hit = RaycastHit{};
  Vec3 dir;
  float dist;
  if (!impl_ || !(radius > 0) || !std::isfinite(radius) ||
      !prepare(origin, direction, maxDistance, dir, dist))
    return false;
  impl_->syncStructure();
  const btSphereShape sphere(radius);
  QueryHit q;
  const QueryFilter f{mask, hitTriggers};
  if (!impl_->sweep(sphere, btTransform(btQuaternion::getIdentity(), bt(origin)), dir, dist, f,
                    true, q))
    return false;
  fill(hit, q, vec(q.point), q.fraction * dist);
  return true;
}

bool PhysicsWorld::capsuleCast(const Vec3& point1, const Vec3& point2, float radius,
                               const Vec3& direction, float maxDistance, LayerMask mask,
                               RaycastHit& hit, bool hitTriggers) {
  hit = RaycastHit{};
  const Vec3 axis = point2 - point1;
  const float len = glm::length(axis);
  if (!std::isfinite(len)) return false;
  if (len < 1e-5f)
    return sphereCast(point1, radius, direction, maxDistance, mask, hit, hitTriggers);
  Vec3 dir;
  float dist;
  if (!impl_ || !(radius > 0) || !std::isfinite(radius) ||
      !prepare(point1, direction, maxDistance, dir, dist))
    return false;
  impl_->syncStructure();
  const btCapsuleShape capsule(radius, len);
  const btQuaternion turn = shortestArcQuat(btVector3(0, 1, 0), bt(axis / len));
  QueryHit q;
  const QueryFilter f{mask, hitTriggers};
  if (!impl_->sweep(capsule, btTransform(turn, bt((point1 + point2) * 0.5f)), dir, dist, f, true,
                    q))
    return false;
  fill(hit, q, vec(q.point), q.fraction * dist);
  return true;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& center, float radius, LayerMask mask,
                                                   bool hitTriggers) {
  if (!impl_ || !(radius > 0) || !std::isfinite(radius) ||
      !std::isfinite(center.x + center.y + center.z))
    return {};
  impl_->syncStructure();
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
  const QueryFilter f{mask, hitTriggers};
  ContactCollector cb(f, probe);
  impl_->dyn.contactTest(&probe, cb);
  return cb.found;
}

}  // namespace engine
