// Ray casts: Bullet's broad phase finds the candidates, boxes, spheres and capsules are
// intersected exactly here (GJK ray casts are slow and approximate), triangle meshes by Bullet.
// A collider the ray starts inside is not reported.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine::physics_detail {

namespace {

constexpr float kParallel = 1e-12f;

/// Entry distance of a ray (local origin o, unit direction d) into a box of half extents h.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& h, float& t, btVector3& n) {
  float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < kParallel) {
      if (std::fabs(o[i]) > h[i]) return false;
      continue;
    }
    float t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > enter) {
      enter = t1;
      axis = i;
    }
    leave = std::min(leave, t2);
    if (enter > leave) return false;
  }
  if (axis < 0 || enter < 0) return false;  // behind, or starting inside
  t = enter;
  n = btVector3(0, 0, 0);
  n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  return true;
}

/// Entry distance into a sphere of radius r centred at c.
bool raySphere(const btVector3& o, const btVector3& d, const btVector3& c, float r, float& t,
               btVector3& n) {
  const btVector3 oc = o - c;
  const float b = oc.dot(d), k = oc.dot(oc) - r * r;
  if (k < 0) return false;  // starting inside
  const float disc = b * b - k;
  if (disc < 0) return false;
  const float enter = -b - std::sqrt(disc);
  if (enter < 0) return false;
  t = enter;
  n = (oc + d * enter) / r;
  return true;
}

/// Entry distance into a capsule along axis `up` (half length h of the straight part).
bool rayCapsule(const btVector3& o, const btVector3& d, int up, float h, float r, float& t,
                btVector3& n) {
  const float axial = std::clamp(o[up], -h, h);
  btVector3 nearest(0, 0, 0);
  nearest[up] = axial;
  if ((o - nearest).length2() < r * r) return false;  // starting inside
  bool hit = false;
  t = BT_LARGE_FLOAT;
  for (const float end : {-h, h}) {
    btVector3 c(0, 0, 0), cn;
    c[up] = end;
    float ct;
    if (raySphere(o, d, c, r, ct, cn) && ct < t) {
      t = ct;
      n = cn;
      hit = true;
    }
  }
  // The straight part: the cylinder between the end spheres.
  btVector3 op = o, dp = d;
  op[up] = 0;
  dp[up] = 0;
  const float a = dp.length2();
  if (a > kParallel) {
    const float b = op.dot(dp), k = op.length2() - r * r;
    const float disc = b * b - a * k;
    if (disc >= 0) {
      const float ct = (-b - std::sqrt(disc)) / a;
      const float along = o[up] + d[up] * ct;
      if (ct >= 0 && std::fabs(along) <= h && ct < t) {
        t = ct;
        n = (op + dp * ct) / r;
        hit = true;
      }
    }
  }
  return hit;
}

/// Exact entry of the ray into `shape` at `pose`: false when it misses or is not a primitive.
bool rayPrimitive(const btCollisionShape& shape, const btTransform& pose, const btVector3& from,
                  const btVector3& dir, bool& handled, float& t, btVector3& normal) {
  const btVector3 o = pose.invXform(from);
  const btVector3 d = pose.getBasis().transpose() * dir;
  btVector3 n;
  bool hit = false;
  handled = true;
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      hit = rayBox(o, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), t, n);
      break;
    case SPHERE_SHAPE_PROXYTYPE: {
      const float r = static_cast<const btSphereShape&>(shape).getRadius();
      hit = raySphere(o, d, btVector3(0, 0, 0), r, t, n);
      break;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& c = static_cast<const btCapsuleShape&>(shape);
      hit = rayCapsule(o, d, c.getUpAxis(), c.getHalfHeight(), c.getRadius(), t, n);
      break;
    }
    default: handled = false;
  }
  if (hit) normal = pose.getBasis() * n;
  return hit;
}

