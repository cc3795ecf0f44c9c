/*
 * Holds local placement as the truth and derives world matrix, rotation, scale and change count
 * from the parent chain on demand. Setters change a local value and mark this transform and its
 * descendants stale; getters rebuild a stale value from the parent's and cache it. World setters
 * convert into the parent's space and go through the local ones. Re-parenting also moves the
 * object between its parent's child list and the scene's root list, then lets the world update
 * scene indices and activation.
 */
#include "engine/scene/transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/reflect/class_builder.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

LC_DEFINE_CLASS(Transform)

void Transform::describe(ClassBuilder<Transform>&) {
  // Placement is part of the object entry in content files and is copied by the cloner.
}

void Transform::markDirty() {
  // Descendants' change counts include this one's (changeCount sums up the chain).
  ++changes_;
  markWorldDirty();
}

// A cached value is made again from the parent's, which is read first, so a transform whose
// cache is stale has stale descendants: the walk stops at one already marked.
void Transform::markWorldDirty() {
  // All four flags are tested because they go stale separately: after markRotationDirty the matrix
  // may still be marked fresh, and the walk must go on to reach it.
  if (dirty_ && rotationDirty_ && scaleDirty_ && countDirty_) return;
  dirty_ = true;
  rotationDirty_ = true;
  scaleDirty_ = true;
  countDirty_ = true;
  for (Transform* c : children_) c->markWorldDirty();
}

// Leaves dirty_ alone, so a cached matrix keeps the placement under the old parent until
// markWorldDirty is called.
void Transform::markRotationDirty() {
  if (rotationDirty_ && scaleDirty_ && countDirty_) return;
  rotationDirty_ = true;
  scaleDirty_ = true;
  countDirty_ = true;
  for (Transform* c : children_) c->markRotationDirty();
}

void Transform::setLocalPosition(const Vec3& p) {
  localPosition_ = p;
  markDirty();
}
void Transform::setLocalRotation(const Quat& q) {
  // mat4_cast gives a pure rotation only for a unit quaternion.
  localRotation_ = glm::normalize(q);
  markDirty();
}
void Transform::setLocalScale(const Vec3& s) {
  localScale_ = s;
  markDirty();
}

const Mat4& Transform::localToWorld() const {
  if (dirty_) {
    // Applied right to left: scale, rotate, move. With scale 2, no rotation and position (5, 0,
    // 0), local point (1, 0, 0) lands at (7, 0, 0).
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->localToWorld() * local : local;
    dirty_ = false;
  }
  return world_;
}

// Inverted anew on each call, not cached. A zero scale anywhere in the chain leaves no inverse.
Mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

// The fourth column of the matrix is the translation.
Vec3 Transform::position() const { return Vec3(localToWorld()[3]); }

void Transform::setPosition(const Vec3& p) {
  // Under an unrotated parent at (10, 0, 0) with scale 2, world (14, 0, 0) is stored as local (2,
  // 0, 0).
  setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

Quat Transform::rotation() const {
  if (rotationDirty_) {
    // Normalized at each level so rounding errors do not build up down a deep chain.
    worldRotation_ =
        parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
    rotationDirty_ = false;
  }
  return worldRotation_;
}

void Transform::setRotation(const Quat& q) {
  // Undoes the parent's turn first, so that the parent's rotation times the local one gives q
  // again.
  setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
  setPosition(p);
  setRotation(q);
}

Vec3 Transform::lossyScale() const {
  if (scaleDirty_) {
    worldScale_ = parent_ ? parent_->lossyScale() * localScale_ : localScale_;
    scaleDirty_ = false;
  }
  return worldScale_;
}

Vec3 Transform::transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1)); }

Vec3 Transform::inverseTransformPoint(const Vec3& p) const {
  return Vec3(worldToLocal() * Vec4(p, 1));
}

void Transform::translate(const Vec3& delta, Space space) {
  // In both spaces delta is in world units of length: transformDirection only turns it, so an
  // object with scale 3 moved by 2 travels 2, not 6.
  if (space == Space::World)
    setPosition(position() + delta);
  else
    setPosition(position() + transformDirection(delta));
}

