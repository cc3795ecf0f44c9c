// Internal state of the physics service: Bullet objects behind colliders and bodies, the pair
// filter, the contact bookkeeping and the helpers the module's sources share.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/handle.h"

namespace engine::physics_detail {

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// Longest ray or sweep (metres): float fractions stay precise to about a millimetre.
inline constexpr float kMaxQueryDistance = 10000.0f;
/// Solid contacts closer than this count as touching.
inline constexpr float kTouchDistance = 0.01f;

enum class ObjKind : uint8_t { Static, Body, Part, Character };

/// The user pointer of every Bullet collision object.
struct ObjInfo {
  ObjKind kind = ObjKind::Static;
  bool trigger = false;          // no contact response
  bool dynamic = false;          // a non-kinematic body
  bool hasShape = true;          // false for a body without colliders (never collides)
  int layer = 0;                 // layer used by the pair filter
  Collider* collider = nullptr;  // Static, Part, Character
  Rigidbody* body = nullptr;     // Body, Part
};

inline const ObjInfo* infoOf(const btCollisionObject* o) {
  return o ? static_cast<const ObjInfo*>(o->getUserPointer()) : nullptr;
}

/// A built Bullet shape, with the triangles a mesh shape points into.
struct BuiltShape {
  std::unique_ptr<btTriangleMesh> triangles;
  std::unique_ptr<btCollisionShape> shape;
  float volume = 0;  // for the centre of mass of compound bodies
};

/// Everything a collider's shape is built from; any change rebuilds it.
struct ShapeKey {
  ColliderShape shape;
  Vec3 center{0, 0, 0};
  Vec3 scale{1, 1, 1};
  bool trigger = false;
  int32_t primitive = -1;
  uint64_t meshVersion = 0;
  // Inline: the physics sync compares every collider's key twice a frame.
  bool operator==(const ShapeKey& o) const {
    return shape.kind == o.shape.kind && shape.size == o.shape.size &&
           shape.radius == o.shape.radius && shape.height == o.shape.height &&
           shape.direction == o.shape.direction && center == o.center && scale == o.scale &&
           trigger == o.trigger && primitive == o.primitive && meshVersion == o.meshVersion;
  }
};

enum class Binding : uint8_t { None, Standalone, Child };

struct SweepMemo;

/// The concrete class of a collider, so that the sync can read its shape fields directly.
enum class ColliderClass : uint8_t { Other, Box, Sphere, Capsule, Mesh, Character };

struct ColliderState {
  // Read together by the sync's check of a still collider (one compare with kSettled).
  struct Flags {
    bool registered = false;
    bool pending = false;      // binding to be worked out at the next sync
    bool keyValid = false;     // `key` is the shape's
    bool keyOrdinary = false;  // no NaN among the key's numbers: see shapeFieldsUnchanged
  } flags;
  static constexpr Flags kSettled{true, false, true, true};
  bool character = false;                    // a CharacterController
  ColliderClass cls = ColliderClass::Other;  // set when registered
  size_t index = 0;                          // in WorldImpl::colliders
  Binding binding = Binding::None;
  Rigidbody* owner = nullptr;  // the body it is a child or part of
  // World::parentChanges() when the owner was last worked out: only a new parent somewhere, or
  // a body entering or leaving the physics (which marks the collider pending), changes it.
  uint64_t seenParentChanges = 0;
  std::shared_ptr<BuiltShape> built;
  ShapeKey key;
  std::unique_ptr<btCollisionObject> object;  // Standalone
  ObjInfo info;
  btTransform local = btTransform::getIdentity();  // Child: pose in the body frame
  uint64_t seenChange = 0;
  int seenLayer = 0;
  bool warned = false;                // an unusable shape was logged
  bool warnedPlacement = false;       // a non-finite placement was logged
  std::shared_ptr<SweepMemo> sweeps;  // a CharacterController's recent sweeps
};

struct BodyState {
  bool registered = false;
  bool dirty = false;  // to rebuild at the next sync
  bool inWorld = false;
  size_t index = 0;  // in WorldImpl::bodies
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<std::shared_ptr<BuiltShape>> childShapes;  // keep compound children alive
  std::vector<Collider*> solids;  // compound child order; nullptr once removed
  std::vector<Collider*> parts;   // triggers and meshes that follow the body
  ObjInfo info;
  Vec3 com{0, 0, 0};  // centre of mass in the object frame
  uint64_t seenChange = 0;
  // Parameters in force.
  float mass = 1, drag = 0, angularDrag = 0.05f;
  bool useGravity = true, kinematic = false;
  int layer = 0;
  // Before the current step, for relative velocities and the write-back.
  btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};
  bool activeBefore = false;
  bool warnedPlacement = false;  // a non-finite placement was logged
};

