// The physics service: which Bullet object stands for which collider and body, keeping them in
// line with the scene before each step, the step itself and the write-back to transforms.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/physics/physics_internal.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace engine {

using namespace physics_detail;

namespace physics_detail {

namespace {

constexpr int kGroup = 1;
constexpr int kMask = -1;  // the pair filter decides
constexpr float kSleepLinear = 0.1f, kSleepAngular = 0.1f;

bool sameFloat(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

/// Bullet damping (fraction lost per second) that keeps v / (1 + drag x step) per step.
float dampingFor(float drag) {
  if (!std::isfinite(drag) || drag <= 0) return 0;
  const double dt = Time::kFixedDeltaTime;
  const double keep = std::pow(1.0 + drag * dt, -1.0 / dt);
  return static_cast<float>(std::clamp(1.0 - keep, 0.0, 1.0));
}

bool finitePose(const btTransform& t) {
  const btVector3& o = t.getOrigin();
  const btQuaternion q = t.getRotation();
  return std::isfinite(o.x() + o.y() + o.z()) && std::isfinite(q.x() + q.y() + q.z() + q.w());
}

/// Logs once per collider or body that its placement cannot be used.
void warnPlacement(Log& log, const Component& c, bool& warned) {
  if (warned) return;
  warned = true;
  log.warning(
      fmt::format("{} on '{}': its placement is not finite; it stays out of the physics "
                  "until it is",
                  c.classInfo().name, c.gameObject().path()));
}

bool samePose(const btTransform& a, const btTransform& b) {
  return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
         std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-6f;
}

Rigidbody* resolveOwner(const Collider& c) {
  if (c.physicsState().character) return nullptr;
  for (const Transform* t = &c.transform(); t; t = t->parent())
    for (Component* comp : t->gameObject().components())
      if (typeid(*comp) == typeid(Rigidbody))  // final: its exact type, cheaper than a cast
        if (auto* rb = static_cast<Rigidbody*>(comp); rb->physicsState().registered) return rb;
  return nullptr;
}

}  // namespace

uint64_t colliderKey(const Collider& c) {
  return (static_cast<uint64_t>(c.id().index) << 32) | c.id().generation;
}

PairKey pairKey(const Collider& x, const Collider& y) {
  const uint64_t a = colliderKey(x), b = colliderKey(y);
  return a < b ? PairKey{a, b} : PairKey{b, a};
}

bool fieldsChanged(const Rigidbody& rb) {
  const BodyState& st = rb.physicsState();
  return rb.isKinematic != st.kinematic || !sameFloat(rb.mass, st.mass) ||
         !sameFloat(rb.drag, st.drag) || !sameFloat(rb.angularDrag, st.angularDrag) ||
         rb.useGravity != st.useGravity;
}

btTransform bodyFrame(const Rigidbody& rb, const Vec3& com) {
  const Transform& t = rb.transform();
  const Quat r = t.rotation();
  return btTransform(bt(r), bt(t.position() + r * com));
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const ObjInfo* a = infoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
  const ObjInfo* b = infoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
  if (!a || !b || !a->hasShape || !b->hasShape) return false;
  if (a->body && a->body == b->body) return false;
  if (!world.layersCollide(a->layer, b->layer)) return false;
  // Triggers need a body or a character on one side; solids need a non-kinematic body.
  if (a->trigger || b->trigger) return a->kind != ObjKind::Static || b->kind != ObjKind::Static;
  return a->dynamic || b->dynamic;
}

WorldImpl::WorldImpl(World& w) : world(w) {
  matrix.fill(0xFFFFFFFFu);
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  dyn.setGravity(bt(gravity));
  // Sleeping bodies and static colliders keep their boxes; moved ones are updated by hand.
  dyn.setForceUpdateAllAabbs(false);
  dispatcher.setNearCallback(&WorldImpl::nearCallback);
  // Room for a level's trigger overlaps at once, so that a step reaching a new high of them
  // grows no list (each list is kept from step to step).
  constexpr size_t kPairs = 256;
  for (auto* pairs : {&triggers, &triggersSpare}) pairs->reserve(kPairs);
  for (auto* keys : {&triggerKeysSpare, &wasKeys, &endedKeys}) keys->reserve(kPairs);
  triggerOrder.reserve(kPairs);
  enteredSides.reserve(kPairs);
  eventsSpare.reserve(2 * kPairs);
  for (auto* exits : {&pendingExits, &owedExits}) exits->reserve(kPairs);
  quietPairs.reserve(kPairs);
}

WorldImpl::~WorldImpl() {
  // The world disables every collider and body before its services go; anything left is
  // detached here so no Bullet object outlives this world.
  for (Collider* c : colliders) {
    ColliderState& st = c->physicsState();
    if (st.object) removeObject(*st.object);
    st.object.reset();
    st.binding = Binding::None;
    st.owner = nullptr;
    st.flags.registered = false;
    st.flags.pending = false;
  }
  for (Rigidbody* rb : bodies) {
    BodyState& st = rb->physicsState();
    if (st.inWorld) dyn.removeRigidBody(st.body.get());
    st.inWorld = false;
    st.registered = false;
    st.dirty = false;
  }
}

// ---- membership ------------------------------------------------------------------------------

void WorldImpl::markPending(Collider& c) {
  ColliderState& st = c.physicsState();
  if (st.flags.pending) return;
  st.flags.pending = true;
  pendingColliders.push_back(&c);
}

void WorldImpl::markDirty(Rigidbody& rb) {
  BodyState& st = rb.physicsState();
  if (st.dirty) return;
  st.dirty = true;
  pendingBodies.push_back(&rb);
}

void WorldImpl::registerCollider(Collider& c) {
  ColliderState& st = c.physicsState();
  if (st.flags.registered) return;
  st.flags.registered = true;
  st.cls = colliderClassOf(c);
  st.index = colliders.size();
  colliders.push_back(&c);
  markPending(c);
}

void WorldImpl::unregisterCollider(Collider& c) {
  ColliderState& st = c.physicsState();
  if (!st.flags.registered) return;
  unbind(c);
  Collider* last = colliders.back();
  colliders[st.index] = last;
  last->physicsState().index = st.index;
  colliders.pop_back();
  st.flags.registered = false;
  if (st.flags.pending) std::erase(pendingColliders, &c);
  st.flags.pending = false;
  st.flags.keyValid = false;
  leavePairs(c);
}

void WorldImpl::registerBody(Rigidbody& rb) {
  BodyState& st = rb.physicsState();
  if (st.registered) return;
  st.registered = true;
  st.index = bodies.size();
  bodies.push_back(&rb);
  markDirty(rb);
  // Colliders below it (that are in the physics) may belong to it now.
  for (Collider* c : rb.gameObject().getComponentsInChildren<Collider>(true))
    if (c->physicsState().flags.registered) markPending(*c);
}

void WorldImpl::unregisterBody(Rigidbody& rb) {
  BodyState& st = rb.physicsState();
  if (!st.registered) return;
  if (st.inWorld) {
    wakeTouching(*st.body);
    dyn.removeRigidBody(st.body.get());
    st.inWorld = false;
  }
  // Its colliders become static (or join a body further up) where they are now.
  for (Collider* c : st.solids) {
    if (!c) continue;
    c->physicsState().binding = Binding::None;
    c->physicsState().owner = nullptr;
    markPending(*c);
  }
  for (Collider* c : std::vector<Collider*>(st.parts)) {
    unbind(*c);
    markPending(*c);
  }
  st.solids.clear();
  st.parts.clear();
  Rigidbody* last = bodies.back();
  bodies[st.index] = last;
  last->physicsState().index = st.index;
  bodies.pop_back();
  if (st.dirty) std::erase(pendingBodies, &rb);
  st.dirty = false;
  st.registered = false;
  st.body.reset();
  st.compound.reset();
  st.childShapes.clear();
}

// ---- binding colliders -----------------------------------------------------------------------

void WorldImpl::addObject(btCollisionObject& o) {
  if (btRigidBody* b = btRigidBody::upcast(&o))
    dyn.addRigidBody(b, kGroup, kMask);
  else
    dyn.addCollisionObject(&o, kGroup, kMask);
}

void WorldImpl::removeObject(btCollisionObject& o) {
  if (btRigidBody* b = btRigidBody::upcast(&o))
    dyn.removeRigidBody(b);
  else
    dyn.removeCollisionObject(&o);
}

void WorldImpl::refilter(btCollisionObject& o) {
  // Pairs are filtered when they first overlap: re-adding makes the filter look again.
  wakeTouching(o);
  removeObject(o);
  addObject(o);
}

void WorldImpl::wakeTouching(const btCollisionObject& o) {
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* other = m->getBody0() == &o   ? m->getBody1()
                                     : m->getBody1() == &o ? m->getBody0()
                                                           : nullptr;
    if (other && !other->isStaticOrKinematicObject())
      const_cast<btCollisionObject*>(other)->activate(true);
  }
}

void WorldImpl::placeStandalone(Collider& c) {
  ColliderState& st = c.physicsState();
  const btTransform pose = colliderPose(c, st.key.scale);
  if (!finitePose(pose)) return warnPlacement(world.log(), c, st.warnedPlacement);
  st.object->setWorldTransform(pose);
  dyn.updateSingleAabb(st.object.get());
  if (st.info.kind == ObjKind::Static) wakeTouching(*st.object);
}

void WorldImpl::unbind(Collider& c) {
  ColliderState& st = c.physicsState();
  if (st.binding == Binding::Standalone && st.object) {
    wakeTouching(*st.object);
    removeObject(*st.object);
    st.object.reset();
    if (st.owner) std::erase(st.owner->physicsState().parts, &c);
  } else if (st.binding == Binding::Child && st.owner) {
    BodyState& bs = st.owner->physicsState();
    std::replace(bs.solids.begin(), bs.solids.end(), &c, static_cast<Collider*>(nullptr));
    markDirty(*st.owner);
  }
  st.binding = Binding::None;
  st.owner = nullptr;
}

void WorldImpl::bind(Collider& c) {
  ColliderState& st = c.physicsState();
  Rigidbody* owner = resolveOwner(c);
  st.seenParentChanges = world.parentChanges();
  st.seenChange = c.transform().changeCount();
  st.seenLayer = c.gameObject().layer();
  if (!st.built) return;  // unusable shape (logged); retried when the collider changes
  st.owner = owner;
  const bool mesh = st.key.shape.kind == ColliderShape::Kind::Mesh;
  if (owner && !st.key.trigger && !mesh) {
    owner->physicsState().solids.push_back(&c);
    st.binding = Binding::Child;
    markDirty(*owner);
    return;
  }
  const btTransform pose = colliderPose(c, st.key.scale);
  if (!finitePose(pose)) {
    st.owner = nullptr;
    return warnPlacement(world.log(), c, st.warnedPlacement);  // retried when it moves
  }
  st.warnedPlacement = false;
  const ObjKind kind = st.character ? ObjKind::Character : owner ? ObjKind::Part : ObjKind::Static;
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(st.built->shape.get());
  int flags = kind == ObjKind::Static ? btCollisionObject::CF_STATIC_OBJECT
                                      : btCollisionObject::CF_KINEMATIC_OBJECT;
  if (st.key.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj->setCollisionFlags(flags);
  st.info = ObjInfo{kind, st.key.trigger, false, true, st.seenLayer, &c, owner};
  obj->setUserPointer(&st.info);
  obj->setWorldTransform(pose);
  // Static objects rest so that sleeping bodies on them skip the narrow phase.
  obj->forceActivationState(kind == ObjKind::Static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
  st.object = std::move(obj);
  st.binding = Binding::Standalone;
  addObject(*st.object);
  if (kind == ObjKind::Part) owner->physicsState().parts.push_back(&c);
}

void WorldImpl::rebind(Collider& c) {
  ColliderState& st = c.physicsState();
  const ShapeKey key = shapeKeyOf(c, c.transform().lossyScale());
  const bool sameShape = st.flags.keyValid && st.key == key;
  unbind(c);
  if (!sameShape) {
    st.key = key;
    st.flags.keyValid = true;
    st.flags.keyOrdinary = key == key;  // a NaN makes a key unequal to itself
    st.built = buildShape(c, key, world.log(), st.warned);
  }
  bind(c);
}

// ---- keeping in line -------------------------------------------------------------------------

void WorldImpl::syncStructure() {
  if (refilterAll) {
    refilterAll = false;
    for (Collider* c : colliders)
      if (c->physicsState().object) refilter(*c->physicsState().object);
    for (Rigidbody* rb : bodies)
      if (rb->physicsState().inWorld) refilter(*rb->physicsState().body);
  }
  while (!pendingColliders.empty()) {
    std::vector<Collider*> list;
    list.swap(pendingColliders);
    for (Collider* c : list) {
      ColliderState& st = c->physicsState();
      if (!st.flags.registered || !st.flags.pending) continue;
      st.flags.pending = false;
      rebind(*c);
    }
  }
  std::vector<Rigidbody*> list;
  list.swap(pendingBodies);
  for (Rigidbody* rb : list)
    if (rb->physicsState().registered && rb->physicsState().dirty) rebuildBody(*rb);
}

namespace {

/// True when syncCollider would find nothing to do: out of the physics (or waiting for its
/// binding), or with its transform, layer and shape fields as last seen. Most colliders stand
/// still with their fields unchanged; they are told from the fields without building a key.
inline bool nothingToSync(const Collider& c) {
  const ColliderState& st = c.physicsState();
  if (!sameBits(st.flags, ColliderState::kSettled)) {  // most are: one compare tells
    if (!st.flags.registered || st.flags.pending) return true;
    if (!st.flags.keyValid) return false;
  }
  const GameObject& o = c.gameObject();
  if (o.transform().changeCount() != st.seenChange || o.layer() != st.seenLayer) return false;
  return shapeFieldsUnchanged(c, st);
}

/// True when syncBody would find nothing to do: out of the physics, or in it with its
/// fields, layer and transform as last seen.
inline bool nothingToSync(const Rigidbody& rb) {
  const BodyState& st = rb.physicsState();
  if (!st.registered) return true;
  const GameObject& o = rb.gameObject();
  return !st.dirty && st.inWorld && o.layer() == st.layer && !fieldsChanged(rb) &&
         o.transform().changeCount() == st.seenChange;
}

}  // namespace

void WorldImpl::syncTransforms() {
  syncStructure();
  // The list is read again only after a sync: a still collider's check writes its transform's
  // cached count, which the compiler would otherwise take for a possible write to the list.
  Collider* const* list = colliders.data();
  size_t n = colliders.size();
  for (size_t i = 0; i < n; ++i) {
    if (nothingToSync(*list[i])) continue;
    syncCollider(*list[i]);
    list = colliders.data();
    n = colliders.size();
  }
  for (size_t i = 0; i < bodies.size(); ++i)
    if (!nothingToSync(*bodies[i])) syncBody(*bodies[i]);
  syncStructure();
}

void WorldImpl::syncCollider(Collider& c) {
  if (nothingToSync(c)) return;  // as the checks below would find
  ColliderState& st = c.physicsState();
  const Transform& t = c.transform();
  const bool moved = t.changeCount() != st.seenChange;
  const ShapeKey key = shapeKeyOf(c, moved ? t.lossyScale() : st.key.scale);
  if (!st.flags.keyValid || !(key == st.key) || (moved && ownerChanged(c))) {
    rebind(c);
    return;
  }
  if (st.binding == Binding::None) {
    if (moved) rebind(c);
    return;
  }
  const int layer = c.gameObject().layer();
  if (layer != st.seenLayer) {
    st.seenLayer = layer;
    if (st.binding == Binding::Standalone) {
      st.info.layer = layer;
      refilter(*st.object);
    }
  }
  if (!moved) return;
  st.seenChange = t.changeCount();
  if (st.binding == Binding::Standalone) {
    placeStandalone(c);
    return;
  }
  const BodyState& bs = st.owner->physicsState();
  const btTransform local = bodyFrame(*st.owner, bs.com).inverse() * colliderPose(c, st.key.scale);
  if (!samePose(local, st.local)) markDirty(*st.owner);
}

bool WorldImpl::ownerChanged(Collider& c) {
  ColliderState& st = c.physicsState();
  const uint64_t parentChanges = world.parentChanges();
  if (parentChanges == st.seenParentChanges) return false;
  if (resolveOwner(c) != st.owner) return true;
  st.seenParentChanges = parentChanges;
  return false;
}

void WorldImpl::syncBody(Rigidbody& rb) {
  BodyState& st = rb.physicsState();
  if (!st.registered) return;
  if (st.dirty || !st.inWorld || rb.isKinematic != st.kinematic ||
      rb.gameObject().layer() != st.layer) {
    markDirty(rb);
    rebuildBody(rb);
    return;
  }
  if (fieldsChanged(rb)) applyBodyParams(rb);
  const Transform& t = rb.transform();
  if (t.changeCount() == st.seenChange) return;
  // Moved by code: a teleport (velocities are kept).
  st.seenChange = t.changeCount();
  btRigidBody& b = *st.body;
  const btTransform f = bodyFrame(rb, st.com);
  if (!finitePose(f)) return warnPlacement(world.log(), rb, st.warnedPlacement);
  b.setWorldTransform(f);
  if (!st.kinematic) {
    b.setInterpolationWorldTransform(f);
    b.activate(true);
  }
  dyn.updateSingleAabb(&b);
}

void WorldImpl::rebuildBody(Rigidbody& rb) {
  BodyState& st = rb.physicsState();
  st.dirty = false;
  std::erase(st.solids, nullptr);
  const Transform& t = rb.transform();
  const btTransform objectFrame(bt(t.rotation()), bt(t.position()));
  if (!finitePose(objectFrame)) {
    if (st.inWorld) dyn.removeRigidBody(st.body.get());
    st.inWorld = false;
    return warnPlacement(world.log(), rb, st.warnedPlacement);  // retried at every sync
  }
  st.warnedPlacement = false;
  const btTransform toObject = objectFrame.inverse();
  std::vector<btTransform> poses;
  btVector3 sum(0, 0, 0), plain(0, 0, 0);
  float volume = 0;
  for (Collider* c : st.solids) {
    ColliderState& cs = c->physicsState();
    poses.push_back(toObject * colliderPose(*c, cs.key.scale));
    if (!finitePose(poses.back())) {
      warnPlacement(world.log(), *c, cs.warnedPlacement);
      poses.back() = btTransform::getIdentity();  // at the body's origin until it moves
    }
    sum += poses.back().getOrigin() * cs.built->volume;
    plain += poses.back().getOrigin();
    volume += cs.built->volume;
  }
  btVector3 com(0, 0, 0);
  if (!poses.empty()) com = volume > 0 ? sum / volume : plain / static_cast<float>(poses.size());
  st.com = vec(com);

  btCollisionShape* shape = &colliderlessBodyShape;
  st.compound.reset();
  st.childShapes.clear();
  const bool single =
      poses.size() == 1 && std::fabs(std::fabs(poses[0].getRotation().getW()) - 1) < 1e-6f;
  if (single) {
    shape = st.solids[0]->physicsState().built->shape.get();
    st.solids[0]->physicsState().local = btTransform::getIdentity();
    st.childShapes.push_back(st.solids[0]->physicsState().built);
  } else if (!poses.empty()) {
    st.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(poses.size()));
    for (size_t i = 0; i < poses.size(); ++i) {
      ColliderState& cs = st.solids[i]->physicsState();
      cs.local = btTransform(poses[i].getRotation(), poses[i].getOrigin() - com);
      st.compound->addChildShape(cs.local, cs.built->shape.get());
      st.childShapes.push_back(cs.built);
    }
    shape = st.compound.get();
  }

  if (!st.body) {
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape);
    st.body = std::make_unique<btRigidBody>(ci);
  } else {
    if (st.inWorld) {
      wakeTouching(*st.body);
      dyn.removeRigidBody(st.body.get());
      st.inWorld = false;
    }
    st.body->setCollisionShape(shape);
  }
  btRigidBody& b = *st.body;
  b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  st.layer = rb.gameObject().layer();
  st.kinematic = rb.isKinematic;
  st.info = ObjInfo{ObjKind::Body, false, !st.kinematic, !poses.empty(), st.layer, nullptr, &rb};
  b.setUserPointer(&st.info);
  applyBodyParams(rb);
  const btTransform f = bodyFrame(rb, st.com);
  b.setWorldTransform(f);
  b.setInterpolationWorldTransform(f);
  dyn.addRigidBody(&b, kGroup, kMask);
  st.inWorld = true;
  if (st.kinematic)
    b.forceActivationState(DISABLE_DEACTIVATION);
  else
    b.activate(true);
  st.seenChange = t.changeCount();
  for (Collider* c : st.solids) c->physicsState().seenChange = c->transform().changeCount();
}

void WorldImpl::applyBodyParams(Rigidbody& rb) {
  BodyState& st = rb.physicsState();
  st.mass = rb.mass;
  st.drag = rb.drag;
  st.angularDrag = rb.angularDrag;
  st.useGravity = rb.useGravity;
  btRigidBody& b = *st.body;
  const int flags = b.getCollisionFlags();
  if (st.kinematic) {
    b.setMassProps(0, btVector3(0, 0, 0));
    // Mass 0 marks a body static; a kinematic one must stay in the moving list.
    b.setCollisionFlags((flags | btCollisionObject::CF_KINEMATIC_OBJECT) &
                        ~btCollisionObject::CF_STATIC_OBJECT);
    b.setGravity(btVector3(0, 0, 0));
    return;
  }
  float mass = rb.mass;
  if (!std::isfinite(mass) || mass <= 0) {
    world.log().warning(fmt::format("Rigidbody on '{}': mass {} is not positive; using 1",
                                    rb.gameObject().path(), mass));
    mass = 1;
  }
  btVector3 inertia(0, 0, 0);
  b.getCollisionShape()->calculateLocalInertia(mass, inertia);
  if (b.getCollisionShape() == &colliderlessBodyShape) inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
  b.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
  b.setMassProps(mass, inertia);
  b.updateInertiaTensor();
  b.setDamping(dampingFor(rb.drag), dampingFor(rb.angularDrag));
  b.setGravity(rb.useGravity ? bt(gravity) : btVector3(0, 0, 0));
  b.setSleepingThresholds(kSleepLinear, kSleepAngular);
  if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
  b.activate(true);
}

// ---- the narrow phase ------------------------------------------------------------------------

namespace {

// Bit for bit: the narrow phase is a function of the poses' bits, so equal bits give the same
// answer (even for a NaN), and anything else is tested again.
bool sameBits(const btVector3& x, const btVector3& y) {
  return std::memcmp(&x[0], &y[0], 3 * sizeof(btScalar)) == 0;
}

bool sameBits(const btTransform& x, const btTransform& y) {
  return sameBits(x.getOrigin(), y.getOrigin()) && sameBits(x.getBasis()[0], y.getBasis()[0]) &&
         sameBits(x.getBasis()[1], y.getBasis()[1]) && sameBits(x.getBasis()[2], y.getBasis()[2]);
}

}  // namespace

bool WorldImpl::pairTouches(const btBroadphasePair& pair) {
  manifoldScratch.resize(0);
  pair.m_algorithm->getAllContactManifolds(manifoldScratch);
  for (int i = 0; i < manifoldScratch.size(); ++i)
    if (manifoldScratch[i]->getNumContacts() > 0) return true;
  return false;
}

// Most trigger pairs are a pickup resting near the floor it stands on: the same two boxes
// tested against each other every step with the same outcome. A pair of objects that no body
// moves (only code places them) whose last test found no overlap is tested again only once
// either has moved; a test of unchanged poses against an empty manifold would add nothing.
// Pairs are tested in Bullet's order as before; the first test of a pair, which makes its
// algorithm and manifold, is never skipped.
void WorldImpl::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d,
                             const btDispatcherInfo& info) {
  WorldImpl& w = static_cast<Dispatcher&>(d).world;
  const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  const ObjInfo* ia = infoOf(a);
  const ObjInfo* ib = infoOf(b);
  if (!ia || !ib || ia->dynamic || ib->dynamic)
    return btCollisionDispatcher::defaultNearCallback(pair, d, info);
  // The pair cache keeps the proxy of the lower id first; ids are never reused.
  const uint64_t key =
      (static_cast<uint64_t>(static_cast<uint32_t>(pair.m_pProxy0->m_uniqueId)) << 32) |
      static_cast<uint32_t>(pair.m_pProxy1->m_uniqueId);
  auto& quiet = w.quietPairs;
  auto it = std::lower_bound(quiet.begin(), quiet.end(), key,
                             [](const QuietPair& q, uint64_t k) { return q.key < k; });
  const bool known = it != quiet.end() && it->key == key;
  if (known && pair.m_algorithm && sameBits(it->a, a->getWorldTransform()) &&
      sameBits(it->b, b->getWorldTransform()) && !w.pairTouches(pair))
    return;
  btCollisionDispatcher::defaultNearCallback(pair, d, info);
  if (!pair.m_algorithm || !d.needsCollision(a, b)) return;  // not tested: nothing learnt
  if (w.pairTouches(pair)) {
    if (known) quiet.erase(it);
    return;
  }
  if (!known) it = quiet.insert(it, QuietPair{key, {}, {}});
  it->a = a->getWorldTransform();
  it->b = b->getWorldTransform();
}