void Transform::rotate(const Vec3& eulerDegrees, Space space) {
  const Quat q = quatFromEuler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self)
    setLocalRotation(localRotation_ * q);
  else
    setRotation(q * rotation());
}

void Transform::rotateAround(const Vec3& point, const Vec3& axis, float degrees) {
  const Quat q = quatAngleAxis(degrees, axis);
  // Turns the offset from the point, then the object by the same angle. Half a turn about the y
  // axis through the origin takes (1, 0, 0) to (-1, 0, 0).
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// True for the transform itself as well, which makes setParent refuse an object as its own parent.
bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::detachFromParent() {
  if (parent_) {
    std::erase(parent_->children_, this);
    parent_ = nullptr;
    markRotationDirty();
  }
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  GameObject& self = gameObject();
  if (parent && parent->isChildOf(*this)) {
    world().log().error(
        fmt::format("\"{}\" cannot become a child of its own descendant", self.path()));
    return;
  }
  if (parent && (parent->gameObject().isDestroyed() ||
                 parent->gameObject().isPrototype() != self.isPrototype())) {
    world().log().error(fmt::format("\"{}\": invalid parent", self.path()));
    return;
  }
  // Read while the old parent is still linked; afterwards these would be worked out from the new
  // chain.
  const Vec3 pos = position();
  const Quat rot = rotation();
  const Vec3 scale = lossyScale();
  const uint64_t countBefore = changeCount();
  SceneManager& scenes = world().scenes();
  const uint32_t scene = self.sceneIndex_;
  if (parent_)
    detachFromParent();
  else if (!self.isPrototype())
    WorldInternal::removeSceneRoot(scenes, scene, self);
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(this);
  } else if (!self.isPrototype()) {
    WorldInternal::addSceneRoot(scenes, scene, self);
  }
  // Under the new parent the sum up the chain must still grow (for this one and every
  // descendant): the own count makes up a smaller parent's, and the marking below adds one.
  const uint64_t parentCount = parent_ ? parent_->changeCount() : 0;
  // With 3 own changes under a parent at 10 the count is 13. Under a new parent at 4 it would fall
  // to 7, so the own count becomes 9 and the sum stays 13 until the marking raises it. The
  // condition also keeps the subtraction from wrapping below zero.
  if (changes_ + parentCount < countBefore) changes_ = countBefore - parentCount;
  if (worldPositionStays) {
    setPosition(pos);
    setRotation(rot);
    // World scale 6 under a parent scale of 2 is stored as 3. An axis where the parent's scale is
    // 0 cannot be divided, so it takes the world value as it is.
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
    setLocalScale(Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                       ps.z != 0 ? scale.z / ps.z : scale.z));
  } else {
    markDirty();
  }
  // Comes last because it can run enable and disable hooks, which should see the final parent and
  // placement.
  if (!self.isPrototype()) WorldInternal::onParentChanged(world(), self);
}

// An empty path gives this transform, and "a/" gives the same as "a". Each step takes the first
// child of that name without going back: if two are called "a", "a/b" looks only in the first.
Transform* Transform::find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->gameObject().name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

size_t Transform::siblingCount() const {
  if (parent_) return parent_->children_.size();
  const GameObject& self = gameObject();
  // A root prototype is in no scene's root list, so it counts only itself.
  if (self.isPrototype()) return 1;
  return WorldInternal::sceneRoots(world().scenes(), self.sceneIndex_).size();
}

void Transform::setSiblingIndex(int index) {
  GameObject& self = gameObject();
  auto move = [&](auto& list, auto* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the removal: in a list of 4, index 9 becomes 3, the last place, and a negative
    // index becomes 0.
    const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, item);
  };
  if (parent_)
    move(parent_->children_, this);
  else if (!self.isPrototype())
    move(WorldInternal::sceneRoots(world().scenes(), self.sceneIndex_), &self);
  // A new order counts as a change too, although the placement is the same.
  markDirty();
}

}  // namespace engine