/// Bullet's own ray test of one object (triangle meshes), reporting through the filter.
struct MeshRay final : btCollisionWorld::RayResultCallback {
  MeshRay(const QueryFilter& f) : filter(f) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    const ObjInfo* info = infoOf(r.m_collisionObject);
    Collider* c = info ? colliderOf(*info, -1) : nullptr;
    if (!c || !filter.acceptCollider(c, *info)) return m_closestHitFraction;
    normal = normalInWorld
                 ? r.m_hitNormalLocal
                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    collider = c;
    m_collisionObject = r.m_collisionObject;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
  const QueryFilter& filter;
  Collider* collider = nullptr;
  btVector3 normal{0, 0, 0};
};

/// Visits the objects whose boxes the ray crosses, nearest hit first shortening the ray.
struct RayVisitor final : btBroadphaseRayCallback {
  RayVisitor(const btVector3& from, const btVector3& dir, float length, const QueryFilter& f,
             bool all, std::vector<QueryHit>& hits)
      : from(from), dir(dir), length(length), filter(f), all(all), hits(hits) {
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1u : 0u;
    }
    m_lambda_max = length;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!filter.acceptObject(o)) return true;
    const ObjInfo& info = *infoOf(o);
    const btCollisionShape& shape = *o->getCollisionShape();
    if (shape.getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      const auto& compound = static_cast<const btCompoundShape&>(shape);
      for (int i = 0; i < compound.getNumChildShapes(); ++i)
        test(info, *compound.getChildShape(i),
             o->getWorldTransform() * compound.getChildTransform(i), i, o);
    } else {
      test(info, shape, o->getWorldTransform(), -1, o);
    }
    return true;
  }

  void test(const ObjInfo& info, const btCollisionShape& shape, const btTransform& pose, int index,
            const btCollisionObject* o) {
    Collider* c = colliderOf(info, index);
    if (!c || !filter.acceptCollider(c, info)) return;
    const float reach = all ? length : m_lambda_max;
    bool handled = false;
    float t = 0;
    btVector3 n;
    if (!rayPrimitive(shape, pose, from, dir, handled, t, n)) {
      if (handled) return;
      MeshRay cb(filter);
      btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                      btTransform(btQuaternion::getIdentity(), from + dir * reach),
                                      const_cast<btCollisionObject*>(o), &shape, pose, cb);
      if (!cb.collider) return;
      t = cb.m_closestHitFraction * reach;
      n = cb.normal;
    }
    if (t > reach) return;
    const QueryHit h{c, from + dir * t, n.length2() > 0 ? n.normalized() : n, t / length};
    if (all) {
      hits.push_back(h);
    } else if (hits.empty() || t < m_lambda_max) {
      hits.assign(1, h);
      m_lambda_max = t;
    }
  }

  btVector3 from, dir;
  float length;
  const QueryFilter& filter;
  bool all;
  std::vector<QueryHit>& hits;
};

}  // namespace

void WorldImpl::castRay(const btVector3& from, const btVector3& dir, float length,
                        const QueryFilter& f, bool all, std::vector<QueryHit>& hits) const {
  hits.clear();
  RayVisitor visitor(from, dir, length, f, all, hits);
  if (all) {
    const_cast<btDbvtBroadphase&>(broadphase).rayTest(from, from + dir * length, visitor);
    return;
  }
  // The broad phase's own walk of its two trees, done here where it inlines: the same boxes
  // tested the same way in the same order, each tree up to the nearest hit found before it (as
  // Bullet reads the callback's reach once per tree), so the same leaves reach the visitor.
  btVector3 bounds[2];
  for (const btDbvt& tree : broadphase.m_sets) {
    if (!tree.m_root) continue;
    const float treeReach = visitor.m_lambda_max;
    rayStack.clear();
    rayStack.push_back(tree.m_root);
    while (!rayStack.empty()) {
      const btDbvtNode* node = rayStack.back();
      rayStack.pop_back();
      bounds[0] = node->volume.Mins();
      bounds[1] = node->volume.Maxs();
      float tmin = 1;
      if (!btRayAabb2(from, visitor.m_rayDirectionInverse, visitor.m_signs, bounds, tmin, 0,
                      treeReach))
        continue;
      if (node->isinternal()) {
        rayStack.push_back(node->childs[0]);
        rayStack.push_back(node->childs[1]);
      } else {
        visitor.process(static_cast<const btBroadphaseProxy*>(node->data));
      }
    }
  }
}

}  // namespace engine::physics_detail