/// Colliders by their handle, ordered; the key of a pair of colliders.
struct PairKey {
  uint64_t a = 0, b = 0;
  bool operator==(const PairKey&) const = default;
  auto operator<=>(const PairKey&) const = default;
};
struct PairKeyHash {
  size_t operator()(const PairKey& k) const {
    return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
  }
};
uint64_t colliderKey(const Collider& c);
PairKey pairKey(const Collider& x, const Collider& y);

inline constexpr uint8_t kSideA = 1, kSideB = 2;  // the lower and the higher key of a pair

/// A trigger or contact call of a step, dispatched after the step.
enum class EventType { Enter, Stay, Exit, CollisionEnter };

struct Event {
  EventType type;
  Collider* self;
  Ref<Collider> selfRef;
  Collider* other;
  Ref<Collider> otherRef;
  PairKey key;
  uint8_t side = 0;      // kSideA or kSideB: which side of the pair `self` is
  size_t collision = 0;  // index into the step's Collision list
};

/// Two colliders overlapping as triggers after the last step.
struct TriggerPair {
  PairKey key;
  Collider* a = nullptr;
  Collider* b = nullptr;
  Ref<Collider> refA, refB;
};

/// onTriggerExit owed to `survivor` because `leaving` left the physics.
struct PendingExit {
  Ref<Collider> survivor;
  uint64_t survivorKey = 0;
  Collider* leaving = nullptr;
  uint64_t leavingKey = 0;
};

struct WorldImpl;

/// Pair filter: layer matrix, same-body pairs, and which kinds of objects meet at all.
struct PairFilter final : btOverlapFilterCallback {
  explicit PairFilter(const WorldImpl& w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  const WorldImpl& world;
};

/// Which colliders a query may report.
struct QueryFilter {
  LayerMask mask;
  bool hitTriggers = false;
  const btCollisionObject* ignore = nullptr;
  bool acceptObject(const btCollisionObject* o) const;
  bool acceptCollider(const Collider* c, const ObjInfo& info) const;
};

/// One result of a sweep or ray.
struct QueryHit {
  Collider* collider = nullptr;
  btVector3 point{0, 0, 0}, normal{0, 0, 0};
  float fraction = 1;
};

/// The parameters Bullet's sweep reads from a box, sphere or capsule (type, axis, dimensions,
/// margin, scaling) as bit patterns, so that equal prints mean the very same arithmetic.
/// Other shapes (meshes, compounds) are not printed: `known` stays false.
struct ShapePrint {
  std::array<uint32_t, 9> bits{};
  bool known = false;
  bool operator==(const ShapePrint&) const = default;
};

/// A pose's basis and origin as bit patterns.
using PosePrint = std::array<uint32_t, 12>;

/// Everything a sweep's result depends on from one object the broad phase offers it and the
/// filter accepts, in the order it was offered.
struct SweepCandidate {
  const btCollisionObject* object = nullptr;
  Collider* collider = nullptr;  // the one a hit on it reports
  bool reportable = false;       // the filter accepts that collider
  ShapePrint shape;
  PosePrint pose{};
  bool operator==(const SweepCandidate&) const = default;
};

/// The query side of a sweep: the moved shape, where from, along what and how far, the filter.
struct SweepKey {
  ShapePrint shape;
  PosePrint from{};
  std::array<uint32_t, 4> path{};  // direction and distance
  LayerMask mask;
  bool hitTriggers = false;
  bool opposing = false;
  const btCollisionObject* ignore = nullptr;
  bool operator==(const SweepKey&) const = default;
};

/// Recent sweeps of one mover and their results. A sweep whose key and candidates (shapes,
/// poses, colliders and what the filter says of them) all equal a remembered one's repeats
/// Bullet's arithmetic on the same numbers in the same order, so its result is reused; there
/// is nothing to invalidate, as the candidates are read afresh from the broad phase each time.
struct SweepMemo {
  struct Entry {
    SweepKey key;
    std::vector<SweepCandidate> candidates;
    bool hit = false;
    QueryHit result;
  };
  std::array<Entry, 4> entries;
  size_t next = 0;                                // the entry replaced next
  std::vector<const btCollisionObject*> offered;  // scratch of the sweep being run
  std::vector<SweepCandidate> candidates;         // likewise
  bool reusable = false;                          // every shape of it could be printed
};

/// The dispatcher, with the way back to its physics that the near callback needs.
struct Dispatcher final : btCollisionDispatcher {
  Dispatcher(btCollisionConfiguration* config, WorldImpl& w)
      : btCollisionDispatcher(config), world(w) {}
  WorldImpl& world;
};

/// A pair of objects no body moves that touched nothing at its last narrow phase, with the
/// poses it was tested at.
struct QuietPair {
  uint64_t key = 0;  // the proxies' ids, lower one first
  btTransform a, b;  // of the lower and the higher proxy's object
};

struct WorldImpl {
  explicit WorldImpl(World& w);
  ~WorldImpl();

