// Collider components: shapes and their Bullet counterparts, placement, geometry for navigation.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <typeinfo>

#include "engine/physics/physics_internal.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace engine {

using namespace physics_detail;

namespace {

constexpr float kMinExtent = 1e-3f;  // smallest half size or radius of a built shape

// Negative values lose their sign, so a mirrored scale still gives positive sizes; NaN or infinity
// becomes the fallback and never reaches Bullet.
float finiteAbs(float v, float fallback) { return std::isfinite(v) ? std::fabs(v) : fallback; }

Vec3 finiteAbs(const Vec3& v, float fallback) {
  return {finiteAbs(v.x, fallback), finiteAbs(v.y, fallback), finiteAbs(v.z, fallback)};
}

/// Capsule sizes after scale: radius and end-to-end height along axis `dir`.
struct CapsuleSize {
  float radius, height;
  int dir;
};

// The radius grows with the larger of the two axes across the capsule, the height with the axis
// along it. The height is then raised to at least the diameter. With radius 0.5, height 2,
// direction 1 and scale (2, 1, 3), the radius is 1.5 and the height max(2, 3) = 3, which leaves a
// plain sphere. A direction outside 0 to 2 counts as y.
CapsuleSize capsuleSize(const ColliderShape& s, const Vec3& scale) {
  const int dir = s.direction >= 0 && s.direction <= 2 ? s.direction : 1;
  const Vec3 a = finiteAbs(scale, 1);
  const float radial = dir == 0   ? std::max(a.y, a.z)
                       : dir == 1 ? std::max(a.x, a.z)
                                  : std::max(a.x, a.y);
  const float r = std::max(finiteAbs(s.radius, 0.5f) * radial, kMinExtent);
  const float h = std::max(finiteAbs(s.height, 2.0f) * a[dir], 2 * r);
  return {r, h, dir};
}

// Each axis scales on its own: size (2, 1, 1) with scale (1, 3, -2) gives half sizes (1, 1.5, 1).
// A flat box still gets kMinExtent on its zero axis.
Vec3 boxHalf(const ColliderShape& s, const Vec3& scale) {
  return glm::max(finiteAbs(s.size, 1) * finiteAbs(scale, 1) * 0.5f, Vec3(kMinExtent));
}

// A sphere can't become an ellipsoid, so the largest axis decides: radius 0.5 with scale (1, -4,
// 2) gives 2.
float sphereRadius(const ColliderShape& s, const Vec3& scale) {
  const Vec3 a = finiteAbs(scale, 1);
  return std::max(finiteAbs(s.radius, 0.5f) * std::max({a.x, a.y, a.z}), kMinExtent);
}

/// Rotation taking the y axis to axis `dir`.
Mat4 axisFromY(int dir) {
  // A quarter turn of -90 degrees about z takes +y to +x; the next case, +90 degrees about x,
  // takes +y to +z.
  if (dir == 0) return glm::rotate(Mat4(1), -glm::half_pi<float>(), Vec3(0, 0, 1));
  if (dir == 2) return glm::rotate(Mat4(1), glm::half_pi<float>(), Vec3(1, 0, 0));
  return Mat4(1);
}

std::unique_ptr<btCollisionShape> capsuleShape(const CapsuleSize& c) {
  // Bullet wants the distance between the cap centres, not the full height: height 2 with radius
  // 0.5 gives 1. It can't go below zero because capsuleSize keeps the height at 2 x radius or
  // more.
  const float cylinder = c.height - 2 * c.radius;
  if (c.dir == 0) return std::make_unique<btCapsuleShapeX>(c.radius, cylinder);
  if (c.dir == 2) return std::make_unique<btCapsuleShapeZ>(c.radius, cylinder);
  return std::make_unique<btCapsuleShape>(c.radius, cylinder);
}

// Returns false, leaving `out` untouched, when the mesh is invalid or no triangle survives the
// filter below.
bool buildMesh(const MeshData& mesh, const Vec3& scale, BuiltShape& out) {
  if (!mesh.valid()) return false;
  auto triangles = std::make_unique<btTriangleMesh>();
  // The sign is kept here, unlike for the other shapes, because a negative scale must really
  // mirror the triangles.
  const Vec3 s(std::isfinite(scale.x) ? scale.x : 1, std::isfinite(scale.y) ? scale.y : 1,
               std::isfinite(scale.z) ? scale.z : 1);
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vec3 a = mesh.positions[mesh.indices[t]] * s, b = mesh.positions[mesh.indices[t + 1]] * s,
               c = mesh.positions[mesh.indices[t + 2]] * s;
    const Vec3 cross = glm::cross(b - a, c - a);
    // The cross product's length is twice the triangle's area, so this drops slivers below about
    // 5e-8 square units. Summing the components lets one NaN or infinity in any of them show up in
    // a single test.
    if (!std::isfinite(cross.x + cross.y + cross.z) || glm::dot(cross, cross) < 1e-14f) continue;
    triangles->addTriangle(bt(a), bt(b), bt(c));
  }
  if (triangles->getNumTriangles() == 0) return false;
  // The Bullet shape keeps only a plain pointer to the triangle data, so `out` has to own both,
  // and the triangles must live as long as the shape.
  out.shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
  out.triangles = std::move(triangles);
  return true;
}

}  // namespace

