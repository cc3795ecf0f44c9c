// Transform: position, rotation and scale of a scene object, its parent and ordered children.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

enum class Space { World, Self };

class Transform final : public Component {
  LC_COMPONENT(Transform)

 public:
  static void describe(ClassBuilder<Transform>& b);

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& q);
  void setLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
  void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(quatFromEuler(degrees)); }

  Vec3 position() const;
  void setPosition(const Vec3& p);
  Quat rotation() const;
  void setRotation(const Quat& q);
  void setPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
  void setEulerAngles(const Vec3& degrees) { setRotation(quatFromEuler(degrees)); }
  /// Scale of the whole chain (product of local scales; ignores skew).
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation() * kVecForward; }
  Vec3 right() const { return rotation() * kVecRight; }
  Vec3 up() const { return rotation() * kVecUp; }

  const Mat4& localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 transformPoint(const Vec3& p) const;
  Vec3 inverseTransformPoint(const Vec3& p) const;
  Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

  void translate(const Vec3& delta, Space space = Space::Self);
  void rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  void rotateAround(const Vec3& point, const Vec3& axis, float degrees);

  Transform* parent() const { return parent_; }
  /// Re-parents; with worldPositionStays the world placement is kept. Refuses cycles.
  void setParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();
  size_t childCount() const { return children_.size(); }
  Transform* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  /// Child found by a "/"-separated path of names, or nullptr.
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& other) const;
  void setSiblingIndex(int index);
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling() { setSiblingIndex(static_cast<int>(siblingCount()) - 1); }

  /// Grows on every change of this transform or an ancestor (physics keeps bodies in step).
  /// The sum of the own changes along the parent chain, so a change is counted once where it
  /// is made instead of on every descendant; kept like the world matrix, so a still transform
  /// answers without walking its parents.
  uint64_t changeCount() const {
    if (countDirty_) {
      changeSum_ = (parent_ ? parent_->changeCount() : 0) + changes_;
      countDirty_ = false;
    }
    return changeSum_;
  }

 private:
  friend class World;
  friend struct CloneAccess;
  size_t siblingCount() const;
  void markDirty();
  // The cached world placement and change count of this one and its descendants are made
  // again when read.
  void markWorldDirty();
  // This one and its descendants: their world rotation, scale and change count are made again
  // when read (the parent chain changed).
  void markRotationDirty();
  void detachFromParent();

  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable Mat4 world_{1.0f};
  mutable bool dirty_ = true;
  // The world rotation and scale, kept like the matrix: the products of the parents', made again
  // after a change above or here. The same values as computing them every time.
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable Vec3 worldScale_{1, 1, 1};
  mutable bool rotationDirty_ = true;
  mutable bool scaleDirty_ = true;
  // Changes made to this transform itself; see changeCount().
  uint64_t changes_ = 0;
  // changeCount() as last summed; made again after a change here or above, or a new parent.
  mutable uint64_t changeSum_ = 0;
  mutable bool countDirty_ = true;
};

}  // namespace engine