// ---- the step --------------------------------------------------------------------------------

void WorldImpl::step() {
  syncTransforms();
  for (Rigidbody* rb : bodies) {
    BodyState& st = rb->physicsState();
    if (!st.inWorld) continue;
    st.preLinear = st.body->getLinearVelocity();
    st.preAngular = st.body->getAngularVelocity();
    st.activeBefore = st.body->isActive();
  }
  // Pairs gone from the cache leave their entries; past a bound the list starts afresh (an
  // absent pair is only tested as if it were new to it).
  if (quietPairs.size() >
      2 * static_cast<size_t>(broadphase.getOverlappingPairCache()->getNumOverlappingPairs()) + 64)
    quietPairs.clear();
  // One step of exactly the fixed length: no sub-steps, no interpolation.
  dyn.stepSimulation(Time::kFixedDeltaTime, 0, Time::kFixedDeltaTime);
  writeBack();
  gatherAndDispatch();
}

void WorldImpl::writeBack() {
  for (Rigidbody* rb : bodies) {
    BodyState& st = rb->physicsState();
    if (!st.inWorld || st.kinematic || !(st.activeBefore || st.body->isActive())) continue;
    const btTransform& f = st.body->getWorldTransform();
    if (!finitePose(f)) {  // forces beyond what a float step can hold
      warnPlacement(world.log(), *rb, st.warnedPlacement);
      continue;
    }
    const Quat rot = quat(f.getRotation());
    Transform& t = rb->transform();
    t.setPositionAndRotation(vec(f.getOrigin()) - rot * st.com, rot);
    st.seenChange = t.changeCount();
    for (Collider* c : st.solids)
      if (c) c->physicsState().seenChange = c->transform().changeCount();
    for (Collider* c : st.parts) {
      placeStandalone(*c);
      c->physicsState().seenChange = c->transform().changeCount();
    }
  }
}

}  // namespace physics_detail