namespace physics_detail {

// Builds the shape around its own origin; the collider's centre is applied by colliderPose
// instead. Sizes come from the key, and only a mesh reads the collider itself. Null is returned
// just for a mesh without usable triangles, and `warned` limits that message to one for as long as
// the caller keeps the flag.
std::shared_ptr<BuiltShape> buildShape(const Collider& c, const ShapeKey& key, Log& log,
                                       bool& warned) {
  auto out = std::make_shared<BuiltShape>();
  switch (key.shape.kind) {
    case ColliderShape::Kind::Box: {
      const Vec3 half = boxHalf(key.shape, key.scale);
      auto box = std::make_unique<btBoxShape>(bt(half));
      // The margin lies inside a box and rounds its edges by as much: keep it small.
      box->setMargin(std::min(0.01f, 0.25f * std::min({half.x, half.y, half.z})));
      out->shape = std::move(box);
      out->volume = 8 * half.x * half.y * half.z;
      break;
    }
    case ColliderShape::Kind::Sphere: {
      const float r = sphereRadius(key.shape, key.scale);
      out->shape = std::make_unique<btSphereShape>(r);
      out->volume = 4.0f / 3.0f * glm::pi<float>() * r * r * r;
      break;
    }
    case ColliderShape::Kind::Capsule: {
      const CapsuleSize s = capsuleSize(key.shape, key.scale);
      out->shape = capsuleShape(s);
      // Cylinder plus the two caps, which together make one sphere: radius 0.5 and height 2 give
      // about 0.785 + 0.524 = 1.309.
      out->volume = glm::pi<float>() * s.radius * s.radius * (s.height - 2 * s.radius) +
                    4.0f / 3.0f * glm::pi<float>() * s.radius * s.radius * s.radius;
      break;
    }
    case ColliderShape::Kind::Mesh: {
      // The cast is unchecked, so a collider class that reports Kind::Mesh must be a MeshCollider.
      const auto& mc = static_cast<const MeshCollider&>(c);
      if (!buildMesh(mc.mesh(), key.scale, *out)) {
        if (!warned)
          log.warning(
              fmt::format("MeshCollider on '{}': the mesh has no usable triangles; it is "
                          "left out of the physics",
                          c.gameObject().path()));
        warned = true;
        return nullptr;
      }
      break;
    }
  }
  return out;
}

// The centre is scaled first, then rotated. Centre (1, 0, 0) with scale 2 and a turn of 90 degrees
// about y ends at (0, 0, -2) from the object. A character ignores the rotation to stay upright, so
// its offset remains (2, 0, 0).
btTransform colliderPose(const Collider& c, const Vec3& scale) {
  const Transform& t = c.transform();
  const Vec3 offset = c.center * scale;
  if (c.physicsState().character)
    return btTransform(btQuaternion::getIdentity(), bt(t.position() + offset));
  const Quat r = t.rotation();
  return btTransform(bt(r), bt(t.position() + r * offset));
}

// Unlike PhysicsWorld::of, this doesn't create the service, so teardown and const queries can use
// it; callers must handle null.
WorldImpl* implOf(const Component& c) {
  PhysicsWorld* pw = c.world().findService<PhysicsWorld>();
  return pw ? pw->impl() : nullptr;
}

}  // namespace physics_detail