  World& world;
  // Declared first so that they outlive the Bullet world.
  PairFilter filter{*this};
  // A Rigidbody with no solid colliders still moves (its triggers follow it); Bullet needs a
  // shape, so it gets this one, filtered out of every contact and query.
  btSphereShape colliderlessBodyShape{0.05f};
  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config, *this};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};

  std::array<uint32_t, 32> matrix;
  Vec3 gravity{0, -9.81f, 0};
  std::vector<Collider*> colliders;
  std::vector<Rigidbody*> bodies;
  std::vector<Collider*> pendingColliders;
  std::vector<Rigidbody*> pendingBodies;
  bool refilterAll = false;

  std::vector<TriggerPair> triggers;
  // Sides that got the enter, by pair, sorted by key: a kept list, where a hash table made a
  // node for each pair's first enter.
  std::vector<std::pair<PairKey, uint8_t>> enteredSides;
  std::unordered_set<PairKey, PairKeyHash> touching;
  // The step before last's set, emptied: the next step fills it, so its buckets are reused.
  std::unordered_set<PairKey, PairKeyHash> touchingSpare;
  std::vector<PendingExit> pendingExits;
  std::vector<TriggerPair> triggersSpare;  // the step before last's overlaps, emptied
  std::vector<Event> eventsSpare;          // the last step's calls, emptied
  // Scratch of the trigger bookkeeping, kept so that a step allocates nothing.
  std::vector<PairKey> triggerKeysSpare, wasKeys, endedKeys;
  std::vector<std::pair<PairKey, size_t>> triggerOrder;
  std::vector<PendingExit> owedExits;  // the exits being called, swapped with pendingExits
  // Trigger pairs between objects that no body moves, which found no overlap when last tested,
  // sorted by key: while neither object moves, the narrow phase would find none again.
  std::vector<QuietPair> quietPairs;
  btManifoldArray manifoldScratch;  // kept so that the near callback allocates nothing
  mutable std::vector<const btDbvtNode*> rayStack;  // the nodes a ray or sweep is yet to open
  mutable std::vector<QueryHit> rayHits;  // the nearest hit of a ray, kept so rays allocate nothing

  bool layersCollide(int a, int b) const {
    return a >= 0 && a < 32 && b >= 0 && b < 32 && ((matrix[a] >> b) & 1u) != 0;
  }

  // Membership (physics_world.cpp).
  void registerCollider(Collider& c);
  void unregisterCollider(Collider& c);
  void registerBody(Rigidbody& rb);
  void unregisterBody(Rigidbody& rb);
  void markPending(Collider& c);
  void markDirty(Rigidbody& rb);

  // Keeping Bullet in line with the scene (physics_world.cpp).
  void syncStructure();
  void syncTransforms();
  void syncCollider(Collider& c);
  void syncBody(Rigidbody& rb);
  /// Whether a moved collider now belongs to another body than the one it is bound to; worked
  /// out again only after a re-parenting somewhere in the world.
  bool ownerChanged(Collider& c);
  void rebind(Collider& c);
  void unbind(Collider& c);
  void bind(Collider& c);
  void rebuildBody(Rigidbody& rb);
  void applyBodyParams(Rigidbody& rb);
  void placeStandalone(Collider& c);
  void addObject(btCollisionObject& o);
  void removeObject(btCollisionObject& o);
  void refilter(btCollisionObject& o);
  void wakeTouching(const btCollisionObject& o);
  void step();
  void writeBack();
  /// Bullet's narrow phase of one pair, skipped for a quiet pair that has not moved.
  static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                           const btDispatcherInfo& info);
  bool pairTouches(const btBroadphasePair& pair);

  // Contacts and triggers (physics_events.cpp).
  void gatherAndDispatch();
  bool entered(const PairKey& key, uint8_t side) const;
  void markEntered(const PairKey& key, uint8_t side);
  void forgetEntered(const PairKey& key);
  void leavePairs(Collider& c);
  void flushExitsOf(Collider& c);

  // Queries (physics_queries.cpp, ray_cast.cpp).
  /// Ray of `length` from `from` along unit `dir`: every hit (each collider once) or the nearest.
  void castRay(const btVector3& from, const btVector3& dir, float length, const QueryFilter& f,
               bool all, std::vector<QueryHit>& hits) const;
  bool ray(const Vec3& from, const Vec3& to, const QueryFilter& f, QueryHit& hit) const;
  /// Nearest hit of `shape` moved from `from` along unit `dir` for `dist`; with a `memo`, a
  /// repeat of a sweep it remembers (same inputs, same candidates) reuses that result.
  bool sweep(const btConvexShape& shape, const btTransform& from, const Vec3& dir, float dist,
             const QueryFilter& f, bool requireOpposing, QueryHit& hit,
             SweepMemo* memo = nullptr) const;
  /// The objects the broad phase offers a sweep of `shape` from `from` to `to` that `f`
  /// accepts, in the order Bullet's convexSweepTest offers them.
  void sweepCandidates(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                       const QueryFilter& f, std::vector<const btCollisionObject*>& out) const;
  /// Penetrations of `object` (a capsule with axis ends axisA, axisB) by the colliders `f`
  /// accepts, as push-out vectors.
  void penetrations(btCollisionObject& object, const QueryFilter& f, const btVector3& axisA,
                    const btVector3& axisB, std::vector<btVector3>& pushes);
};