// ---- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() {
  // The world destroys its services last; its subsystem list is still there.
  if (world_) world_->removeSubsystem(*this);
}

PhysicsWorld& PhysicsWorld::of(World& world) {
  PhysicsWorld& p = world.service<PhysicsWorld>();
  if (!p.world_) {
    p.world_ = &world;
    p.impl_ = std::make_unique<WorldImpl>(world);
    world.addSubsystem(p);
  }
  return p;
}

Vec3 PhysicsWorld::gravity() const { return impl_ ? impl_->gravity : Vec3(0, -9.81f, 0); }

void PhysicsWorld::setGravity(const Vec3& g) {
  if (!impl_) return;
  if (!std::isfinite(g.x + g.y + g.z)) {
    world_->log().error("PhysicsWorld: gravity must be finite; unchanged");
    return;
  }
  impl_->gravity = g;
  impl_->dyn.setGravity(bt(g));
  for (Rigidbody* rb : impl_->bodies) {
    BodyState& st = rb->physicsState();
    if (!st.inWorld || st.kinematic || !st.useGravity) continue;
    st.body->setGravity(bt(g));
    st.body->activate(true);
  }
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
  if (!impl_) return;
  if (a < 0 || a >= 32 || b < 0 || b >= 32) {
    world_->log().error(fmt::format("PhysicsWorld: layers {} and {} are not both in 0..31", a, b));
    return;
  }
  auto set = [&](int row, int col) {
    if (collide)
      impl_->matrix[row] |= 1u << col;
    else
      impl_->matrix[row] &= ~(1u << col);
  };
  set(a, b);
  set(b, a);
  impl_->refilterAll = true;
}

