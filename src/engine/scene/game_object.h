// GameObject: a named, tagged scene object with a transform and components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/reflect/class_info.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/scene/transform.h"

namespace engine {

class World;

/// Whether a named message must find a receiver (a missing receiver then logs an error).
enum class MessageOptions { RequireReceiver, DontRequireReceiver };

/// Handle of a loaded (or loading) scene.
struct SceneHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool isNull() const { return generation == 0; }
  friend bool operator==(SceneHandle, SceneHandle) = default;
};

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Activates or deactivates; callbacks of the whole subtree follow at once.
  void setActive(bool active);
  bool isDestroyed() const { return destroyed_; }
  /// Template and scene-definition objects: never active, never called.
  bool isPrototype() const { return prototype_; }

  Transform& transform() const { return *transform_; }
  World& world() const { return *world_; }
  ObjectId id() const { return id_; }
  SceneHandle scene() const;
  /// "/"-separated names from the scene root, e.g. "Canvas/HUD/Health".
  std::string path() const;

  const std::vector<Component*>& components() const { return components_; }
  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  /// Depth-first, this object first; inactive objects are skipped unless includeInactive.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  /// This object, then each ancestor.
  template <class T>
  T* getComponentInParent() const;
  Component* getComponent(const ClassInfo& cls) const;

  /// Adds a component; on an active object its onCreate and onEnable run at once.
  template <class T>
  T& addComponent();
  Component* addComponent(const ClassInfo& cls);

  /// Calls the handler named `message` on every component of this object.
  bool sendMessage(std::string_view message, const CallArg& arg = {},
                   MessageOptions options = MessageOptions::RequireReceiver);
  /// This object and all its active children, depth first.
  bool broadcastMessage(std::string_view message, const CallArg& arg = {},
                        MessageOptions options = MessageOptions::RequireReceiver);
  /// This object and each of its ancestors.
  bool sendMessageUpwards(std::string_view message, const CallArg& arg = {},
                          MessageOptions options = MessageOptions::RequireReceiver);

 private:
  friend class World;
  friend struct CloneAccess;
  friend class Transform;
  GameObject() = default;
  bool deliver(std::string_view message, const CallArg& arg);
  void missingReceiver(std::string_view message) const;

  World* world_ = nullptr;
  ObjectId id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool prototype_ = false;
  uint32_t sceneIndex_ = 0;  // index into the scene table; 0 = no scene
  Transform* transform_ = nullptr;
  std::vector<Component*> components_;  // owned by the world
};

// ---- templates -------------------------------------------------------------------------------

template <class T>
T* GameObject::getComponent() const {
  if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>) {
    // Nothing derives from a final class: its exact type is the test, cheaper than a cast that
    // walks the class tree (interface code looks its canvas and rectangles up every frame).
    // The type records are compared by address: the program is linked from static libraries,
    // so each class has one, and comparing by address skips a comparison of type names for
    // every other component.
    const std::type_info* wanted = &typeid(T);
    for (Component* c : components_)
      if (&typeid(*c) == wanted && !c->isDestroyed()) return static_cast<T*>(c);
  } else {
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !c->isDestroyed()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
  std::vector<T*> out;
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && !c->isDestroyed()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && !prototype_) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (Transform* child : transform_->children())
    if (T* t = child->gameObject().getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_ && !prototype_) return out;
  for (T* t : getComponents<T>()) out.push_back(t);
  for (Transform* child : transform_->children())
    for (T* t : child->gameObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (T* c = t->gameObject().getComponent<T>()) return c;
  return nullptr;
}

template <class T>
T& GameObject::addComponent() {
  return *static_cast<T*>(addComponent(classInfoOf<T>()));
}

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}

}  // namespace engine