// ---- Collider --------------------------------------------------------------------------------

Collider::Collider() : state_(std::make_unique<ColliderState>()) {}
// Defined here because the header only forward-declares ColliderState, and unique_ptr needs the
// full type to delete it.
Collider::~Collider() = default;

void Collider::onEnable() {
  if (WorldImpl* w = PhysicsWorld::of(world()).impl()) w->registerCollider(*this);
}

void Collider::onDisable() {
  if (WorldImpl* w = implOf(*this)) w->unregisterCollider(*this);
}

void Collider::onDestroy() {
  if (WorldImpl* w = implOf(*this)) w->flushExitsOf(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  if (!state_->flags.registered || state_->character) return nullptr;
  // The search starts at the collider's own object and goes up to the root. A body that isn't
  // registered is passed over, so one further up can still be found.
  for (const Transform* t = &transform(); t; t = t->parent())
    for (Component* c : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c); rb && rb->physicsState().registered) return rb;
  return nullptr;
}

Bounds Collider::bounds() const {
  const Vec3 here = transform().position();
  WorldImpl* w = implOf(*this);
  if (!w || !state_->flags.registered) return {here, here};
  // Has to come before the binding is read, so that the branches below see the state after the
  // sync.
  w->syncStructure();
  btVector3 lo, hi;
  if (state_->binding == Binding::Standalone && state_->object) {
    state_->object->getCollisionShape()->getAabb(state_->object->getWorldTransform(), lo, hi);
  } else if (state_->binding == Binding::Child && state_->owner &&
             state_->owner->physicsState().body) {
    const btRigidBody& body = *state_->owner->physicsState().body;
    // A child's box comes from its own shape placed through the body, so the body's other
    // colliders don't widen it.
    const btTransform pose = body.getWorldTransform() * state_->local;
    state_->built->shape->getAabb(pose, lo, hi);
  } else {
    return {here, here};
  }
  return {vec(lo), vec(hi)};
}

bool Collider::isStaticGeometry() const {
  if (state_->character || isTrigger) return false;
  const Rigidbody* rb = attachedRigidbody();
  // Kinematic bodies count as static here. So does an unregistered collider, since
  // attachedRigidbody() is null for it.
  return !rb || rb->isKinematic;
}

// Uses the same size helpers as buildShape, so navigation sees the sizes the physics uses,
// clamping included.
MeshData Collider::localTriangles(const Vec3& scale) const {
  const ColliderShape s = shape();
  switch (s.kind) {
    case ColliderShape::Kind::Box: return makeBox(boxHalf(s, scale) * 2.0f);
    case ColliderShape::Kind::Sphere: return makeSphere(sphereRadius(s, scale));
    case ColliderShape::Kind::Capsule: {
      const CapsuleSize c = capsuleSize(s, scale);
      MeshData out;
      // makeCapsule's result is treated as standing along y and is turned to the wanted axis.
      out.append(makeCapsule(c.radius, c.height), axisFromY(c.dir));
      return out;
    }
    // Gives an empty mesh; MeshCollider overrides this method to supply its triangles.
    case ColliderShape::Kind::Mesh: break;
  }
  return {};
}

void Collider::appendWorldTriangles(MeshData& out) const {
  const Vec3 scale = transform().lossyScale();
  const btTransform pose = colliderPose(*this, scale);
  // Holds rotation and translation only: localTriangles has already applied the scale, and adding
  // it here would scale twice.
  const Mat4 m =
      glm::translate(Mat4(1), vec(pose.getOrigin())) * glm::mat4_cast(quat(pose.getRotation()));
  out.append(localTriangles(scale), m);
}

// ---- shapes ----------------------------------------------------------------------------------

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.size = size;
  return s;
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.radius = radius;
  return s;
}

ColliderShape CapsuleCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.radius = radius;
  s.height = height;
  s.direction = direction;
  return s;
}

ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  return s;
}

