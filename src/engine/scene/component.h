// Component: behaviour attached to a scene object, called by the world through lifecycle hooks.
//
// Lifecycle (the full order is in docs/architecture.md):
//   onCreate   once, when the object is first active in the hierarchy (or the component is added
//              to an active object); runs even if the component is disabled
//   onEnable   each time the component becomes enabled on an active object
//   onStart    once, before the component's first onUpdate/onFixedUpdate, only while enabled
//   onFixedUpdate / onUpdate / onLateUpdate   every physics step / frame / after all frame updates
//   onDisable  when it stops being enabled and active (also before onDestroy)
//   onDestroy  once, when destroyed, if onCreate ran
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/inline_list.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/handle.h"
#include "engine/scene/routine.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;
struct Collision;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  ComponentId id() const { return id_; }
  virtual const ClassInfo& classInfo() const = 0;

  bool enabled() const { return enabled_; }
  /// Enables or disables the component (onEnable/onDisable follow if its object is active).
  void setEnabled(bool enabled);
  /// Enabled, on an object active in the hierarchy, and not destroyed.
  bool isActiveAndEnabled() const;
  bool isDestroyed() const { return destroyed_; }

  /// Starts a timed routine owned by this component; its first step runs at once. Refused
  /// (logged, null handle) when this component's object is not active.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle handle);
  /// Ends every routine this component runs or is the object of.
  void stopAllRoutines();

  template <class T>
  T* getComponent() const;

  // Lifecycle hooks, called only by the world.
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onStart() {}
  virtual void onUpdate() {}
  virtual void onFixedUpdate() {}
  virtual void onLateUpdate() {}
  virtual void onDestroy() {}
  // Physics hooks, called per physics step by the physics service.
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerStay(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  virtual void onCollisionEnter(const Collision&) {}

 private:
  friend class World;
  friend struct CloneAccess;
  friend class GameObject;
  GameObject* object_ = nullptr;
  ComponentId id_;
  bool enabled_ = true;
  bool created_ = false;  // onCreate ran
  bool on_ = false;       // onEnable ran without a matching onDisable
  bool started_ = false;  // onStart ran
  bool destroyed_ = false;
  bool queuedStart_ = false;
  // (routine, this is its runner). Held in place up to kRoutineLinksInPlace, where the finished
  // ones are first pruned, so a component running a few routines at a time never allocates.
  static constexpr size_t kRoutineLinksInPlace = 4;
  struct RoutineLink {
    RoutineHandle routine;
    bool runner;
  };
  InlineList<RoutineLink, kRoutineLinksInPlace> routineLinks_;
  size_t routinePruneAt_ = kRoutineLinksInPlace;
};

/// Declares the reflection hooks of a component class; put it first in the class body.
#define LC_COMPONENT(Type)                                                                      \
 public:                                                                                        \
  static constexpr const char* kClassName = #Type;                                              \
  const ::engine::ClassInfo& classInfo() const override;                                        \
  static constexpr uint32_t lcHooks() {                                                         \
    using C = ::engine::Component;                                                              \
    return (std::is_same_v<decltype(&Type::onUpdate), void (C::*)()> ? 0u                       \
                                                                     : ::engine::kHookUpdate) | \
           (std::is_same_v<decltype(&Type::onFixedUpdate), void (C::*)()>                       \
                ? 0u                                                                            \
                : ::engine::kHookFixedUpdate) |                                                 \
           (std::is_same_v<decltype(&Type::onLateUpdate), void (C::*)()>                        \
                ? 0u                                                                            \
                : ::engine::kHookLateUpdate);                                                   \
  }                                                                                             \
                                                                                                \
 private:

/// Base of data assets: designer-made data objects that live outside any scene.
class Asset {
 public:
  virtual ~Asset() = default;
  virtual const ClassInfo& classInfo() const = 0;
  /// Content path the asset was loaded from, e.g. "guns/Pistol".
  const std::string& assetPath() const { return path_; }
  void setAssetPath(std::string p) { path_ = std::move(p); }

 private:
  std::string path_;
};

#define LC_ASSET(Type)                                   \
 public:                                                 \
  static constexpr const char* kClassName = #Type;       \
  const ::engine::ClassInfo& classInfo() const override; \
                                                         \
 private:

/// Names a plain record type (embedded in components or assets) for reflection.
#define LC_RECORD(Type) static constexpr const char* kClassName = #Type;

/// Defines the class-information accessor of a component or asset; put it in its .cpp file
/// (which includes engine/reflect/class_builder.h).
#define LC_DEFINE_CLASS(Type) \
  const ::engine::ClassInfo& Type::classInfo() const { return ::engine::classInfoOf<Type>(); }

}  // namespace engine