bool PhysicsWorld::layersCollide(int a, int b) const { return impl_ && impl_->layersCollide(a, b); }

LayerMask PhysicsWorld::collisionMask(int layer) const {
  if (!impl_ || layer < 0 || layer >= 32) return LayerMask::none();
  return LayerMask{impl_->matrix[layer]};
}

bool PhysicsWorld::apply(const PhysicsSettings& settings) {
  if (!impl_) return false;
  setGravity(settings.gravity);
  impl_->matrix.fill(0xFFFFFFFFu);
  impl_->refilterAll = true;
  bool ok = true;
  for (const LayerPair& p : settings.ignoredLayerPairs) {
    const int a = world_->layerIndex(p.a), b = world_->layerIndex(p.b);
    for (const std::string* name : {&p.a, &p.b}) {
      if (world_->layerIndex(*name) >= 0) continue;
      world_->log().error(
          fmt::format("PhysicsSettings '{}': unknown layer '{}' in "
                      "ignoredLayerPairs",
                      settings.assetPath(), *name));
    }
    if (a < 0 || b < 0) {
      ok = false;
      continue;
    }
    setLayerCollision(a, b, false);
  }
  return ok;
}

void PhysicsWorld::syncTransforms() {
  if (impl_) impl_->syncTransforms();
}

size_t PhysicsWorld::colliderCount() const {
  if (!impl_) return 0;
  impl_->syncStructure();
  return static_cast<size_t>(
      std::count_if(impl_->colliders.begin(), impl_->colliders.end(),
                    [](const Collider* c) { return c->physicsState().binding != Binding::None; }));
}

size_t PhysicsWorld::bodyCount() const {
  if (!impl_) return 0;
  impl_->syncStructure();
  return static_cast<size_t>(
      std::count_if(impl_->bodies.begin(), impl_->bodies.end(),
                    [](const Rigidbody* rb) { return rb->physicsState().inWorld; }));
}

void PhysicsWorld::beginFrame(World&) {
  if (impl_) impl_->syncTransforms();
}

void PhysicsWorld::fixedStep(World&) {
  if (impl_) impl_->step();
}

}  // namespace engine
