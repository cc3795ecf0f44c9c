// Physics: colliders, rigid bodies, the character mover and scene queries on a per-world
// physics service, stepped once per physics step (0.02 s) in the world's fixed step.
//
// Colliders take their layer from their object and their scale from the object's lossy scale.
// A collider belongs to the nearest enabled Rigidbody on its object or an ancestor (the body is
// formed by all its colliders); a collider without one is static geometry. Contact and trigger
// calls (the onTrigger*/onCollisionEnter hooks of engine::Component) run right after each step.
// How the service sits in the frame is described in docs/services/physics.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/geometry/geometry_source.h"
#include "engine/geometry/mesh_data.h"
#include "engine/scene/component.h"
#include "engine/scene/world.h"

namespace engine {

class ClassRegistry;
class Rigidbody;
class PhysicsSettings;

namespace physics_detail {
struct ColliderState;
struct BodyState;
struct WorldImpl;
}  // namespace physics_detail

/// How a force given to a Rigidbody is applied.
enum class ForceMode {
  Force,          // continuous force (N): changes velocity by force / mass x step
  Acceleration,   // continuous acceleration (m/s^2): changes velocity by value x step
  Impulse,        // instant impulse (N s): changes velocity by impulse / mass
  VelocityChange  // instant change of velocity (m/s), mass ignored
};

/// What the last CharacterController::Move touched (bits).
enum class CollisionFlags : uint32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
/// True when `flags` has any bit of `bit`.
constexpr bool hasFlag(CollisionFlags flags, CollisionFlags bit) {
  return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(bit)) != 0;
}

/// Kind and size of a collider's shape, in the units of its object (before scale).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  Vec3 size{1, 1, 1};   // Box
  float radius = 0.5f;  // Sphere, Capsule
  float height = 2.0f;  // Capsule: end to end
  int direction = 1;    // Capsule axis: 0 = x, 1 = y, 2 = z
};

/// Base of every collider. Also a geometry source for the navigation builder.
class Collider : public Component, public GeometrySource {
  LC_COMPONENT(Collider)

 public:
  Collider();
  ~Collider() override;
  static void describe(ClassBuilder<Collider>& b);

  bool isTrigger = false;  // overlaps are reported, nothing is pushed
  Vec3 center{0, 0, 0};    // offset of the shape from the object, in the object's axes

  /// The enabled Rigidbody this collider belongs to, or nullptr when it is static.
  Rigidbody* attachedRigidbody() const;
  /// World-space box around the collider (zero-sized at the object when not in the physics).
  Bounds bounds() const;
  /// The shape before scale.
  virtual ColliderShape shape() const = 0;

  void appendWorldTriangles(MeshData& out) const override;
  /// Solid, not a character, and not moved by a non-kinematic body.
  bool isStaticGeometry() const override;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  /// Physics state (internal to the physics service).
  physics_detail::ColliderState& physicsState() const { return *state_; }

 protected:
  /// Triangles of the shape in the collider's own frame (after scale), for the geometry source.
  virtual MeshData localTriangles(const Vec3& scale) const;

 private:
  std::unique_ptr<physics_detail::ColliderState> state_;
};

/// Box collider of `size` (object units).
class BoxCollider final : public Collider {
  LC_COMPONENT(BoxCollider)

 public:
  static void describe(ClassBuilder<BoxCollider>& b);
  ColliderShape shape() const override;
  Vec3 size{1, 1, 1};
};

/// Sphere collider; scaled by the largest axis of the object's scale.
class SphereCollider final : public Collider {
  LC_COMPONENT(SphereCollider)

 public:
  static void describe(ClassBuilder<SphereCollider>& b);
  ColliderShape shape() const override;
  float radius = 0.5f;
};

/// Capsule collider along one of the object's axes.
class CapsuleCollider final : public Collider {
  LC_COMPONENT(CapsuleCollider)

 public:
  static void describe(ClassBuilder<CapsuleCollider>& b);
  ColliderShape shape() const override;
  float radius = 0.5f;
  float height = 2.0f;    // end to end, at least 2 x radius
  int32_t direction = 1;  // 0 = x, 1 = y, 2 = z
};