void MeshCollider::setMesh(MeshData mesh) {
  if (!mesh.valid() || mesh.triangleCount() == 0) {
    world().log().error(
        fmt::format("MeshCollider on '{}': setMesh was given an invalid or empty "
                    "mesh; the old one stays",
                    gameObject().path()));
    return;
  }
  // Replaces the old mesh object instead of editing it, so a reference obtained earlier from
  // mesh() must not be kept across this call.
  custom_ = std::make_shared<const MeshData>(std::move(mesh));
  ++customVersion_;
  if (WorldImpl* w = implOf(*this); w && physicsState().flags.registered) w->markPending(*this);
}

const MeshData& MeshCollider::mesh() const {
  if (custom_) return *custom_;
  // `primitive` is a public field without a setter, so a change is noticed only by comparing it
  // with the one last made. The null test covers the first call, when both may already be Plane.
  if (!primitiveMesh_ || primitiveMade_ != primitive) {
    primitiveMesh_ = std::make_shared<const MeshData>(makePrimitive(primitive));
    primitiveMade_ = primitive;
  }
  return *primitiveMesh_;
}

// A change of `primitive` doesn't raise this number, which is why shapeFieldsMatch compares both.
uint64_t MeshCollider::meshVersion() const { return customVersion_; }

MeshData MeshCollider::localTriangles(const Vec3& scale) const {
  MeshData out = mesh();
  for (Vec3& p : out.positions) p *= scale;
  // Normals would no longer fit after an uneven or mirrored scale, so they are dropped.
  out.normals.clear();
  return out;
}

ColliderShape CharacterController::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.radius = radius;
  s.height = height;
  // Fixed to y; together with colliderPose ignoring the rotation, this keeps the character
  // upright.
  s.direction = 1;
  return s;
}

// ---- the sync's check of shape fields --------------------------------------------------------

namespace physics_detail {

// `cls` must come from colliderClassOf for this same collider, as the casts below are unchecked.
// The transform's current scale isn't compared, so a true result says nothing about a scale
// change.
bool shapeFieldsMatch(const Collider& c, ColliderClass cls, const ShapeKey& key) {
  // The fields a class's shape() leaves at their defaults were the same defaults in `key`
  // (built from this collider), so only the ones it copies are compared. A NaN compares
  // unequal here as it does in the key's comparison, so such a collider is rebuilt as before.
  const bool common = c.center == key.center && key.scale == key.scale &&
                      (c.isTrigger && !c.physicsState().character) == key.trigger;
  if (!common) return false;
  switch (cls) {
    case ColliderClass::Box: return static_cast<const BoxCollider&>(c).size == key.shape.size;
    case ColliderClass::Sphere:
      return static_cast<const SphereCollider&>(c).radius == key.shape.radius;
    case ColliderClass::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return cap.radius == key.shape.radius && cap.height == key.shape.height &&
             cap.direction == key.shape.direction;
    }
    case ColliderClass::Character: {
      const auto& cc = static_cast<const CharacterController&>(c);
      return cc.radius == key.shape.radius && cc.height == key.shape.height;
    }
    case ColliderClass::Mesh: {
      const auto& m = static_cast<const MeshCollider&>(c);
      return static_cast<int32_t>(m.primitive) == key.primitive &&
             m.meshVersion() == key.meshVersion;
    }
    case ColliderClass::Other: break;
  }
  // A class without its own case pays for building a whole key, which also covers fields unknown
  // here.
  return sameShapeKey(c, key);
}

bool sameShapeKey(const Collider& c, const ShapeKey& key) {
  return shapeKeyOf(c, key.scale) == key;
}

// Matches the exact dynamic type, so a class derived straight from Collider gives Other. Call it
// on a fully constructed object: inside Collider's constructor typeid would still report Collider.
ColliderClass colliderClassOf(const Collider& c) {
  const std::type_info& t = typeid(c);
  if (t == typeid(BoxCollider)) return ColliderClass::Box;
  if (t == typeid(SphereCollider)) return ColliderClass::Sphere;
  if (t == typeid(CapsuleCollider)) return ColliderClass::Capsule;
  if (t == typeid(MeshCollider)) return ColliderClass::Mesh;
  if (t == typeid(CharacterController)) return ColliderClass::Character;
  return ColliderClass::Other;
}

}  // namespace physics_detail

}  // namespace engine