/// The collider behind a contact or hit on `info`'s object (`index`: compound child), or null.
Collider* colliderOf(const ObjInfo& info, int index);
/// World pose of a collider's shape (rotation ignored for a character) at scale `scale`.
btTransform colliderPose(const Collider& c, const Vec3& scale);
/// True when a Rigidbody's fields differ from those in force.
bool fieldsChanged(const Rigidbody& rb);
/// The frame of a body: the object's rotation and position, moved to the centre of mass.
btTransform bodyFrame(const Rigidbody& rb, const Vec3& com);
/// Builds a collider's shape; nullptr (logged once) when it cannot be built.
std::shared_ptr<BuiltShape> buildShape(const Collider& c, const ShapeKey& key, Log& log,
                                       bool& warned);
/// The key of `c`'s shape at `scale` (inline, for the same reason as the comparison).
inline ShapeKey shapeKeyOf(const Collider& c, const Vec3& scale) {
  ShapeKey k;
  k.shape = c.shape();
  k.center = c.center;
  k.scale = scale;
  k.trigger = c.isTrigger && !c.physicsState().character;
  if (k.shape.kind == ColliderShape::Kind::Mesh) {
    const auto& m = static_cast<const MeshCollider&>(c);
    k.primitive = static_cast<int32_t>(m.primitive);
    k.meshVersion = m.meshVersion();
  }
  return k;
}
/// `shapeKeyOf(c, key.scale) == key`, out of line: the rare case of the check below.
bool sameShapeKey(const Collider& c, const ShapeKey& key);
/// The same answer as `shapeKeyOf(c, key.scale) == key` for a key built from `c` before,
/// read from the collider's fields without building a key (out of line: asked only when a
/// collider's fields changed bits, see below).
bool shapeFieldsMatch(const Collider& c, ColliderClass cls, const ShapeKey& key);
/// Whether the class's own shape fields of `c` have the bits they had in `key`.
inline bool classFieldsKeptBits(const Collider& c, ColliderClass cls, const ShapeKey& key) {
  if (cls == ColliderClass::Box)  // most still colliders: scenery
    return sameBits(static_cast<const BoxCollider&>(c).size, key.shape.size);
  switch (cls) {
    case ColliderClass::Sphere:
      return sameBits(static_cast<const SphereCollider&>(c).radius, key.shape.radius);
    case ColliderClass::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return sameBits(cap.radius, key.shape.radius) && sameBits(cap.height, key.shape.height) &&
             cap.direction == key.shape.direction;
    }
    case ColliderClass::Character: {
      const auto& cc = static_cast<const CharacterController&>(c);
      return sameBits(cc.radius, key.shape.radius) && sameBits(cc.height, key.shape.height);
    }
    case ColliderClass::Mesh: {
      const auto& m = static_cast<const MeshCollider&>(c);
      return static_cast<int32_t>(m.primitive) == key.primitive &&
             m.meshVersion() == key.meshVersion;
    }
    default: return false;
  }
}
/// The same answer as `shapeFieldsMatch(c, st.cls, st.key)`, sooner for a collider whose fields
/// kept their bits since its key was built (what a still collider does): a few integer compares
/// instead of a float compare each. Only a key without NaN (`keyOrdinary`) is trusted so;
/// any other collider, and one whose bits differ (a real change, or -0 written over 0), is
/// answered by shapeFieldsMatch.
inline bool shapeFieldsUnchanged(const Collider& c, const ColliderState& st) {
  const ShapeKey& key = st.key;
  // A character's key says "not a trigger" whatever its field says; such a one goes below.
  const bool keptBits = st.flags.keyOrdinary && sameBits(c.center, key.center) &&
                        c.isTrigger == key.trigger && classFieldsKeptBits(c, st.cls, key);
  return keptBits || shapeFieldsMatch(c, st.cls, key);
}
/// The class tag of `c`.
ColliderClass colliderClassOf(const Collider& c);
/// The physics of the collider's world if it exists (nullptr during teardown of an unused one).
WorldImpl* implOf(const Component& c);

}  // namespace engine::physics_detail