/// Triangle-mesh collider: a primitive mesh, or a mesh given at run time (generated terrain).
/// Meant for static geometry; on a body it follows the body but never pushes it.
class MeshCollider final : public Collider {
  LC_COMPONENT(MeshCollider)

 public:
  static void describe(ClassBuilder<MeshCollider>& b);
  ColliderShape shape() const override;
  /// Replaces the mesh (the primitive is then unused); an invalid mesh is logged and ignored.
  void setMesh(MeshData mesh);
  /// The mesh in use: the one given to setMesh, or the primitive's.
  const MeshData& mesh() const;
  /// Bumped by every setMesh, so the physics rebuilds its shape.
  uint64_t meshVersion() const;

  PrimitiveType primitive = PrimitiveType::Plane;

 protected:
  MeshData localTriangles(const Vec3& scale) const override;

 private:
  std::shared_ptr<const MeshData> custom_;
  uint64_t customVersion_ = 0;
  mutable std::shared_ptr<const MeshData> primitiveMesh_;
  mutable PrimitiveType primitiveMade_ = PrimitiveType::Plane;
};

/// A body moved by the physics (or by code when kinematic), formed by its colliders.
class Rigidbody final : public Component {
  LC_COMPONENT(Rigidbody)

 public:
  Rigidbody();
  ~Rigidbody() override;
  static void describe(ClassBuilder<Rigidbody>& b);

  float mass = 1.0f;
  float drag = 0.0f;          // linear damping per second
  float angularDrag = 0.05f;  // angular damping per second
  bool useGravity = true;
  bool isKinematic = false;  // moved by code only; pushes non-kinematic bodies

  /// Linear velocity in m/s (zero while the body is not in the physics).
  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  /// Angular velocity in radians per second, world axes.
  Vec3 angularVelocity() const;
  void setAngularVelocity(const Vec3& w);
  /// Centre of mass in world space (the volume-weighted centre of the colliders).
  Vec3 worldCenterOfMass() const;
  bool isSleeping() const;
  void WakeUp();

  /// Adds a force through the centre of mass, in world axes. Ignored on kinematic bodies.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// Adds a force given in the body's own axes.
  void AddRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// Adds a torque in world axes (Acceleration / VelocityChange in radians per second).
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  /// Adds a force at a world point, which also turns the body.
  void AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode = ForceMode::Force);

  void onEnable() override;
  void onDisable() override;

  /// Physics state (internal to the physics service).
  physics_detail::BodyState& physicsState() const { return *state_; }

 private:
  std::unique_ptr<physics_detail::BodyState> state_;
};

/// The player's body: an upright kinematic capsule moved by code with collide-and-slide.
/// It blocks bodies and rays and sets off triggers, but pushes nothing. isTrigger is not
/// supported on it (logged).
class CharacterController final : public Collider {
  LC_COMPONENT(CharacterController)

 public:
  CharacterController();
  static void describe(ClassBuilder<CharacterController>& b);
  ColliderShape shape() const override;

  float height = 2.0f;
  float radius = 0.5f;
  float stepOffset = 0.3f;   // highest step climbed while walking
  float slopeLimit = 45.0f;  // degrees; steeper ground is slid down
  float skinWidth = 0.08f;   // gap kept between the capsule and what it touches

  /// Moves by `motion` (world units), sliding along what it hits; returns what it touched.
  CollisionFlags Move(const Vec3& motion);
  /// The last Move ended on walkable ground.
  bool isGrounded() const { return grounded_; }
  /// Actual motion of the last Move divided by that frame's deltaTime.
  Vec3 velocity() const { return velocity_; }
  CollisionFlags collisionFlags() const { return flags_; }

  void onEnable() override;

 private:
  bool grounded_ = false;
  Vec3 velocity_{0, 0, 0};
  CollisionFlags flags_ = CollisionFlags::None;
  bool warnedTrigger_ = false;
};

/// Result of a ray or shape cast.
struct RaycastHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
  float distance = 0;
  Collider* collider = nullptr;
  Transform* transform = nullptr;
  Rigidbody* rigidbody = nullptr;  // the collider's body, or nullptr when static
  GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
};

/// One point of a contact; the normal points from the other collider towards the receiver.
struct ContactPoint {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
};

/// What onCollisionEnter receives: the OTHER collider and the contact.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the other collider's body, or nullptr
  Vec3 relativeVelocity{0, 0, 0};  // the other's velocity minus the receiver's, before the step
  std::vector<ContactPoint> contacts;
  GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
};

/// A pair of layers (by name) that do not collide.
struct LayerPair {
  LC_RECORD(LayerPair)
  static void describe(ClassBuilder<LayerPair>& b);
  std::string a, b;
};

/// Designer settings of the physics: gravity and the layer pairs that ignore each other.
class PhysicsSettings final : public Asset {
  LC_ASSET(PhysicsSettings)

 public:
  static void describe(ClassBuilder<PhysicsSettings>& b);
  Vec3 gravity{0, -9.81f, 0};
  std::vector<LayerPair> ignoredLayerPairs;
};

/// The per-world physics service.
class PhysicsWorld final : public Subsystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The physics of `world`, created and added to its frame on first use.
  static PhysicsWorld& of(World& world);

  Vec3 gravity() const;
  void setGravity(const Vec3& g);
  /// Whether colliders on layers a and b (0..31) collide; symmetric. Default: all collide.
  void setLayerCollision(int a, int b, bool collide);
  [[nodiscard]] bool layersCollide(int a, int b) const;
  /// The layers that collide with `layer`.
  [[nodiscard]] LayerMask collisionMask(int layer) const;
  /// Gravity and layer matrix from settings (all pairs collide but the ignored ones). Unknown
  /// layer names are logged and skipped; returns false when any was.
  bool apply(const PhysicsSettings& settings);

  /// Nearest collider hit by the ray within maxDistance on the mask's layers.
  [[nodiscard]] bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                             LayerMask mask, RaycastHit& hit, bool hitTriggers = false);
  /// Every collider hit by the ray (its nearest hit each), nearest first.
  std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                     LayerMask mask, bool hitTriggers = false);
  /// Nearest hit of a sphere swept from origin along direction. Colliders the sphere already
  /// overlaps at the start may be reported at distance 0.
  [[nodiscard]] bool sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                float maxDistance, LayerMask mask, RaycastHit& hit,
                                bool hitTriggers = false);
  /// Nearest hit of a capsule (end sphere centres point1, point2) swept along direction.
  [[nodiscard]] bool capsuleCast(const Vec3& point1, const Vec3& point2, float radius,
                                 const Vec3& direction, float maxDistance, LayerMask mask,
                                 RaycastHit& hit, bool hitTriggers = false);
  /// Colliders overlapping the sphere, each once.
  std::vector<Collider*> overlapSphere(const Vec3& center, float radius, LayerMask mask,
                                       bool hitTriggers = false);

  /// Brings colliders and bodies in line with transforms moved and fields changed by code.
  /// Done by itself before every step and at the start of every frame; queries made later in
  /// a frame see such changes only after this call. Colliders and bodies added, removed,
  /// enabled or disabled, and meshes given with setMesh, are seen at once.
  void syncTransforms();

  /// Numbers of colliders and bodies in the physics (for tools and benchmarks).
  size_t colliderCount() const;
  size_t bodyCount() const;

  void beginFrame(World& world) override;
  void fixedStep(World& world) override;
  const char* profileName() const override { return "physics"; }

  /// Internal state (the physics module's own sources); null until of() attached it.
  physics_detail::WorldImpl* impl() { return impl_.get(); }

 private:
  World* world_ = nullptr;
  std::unique_ptr<physics_detail::WorldImpl> impl_;
};

/// Registers the physics component and asset classes for content files.
void registerPhysicsClasses(ClassRegistry& registry);

}  // namespace engine
